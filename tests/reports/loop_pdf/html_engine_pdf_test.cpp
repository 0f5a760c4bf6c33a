#include "reports/loop_pdf/fermeture_boucles_layout.h"
#include "reports/loop_pdf/fermeture_boucles_pdf.h"

#include "tests/reports/loop_pdf/loop_pdf_support.h"
#include "tests/support/pdf_inspect.h"
#include "tests/support/scoped_env.h"
#include "tests/support/settings_override.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace bornelle;
using namespace bornelle::services;
using namespace bornelle::testing;

namespace {

// These run the real WeasyPrint, a few seconds each: keep them few.
class HtmlEnginePdf : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::system("command -v weasyprint > /dev/null 2>&1") != 0) {
            GTEST_SKIP() << "weasyprint is not installed";
        }
    }
    TempDir out;
};

TEST_F(HtmlEnginePdf, SixteenLoopsGiveTwoFullPages)
{
    auto report = loop_report(16);
    report.cadastre.propriete_dite = "Lot <A> & fils";
    report.rows[0].fxy = 0.125;
    report.rows[0].fz = 0.135;
    const auto output = out / "boucles.pdf";
    LogCapture log{"pdf"};

    const auto result = generate_fermeture_boucles_pdf(report, output);

    EXPECT_EQ(result.engine, "WeasyPrint");
    EXPECT_TRUE(log.at(spdlog::level::warn).empty());
    const auto info = pdf_info(output);
    EXPECT_EQ(info.pages, 2);
    EXPECT_EQ(info.title, "Fermeture des boucles");
    EXPECT_TRUE(qpdf_check(output).ok);

    const auto pages = pdf_pages(output);
    ASSERT_EQ(pages.size(), 2u);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const auto& page = pages[i];
        SCOPED_TRACE("page " + std::to_string(i + 1));
        EXPECT_NEAR(page.width, 595.28, 0.1);
        EXPECT_NEAR(page.height, 841.89, 0.1);
        for (const char* text :
             {"FERMETURE DES BOUCLES", "Duvara Zedariziz", "de la Conservation", "Foncière, du Cadastre",
              "et de la Cartographie", "Service du Cadastre", "Antananarivo", "Propriété dite : Lot <A> & fils",
              "Nature de l'affaire : Immatriculation", "Réquisition : 1234-BA", "Titre : 5678", "SD", "42", "Tolérance",
              ": d < 10 Km --> f < 10 cm", ": d > 10 Km --> f < d (Km)", "Boucle", "Distances"}) {
            EXPECT_TRUE(page.find(text)) << text;
        }
        const std::string number = "Page " + std::to_string(i + 1) + " / 2";
        const auto page_number = page.find(number);
        ASSERT_TRUE(page_number) << number;
        // Right-aligned on the right margin (10 mm).
        EXPECT_NEAR(page_number->x_max, 595.28 - 28.35, 1.0);
        // The title is centred on the middle cell of the header (52 mm + 110 mm / 2 from the margin).
        const auto title = page.find("FERMETURE DES BOUCLES");
        EXPECT_NEAR((title->x_min + title->x_max) / 2, 28.35 + 147.40 + 155.91, 1.0);
        // Letterhead lines centred on the 52 mm box.
        const auto agency = page.find("Duvara Zedariziz");
        EXPECT_NEAR((agency->x_min + agency->x_max) / 2, 28.35 + 73.70, 1.0);
    }
    // Loop names start 5 pt inside the grid that runs from the left margin; rows are 34 pt apart.
    const auto first = pages[0].find("B1——P1");
    const auto second = pages[0].find("B2——P2");
    ASSERT_TRUE(first && second);
    EXPECT_NEAR(first->x_min, 28.35 + 5, 0.5);
    EXPECT_NEAR(second->y_min - first->y_min, 34, 0.1);
    // Information lines start 4 pt into the middle cell.
    EXPECT_NEAR(pages[0].find("Propriété dite")->x_min, 28.35 + 147.40 + 4, 0.5);
    EXPECT_TRUE(pages[0].find("0,12"));
    EXPECT_TRUE(pages[0].find("0,14"));
    EXPECT_TRUE(pages[0].find("B15——P15"));
    EXPECT_FALSE(pages[0].find("B16——P16"));
    EXPECT_TRUE(pages[1].find("B16——P16"));
    EXPECT_FALSE(pages[1].find("B1——P1"));
}

// Both engines print the same sheet: every word of the layout engine's
// pages stands in the HTML engine's page in the same box.
TEST_F(HtmlEnginePdf, WordsStandWhereTheLayoutEnginePutsThem)
{
    const auto report = loop_report(16);
    const auto html_pdf = out / "html.pdf";
    ASSERT_EQ(generate_fermeture_boucles_pdf(report, html_pdf).engine, "WeasyPrint");
    const auto layout_pdf = out / "layout.pdf";
    write_fermeture_boucles_layout(report, layout_pdf);

    const auto html_pages = pdf_pages(html_pdf);
    const auto layout_pages = pdf_pages(layout_pdf);
    ASSERT_EQ(html_pages.size(), layout_pages.size());
    for (std::size_t p = 0; p < layout_pages.size(); ++p) {
        const auto expected = layout_pages[p].words();
        const auto printed = html_pages[p].words();
        EXPECT_EQ(printed.size(), expected.size()) << "page " << p + 1;
        for (const PdfWord& word : expected) {
            double nearest = 1e9;
            for (const PdfWord& candidate : printed) {
                if (candidate.text == word.text) {
                    nearest = std::min(
                        nearest,
                        std::max({std::abs(candidate.x_min - word.x_min), std::abs(candidate.x_max - word.x_max),
                                  std::abs(candidate.y_min - word.y_min), std::abs(candidate.y_max - word.y_max)}));
                }
            }
            EXPECT_LT(nearest, 0.5) << "page " << p + 1 << ": " << word.text << " at " << word.x_min << ", "
                                    << word.y_min;
        }
    }
}

// Texts fitted to their cells (smaller, on two lines, cut) come out of
// both engines on the same lines: the same words on each, every line
// starting and standing within 0.3 pt of the other engine's. Along a line
// the words keep the 0.5 pt of every other text, since the layout engine
// places glyphs by advances cut to 1/64 pt.
TEST_F(HtmlEnginePdf, FittedCellsPrintTheSameLinesInBothEngines)
{
    auto report = loop_report(5);
    report.rows[1].boucle = "Château d'eau Bellevue——Pylône (ancien)";
    report.rows[2].boucle = "Château d'eau Bellevue——Pylône (ancien)——Borne Église Saint-Rémy";
    report.rows[3].boucle = "Réservoir municipal de la colline nord——Antenne relais télécom Est——Borne "
                            "géodésique principale du réseau——Pylône (ancien)";
    report.rows[3].fxy = 1234567.891;
    const auto html_pdf = out / "html.pdf";
    ASSERT_EQ(generate_fermeture_boucles_pdf(report, html_pdf).engine, "WeasyPrint");
    const auto layout_pdf = out / "layout.pdf";
    write_fermeture_boucles_layout(report, layout_pdf);

    const auto html_pages = pdf_pages(html_pdf);
    const auto layout_pages = pdf_pages(layout_pdf);
    ASSERT_EQ(html_pages.size(), 1u);
    ASSERT_EQ(layout_pages.size(), 1u);
    EXPECT_NE(html_pages[0].text().find("…"), std::string::npos);
    const auto& printed = html_pages[0].lines;
    const auto& expected = layout_pages[0].lines;
    ASSERT_EQ(printed.size(), expected.size());
    for (std::size_t l = 0; l < expected.size(); ++l) {
        const PdfLine& want = expected[l];
        const PdfLine& got = printed[l];
        EXPECT_EQ(got.text(), want.text());
        EXPECT_NEAR(got.x_min, want.x_min, 0.3) << want.text();
        EXPECT_NEAR(got.y_min, want.y_min, 0.3) << want.text();
        ASSERT_EQ(got.words.size(), want.words.size()) << want.text();
        for (std::size_t w = 0; w < want.words.size(); ++w) {
            EXPECT_NEAR(got.words[w].x_min, want.words[w].x_min, 0.5) << want.words[w].text;
            EXPECT_NEAR(got.words[w].y_max, want.words[w].y_max, 0.3) << want.words[w].text;
        }
    }
}

// A chunk longer than a sheet runs on to the next sheet without header
// block or heading row; the numbering still counts chunks.
TEST_F(HtmlEnginePdf, OverlongChunkContinuesOnTheNextSheet)
{
    UserFolder user;
    SettingsOverride user_override(R"({"rows_per_page": 30})");
    const auto output = out / "boucles.pdf";

    const auto result = generate_fermeture_boucles_pdf(loop_report(30), output);

    EXPECT_EQ(result.engine, "WeasyPrint");
    const auto pages = pdf_pages(output);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(pages[0].find("Page 1 / 1"));
    EXPECT_TRUE(pages[0].find("B1——P1"));
    EXPECT_FALSE(pages[1].find("FERMETURE DES BOUCLES"));
    EXPECT_FALSE(pages[1].find("Boucle"));
    EXPECT_FALSE(pages[1].find("Page"));
    const auto last = pages[1].find("B30——P30");
    ASSERT_TRUE(last);
    // The rest of the table starts at the top of the content area.
    const auto& first_on_sheet = pages[1].lines.front();
    EXPECT_LT(first_on_sheet.y_min, 28.68 + 34);
}

} // namespace
