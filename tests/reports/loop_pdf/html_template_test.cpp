/*
 * Renders reports to HTML with render_fermeture_boucles_html and inspects the markup as plain
 * text, so no PDF engine is needed. Most checks count or find exact fragments, which ties them to
 * the template's tags, classes and attribute order. They cover the split into page sections,
 * escaping, cells fitted to their width, number rounding, the rows_per_page setting and a missing
 * template.
 */
#include "base/models/errors.h"
#include "reports/loop_pdf/fermeture_boucles_pdf.h"

#include "tests/reports/loop_pdf/loop_pdf_support.h"
#include "tests/support/case_names.h"
#include "tests/support/scoped_env.h"
#include "tests/support/settings_override.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_folder.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace bornelle;
using namespace bornelle::services;
using namespace bornelle::testing;

namespace {

using bornelle::testing::PrintTo;

struct PagesCase {
    const char* rule;
    int rows;
    // Each text must occur exactly once in the document, and the number of entries is also the
    // expected number of pages.
    std::vector<std::string> page_numbers;
    std::vector<std::size_t> rows_per_page;
};

class TemplatePages : public ::testing::TestWithParam<PagesCase> {};

// The body rows of each page section, in order.
std::vector<std::size_t> body_rows_by_page(const std::string& html)
{
    // Each slice runs from one opening tag to the next, and the last one to the end of the
    // document; html without a page section gives an empty result.
    std::vector<std::size_t> counts;
    const std::string open = "<section class=\"page\">";
    for (auto at = html.find(open); at != std::string::npos;) {
        const auto next = html.find(open, at + open.size());
        const std::string page = html.substr(at, next == std::string::npos ? std::string::npos : next - at);
        // Matches only cells without a style attribute, so the loop names must be short enough not
        // to be fitted, or their rows would go uncounted.
        counts.push_back(occurrences(page, "<td class=\"boucle\">"));
        at = next;
    }
    return counts;
}

TEST_P(TemplatePages, OnePageSectionPerChunkEachWithItsNumber)
{
    const auto& c = GetParam();
    const std::string html = render_fermeture_boucles_html(loop_report(c.rows));

    EXPECT_EQ(body_rows_by_page(html), c.rows_per_page);
    // The printed title and the column heading are repeated in every section, so both counts equal
    // the number of pages.
    EXPECT_EQ(occurrences(html, "FERMETURE DES BOUCLES"), c.page_numbers.size());
    EXPECT_EQ(occurrences(html, "<th>Boucle</th>"), c.page_numbers.size());
    for (const auto& number : c.page_numbers) {
        EXPECT_EQ(occurrences(html, number), 1u) << number;
    }
}

// The names rely on the default of 15 rows per page: 31 rows give 15 + 15 + 1, and zero rows still
// give one section.
INSTANTIATE_TEST_SUITE_P(
    RowsPerPage15, TemplatePages,
    ::testing::Values(
        PagesCase{"fifteen_rows_fill_one_page", 15, {"Page 1 / 1"}, {15}},
        PagesCase{"sixteenth_row_opens_a_second_page", 16, {"Page 1 / 2", "Page 2 / 2"}, {15, 1}},
        PagesCase{"no_rows_still_make_one_page", 0, {"Page 1 / 1"}, {0}},
        PagesCase{"thirty_one_rows_make_three_pages", 31, {"Page 1 / 3", "Page 2 / 3", "Page 3 / 3"}, {15, 15, 1}}),
    bornelle::testing::RuleName());

TEST(Template, EveryCadastreFieldIsEscaped)
{
    models::FermetureBouclesReport report;
    // A different letter and digit in each field shows which one was missed. The last value
    // already looks escaped, and its ampersand must be escaped again, giving &amp;amp;, so that
    // the reader sees the text as it was entered.
    report.cadastre = {"S<1>&", "N<2>&", "P<3>&", "R<4>&", "T<5>&", "D<6>&", "U<7>&amp;"};
    const std::string html = render_fermeture_boucles_html(report);

    for (const char* escaped : {"S&lt;1&gt;&amp;", "N&lt;2&gt;&amp;", "P&lt;3&gt;&amp;", "R&lt;4&gt;&amp;",
                                "T&lt;5&gt;&amp;", "D&lt;6&gt;&amp;", "U&lt;7&gt;&amp;amp;"}) {
        EXPECT_EQ(occurrences(html, escaped), 1u) << escaped;
    }
    // The counts above would not notice an additional raw copy; these searches do.
    EXPECT_EQ(html.find("<1>"), std::string::npos);
    EXPECT_EQ(html.find("U<7>&amp;"), std::string::npos);
}

TEST(Template, LoopNamesAndTitleAreEscaped)
{
    models::FermetureBouclesReport report;
    report.determination = "Boucles <b>&";
    // The name has to fit its cell as it is, since the check below expects a td without a style
    // attribute.
    report.rows.push_back({"A<B>&C", 0, 0, 0, 0});
    const std::string html = render_fermeture_boucles_html(report);

    EXPECT_NE(html.find("<title>Boucles &lt;b&gt;&amp;</title>"), std::string::npos);
    EXPECT_NE(html.find("<td class=\"boucle\">A&lt;B&gt;&amp;C</td>"), std::string::npos);
}

// A text fitted to its cell reaches the template as its lines, escaped,
// with the size the layout engine gives it; a text that fits has no style.
TEST(Template, FittedCellGetsItsLinesAndSize)
{
    models::FermetureBouclesReport report;
    report.rows.push_back({"A<1>", 0, 0, 0, 0});
    report.rows.push_back({"Château & d'eau Bellevue——Pylône (ancien)——Borne Église Saint-Rémy", 0, 0, 0, 0});
    std::vector<std::string> cut;
    // The second argument collects the texts that had to be cut.
    const std::string html = render_fermeture_boucles_html(report, &cut);

    EXPECT_NE(html.find("<td class=\"boucle\">A&lt;1&gt;</td>"), std::string::npos);
    // Searching for the opening tag with its size finds the fitted cell and checks the 10 pt at
    // once; the ASSERT protects the substr that follows.
    const std::size_t fitted = html.find("<td class=\"boucle\" style=\"font-size: 10.000pt; ");
    ASSERT_NE(fitted, std::string::npos) << html;
    const std::string cell = html.substr(fitted, html.find("</td>", fitted) - fitted);
    // One break means two lines. The count is limited to this cell because the slice stops at its
    // closing tag.
    EXPECT_EQ(occurrences(cell, "<br>"), 1u) << cell;
    EXPECT_NE(cell.find("Château &amp; d&apos;eau"), std::string::npos) << cell;
    // Shrinking and wrapping were enough here, so nothing was shortened.
    EXPECT_TRUE(cut.empty());
}

struct NumberCase {
    const char* rule;
    double value;
    const char* printed;
};

class TemplateNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(TemplateNumbers, EveryColumnPrintsTheFrenchTwoDecimalText)
{
    const auto& c = GetParam();
    models::FermetureBouclesReport report;
    // The same value goes into all four number columns, so a single count of 4 covers them; the
    // short name keeps out of the way.
    report.rows.push_back({"B", c.value, c.value, c.value, c.value});
    const std::string html = render_fermeture_boucles_html(report);

    // Whole in every column; a number too wide for a narrow column is set
    // smaller by a style attribute of its cell, not shortened.
    EXPECT_EQ(occurrences(html, std::string(">") + c.printed + "</td>"), 4u);
}

// Ties go to the even digit: 0.125 stays at 2, while 0.135 moves from 3 to 4. The tie is judged on
// the decimal text: 2.675 is stored slightly below that value in binary and would otherwise give
// 2,67. Small negatives keep their sign, and large numbers get no thousands separator.
INSTANTIATE_TEST_SUITE_P(HalfEven, TemplateNumbers,
                         ::testing::Values(NumberCase{"tie_down_to_even", 0.125, "0,12"},
                                           NumberCase{"tie_up_to_even", 0.135, "0,14"},
                                           NumberCase{"decimal_text_not_binary", 2.675, "2,68"},
                                           NumberCase{"three_decimals_rounded_again", 1.125, "1,12"},
                                           NumberCase{"negative_zero_keeps_sign", -0.004, "-0,00"},
                                           NumberCase{"no_grouping", 1234567.891, "1234567,89"}),
                         bornelle::testing::RuleName());

// rows_per_page is read at each call; the settings cache is what makes a new
// value visible, as after a restart.
TEST(Template, RowsPerPageComesFromTheSettings)
{
    {
        UserFolder user;
        // The number is given as a JSON string and still takes effect: 9 loops at 4 a page make 4
        // + 4 + 1, three pages.
        SettingsOverride user_override(R"({"rows_per_page": "4"})");
        const std::string html = render_fermeture_boucles_html(loop_report(9));
        EXPECT_NE(html.find("Page 3 / 3"), std::string::npos);
        EXPECT_EQ(occurrences(html, "<section class=\"page\">"), 3u);
    }
    // Outside the block both helpers are gone and the default of 15 applies again, so the same
    // nine loops fit on one page.
    EXPECT_NE(render_fermeture_boucles_html(loop_report(9)).find("Page 1 / 1"), std::string::npos);
}

TEST(Template, MissingTemplateIsAPdfError)
{
    TempDir resources;
    // Points the resources at an empty folder, so looking up the template fails.
    ScopedEnv env("BORNELLE_RESOURCES_DIR", resources.path().string());
    try {
        render_fermeture_boucles_html(loop_report(1));
        FAIL() << "no error";
    } catch (const models::PdfGenerationError& e) {
        // The message has to name the missing template, so that a broken installation can be
        // recognised from the error.
        EXPECT_NE(std::string(e.what()).find("fermeture_boucles.html"), std::string::npos) << e.what();
    }
}

} // namespace
