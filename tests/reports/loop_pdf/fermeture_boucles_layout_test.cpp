/*
 * Writes loop-closure PDFs with write_fermeture_boucles_layout, reads them back as positioned
 * words and compares their coordinates, in points, with positions computed from the page
 * constants. The vertical positions chain downwards: header, tolerance row, table heading, body
 * rows, so a changed height moves the expectations below it. Most tests take their data from
 * report_with, whose rows differ only in the loop name. The remaining tests cover text too long
 * for its cell, chunks taller than a page, metadata, failed writes and rasterising.
 */
#include "reports/loop_pdf/fermeture_boucles_layout.h"
#include "reports/pdf/layout/pdf_write_error.h"

#include "tests/reports/pdf/pdf_test_support.h"
#include "tests/support/cadastre_reference.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace bornelle::services::pdf_test {
namespace {

using testing::pdf_info;
using testing::pdf_pages;
using testing::PdfPage;
using testing::PdfWord;

const TitleGeometry TITLE{"FERMETURE DES BOUCLES", 16, 20, mm(5)};
// The tolerance row starts 8 mm under the header block.
const double TOLERANCE_ROW_TOP = TOP + HEADER_H + mm(8);
// The tolerance row is 35 pt high and a 5 mm gap separates it from the table.
const double TABLE_TOP = TOLERANCE_ROW_TOP + 35 + mm(5);
// Fractions of the table's width, adding up to 1.00; column 1, for example, runs from 0.42 to
// 0.54. They must follow the layout's own column widths, or the centring checks fail.
const double COLUMN_SHARES[] = {0.42, 0.12, 0.12, 0.15, 0.19};

double column_centre(int column)
{
    // The qualification is needed: the one-argument overload in this unnamed namespace hides the
    // shared helper from an unqualified call.
    return pdf_test::column_centre(COLUMN_SHARES, static_cast<std::size_t>(column));
}

// Every row carries the same four numbers, so counting one printed value on a page counts its
// rows, while the names L1, L2 and so on tell which rows landed there. Zero loops gives a report
// with a cadastre but no rows.
models::FermetureBouclesReport report_with(int loops)
{
    using models::CadastreInfo;
    models::FermetureBouclesReport report;
    // The angle brackets and ampersand check that markup characters are printed literally.
    report.cadastre = testing::cadastre_reference({{&CadastreInfo::service_cadastre, "Toamasina"},
                                                   {&CadastreInfo::propriete_dite, "Lot <3> & fils"},
                                                   {&CadastreInfo::sd, "SD9"},
                                                   {&CadastreInfo::sd_numero, "45"}});
    for (int i = 0; i < loops; ++i) {
        report.rows.push_back({"L" + std::to_string(i + 1) + "——P2——P3", 0.125, 0.135, 2.675, 1234.5});
    }
    return report;
}

class FermetureBouclesLayout : public PdfTest {};

// With the default setting a page takes 15 loops, so 15 and 16 stand on either side of the break.
// A report without loops still gives one complete page.
TEST_F(FermetureBouclesLayout, OnePagePerChunkEachWithHeaderToleranceAndNumber)
{
    const struct {
        const char* rule;
        int loops;
        std::vector<int> rows_on_page;
    } cases[] = {
        {"15 loops fill one page", 15, {15}},
        {"the 16th loop opens a second page", 16, {15, 1}},
        {"no loops: header, tolerance and the heading row only", 0, {0}},
    };
    for (const auto& c : cases) {
        const auto path = out(std::to_string(c.loops) + ".pdf");
        write_fermeture_boucles_layout(report_with(c.loops), path);
        const std::vector<PdfPage> pages = pdf_pages(path);
        const std::size_t total = c.rows_on_page.size();
        // Stops the test on a wrong page count, since the loop below indexes pages by the expected
        // count.
        ASSERT_EQ(pages.size(), total) << c.rule;
        EXPECT_EQ(pdf_info(path).title, "Fermeture des boucles");
        for (std::size_t p = 0; p < total; ++p) {
            const PdfPage& page = pages[p];
            expect_header_block(page, path, TITLE, "Toamasina", "SD9", "45");
            const PdfWord number = must_find(page, "Page " + std::to_string(p + 1) + " / " + std::to_string(total));
            // The number is right-aligned, so its right edge is checked against the grid's; its
            // left edge depends on the digits.
            EXPECT_NEAR(number.x_max, LEFT + GRID_W, TOLERANCE) << c.rule;
            // 35 - 3 - 13 puts the top of the number 19 pt below the top of the tolerance row.
            EXPECT_NEAR(number.y_min, TOLERANCE_ROW_TOP + 35 - 3 - 13, TOLERANCE) << c.rule << ": bottom of the row";
            const PdfWord label = must_find(page, "Tolérance");
            EXPECT_NEAR(label.x_min, LEFT, TOLERANCE);
            EXPECT_NEAR(label.y_min, TOLERANCE_ROW_TOP + 4, TOLERANCE);
            const PdfWord first = must_find(page, ": d < 10 Km --> f < 10 cm");
            EXPECT_NEAR(first.x_min, LEFT + mm(22), TOLERANCE);
            const PdfWord second = must_find(page, ": d > 10 Km --> f < d (Km)");
            // The second rule is one 14 pt line below the first.
            EXPECT_NEAR(second.y_min, TOLERANCE_ROW_TOP + 4 + 14, TOLERANCE);
            // 0.125 prints as 0,12 once per row, and the other values of a row print differently,
            // so the hits equal the rows on this page.
            EXPECT_EQ(page.find_all("0,12").size(), static_cast<std::size_t>(c.rows_on_page[p])) << c.rule;
        }
    }
}

TEST_F(FermetureBouclesLayout, TableCellsInTheirColumnsWithTwoLineHeadings)
{
    const auto path = out("table.pdf");
    write_fermeture_boucles_layout(report_with(2), path);
    const PdfPage page = pdf_pages(path).at(0);

    // Two-line headings: 12 pt apart, centred as a pair in the 46 pt row.
    const struct {
        const char* top;
        const char* bottom;
        int column;
    } headings[] = {{"fxy", "(m)", 1}, {"Précision", "PPM", 3}, {"Distances", "cumulées (m)", 4}};
    for (const auto& h : headings) {
        const PdfWord upper = must_find(page, h.top);
        // The 46 pt heading row splits into 11 pt above, two 12 pt lines and 11 pt below, which
        // gives the offsets 11 and 11 + 12.
        EXPECT_NEAR(centre(upper), column_centre(h.column), TOLERANCE) << h.top;
        EXPECT_NEAR(upper.y_min, TABLE_TOP + 11, TOLERANCE) << h.top;
        // A lower line such as "(m)" also occurs in another column's heading, so the hits are
        // filtered by column centre. The flag makes the test fail when no hit lies in the wanted
        // column, where the loop alone would check nothing.
        bool found_lower = false;
        for (const PdfWord& lower : page.find_all(h.bottom)) {
            if (std::abs(centre(lower) - column_centre(h.column)) < TOLERANCE) {
                found_lower = true;
                EXPECT_NEAR(lower.y_min, TABLE_TOP + 11 + 12, TOLERANCE) << h.bottom;
            }
        }
        EXPECT_TRUE(found_lower) << h.bottom;
    }
    const PdfWord boucle = must_find(page, "Boucle");
    EXPECT_NEAR(centre(boucle), column_centre(0), TOLERANCE);
    // A single 12 pt line leaves 17 pt above and below: 17 + 12 + 17 = 46.
    EXPECT_NEAR(boucle.y_min, TABLE_TOP + 17, TOLERANCE) << "one line centred in the 46 pt heading";

    const PdfWord loop = must_find(page, "L2——P2——P3");
    EXPECT_NEAR(loop.x_min, LEFT + 5, TOLERANCE) << "left with 5 pt padding";
    // Skips the 46 pt heading and the first 34 pt row, then the 11 pt above a 12 pt line in a 34
    // pt row: 91 pt below the table's top.
    EXPECT_NEAR(loop.y_min, TABLE_TOP + 46 + 34 + 11, TOLERANCE) << "second 34 pt body row";

    // 0.125 and 0.135 round half-even; so does the ppm 2.675.
    const struct {
        const char* text;
        int column;
    } values[] = {{"0,12", 1}, {"0,14", 2}, {"2,68", 3}, {"1234,50", 4}};
    for (const auto& v : values) {
        const std::vector<PdfWord> found = page.find_all(v.text);
        // Two identical rows give two hits for each value; the position is checked on the first
        // one.
        ASSERT_EQ(found.size(), 2u) << v.text;
        EXPECT_NEAR(centre(found[0]), column_centre(v.column), TOLERANCE) << v.text;
    }
    EXPECT_TRUE(page.find("Propriété dite : Lot <3> & fils").has_value()) << page.text();
}

// A loop name wider than its cell is set smaller, then wrapped inside its
// row, then cut; no text crosses a cell's border, and the whole text of a
// cut cell is in the log with the PDF's path.
TEST_F(FermetureBouclesLayout, LongLoopNamesStayInsideTheirCells)
{
    const std::string cut_name = "Réservoir municipal de la colline nord——Antenne relais télécom Est——Borne "
                                 "géodésique principale du réseau——Pylône (ancien)";
    models::FermetureBouclesReport report = report_with(0);
    // The rows go through the stages in order: fits as it is, set smaller on one line, wrapped,
    // cut, and a short one again whose position reveals the heights of the four above. The cut row
    // also has a wide distance, which must be printed whole.
    report.rows = {
        {"B1——B2——B3", 0.125, 0.135, 2.675, 1234.5},
        {"Château d'eau Bellevue——Pylône (ancien)", 0.125, 0.135, 2.675, 1234.5},
        {"Château d'eau Bellevue——Pylône (ancien)——Borne Église Saint-Rémy", 0.125, 0.135, 2.675, 1234.5},
        {cut_name, 0.125, 0.135, 2.675, 1234567.891},
        {"B4——B5——B6", 0.125, 0.135, 2.675, 1234.5},
    };
    const auto path = out("long.pdf");
    // Must exist before the write, because the warning is logged while the PDF is produced.
    testing::LogCapture log("pdf");
    write_fermeture_boucles_layout(report, path);

    const std::vector<PdfPage> pages = pdf_pages(path);
    ASSERT_EQ(pages.size(), 1u);
    const PdfPage& page = pages.front();
    // Starts below the 46 pt heading row, so only body cells are held to the column borders and
    // their 5 pt padding.
    expect_words_inside_columns(page, TABLE_TOP + 46, COLUMN_SHARES, 5);
    EXPECT_EQ(page.find_all("0,12").size(), 5u);
    EXPECT_EQ(page.find_all("1234567,89").size(), 1u);
    EXPECT_NE(page.text().find("…"), std::string::npos) << page.text();

    // One-line rows stay 34 pt, a wrapped one is 46 pt: 12 pt lines.
    const PdfWord first = must_find(page, "B1——B2——B3");
    const PdfWord last = must_find(page, "B4——B5——B6");
    // The distance between the first and last names is the height of the four rows between their
    // tops: 34 + 34 + 46 + 46 = 160 pt.
    EXPECT_NEAR(last.y_min - first.y_min, 34 + 34 + 46 + 46, TOLERANCE);
    EXPECT_NEAR(first.y_min, TABLE_TOP + 46 + 11, TOLERANCE);

    const std::vector<testing::LogEntry> warnings = log.at(spdlog::level::warn);
    // Only the cut name is logged; the shrunk and the wrapped names lose no text and give no
    // warning.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings.front().text, "Texte trop long pour sa case, coupé dans " + path.string() + " : " + cut_name);
}

TEST_F(FermetureBouclesLayout, AnOverflowingChunkContinuesOnTheNextPhysicalPage)
{
    // A limit far above 40 puts all loops in one chunk, so the page breaks come from the sheet's
    // height alone. The setting has to be written before the PDF is.
    m_settings.write(R"({"rows_per_page": 1000000})");
    const auto path = out("overflow.pdf");
    write_fermeture_boucles_layout(report_with(40), path);
    const std::vector<PdfPage> pages = pdf_pages(path);
    // 784.54 pt of frame: 16 rows under the furniture of the first page,
    // then 23 rows a page without header or heading row.
    ASSERT_EQ(pages.size(), 3u);
    // The total counts chunks, not physical pages: three sheets still say 1 / 1.
    EXPECT_TRUE(pages[0].find("Page 1 / 1").has_value());
    EXPECT_TRUE(pages[0].find("L16——P2——P3").has_value());
    EXPECT_FALSE(pages[0].find("L17——P2——P3").has_value());
    const PdfWord continued = must_find(pages[1], "L17——P2——P3");
    // A continuation page has no furniture, so its first row begins at TOP, with the usual 11 pt
    // above the text.
    EXPECT_NEAR(continued.y_min, TOP + 11, TOLERANCE) << "the rest starts at the top of the frame";
    EXPECT_FALSE(pages[1].find("Duvara Zedariziz").has_value());
    EXPECT_FALSE(pages[1].find("Boucle").has_value());
    EXPECT_FALSE(pages[1].find("Page 2 / 1").has_value());
    // 16 + 23 = 39 rows fit on the first two pages, which leaves L40 alone on the third.
    EXPECT_TRUE(pages[2].find("L40——P2——P3").has_value());
}

TEST_F(FermetureBouclesLayout, TitleMetadataIsTheDeterminationUnchanged)
{
    models::FermetureBouclesReport report = report_with(1);
    // The determination goes into the PDF's metadata unescaped, while the title printed on the
    // page stays the fixed capitals.
    report.determination = "Fermeture des boucles <réseau & co>";
    const auto path = out("title.pdf");
    write_fermeture_boucles_layout(report, path);
    EXPECT_EQ(pdf_info(path).title, "Fermeture des boucles <réseau & co>");
    EXPECT_TRUE(pdf_pages(path).at(0).find("FERMETURE DES BOUCLES").has_value());
    const testing::QpdfCheck check = testing::qpdf_check(path);
    EXPECT_TRUE(check.ok) << check.output;
    for (const auto& font : testing::pdf_fonts(path)) {
        EXPECT_TRUE(font.embedded) << font.name;
    }
}

TEST_F(FermetureBouclesLayout, EmptyCadastreStillDrawsTheFixedTexts)
{
    // A default report has neither cadastre values nor rows; the labels and the page number must
    // not depend on them.
    models::FermetureBouclesReport report;
    const auto path = out("empty.pdf");
    write_fermeture_boucles_layout(report, path);
    const PdfPage page = pdf_pages(path).at(0);
    expect_header_block(page, path, TITLE, "", "", "");
    EXPECT_TRUE(page.find("Titre :").has_value());
    EXPECT_TRUE(page.find("Page 1 / 1").has_value());
}

TEST_F(FermetureBouclesLayout, UnwritableOutputThrowsAndLeavesNothing)
{
    const auto taken = out("taken.pdf");
    // A folder already at the target path makes the final step fail after the output has been
    // prepared.
    std::filesystem::create_directory(taken);
    // The system's refusal to put the file in place reaches the caller as it is.
    EXPECT_THROW(write_fermeture_boucles_layout(report_with(1), taken), std::filesystem::filesystem_error);
    EXPECT_TRUE(std::filesystem::is_directory(taken));
    // The folder is the single entry left, so no temporary file remains beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_out.path()), {}), 1);
    // A missing parent folder is reported by the layout's own exception type, unlike the refused
    // replacement above.
    EXPECT_THROW(write_fermeture_boucles_layout(report_with(1), out("missing") / "x.pdf"), layout::PdfWriteError)
        << "the layout writer does not create folders";
}

// Renders page 1 of both PDFs; with BORNELLE_PDF_SNAPSHOT_DIR set the PNGs
// stay there for a person to look at.
TEST_F(FermetureBouclesLayout, PagesRasterise)
{
    const char* keep = std::getenv("BORNELLE_PDF_SNAPSHOT_DIR");
    // Without the variable the images go to the test's own output folder.
    const std::filesystem::path dir = keep ? std::filesystem::path(keep) : m_out.path();
    const auto path = out("render.pdf");
    write_fermeture_boucles_layout(report_with(3), path);
    const auto png = testing::render_page_png(path, 1, 80, dir / "fermeture_boucles_page1");
    const std::string bytes = testing::read_file(png);
    // Guards the substr below; a PNG's signature is eight bytes long and has the letters PNG in
    // bytes 1 to 3.
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
}

} // namespace
} // namespace bornelle::services::pdf_test
