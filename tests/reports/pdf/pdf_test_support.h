#pragma once

#include "reports/pdf/fonts.h"
#include "reports/pdf/layout/units.h"

#include "tests/support/pdf_inspect.h"
#include "tests/support/settings_override.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace bornelle::services::pdf_test {

using layout::mm;

// Page furniture shared by both layouts, in pdftotext's frame (points from
// the top-left corner of the page, y downwards).
inline constexpr double LEFT = mm(10);     // left margin: every grid starts here
inline constexpr double GRID_W = mm(190);  // every grid's width
inline constexpr double TOP = mm(8) + 6;   // first element of a page
inline constexpr double HEADER_H = mm(34); // the letterhead is the tallest header cell
inline constexpr double TOLERANCE = 0.5;

// Baselines. pdftotext boxes a word from baseline - ascent to baseline -
// descent, with the ascent and descent of the font's descriptor (descent
// negative), so the baseline is y_max + descent * size / 1000. The layout
// puts a paragraph's first baseline one ascent (the same font metric) below
// the top of its line, so a paragraph line's y_min is the top of that line.
inline double baseline(const testing::PdfWord& word, const testing::FontMetrics& font, double size)
{
    return word.y_max + font.descent * size / 1000;
}

inline double centre(const testing::PdfWord& word)
{
    return (word.x_min + word.x_max) / 2;
}

// Left edge and centre of a column of a table whose columns take these
// shares of the grid's width.
template <std::size_t N> double column_left(const double (&shares)[N], std::size_t column)
{
    double left = LEFT;
    for (std::size_t c = 0; c < column; ++c) {
        left += shares[c] * GRID_W;
    }
    return left;
}

template <std::size_t N> double column_centre(const double (&shares)[N], std::size_t column)
{
    return column_left(shares, column) + shares[column] * GRID_W / 2;
}

// Every word of the page below `table_top` stands inside the padding of
// one column of a table whose columns take these shares of the grid.
template <std::size_t N>
void expect_words_inside_columns(const testing::PdfPage& page, double table_top, const double (&shares)[N],
                                 double padding)
{
    for (const testing::PdfWord& word : page.words()) {
        if (word.y_min < table_top) {
            continue;
        }
        bool inside = false;
        for (std::size_t c = 0; c < N; ++c) {
            const double left = column_left(shares, c);
            inside = inside || (word.x_min >= left + padding - TOLERANCE &&
                                word.x_max <= left + shares[c] * GRID_W - padding + TOLERANCE);
        }
        EXPECT_TRUE(inside) << word.text << " from " << word.x_min << " to " << word.x_max;
    }
}

// The faces the tests bring (tests/fixtures/fonts): TrueType serif, CFF sans.
inline const std::filesystem::path FIXTURE_FONTS = std::filesystem::path(BORNELLE_FIXTURES_DIR) / "fonts";
inline constexpr const char* FIXTURE_SERIF = "Bornelle Essai Serif";
inline constexpr const char* FIXTURE_SANS = "Bornelle Essai Sans";

// A search of the fixture folder for the fixture families only.
FallbackSearch fixture_fallback_search();
// The standard-font roles printed with the fixture faces, whatever fonts
// the machine has; built once per process.
const FontRoles& fixture_font_roles();

// A word or phrase that must be on the page.
inline testing::PdfWord must_find(const testing::PdfPage& page, const std::string& phrase)
{
    std::optional<testing::PdfWord> found = page.find(phrase);
    if (!found) {
        ADD_FAILURE() << "\"" << phrase << "\" not on the page:\n" << page.text();
        return testing::PdfWord{phrase, -1000, -1000, -1000, -1000};
    }
    return *found;
}

// What the header block's centre column starts with.
struct TitleGeometry {
    std::string text;
    double size = 0;
    double leading = 0;
    double gap_under = 0;
};

// The header block of one page: the letterhead's and the circle's texts on
// their baselines, the title and the information lines in their rows.
// `service`, `sd` and `numero` must be single words (or empty).
void expect_header_block(const testing::PdfPage& page, const std::filesystem::path& pdf, const TitleGeometry& title,
                         const std::string& service, const std::string& sd, const std::string& numero);

// Every test gets its own per-user folder, so that only the settings it
// writes there override the installed ones.
class PdfTest : public ::testing::Test {
public:
    // The font metrics of a written PDF, by PostScript name.
    static testing::FontMetrics metrics(const std::filesystem::path& pdf, const std::string& font);

protected:
    std::filesystem::path out(const std::string& name) const { return m_out / name; }

    testing::UserFolder m_user;
    testing::TempDir m_out;
    testing::SettingsOverride m_settings;
};

} // namespace bornelle::services::pdf_test
