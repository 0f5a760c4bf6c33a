/*
 * Generates coordinate reports as PDFs, reads them back as words with positions, and compares
 * those with a layout worked out from the page's measurements. The constants give the expected
 * heights, column_left and column_centre the expected horizontal places, and report_with supplies
 * rows whose texts can be counted. Further tests cover the title, literal text, fonts, the
 * rows-per-page setting, failed writes and calls made at the same time. Each test writes below the
 * fixture's output folder, which some of them count, so stray files there would matter.
 */
#include "reports/coordinates_pdf/coordonnees_pdf.h"

#include "base/models/errors.h"
#include "reports/pdf/pdf_engine_names.h"

#include "tests/reports/pdf/pdf_test_support.h"
#include "tests/support/cadastre_reference.h"

#include <gtest/gtest.h>

#include <thread>

namespace bornelle::services::pdf_test {
namespace {

using testing::pdf_info;
using testing::pdf_pages;
using testing::PdfPage;
using testing::PdfWord;

// The title expected from report_with, which leaves the report's determination at its default.
const TitleGeometry TITLE_1ERE{"1ERE DETERMINATION", 15, 18, mm(4)};
// Heights add up from the top of the page: the header block, a gap of 4 mm, then the row with the
// page number. TABLE_TOP continues from here, so a change in the header moves every expectation
// below it.
const double PAGE_ROW_TOP = TOP + HEADER_H + mm(4);
const double TABLE_TOP = PAGE_ROW_TOP + 17 + mm(3);
const double COLUMN_SHARES[] = {0.16, 0.16, 0.18, 0.18, 0.16, 0.16};

double column_left(int column)
{
    // The namespace has to be written out: this one-argument function hides the shared helper of
    // the same name, and an unqualified call would not find it.
    return pdf_test::column_left(COLUMN_SHARES, static_cast<std::size_t>(column));
}

double column_centre(int column)
{
    return pdf_test::column_centre(COLUMN_SHARES, static_cast<std::size_t>(column));
}

// The header's values found by their words, and two that must be printed
// as typed: markup, and an entity that is not decoded.
models::CadastreInfo cadastre()
{
    using models::CadastreInfo;
    return testing::cadastre_reference({{&CadastreInfo::service_cadastre, "Ambohidratrimo"},
                                        {&CadastreInfo::nature_affaire, "Bornage <lot> & partage"},
                                        {&CadastreInfo::propriete_dite, "Tanety &amp; Ilay"},
                                        {&CadastreInfo::sd, "SD-4"},
                                        {&CadastreInfo::sd_numero, "N°12"}});
}

// Alternates fixed and new points: three points give B1, N2 and B3. A fixed row prints "FIXE"
// twice, a new one "0,01" and "0,02" once each, which lets the tests count rows by their words.
models::CoordonneesReport report_with(int points)
{
    models::CoordonneesReport report;
    report.cadastre = cadastre();
    for (int i = 0; i < points; ++i) {
        models::CoordonneesRow row;
        if (i % 2 == 0) {
            row.point_ancien = "B" + std::to_string(i + 1);
            row.dx = row.dy = "FIXE";
        } else {
            row.point_nouveau = "N" + std::to_string(i + 1);
            row.dx = "0,01";
            row.dy = "0,02";
        }
        // .125 has an exact binary form and stays exact when whole numbers are added, so each x is
        // a true tie when rounded to two decimals.
        row.x = 501234.125 + i;
        row.y = 801234.135;
        report.rows.push_back(row);
    }
    return report;
}

class CoordonneesPdf : public PdfTest {};

TEST_F(CoordonneesPdf, PagesFollowTheChunksWithTheFullHeaderOnEach)
{
    const struct {
        const char* rule;
        int points;
        int pages;
        // Points expected on each page, one entry per page; 27 points split into 26 and 1.
        std::vector<int> rows_on_page;
    } cases[] = {
        {"26 points fit one page", 26, 1, {26}},
        {"the 27th point opens a second page", 27, 2, {26, 1}},
        {"no points: header, page number and heading row", 0, 1, {0}},
    };
    for (const auto& c : cases) {
        // Named after the number of points, so the cases do not write over one another.
        const auto path = out(std::to_string(c.points) + ".pdf");
        const models::PdfResult result = generate_coordonnees_pdf(report_with(c.points), path);
        EXPECT_EQ(result.path, path);
        EXPECT_EQ(result.engine, LAYOUT_ENGINE_NAME);
        const std::vector<PdfPage> pages = pdf_pages(path);
        ASSERT_EQ(pages.size(), static_cast<std::size_t>(c.pages)) << c.rule;
        EXPECT_EQ(pdf_info(path).pages, c.pages);
        for (int p = 0; p < c.pages; ++p) {
            const PdfPage& page = pages[static_cast<std::size_t>(p)];
            const std::string number = "Page " + std::to_string(p + 1) + " / " + std::to_string(c.pages);
            const PdfWord label = must_find(page, number);
            EXPECT_NEAR(label.x_max, LEFT + GRID_W, TOLERANCE) << c.rule << ": right-aligned on the grid";
            EXPECT_NEAR(label.y_min, PAGE_ROW_TOP + 2, TOLERANCE) << c.rule;
            expect_header_block(page, path, TITLE_1ERE, "Ambohidratrimo", "SD-4", "N°12");
            EXPECT_TRUE(page.find("Point Nouveau").has_value()) << c.rule << ": heading row on every page";
            const int rows = c.rows_on_page[static_cast<std::size_t>(p)];
            // Each row counts for 2: a fixed row through its two "FIXE", a new row through its
            // single "0,01" doubled. A full page has 13 of each, so 26 + 26 = 52 = 2 * 26; the
            // 27th point is a fixed one and gives 2.
            EXPECT_EQ(page.find_all("FIXE").size() + page.find_all("0,01").size() * 2,
                      static_cast<std::size_t>(2 * rows))
                << c.rule;
        }
    }
}

TEST_F(CoordonneesPdf, CellsSitInTheirColumnsOnTwentyPointRows)
{
    const auto path = out("cells.pdf");
    generate_coordonnees_pdf(report_with(3), path);
    const PdfPage page = pdf_pages(path).at(0);

    const char* headings[] = {"Point Ancien", "Point Nouveau", "X (m)", "Y (m)", "σ X (m)", "σ Y (m)"};
    for (int c = 0; c < 6; ++c) {
        const PdfWord heading = must_find(page, headings[c]);
        EXPECT_NEAR(centre(heading), column_centre(c), TOLERANCE) << headings[c];
        // Text starts 4 below the top of its row, here and in the rows underneath.
        EXPECT_NEAR(heading.y_min, TABLE_TOP + 4, TOLERANCE) << headings[c];
    }

    const PdfWord fixed = must_find(page, "B1");
    EXPECT_NEAR(fixed.x_min, column_left(0) + 3, TOLERANCE) << "a fixed point's name in column 1, left";
    // The heading row takes the first 20, so B1 is at 20 + 4 below the table's top and N2, one row
    // further, at 40 + 4.
    EXPECT_NEAR(fixed.y_min, TABLE_TOP + 20 + 4, TOLERANCE);
    const PdfWord fresh = must_find(page, "N2");
    EXPECT_NEAR(fresh.x_min, column_left(1) + 3, TOLERANCE) << "a new point's name in column 2";
    EXPECT_NEAR(fresh.y_min, TABLE_TOP + 40 + 4, TOLERANCE);

    // 501234.125 and 801234.135 round half-even on two decimals.
    const PdfWord x = must_find(page, "501234,12");
    EXPECT_NEAR(centre(x), column_centre(2), TOLERANCE);
    EXPECT_NEAR(x.y_min, TABLE_TOP + 24, TOLERANCE);
    // Every row has the same y, so three points give three matches.
    const std::vector<PdfWord> ys = page.find_all("801234,14");
    ASSERT_EQ(ys.size(), 3u);
    EXPECT_NEAR(centre(ys[0]), column_centre(3), TOLERANCE);
    const std::vector<PdfWord> fixe = page.find_all("FIXE");
    ASSERT_EQ(fixe.size(), 4u) << "B1 and B3, twice each";
    // Relies on the matches coming in reading order: the first two belong to B1, one in each of
    // the last two columns.
    EXPECT_NEAR(centre(fixe[0]), column_centre(4), TOLERANCE);
    EXPECT_NEAR(centre(fixe[1]), column_centre(5), TOLERANCE);
    EXPECT_NEAR(centre(must_find(page, "0,02")), column_centre(5), TOLERANCE);
}

// Point names wider than their cell are fitted: no name runs past its cell,
// and every other cell keeps its text whole.
TEST_F(CoordonneesPdf, LongPointNamesStayInsideTheirCells)
{
    models::CoordonneesReport report = report_with(2);
    report.rows[0].point_ancien = "Château d'eau Bellevue";
    report.rows[1].point_nouveau = "Église Saint-Rémy des Trois Collines";
    const auto path = out("long.pdf");
    generate_coordonnees_pdf(report, path);

    const std::vector<PdfPage> pages = pdf_pages(path);
    ASSERT_EQ(pages.size(), 1u);
    // Starts below the heading row, since only the data rows hold the long names.
    expect_words_inside_columns(pages.front(), TABLE_TOP + 20, COLUMN_SHARES, 3);
    // Looked up word by word, so the check holds however a name is broken over lines.
    for (const char* word : {"Château", "d'eau", "Bellevue", "Église", "Saint-Rémy", "Collines"}) {
        EXPECT_TRUE(pages.front().find(word)) << word;
    }
    // Both words come from the first row, whose long name must not cut or push out its neighbours.
    EXPECT_EQ(pages.front().find_all("FIXE").size(), 2u);
}

TEST_F(CoordonneesPdf, TitleInCapitalsMetadataFontsAndLiteralText)
{
    models::CoordonneesReport report = report_with(2);
    // Given in mixed case, while both the metadata and the printed title are expected in capitals.
    report.determination = "Coordonnees definitives";
    const auto path = out("definitives.pdf");
    generate_coordonnees_pdf(report, path);

    EXPECT_EQ(pdf_info(path).title, "COORDONNEES DEFINITIVES");
    const PdfPage page = pdf_pages(path).at(0);
    EXPECT_TRUE(page.find("COORDONNEES DEFINITIVES").has_value());
    EXPECT_TRUE(page.find("Nature de l'affaire : Bornage <lot> & partage").has_value()) << page.text();
    EXPECT_TRUE(page.find("Propriété dite : Tanety &amp; Ilay").has_value()) << "entities are not decoded";

    const auto fonts = testing::pdf_fonts(path);
    ASSERT_FALSE(fonts.empty());
    for (const auto& font : fonts) {
        // With every font embedded, the text does not depend on the fonts installed where the PDF
        // is opened.
        EXPECT_TRUE(font.embedded) << font.name;
    }
    const testing::QpdfCheck check = testing::qpdf_check(path);
    EXPECT_TRUE(check.ok) << check.output;
}

TEST_F(CoordonneesPdf, ReadsItsRowsPerPageOnEveryCall)
{
    // The number is given as text and must still be read as 2, which splits five points into 2 + 2
    // + 1. It is written after the fixture is set up, so a value kept from an earlier call would
    // give one page.
    m_settings.write(R"({"coordonnees_rows_per_page": "2"})");
    const auto path = out("two.pdf");
    generate_coordonnees_pdf(report_with(5), path);
    const std::vector<PdfPage> pages = pdf_pages(path);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_TRUE(pages[2].find("Page 3 / 3").has_value());
}

TEST_F(CoordonneesPdf, FailuresLeaveNoFileBehind)
{
    // A folder in the file's place: the layout cannot write it.
    const auto taken = out("taken.pdf");
    std::filesystem::create_directory(taken);
    // Written out instead of EXPECT_THROW because the message is checked too: rfind with position
    // 0 returns 0 only when the text begins with the prefix.
    try {
        generate_coordonnees_pdf(report_with(1), taken);
        ADD_FAILURE() << "no error";
    } catch (const models::PdfGenerationError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Erreur de génération PDF : ", 0), 0u) << error.what();
    }
    EXPECT_TRUE(std::filesystem::is_directory(taken));
    // The only entry left is the folder taken.pdf itself. This has to be counted before the file
    // "plain" is added to the same folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_out.path()), {}), 1)
        << "no temporary file left beside it";

    // A file where the output folder should be: the file-system error, unwrapped.
    testing::write_file(out("plain"), "x");
    EXPECT_THROW(generate_coordonnees_pdf(report_with(1), out("plain") / "sub" / "x.pdf"),
                 std::filesystem::filesystem_error);
}

// The first call creates both levels of the folder. The second report is longer, one page against
// two, so a file left unreplaced shows in the size and in the page count, and the entry count of 1
// rules out leftovers.
TEST_F(CoordonneesPdf, CreatesTheOutputFolderAndReplacesAnOldFileWhole)
{
    const auto path = out("a") / "b" / "report.pdf";
    generate_coordonnees_pdf(report_with(1), path);
    const auto first_size = std::filesystem::file_size(path);
    generate_coordonnees_pdf(report_with(27), path);
    EXPECT_NE(std::filesystem::file_size(path), first_size);
    EXPECT_EQ(pdf_info(path).pages, 2);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);
}

TEST_F(CoordonneesPdf, ThreeCallsAtOnceEachWriteTheirOwnFile)
{
    std::vector<std::thread> threads;
    // One slot per thread, sized beforehand, so the threads write to separate strings and need no
    // lock.
    std::vector<std::string> errors(3);
    for (int i = 0; i < 3; ++i) {
        // The loop variable is captured by value, because it changes while the threads run. An
        // exception leaving a thread would end the whole process, so it is kept as text and
        // checked after the join.
        threads.emplace_back([&, i] {
            try {
                generate_coordonnees_pdf(report_with(30 + i), out("t" + std::to_string(i) + ".pdf"));
            } catch (const std::exception& error) {
                errors[static_cast<std::size_t>(i)] = error.what();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(errors[static_cast<std::size_t>(i)], "");
        // 30, 31 and 32 points each fill one page of 26 and start a second.
        EXPECT_EQ(pdf_info(out("t" + std::to_string(i) + ".pdf")).pages, 2);
    }
}

} // namespace
} // namespace bornelle::services::pdf_test
