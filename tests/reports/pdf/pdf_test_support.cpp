/*
 * Supplies what the PDF layout tests share: font roles built on the fixture faces, font metrics
 * looked up by name, and a check of a page's header block. That check works out each position from
 * the layout constants and compares it with the words read back from the PDF, using the metrics to
 * turn word boxes into baselines.
 */
#include "tests/reports/pdf/pdf_test_support.h"

#include "reports/pdf/letterhead.h"

namespace bornelle::services::pdf_test {

FallbackSearch fixture_fallback_search()
{
    FallbackSearch search;
    search.folders = {FIXTURE_FONTS};
    search.serif_families = {FIXTURE_SERIF};
    search.sans_families = {FIXTURE_SANS};
    return search;
}

const FontRoles& fixture_font_roles()
{
    static const FontRoles roles = [] {
        FontSources none = FontSources::windows_files(FIXTURE_FONTS / "none");
        none.fallback = fixture_fallback_search();
        // The registry ends with this lambda while the roles last as long as the process, so the
        // roles must not refer back to it.
        FontRegistry registry;
        return build_font_roles(none, registry);
    }();
    return roles;
}

void expect_header_block(const testing::PdfPage& page, const std::filesystem::path& pdf, const TitleGeometry& title,
                         const std::string& service, const std::string& sd, const std::string& numero)
{
    const testing::FontMetrics bold = PdfTest::metrics(pdf, "LiberationSerif-Bold");
    const double box_centre = LEFT + HEADER_BOX_W / 2;
    // Baselines go down by 9.5 points a line: TOP + 11, TOP + 20.5, TOP + 30 and so on.
    double expected = TOP + 11;
    for (std::string_view line : VIRARU_LINES) {
        const testing::PdfWord word = must_find(page, std::string(line));
        EXPECT_NEAR(baseline(word, bold, 8), expected, TOLERANCE) << line;
        EXPECT_NEAR(centre(word), box_centre, TOLERANCE) << line;
        expected += 9.5;
    }
    const testing::PdfWord service_title = must_find(page, "Service du Cadastre");
    EXPECT_NEAR(baseline(service_title, bold, 9), TOP + 61, TOLERANCE);
    EXPECT_NEAR(centre(service_title), box_centre, TOLERANCE);
    if (!service.empty()) {
        const testing::PdfWord name = must_find(page, service);
        EXPECT_NEAR(baseline(name, bold, 11), TOP + 73, TOLERANCE);
        EXPECT_NEAR(centre(name), box_centre, TOLERANCE);
    }

    // The circle's square ends at the grid's right edge. Its text heights are counted up from the
    // square's bottom, hence `TOP + s - (...)`: the first text stands 0.3 r above the centre, the
    // second 0.48 r below. Were s 63, r would be 30 and the baselines TOP + 22.5 and TOP + 45.9.
    const double s = HEADER_CIRCLE;
    const double r = s / 2 - 1.5;
    const double circle_centre = LEFT + GRID_W - s / 2;
    if (!sd.empty()) {
        const testing::PdfWord word = must_find(page, sd);
        EXPECT_NEAR(baseline(word, bold, 11), TOP + s - (s / 2 + 0.3 * r), TOLERANCE);
        EXPECT_NEAR(centre(word), circle_centre, TOLERANCE);
    }
    if (!numero.empty()) {
        const testing::PdfWord word = must_find(page, numero);
        EXPECT_NEAR(baseline(word, bold, 11), TOP + s - (s / 2 - 0.48 * r), TOLERANCE);
        EXPECT_NEAR(centre(word), circle_centre, TOLERANCE);
    }

    const double centre_left = LEFT + HEADER_BOX_W;
    const double centre_w = GRID_W - HEADER_BOX_W - HEADER_CIRCLE;
    const testing::PdfWord heading = must_find(page, title.text);
    EXPECT_NEAR(heading.y_min, TOP + 1, TOLERANCE) << "title on the first line of the centre block";
    // baseline() starts from y_max, so this holds only if the word box is as high as the title's
    // size makes it. With an ascent of 900, a descent of -200 and size 20, the box is 22 points
    // high and the baseline 18 below its top.
    EXPECT_NEAR(baseline(heading, bold, title.size) - heading.y_min, bold.ascent * title.size / 1000, TOLERANCE);
    EXPECT_NEAR(centre(heading), centre_left + centre_w / 2, TOLERANCE);

    // With a leading of 18 and a gap of 4, the rows start at TOP + 27, TOP + 44 and TOP + 64; the
    // last two labels share a row.
    const double first_info = TOP + (title.leading + 2) + (title.gap_under + 2) + 1;
    const struct {
        const char* label;
        double y_min;
        double x_min;
    } lines[] = {
        {"Propriété dite :", first_info, centre_left + 4},
        {"Nature de l'affaire :", first_info + 17, centre_left + 4},
        {"Réquisition :", first_info + 17 + 17 + 3, centre_left + 4},
        {"Titre :", first_info + 17 + 17 + 3, centre_left + 4 + 0.52 * centre_w},
    };
    for (const auto& line : lines) {
        const testing::PdfWord word = must_find(page, line.label);
        EXPECT_NEAR(word.y_min, line.y_min, TOLERANCE) << line.label;
        EXPECT_NEAR(word.x_min, line.x_min, TOLERANCE) << line.label;
    }
}

testing::FontMetrics PdfTest::metrics(const std::filesystem::path& pdf, const std::string& font)
{
    const auto all = testing::pdf_font_metrics(pdf);
    auto it = all.find(font);
    if (it == all.end()) {
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded and the caller goes on with its other checks.
        ADD_FAILURE() << "font " << font << " not in " << pdf;
        return testing::FontMetrics{900, -200};
    }
    return it->second;
}

} // namespace bornelle::services::pdf_test
