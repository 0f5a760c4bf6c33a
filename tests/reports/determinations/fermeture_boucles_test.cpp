/*
 * Checks how the loop tables of an HTML closure report become one row per loop. A caption such as
 * C1(A,B) marks a table as a loop and gives the point names, which are joined with the handler's
 * separator, and a metric row gives the numbers, rounded to the handler's decimals. The count the
 * report states is compared with the loops read and a difference is only logged. The tests feed
 * fixtures or small inline pages to parse_report and compare rows, error texts and log lines;
 * caption matching is also tested alone through loop_caption_points.
 */
#include "base/models/errors.h"
#include "reports/determinations/fermeture_boucles_handler.h"
#include "tests/reports/determinations/parser_test_support.h"
#include "tests/support/cadastre_reference.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace bornelle::determinations {
namespace {

using testing::CapturedLog;
using testing::parser_fixture;

// Written as escapes here but as literal dashes in the expected rows, so the two agree only when
// the compiler reads the source as UTF-8 and encodes strings the same way.
const std::string EM_DASHES = "\u2014\u2014";

// The members follow the order in which a row is built, with distances last, whereas in the page
// the distances cell stands before the fxy, fz and ppm cells.
struct ExpectedLoop {
    std::string boucle;
    double fxy;
    double fz;
    double ppm;
    double distances;
};

void expect_rows(const std::vector<models::LoopClosureRow>& rows, const std::vector<ExpectedLoop>& expected)
{
    // Stops this helper before it indexes past the shorter vector; the calling test still
    // continues.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(rows[i].boucle, expected[i].boucle);
        EXPECT_EQ(rows[i].fxy, expected[i].fxy);
        EXPECT_EQ(rows[i].fz, expected[i].fz);
        // -0.0 == 0.0 holds, so the comparison above cannot see a lost sign. A small negative fz
        // that rounds to zero must keep its minus, as in the expected -0.0 of loop B12——B9.
        EXPECT_EQ(std::signbit(rows[i].fz), std::signbit(expected[i].fz));
        EXPECT_EQ(rows[i].ppm, expected[i].ppm);
        EXPECT_EQ(rows[i].distances, expected[i].distances);
    }
}

TEST(FermetureBouclesParseTest, ReadsEveryLoopTableAndPassesOverTheOthers)
{
    FermetureBouclesHandler handler(EM_DASHES, 2);
    auto report = handler.parse_report(parser_fixture("loop_closure_plain.html"), std::nullopt);
    expect_rows(report.rows, {
                                 // ties to even: 0,015 -> 0.02 and 0,025 -> 0.02; the comma is the decimal point
                                 {"B12——B7——B9", 0.02, 0.02, 1.23, 1234.57},
                                 // lower-case "c", empty names dropped, th row skipped, markup and nbsp in cells
                                 {"B12——B9", 0.12, -0.0, 0.35, 2.5},
                                 {"Borne Église——Pylône-2", 0.0, -1.24, 12.0, 987.66},
                             });
    EXPECT_EQ(report.determination, "Fermeture des boucles");
    // With nullopt passed as cadastre, the report holds a default-built CadastreInfo.
    EXPECT_EQ(report.cadastre, models::CadastreInfo{});
}

TEST(FermetureBouclesParseTest, CarriesTheGivenCadastre)
{
    FermetureBouclesHandler handler(EM_DASHES, 2);
    // One field is replaced through a pointer to member, with an accented value that must come
    // back unchanged in the report.
    const models::CadastreInfo cadastre =
        bornelle::testing::cadastre_reference({{&models::CadastreInfo::propriete_dite, "Dar Élhana"}});
    auto report = handler.parse_report(parser_fixture("loop_closure_loopsitem.html"), cadastre);
    EXPECT_EQ(report.cadastre, cadastre);
    expect_rows(report.rows, {
                                 {"GPS01——GPS02——GPS03", 0.01, 0.01, 3.88, 2514.33},
                                 {"GPS02——GPS03——GPS04", 0.01, -0.01, 4.16, 3120.04},
                             });
}

// Same fixture as the first test, with the other separator and one more decimal: distances of
// 1234.568 were 1234.57 there, and the fxy of 0.015 is the tie that became 0.02.
TEST(FermetureBouclesParseTest, SeparatorAndDecimalsAreTheHandlers)
{
    FermetureBouclesHandler handler(" - ", 3);
    auto report = handler.parse_report(parser_fixture("loop_closure_plain.html"), std::nullopt);
    ASSERT_EQ(report.rows.size(), 3u);
    EXPECT_EQ(report.rows[0].boucle, "B12 - B7 - B9");
    EXPECT_EQ(report.rows[0].distances, 1234.568);
    EXPECT_EQ(report.rows[0].fxy, 0.015);
    EXPECT_EQ(report.rows[2].distances, 987.655);
}

// A loop table without a usable metric row loses only its own row: three tables are passed over,
// each with a warning that quotes its caption, and the fourth is still returned. This differs from
// a metric cell whose text is not a number, which fails the whole parse.
TEST(FermetureBouclesParseTest, UnusableMetricRowsAreSkippedWithAWarning)
{
    FermetureBouclesHandler handler(EM_DASHES, 2);
    CapturedLog log("fermeture_boucles");
    auto report = handler.parse_report(parser_fixture("loop_closure_unusable_metrics.html"), std::nullopt);
    ASSERT_EQ(report.rows.size(), 1u);
    EXPECT_EQ(report.rows[0].boucle, "B——C——D");
    EXPECT_EQ(report.rows[0].distances, 250.5);
    std::string text = log.text();
    EXPECT_NE(text.find("[warning] Ligne de métriques introuvable pour C1(A,B,C)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[warning] Ligne de métriques introuvable pour C2(A,B,D)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[warning] Ligne de métriques introuvable pour C3(A,C,D)\n"), std::string::npos) << text;
    // The count is that of the rows returned, so the three skipped loops are not in it.
    EXPECT_NE(text.find("[info] Fermeture des boucles : 1 lignes extraites de loop_closure_unusable_metrics.html\n"),
              std::string::npos)
        << text;
}

TEST(FermetureBouclesParseTest, CellsOfATableNestedInTheMetricRowAreNotColumns)
{
    FermetureBouclesHandler handler(EM_DASHES, 2);
    auto report = handler.parse_report(parser_fixture("loop_closure_nested_layout.html"), std::nullopt);
    // The metric cells are told apart by position, so cells of an inner table counted as columns
    // would put wrong values in the fields after them.
    expect_rows(report.rows, {{"N1——N2——N3", 0.02, 0.02, 14.0, 1500.25}});
}

// One page that must fail, with the full error text; {path} is replaced by the document's path
// once the fixture is loaded.
struct FailureCase {
    const char* rule;
    const char* fixture;
    std::string message;
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.rule;
}

class FermetureBouclesFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FermetureBouclesFailureTest, WholeParseFails)
{
    const FailureCase& c = GetParam();
    FermetureBouclesHandler handler(EM_DASHES, 2);
    auto document = parser_fixture(c.fixture);
    std::string message = c.message;
    // Only the message about a file without loops holds the placeholder, whose length is 6; the
    // others are compared as written.
    if (auto at = message.find("{path}"); at != std::string::npos) {
        message.replace(at, 6, document.content_path.string());
    }
    try {
        handler.parse_report(document, std::nullopt);
        FAIL() << "no failure";
    } catch (const models::HtmlParseError& error) {
        EXPECT_EQ(std::string(error.what()), message);
    }
}

// A comma is a decimal point, but a blank between digits is not accepted as grouping, so '1 234,5'
// is refused, not read as 1234.5. A caption with only blank names is an error too, and a report
// without one loop table throws where it might have returned no rows.
INSTANTIATE_TEST_SUITE_P(
    Cases, FermetureBouclesFailureTest,
    ::testing::Values(
        FailureCase{"lone_minus_cell", "loop_closure_minus_cell.html", "Valeur numérique invalide : '-'"},
        FailureCase{"grouped_number_cell", "loop_closure_grouped_number.html", "Valeur numérique invalide : '1 234,5'"},
        FailureCase{"caption_without_names", "loop_closure_empty_caption.html", "Caption de boucle invalide : ( , )"},
        FailureCase{"no_loop_table", "loop_closure_no_loop_tables.html", "Aucune boucle extraite du fichier : {path}"}),
    bornelle::testing::RuleName());

// One loop table whose caption and first-row cells are given; the rest of
// the page is the same for every case.
std::string loop_page(const std::string& caption, const std::string& cells)
{
    // The caption and cells are inserted as raw markup, so the callers write their own td tags.
    // The stated count of 1 agrees with the single table on the page.
    return "<html><body><h1>Loop Closure Report</h1><p>Loop closure count: 1</p>"
           "<table class=\"tableinfo_show\"><caption class=\"smalltable\">" +
           caption + "</caption><tbody><tr>" + cells + "</tr></tbody></table></body></html>";
}

// The faulty cells carry distinct texts, d? for distances, h? for fxy, v? for fz and p? for ppm,
// so the quoted value shows which one was read first.
struct OrderCase {
    const char* rule;
    const char* caption;
    const char* cells;
    const char* message;
};

void PrintTo(const OrderCase& c, std::ostream* os)
{
    *os << c.rule;
}

class FermetureBouclesOrderTest : public ::testing::TestWithParam<OrderCase> {};

// The row is built name first, then fxy, fz, ppm and distances: with two
// faults in a row, the first of them is the one reported.
TEST_P(FermetureBouclesOrderTest, FirstFaultOfTheRowIsReported)
{
    const OrderCase& c = GetParam();
    FermetureBouclesHandler handler(EM_DASHES, 2);
    try {
        handler.parse_report(testing::document_from_text(loop_page(c.caption, c.cells)), std::nullopt);
        FAIL() << "no failure";
    } catch (const models::HtmlParseError& error) {
        // Wrapped in std::string so that the characters are compared; two const char* would be
        // compared as addresses.
        EXPECT_EQ(std::string(error.what()), c.message);
    }
}

// In fxy_before_distances the second cell is d? and the third h?, yet h? is reported, since
// distances is read after the other three. In names_before_cells the caption (,) has no name and
// is refused before the faulty cells matter. The x? in the first cell of distances_last is not
// what gets reported: d? is.
INSTANTIATE_TEST_SUITE_P(
    Cases, FermetureBouclesOrderTest,
    ::testing::Values(
        OrderCase{"names_before_cells", "C1(,)", "<td>3</td><td>d?</td><td>h?</td><td>v?</td><td>p?</td>",
                  "Caption de boucle invalide : (,)"},
        OrderCase{"fxy_before_distances", "C1(A,B)", "<td>3</td><td>d?</td><td>h?</td><td>0</td><td>0</td>",
                  "Valeur numérique invalide : 'h?'"},
        OrderCase{"fz_before_distances", "C1(A,B)", "<td>3</td><td>d?</td><td>0</td><td>v?</td><td>p?</td>",
                  "Valeur numérique invalide : 'v?'"},
        OrderCase{"ppm_before_distances", "C1(A,B)", "<td>3</td><td>d?</td><td>0</td><td>0</td><td>p?</td>",
                  "Valeur numérique invalide : 'p?'"},
        OrderCase{"distances_last", "C1(A,B)", "<td>x?</td><td>d?</td><td>0</td><td>0</td><td>0</td>",
                  "Valeur numérique invalide : 'd?'"}),
    bornelle::testing::RuleName());

struct CaptionCase {
    const char* rule;
    const char* caption;
    const char* inner; // nullptr: not a loop caption
};

void PrintTo(const CaptionCase& c, std::ostream* os)
{
    *os << c.rule;
}

class LoopCaptionTest : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(LoopCaptionTest, MatchesTheWholeCaption)
{
    const CaptionCase& c = GetParam();
    auto inner = loop_caption_points(c.caption);
    // The two outcomes are kept apart so that the optional is read only when it holds a value;
    // ASSERT_TRUE leaves the test before the dereference otherwise.
    if (c.inner == nullptr) {
        EXPECT_FALSE(inner.has_value());
    } else {
        ASSERT_TRUE(inner.has_value());
        EXPECT_EQ(*inner, c.inner);
    }
}

// The text runs from the parenthesis after the number to the one that ends the caption, so
// C4(B1)B2) gives B1)B2 and names may hold parentheses. Nothing may stand before the letter or
// after the last parenthesis. Empty parentheses do not match at all, while C3( , ) matches and
// keeps its blanks: refusing such nameless captions is left to the parse, which throws for them.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoopCaptionTest,
    ::testing::Values(
        CaptionCase{"plain", "C3(B12, B7 ,B9)", "B12, B7 ,B9"}, CaptionCase{"lower_case_c", "c12(A,B)", "A,B"},
        CaptionCase{"blanks_inside_kept", "C3( , )", " , "}, CaptionCase{"empty_parentheses", "C3()", nullptr},
        CaptionCase{"text_before", "Boucle C4(B1,B2)", nullptr}, CaptionCase{"text_after", "C4(B1,B2) ok", nullptr},
        CaptionCase{"no_number", "C(B1,B2)", nullptr}, CaptionCase{"closing_inside_kept", "C4(B1)B2)", "B1)B2"},
        CaptionCase{"name_with_parentheses", "C5(Pylône (ancien),B2)", "Pylône (ancien),B2"},
        CaptionCase{"opening_after_name", "C6(B1,B2(", nullptr}, CaptionCase{"parentheses_only", "C7(())", "()"},
        CaptionCase{"other_letter", "L4(B1,B2)", nullptr}),
    bornelle::testing::RuleName());

// A point named with parentheses no longer hides its loop, and a report
// that states more loops than it holds says so, while the loops read are
// still returned.
TEST(FermetureBouclesParseTest, StatedLoopCountAgainstTheLoopsRead)
{
    FermetureBouclesHandler handler(EM_DASHES, 2);
    CapturedLog log("fermeture_boucles");
    auto report = handler.parse_report(parser_fixture("loop_closure_count_short.html"), std::nullopt);
    expect_rows(report.rows, {
                                 {"Pylône (ancien)——B112——B102", 0.01, -0.01, 4.5, 1520.0},
                                 {"B104——Château (R) d'eau——B110", 0.0, 0.0, 2.1, 980.5},
                                 {"B110——B112——B108", 0.01, -0.0, 7.25, 1210.75},
                             });
    // announced_loops keeps the report's own figure, 4, and is not corrected to the 3 rows read,
    // which is what lets loop_count_warning compare the two afterwards.
    EXPECT_EQ(report.announced_loops, std::optional<std::size_t>(4));
    EXPECT_EQ(models::loop_count_warning(report), std::optional<std::string>("4 boucles annoncées, 3 lues"));
    const std::string text = log.text();
    EXPECT_NE(text.find("[warning] Nombre de boucles différent de celui du rapport : 4 boucles annoncées, 3 lues "
                        "(loop_closure_count_short.html)\n"),
              std::string::npos)
        << text;
}

// stated is the count the parser should find in summary, or nullopt when no number can be taken
// from it.
struct StatedCountCase {
    const char* rule;
    const char* summary; // placed before one loop table
    std::optional<std::size_t> stated;
};

void PrintTo(const StatedCountCase& c, std::ostream* os)
{
    *os << c.rule;
}

class StatedLoopCount : public ::testing::TestWithParam<StatedCountCase> {};

TEST_P(StatedLoopCount, IsTheNumberBesideTheMarker)
{
    const StatedCountCase& c = GetParam();
    FermetureBouclesHandler handler(EM_DASHES, 2);
    CapturedLog log("fermeture_boucles");
    // The page always holds exactly one valid loop, so the parse succeeds whatever the summary
    // says, and 1 is the only stated count that agrees with it.
    const std::string page = std::string("<html><body>") + c.summary +
                             "<table class=\"tableinfo_show\"><caption class=\"smalltable\">C1(A,B)</caption>"
                             "<tbody><tr><td>2</td><td>10</td><td>0.01</td><td>0.02</td><td>1</td></tr></tbody>"
                             "</table></body></html>";
    const auto report = handler.parse_report(testing::document_from_text(page), std::nullopt);
    EXPECT_EQ(report.announced_loops, c.stated);
    const bool warned = log.text().find("Nombre de boucles") != std::string::npos;
    // A warning is due only for a count that was found and differs from 1: 15 warns, 1 does not,
    // and nullopt stays silent. The has_value test comes first because the optional may be empty.
    EXPECT_EQ(warned, c.stated.has_value() && *c.stated != 1) << log.text();
}

// The number must directly follow the marker, in the same text or in the next cell: another text
// between them, as in number_not_beside, gives no count. It must also be whole, so 12a is refused
// and not cut to 12, while 1 loop gives 1. A marker without a number does not end the search, as
// the heading case shows: the later cell still gives 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatedLoopCount,
    ::testing::Values(
        StatedCountCase{"cell_beside", "<table><tr><td>Loop closure count</td><td>15</td></tr></table>", 15},
        StatedCountCase{"same_text_after_a_colon", "<p>Loop closure count: 2</p>", 2},
        StatedCountCase{"any_case_and_a_word_after", "<p>LOOP CLOSURE COUNT 1 loop</p>", 1},
        StatedCountCase{"heading_passed_for_the_cell",
                        "<h2>Loop closure count</h2><table><caption>Summary</caption>"
                        "<tr><td>Loop closure count</td><td>3</td></tr></table>",
                        3},
        StatedCountCase{"colon_in_a_cell_of_its_own", "<table><tr><td>Loop closure count</td><td>:</td></tr></table>",
                        std::nullopt},
        StatedCountCase{"number_not_beside", "<p>Loop closure count</p><p>Loops</p><p>3</p>", std::nullopt},
        StatedCountCase{"not_a_whole_number", "<p>Loop closure count: 12a</p>", std::nullopt},
        StatedCountCase{"no_marker", "<p>Loops: 5</p>", std::nullopt}),
    bornelle::testing::RuleName());

// Both the report title and the count marker are needed, so a page lacking the count is declined.
// The second marker here is bare text outside any element, and an empty page gives false without
// an error.
TEST(FermetureBouclesHandlerTest, CanParseNeedsBothMarkersInAnyCase)
{
    FermetureBouclesHandler handler(EM_DASHES, 2);
    EXPECT_TRUE(handler.can_parse(testing::document_from_text("<h1>LOOP Closure Report</h1> loop closure COUNT")));
    EXPECT_FALSE(handler.can_parse(parser_fixture("loop_closure_without_count.html")));
    EXPECT_FALSE(handler.can_parse(testing::document_from_text("")));
    EXPECT_EQ(handler.determination_type(), models::DeterminationType::FERMETURE_BOUCLES);
}

} // namespace
} // namespace bornelle::determinations
