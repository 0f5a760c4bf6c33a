#include "base/models/errors.h"
#include "reports/pdf/fonts.h"
#include "reports/pdf/layout/document.h"
#include "reports/pdf/layout/grid.h"
#include "reports/pdf/layout/paragraph.h"
#include "reports/pdf/layout/text.h"
#include "reports/pdf/letterhead.h"

#include "tests/reports/pdf/pdf_test_support.h"
#include "tests/support/cadastre_reference.h"

#include <gtest/gtest.h>

#include <QImage>

#include <map>

namespace bornelle::services::pdf_test {
namespace {

using layout::Document;
using layout::HAlign;

class Layout : public PdfTest {};

struct WriteFailureCase {
    const char* rule;
    const char* file;          // under the test's folder
    const char* already_there; // bytes of another writer's file at the path, or nullptr
    const char* shown_as;      // the PDF the user asked for, under the test's folder, or nullptr
    const char* reason;        // the French reason that ends the message
};

// A worker catches the application's errors as one family and shows their
// message; the layout's write failures are of it. Another writer's file at
// the path is never opened for writing, so never cut short: the layout
// writes only new files.
TEST_F(Layout, WriteFailuresAreApplicationErrorsNamingTheFile)
{
    const WriteFailureCase cases[] = {
        {"entry_already_there_is_left_whole", "pris.pdf", "PDF d'un autre programme", nullptr,
         "le fichier existe déjà"},
        {"folder_that_does_not_exist", "absent/rapport.pdf", nullptr, nullptr, "fichier ou dossier introuvable"},
        {"temporary_file_named_as_the_pdf_asked_for", "absent/rapport.pdf.x1.tmp", nullptr, "absent/rapport.pdf",
         "fichier ou dossier introuvable"},
    };
    for (const WriteFailureCase& c : cases) {
        SCOPED_TRACE(c.rule);
        Document document(REPORT_PAGE);
        document.add(layout::text_block("x", fixture_font_roles().regular.font(12), 14, HAlign::LEFT));
        const auto path = out(c.file);
        const auto shown = c.shown_as != nullptr ? out(c.shown_as) : path;
        if (c.already_there != nullptr) {
            testing::write_file(path, c.already_there);
        }
        try {
            document.write(path, "x", c.shown_as != nullptr ? shown : std::filesystem::path());
            ADD_FAILURE() << "written";
        } catch (const models::BornelleError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Impossible d'écrire le fichier " + shown.string() + " : " + std::string(c.reason));
        }
        if (c.already_there != nullptr) {
            EXPECT_EQ(testing::read_file(path), c.already_there);
        } else {
            EXPECT_FALSE(std::filesystem::exists(path.parent_path()));
        }
    }
}

// Without the report font files the roles keep the standard names and
// print with a fallback family found as files: here the fixture faces,
// TrueType for the serif roles and CFF for the sans ones. Each face is
// embedded once, whatever number of sizes the page uses.
TEST_F(Layout, StandardFontRolesStillPrintEmbeddedFaces)
{
    const FontRoles& roles = fixture_font_roles();
    EXPECT_EQ(roles.regular.name, "Times-Roman");
    EXPECT_EQ(roles.sans_bold.name, "Helvetica-Bold");
    Document document(REPORT_PAGE);
    document.add(layout::text_block("Times-Roman", roles.regular.font(12), 14, HAlign::LEFT));
    document.add(layout::text_block("Times-Bold", roles.bold.font(12), 14, HAlign::LEFT));
    document.add(layout::text_block("Times-Italic", roles.italic.font(12), 14, HAlign::LEFT));
    document.add(layout::text_block("Times-BoldItalic", roles.serif_bold_italic.font(12), 14, HAlign::LEFT));
    document.add(layout::text_block("Helvetica σ", roles.sans.font(12), 14, HAlign::LEFT));
    document.add(layout::text_block("Helvetica petit", roles.sans.font(9), 14, HAlign::LEFT));
    document.add(layout::text_block("Helvetica-Bold", roles.sans_bold.font(12), 14, HAlign::LEFT));
    document.add(layout::text_block("Helvetica-Bold grand", roles.sans_bold.font(16), 18, HAlign::LEFT));
    const auto path = out("standard.pdf");
    EXPECT_EQ(document.write(path, "standard"), 1);
    std::map<std::string, std::string> types; // by name without subset prefix
    for (const auto& font : testing::pdf_fonts(path)) {
        EXPECT_TRUE(font.embedded) << font.name;
        EXPECT_FALSE(types.contains(font.base_name())) << font.base_name() << " embedded twice";
        types[font.base_name()] = font.type;
    }
    const std::map<std::string, std::string> expected = {
        {"BornelleEssaiSerif-Regular", "CID TrueType"},    {"BornelleEssaiSerif-Bold", "CID TrueType"},
        {"BornelleEssaiSerif-Italic", "CID TrueType"},     {"BornelleEssaiSerif-BoldItalic", "CID TrueType"},
        {"BornelleEssaiSans-Regular", "CID Type 0C (OT)"}, {"BornelleEssaiSans-Bold", "CID Type 0C (OT)"},
    };
    EXPECT_EQ(types, expected);
    EXPECT_TRUE(testing::pdf_pages(path).at(0).find("Helvetica σ").has_value());
}

// A long value wraps inside its cell, 15 pt a line, and the header grows
// downwards by what the centre block outgrows the letterhead.
TEST_F(Layout, WrappedInformationLineGrowsTheHeader)
{
    const FontRoles& fonts = register_fonts();
    const models::CadastreInfo cadastre =
        testing::cadastre_reference({{&models::CadastreInfo::propriete_dite,
                                      "Domaine de la grande colline aux trois manguiers et au vieux puits"}});
    const auto header =
        header_block(cadastre, fonts, REPORT_GRID_W, HeaderTitle{"FERMETURE DES BOUCLES", 16, 20, mm(5)});
    QImage device(1, 1, QImage::Format_Mono);
    device.setDotsPerMeterX(2835);
    device.setDotsPerMeterY(2835);
    EXPECT_NEAR(header->height(REPORT_GRID_W, device), 95.17 + 15, 0.01) << "two lines in row 3";

    const auto one_line = header_block({}, fonts, REPORT_GRID_W, HeaderTitle{"X", 16, 20, mm(5)});
    EXPECT_NEAR(one_line->height(REPORT_GRID_W, device), HEADER_BOX_H, 0.01) << "the letterhead is the tallest";

    Document document(REPORT_PAGE);
    document.add(header);
    document.add(layout::text_block("below", fonts.sans.font(10), 12, HAlign::LEFT));
    const auto path = out("wrapped.pdf");
    document.write(path, "wrapped");
    const testing::PdfPage page = testing::pdf_pages(path).at(0);
    EXPECT_NEAR(must_find(page, "below").y_min, TOP + 95.17 + 15, TOLERANCE);
    const testing::PdfWord first = must_find(page, "Propriété dite :");
    const testing::PdfWord last = must_find(page, "puits");
    EXPECT_NEAR(last.y_min - first.y_min, 15, TOLERANCE) << "the second line 15 pt lower";
    EXPECT_LT(last.x_max, LEFT + HEADER_BOX_W + (GRID_W - HEADER_BOX_W - HEADER_CIRCLE) - 4 + TOLERANCE);
}

// The drawables' texts keep their size and stay on one line: a name wider
// than its box runs past the border on both sides, centred on the box.
TEST_F(Layout, DrawableTextsNeitherWrapNorShrink)
{
    const FontRoles& fonts = register_fonts();
    const std::string service = "Circonscription Topographique et Domaniale";
    const std::string sd = "SD-Ambatolampy";
    Document document(REPORT_PAGE);
    document.add(std::make_shared<ViraruBlock>(service, HEADER_BOX_W, HEADER_BOX_H, fonts));
    document.add(std::make_shared<SdCircle>(sd, "1234567890123456", HEADER_CIRCLE, fonts));
    const auto path = out("long.pdf");
    document.write(path, "long");
    const testing::PdfPage page = testing::pdf_pages(path).at(0);
    const testing::FontMetrics bold = metrics(path, "LiberationSerif-Bold");
    const double middle = layout::A4_WIDTH / 2; // both drawables are centred on the frame

    const struct {
        const char* rule;
        std::string text;
        double box_w;
        double baseline;
    } cases[] = {
        {"service under the rule", service, HEADER_BOX_W, TOP + 73},
        {"sd above the diameter", sd, HEADER_CIRCLE,
         TOP + HEADER_BOX_H + HEADER_CIRCLE / 2 - 0.3 * (HEADER_CIRCLE / 2 - 1.5)},
        {"numero below the diameter", "1234567890123456", HEADER_CIRCLE,
         TOP + HEADER_BOX_H + HEADER_CIRCLE / 2 + 0.48 * (HEADER_CIRCLE / 2 - 1.5)},
    };
    for (const auto& c : cases) {
        const testing::PdfWord word = must_find(page, c.text);
        EXPECT_NEAR(centre(word), middle, TOLERANCE) << c.rule;
        EXPECT_LT(word.x_min, middle - c.box_w / 2) << c.rule << ": runs past the left border";
        EXPECT_GT(word.x_max, middle + c.box_w / 2) << c.rule << ": runs past the right border";
        EXPECT_NEAR(baseline(word, bold, 11), c.baseline, TOLERANCE) << c.rule << ": one line, not moved";
        EXPECT_NEAR(word.y_max - word.y_min, (bold.ascent - bold.descent) * 11 / 1000, TOLERANCE)
            << c.rule << ": still 11 pt";
    }
}

// Empty service, sd and numero leave only the fixed texts of the two drawables.
TEST_F(Layout, EmptyDrawableFieldsPrintOnlyTheFixedTexts)
{
    const FontRoles& fonts = register_fonts();
    Document document(REPORT_PAGE);
    document.add(std::make_shared<ViraruBlock>("", HEADER_BOX_W, HEADER_BOX_H, fonts));
    document.add(std::make_shared<SdCircle>("", "", HEADER_CIRCLE, fonts));
    const auto path = out("empty.pdf");
    document.write(path, "empty");
    const testing::PdfPage page = testing::pdf_pages(path).at(0);
    std::vector<std::string> lines;
    for (const testing::PdfLine& line : page.lines) {
        lines.push_back(line.text());
    }
    std::vector<std::string> expected(VIRARU_LINES.begin(), VIRARU_LINES.end());
    expected.push_back("Service du Cadastre");
    EXPECT_EQ(lines, expected);
}

TEST_F(Layout, ExplicitPageBreaksAndTitle)
{
    Document document(REPORT_PAGE);
    const QFont font = register_fonts().sans.font(10);
    document.add(layout::text_block("one", font, 12, HAlign::LEFT));
    document.page_break();
    document.add(layout::text_block("two", font, 12, HAlign::RIGHT));
    const auto path = out("breaks.pdf");
    EXPECT_EQ(document.write(path, "Titre <&>"), 2);
    EXPECT_EQ(testing::pdf_info(path).title, "Titre <&>");
    const auto pages = testing::pdf_pages(path);
    ASSERT_EQ(pages.size(), 2u);
    const testing::PdfWord two = must_find(pages[1], "two");
    EXPECT_NEAR(two.x_max, REPORT_PAGE.frame_left() + REPORT_PAGE.frame_width(), TOLERANCE);
    EXPECT_NEAR(two.y_min, TOP, TOLERANCE);
}

// Paragraphs of registered faces are laid out from the font files, glyph
// for glyph where Qt puts them: the same lines, the same pen positions, the
// same baselines, at any width (a sweep crosses every line break).
TEST_F(Layout, LayoutFromTheFilesPlacesGlyphsAsQtDoes)
{
    const FontRoles& fonts = register_fonts();
    using Runs = std::vector<layout::Run>;
    const struct {
        const char* rule;
        Runs runs;
    } cases[] = {
        {"label, blank and value in three faces",
         Runs{{"Propriété dite :", fonts.italic.font(11)},
              {" ", fonts.regular.font(11)},
              {"Domaine de la grande colline aux trois manguiers et au vieux puits", fonts.bold.font(11)}}},
        {"a centred title", Runs{{"COORDONNÉES DÉFINITIVES DU LOTISSEMENT « SUD » N° 12", fonts.bold.font(15)}}},
        {"hyphens, slashes and digits break as Qt's rules say",
         Runs{{"Réquisition : 12345-R/2024 (Antananarivo-Atsimondrano) 3,5 % d'ici-là", fonts.regular.font(10)}}},
        {"serif and sans faces on one line",
         Runs{{"Nature de l'affaire ", fonts.italic.font(12)}, {"Bornage σ X (m) ffi", fonts.sans_bold.font(9)}}},
        {"explicit line breaks and runs of blanks",
         Runs{{"Première ligne\n\ndeux   blancs  puis une fin ", fonts.regular.font(11)}}},
    };
    int from_files = 0;
    int by_qt = 0;
    for (const auto& c : cases) {
        for (HAlign align : {HAlign::LEFT, HAlign::CENTER, HAlign::RIGHT}) {
            const layout::Paragraph paragraph(c.runs, 15, align, true);
            for (double width = 12; width < 420; width += 0.73) {
                const auto own = paragraph.placed_from_files(width);
                if (!own) {
                    ++by_qt;
                    continue;
                }
                ++from_files;
                const auto qt = paragraph.placed_by_qt(width);
                ASSERT_EQ(own->size(), qt.size()) << c.rule << " at " << width;
                for (std::size_t i = 0; i < qt.size(); ++i) {
                    ASSERT_EQ((*own)[i].glyph, qt[i].glyph) << c.rule << " at " << width << ", glyph " << i;
                    ASSERT_NEAR((*own)[i].x, qt[i].x, 1e-6) << c.rule << " at " << width << ", glyph " << i;
                    ASSERT_NEAR((*own)[i].baseline, qt[i].baseline, 1e-6)
                        << c.rule << " at " << width << ", glyph " << i;
                }
            }
        }
    }
    RecordProperty("laid_out_by_qt", by_qt);
    // Below a word's width Qt breaks inside it: the narrow end of the sweep.
    EXPECT_GT(from_files, 4 * by_qt) << "Qt only where a word's overhang or a too long word decides";
}

// What the files cannot say goes through Qt: shaping, a face's missing
// character, a size Qt rounds, a face of no file.
TEST_F(Layout, LayoutFromTheFilesLeavesToQtWhatItCannotPlace)
{
    const FontRoles& fonts = register_fonts();
    const struct {
        const char* rule;
        QString text;
        QFont font;
    } cases[] = {
        {"a combining accent", QString::fromUtf8("Re\u0301quisition"), fonts.regular.font(11)},
        {"right-to-left text", QString::fromUtf8("\u0645\u0631\u062D\u0628\u0627"), fonts.regular.font(11)},
        {"a character the face lacks", QString::fromUtf8("\u4E2D\u6587"), fonts.regular.font(11)},
        {"a non-breaking blank", QString::fromUtf8("N\u00B0\u00A012"), fonts.regular.font(11)},
        {"a size Qt rounds to whole pixels", QStringLiteral("dix et demi"), fonts.regular.font(10.5)},
        {"a standard font without file", QStringLiteral("Times"), fallback_font_roles().regular.font(11)},
    };
    for (const auto& c : cases) {
        const layout::Paragraph paragraph({{c.text, c.font}}, 15, HAlign::LEFT, true);
        EXPECT_FALSE(paragraph.placed_from_files(200).has_value()) << c.rule;
        EXPECT_FALSE(paragraph.placed_by_qt(200).empty()) << c.rule;
    }
    const layout::Paragraph plain({{QStringLiteral("Réquisition"), fonts.regular.font(11)}}, 15, HAlign::LEFT, true);
    EXPECT_TRUE(plain.placed_from_files(200).has_value());
}

} // namespace
} // namespace bornelle::services::pdf_test
