/*
 * Checks how the coordinates handler finds its table when the title is spread over elements,
 * written in another case or cut. Each SearchCase page is wrapped in a minimal document and parsed
 * with two decimals. A found section must give the single point of POINT_ROWS with rounded
 * coordinates; otherwise the parse must fail with the message that names the section and the page.
 */
#include "base/models/errors.h"
#include "reports/determinations/coordonnees_ajustees_handler.h"
#include "tests/reports/determinations/parser_test_support.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <string>

namespace bornelle::determinations {
namespace {

using bornelle::testing::PrintTo;
using models::DeterminationType;

// Defined before SEARCH_CASES because that array copies it while both are initialized at start-up,
// in order of definition. The coordinates 10.005 and 20.675 are expected as 10.0 and 20.68, one
// down and one up, so a rounding that always lifts a final 5 would fail.
const std::string POINT_ROWS =
    "<tr><th>Point ID</th><th>East</th><th>East Err</th><th>North</th><th>North Err</th><th>Elevation</th>"
    "<th>Elevation Err</th></tr>"
    "<tr><td>P1</td><td>10.005</td><td>0.01</td><td>20.675</td><td>0.02</td><td>30</td><td>0.03</td></tr>";

// The section is searched in the text pieces joined by one blank, so a
// phrase may run across elements but not across a word cut in two.
struct SearchCase {
    const char* rule;
    std::string page;
    bool found;
};

// The title may be in any case, but "Point ID" must be written exactly so and stand in the same
// table as the title. Joining "Syst" and "em" with a blank gives "Syst em", which no longer
// matches.
const SearchCase SEARCH_CASES[] = {
    {"caption_title_across_inline_elements",
     "<table><caption>4.4 <b>Adjusted Grid</b> <i>Coordinates and Height</i> in Local System</caption>" + POINT_ROWS +
         "</table>",
     true},
    {"caption_title_in_upper_case",
     "<table><caption>ADJUSTED GRID COORDINATES AND HEIGHT IN LOCAL SYSTEM</caption>" + POINT_ROWS + "</table>", true},
    {"table_title_across_cells",
     "<table><tr><td>4.4 Adjusted Grid Coordinates</td><td>and Height in Local System</td></tr>" + POINT_ROWS +
         "</table>",
     true},
    {"table_title_word_cut_across_cells",
     "<table><tr><td>Adjusted Grid Coordinates and Height in Local Syst</td><td>em</td></tr>" + POINT_ROWS + "</table>",
     false},
    {"table_point_id_in_other_case",
     "<table><tr><td>Adjusted Grid Coordinates and Height in Local System</td></tr>"
     "<tr><td>POINT ID</td></tr><tr><td>P1</td><td>1</td><td>0.01</td><td>2</td><td>0.01</td><td>3</td><td>0.01</td>"
     "</tr></table>",
     false},
    {"title_and_point_id_in_separate_tables",
     "<table><tr><td>Adjusted Grid Coordinates and Height in Local System</td></tr></table>"
     "<table>" +
         POINT_ROWS + "</table>",
     false},
};

class SectionSearchTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SectionSearchTest, FindsTheTableByItsSpacedText)
{
    const SearchCase& c = GetParam();
    // The number of decimals is passed explicitly, so the expected values do not depend on the
    // settings.
    CoordonneesAjusteesHandler handler(DeterminationType::COORDONNEES_DEFINITIVES, 2);
    auto document = testing::document_from_text("<html><body>" + c.page + "</body></html>");
    if (c.found) {
        auto report = handler.parse_report(document, std::nullopt);
        // ASSERT rather than EXPECT, since the lines below index the first row.
        ASSERT_EQ(report.rows.size(), 1u);
        EXPECT_EQ(report.rows[0].point_nouveau, "P1");
        EXPECT_EQ(report.rows[0].x, 10.0);
        EXPECT_EQ(report.rows[0].y, 20.68);
    } else {
        try {
            handler.parse_report(document, std::nullopt);
            FAIL() << "section found";
        } catch (const models::HtmlParseError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Section 4.4 introuvable (Adjusted Grid Coordinates and Height in Local System) : " +
                          document.content_path.string());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SectionSearchTest, ::testing::ValuesIn(SEARCH_CASES), bornelle::testing::RuleName());

} // namespace
} // namespace bornelle::determinations
