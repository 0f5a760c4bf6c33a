/*
 * Checks how an HTML report's table of adjusted grid coordinates becomes point rows. The parsing
 * tests share one path: a fixture or an inline page becomes an HtmlDocument, a handler built with
 * a determination type and a number of decimals parses it, and the rows are compared with
 * hand-written ones or the HtmlParseError text is matched exactly. format_sigmas is also tested
 * alone, because its FIXE result goes with a fixed point and its numbers with a new one. Each test
 * builds its own handler, so the order of the tests does not matter.
 */
#include "base/models/errors.h"
#include "reports/determinations/coordonnees_ajustees_handler.h"
#include "tests/reports/determinations/parser_test_support.h"
#include "tests/support/cadastre_reference.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace bornelle::determinations {
namespace {

using models::DeterminationType;
using testing::CapturedLog;
using testing::parser_fixture;

// The sigmas dx and dy are text because they hold either FIXE or a number with a decimal comma,
// while dz stays a number even for a fixed point. In the tables below a fixed point fills ancien
// and a new one fills nouveau; the other name is empty.
struct ExpectedPoint {
    std::string ancien;
    std::string nouveau;
    double x;
    double y;
    std::string dx;
    std::string dy;
    double z;
    double dz;
};

void expect_rows(const std::vector<models::CoordonneesRow>& rows, const std::vector<ExpectedPoint>& expected)
{
    // A failed ASSERT leaves this helper only and the calling test goes on, so what it protects is
    // the indexing below.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(rows[i].point_ancien, expected[i].ancien);
        EXPECT_EQ(rows[i].point_nouveau, expected[i].nouveau);
        // Doubles are compared exactly: the rounded value must be the very double the literal
        // gives, so 512345.679 at two decimals has to equal 512345.68.
        EXPECT_EQ(rows[i].x, expected[i].x);
        EXPECT_EQ(rows[i].y, expected[i].y);
        EXPECT_EQ(rows[i].dx, expected[i].dx);
        EXPECT_EQ(rows[i].dy, expected[i].dy);
        EXPECT_EQ(rows[i].z, expected[i].z);
        EXPECT_EQ(rows[i].dz, expected[i].dz);
    }
}

TEST(CoordonneesParseTest, ReadsTable44FoundByItsCaption)
{
    CoordonneesAjusteesHandler handler(DeterminationType::DETERMINATION_1, 2);
    CapturedLog log("coordonnees_ajustees");
    auto report = handler.parse_report(parser_fixture("adjustment_table44.html"), std::nullopt);
    // These are the rows of a two-decimal handler: P1 has a North sigma of 0,012 at three decimals
    // and 0,01 here, and P2's East sigma of 0,003 prints as 0,00 without turning into FIXE.
    expect_rows(report.rows, {
                                 // both errors zero (point and comma): a fixed point
                                 {"BORNE_A", "", 512345.68, 3712345.12, "FIXE", "FIXE", 123.46, 0.0},
                                 // one zero axis: a new point with both sigmas numeric
                                 {"", "P1", 512400.0, 3712400.0, "0,00", "0,01", 124.1, 0.02},
                                 // errors that only print as zero: still a new point
                                 {"", "P2", 512410.5, 3712410.5, "0,00", "0,00", 125.0, 0.0},
                                 // -0 on both axes is zero
                                 {"Borne Église", "", 512420.0, 3712420.0, "FIXE", "FIXE", 126.12, 0.02},
                                 // six-cell, "POINT ID" and blank rows skipped; nine cells use the first seven
                                 {"", "P4", 512430.12, 3712430.12, "0,02", "0,00", 127.5, 0.03},
                             });
    EXPECT_EQ(report.determination, "1ere DETERMINATION");
    // The line counts the rows kept, not those of the table, hence 5 although the fixture also
    // holds skipped ones, and it names the file without its folder.
    EXPECT_NE(log.text().find("[info] 1ere DETERMINATION : 5 points extraits de adjustment_table44.html\n"),
              std::string::npos)
        << log.text();
}

TEST(CoordonneesParseTest, TitleIsThePdfTitleOfTheDetermination)
{
    auto document = parser_fixture("adjustment_table44.html");
    const models::CadastreInfo cadastre = bornelle::testing::cadastre_reference();
    // Both handlers are temporaries destroyed at the end of their statement, so the reports have
    // to stand on their own afterwards.
    auto first = CoordonneesAjusteesHandler(DeterminationType::DETERMINATION_1, 2).parse_report(document, cadastre);
    auto final_report =
        CoordonneesAjusteesHandler(DeterminationType::COORDONNEES_DEFINITIVES, 2).parse_report(document, cadastre);
    EXPECT_EQ(first.determination, "1ere DETERMINATION");
    EXPECT_EQ(final_report.determination, "COORDONNEES DEFINITIVES");
    EXPECT_EQ(final_report.cadastre, cadastre);
    ASSERT_EQ(first.rows.size(), final_report.rows.size());
    for (std::size_t i = 0; i < first.rows.size(); ++i) {
        // Joining the two name columns gives the point's name whichever one holds it. This
        // compares names, not whether the point is fixed or new.
        EXPECT_EQ(first.rows[i].point_ancien + first.rows[i].point_nouveau,
                  final_report.rows[i].point_ancien + final_report.rows[i].point_nouveau);
        EXPECT_EQ(first.rows[i].x, final_report.rows[i].x);
    }
}

TEST(CoordonneesParseTest, TableFoundByItsTextWhenNoCaptionNamesIt)
{
    CoordonneesAjusteesHandler handler(DeterminationType::DETERMINATION_2, 2);
    auto report = handler.parse_report(parser_fixture("adjustment_found_by_text.html"), std::nullopt);
    expect_rows(report.rows, {{"", "P1", 1.0, 2.68, "0,01", "0,01", 3.0, 0.01}});
}

TEST(CoordonneesParseTest, EnclosingLayoutTableComesFirstAndItsRowsNestedTablesAreNotColumns)
{
    CoordonneesAjusteesHandler handler(DeterminationType::DETERMINATION_3, 2);
    // Cells are taken by position, so a nested table's cells counted among the row's own would
    // shift the values after them. An all-digit name such as 1001 stays text, and the errors alone
    // decide between ancien and nouveau.
    auto report = handler.parse_report(parser_fixture("adjustment_layout_table.html"), std::nullopt);
    expect_rows(report.rows, {
                                 {"1001", "", 600100.25, 4100200.75, "FIXE", "FIXE", 310.2, 0.0},
                                 {"", "1002", 600150.5, 4100250.25, "0,01", "0,01", 311.4, 0.02},
                             });
}

// Uses the same fixture as the two-decimal test, so the values can be set side by side: P1's dz is
// 0.025 here and 0.02 there.
TEST(CoordonneesParseTest, DecimalsApplyToValuesAndSigmas)
{
    CoordonneesAjusteesHandler handler(DeterminationType::DETERMINATION_1, 3);
    auto report = handler.parse_report(parser_fixture("adjustment_table44.html"), std::nullopt);
    ASSERT_EQ(report.rows.size(), 5u);
    EXPECT_EQ(report.rows[0].x, 512345.679);
    EXPECT_EQ(report.rows[1].dy, "0,012");
    EXPECT_EQ(report.rows[2].dx, "0,003");
    EXPECT_EQ(report.rows[1].dz, 0.025);
}

// One page that must fail: message is the full error text expected, in which {path} stands for the
// document's path, known only at run time.
struct FailureCase {
    const char* rule;
    const char* fixture;
    std::string message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FailureCase; without it a failing case would be printed as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.rule;
}

class CoordonneesFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CoordonneesFailureTest, WholeParseFails)
{
    const FailureCase& c = GetParam();
    CoordonneesAjusteesHandler handler(DeterminationType::DETERMINATION_1, 2);
    auto document = parser_fixture(c.fixture);
    std::string message = c.message;
    // Messages about a bad number have no placeholder and pass unchanged; 6 is the length of
    // {path}.
    if (auto at = message.find("{path}"); at != std::string::npos) {
        message.replace(at, 6, document.content_path.string());
    }
    try {
        handler.parse_report(document, std::nullopt);
        // FAIL returns from the test, so a parse that succeeds is reported here. An exception of
        // another type is not caught below and fails the test through GoogleTest instead.
        FAIL() << "no failure";
    } catch (const models::HtmlParseError& error) {
        EXPECT_EQ(std::string(error.what()), message);
    }
}

const std::string NOT_FOUND = "Section 4.4 introuvable (Adjusted Grid Coordinates and Height in Local System) : {path}";

// One unreadable cell costs the whole report: an empty error cell or a dash is not taken as zero,
// and the message quotes the cell's text, so an empty cell shows as ''. A table that is found but
// yields no point has its own message, distinct from that of a table not found.
INSTANTIATE_TEST_SUITE_P(
    Cases, CoordonneesFailureTest,
    ::testing::Values(
        FailureCase{"title_only_in_a_heading", "adjustment_title_outside_table.html", NOT_FOUND},
        FailureCase{"caption_outside_any_table_ends_search", "adjustment_caption_outside_table.html", NOT_FOUND},
        FailureCase{"loop_closure_page", "loop_closure_plain.html", NOT_FOUND},
        FailureCase{"no_point_rows", "adjustment_no_points.html", "Aucun point extrait du tableau 4.4 : {path}"},
        FailureCase{"east_not_a_number", "adjustment_bad_east.html", "Valeur numérique invalide : 'n/a'"},
        FailureCase{"east_err_empty", "adjustment_empty_east_err.html", "Valeur numérique invalide : ''"},
        FailureCase{"elevation_err_dash", "adjustment_bad_elevation_err.html", "Valeur numérique invalide : '\u2014'"}),
    bornelle::testing::RuleName());

// Each faulty cell carries its own text, such as e? for East and ee? for East Err, so the value
// quoted in message tells which cell was read first.
struct OrderCase {
    const char* rule;
    const char* cells; // the seven cells of the one point row
    const char* message;
};

void PrintTo(const OrderCase& c, std::ostream* os)
{
    *os << c.rule;
}

class CoordonneesOrderTest : public ::testing::TestWithParam<OrderCase> {};

// The sigmas come first (East Err, then North Err), then East, North,
// Elevation and Elevation Err: with two faults in a row, the first of them
// is the one reported.
TEST_P(CoordonneesOrderTest, FirstFaultOfTheRowIsReported)
{
    const OrderCase& c = GetParam();
    CoordonneesAjusteesHandler handler(DeterminationType::DETERMINATION_1, 2);
    auto document = testing::document_from_text(
        "<html><body><table><caption>4.4 Adjusted Grid Coordinates and Height in Local System</caption>"
        "<tr><th>Point ID</th><th>East</th><th>East Err</th><th>North</th><th>North Err</th><th>Elevation</th>"
        "<th>Elevation Err</th></tr><tr>" +
        std::string(c.cells) + "</tr></table></body></html>");
    try {
        handler.parse_report(document, std::nullopt);
        FAIL() << "no failure";
    } catch (const models::HtmlParseError& error) {
        // The std::string matters: with const char* on both sides EXPECT_EQ would compare
        // addresses, not text.
        EXPECT_EQ(std::string(error.what()), c.message);
    }
}

// In north_err_before_east the second cell is e? and the fifth ne?, yet ne? is reported, because
// both sigmas are read before East. The last case has both errors at 0, which makes a fixed point,
// and shows that its elevation is still read and checked.
INSTANTIATE_TEST_SUITE_P(
    Cases, CoordonneesOrderTest,
    ::testing::Values(OrderCase{"east_err_before_east",
                                "<td>P1</td><td>e?</td><td>ee?</td><td>1</td><td>0.01</td><td>1</td><td>0.01</td>",
                                "Valeur numérique invalide : 'ee?'"},
                      OrderCase{"north_err_before_east",
                                "<td>P1</td><td>e?</td><td>0.01</td><td>1</td><td>ne?</td><td>1</td><td>0.01</td>",
                                "Valeur numérique invalide : 'ne?'"},
                      OrderCase{"east_before_north",
                                "<td>P1</td><td>e?</td><td>0.01</td><td>n?</td><td>0.01</td><td>1</td><td>0.01</td>",
                                "Valeur numérique invalide : 'e?'"},
                      OrderCase{"north_before_elevation",
                                "<td>P1</td><td>1</td><td>0.01</td><td>n?</td><td>0.01</td><td>z?</td><td>0.01</td>",
                                "Valeur numérique invalide : 'n?'"},
                      OrderCase{"elevation_before_its_error",
                                "<td>P1</td><td>1</td><td>0</td><td>1</td><td>0</td><td>z?</td><td>dz?</td>",
                                "Valeur numérique invalide : 'z?'"}),
    bornelle::testing::RuleName());

// east and north are cell texts before any parsing; sigma_x and sigma_y are the texts expected
// from them at the given decimals.
struct SigmaCase {
    const char* rule;
    const char* east;
    const char* north;
    int decimals;
    const char* sigma_x;
    const char* sigma_y;
};

void PrintTo(const SigmaCase& c, std::ostream* os)
{
    *os << c.rule;
}

class FormatSigmasTest : public ::testing::TestWithParam<SigmaCase> {};

TEST_P(FormatSigmasTest, GivesFixeOrNumbers)
{
    const SigmaCase& c = GetParam();
    auto [x, y] = format_sigmas(c.east, c.north, c.decimals);
    EXPECT_EQ(x, c.sigma_x);
    EXPECT_EQ(y, c.sigma_y);
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatSigmasTest,
                         ::testing::Values(SigmaCase{"both_zero_point_and_comma", "0.000", "0,000", 2, "FIXE", "FIXE"},
                                           SigmaCase{"both_negative_zero", "-0", "-0", 2, "FIXE", "FIXE"},
                                           SigmaCase{"zero_with_exponent", "0E-3", " 0 ", 2, "FIXE", "FIXE"},
                                           SigmaCase{"one_axis_zero", "0", "0.012", 2, "0,00", "0,01"},
                                           SigmaCase{"only_prints_as_zero", "0.003", "0.004", 2, "0,00", "0,00"},
                                           SigmaCase{"half_even_at_three", "0.0125", "0.0135", 3, "0,012", "0,014"},
                                           SigmaCase{"negative_kept", "-0.004", "0.01", 2, "-0,00", "0,01"}),
                         bornelle::testing::RuleName());

// A plain TEST, registered as suite FormatSigmasTest, apart from the parameterised
// Cases/FormatSigmasTest; a filter on FormatSigmasTest.* runs this one alone.
TEST(FormatSigmasTest, EastErrorIsReadFirst)
{
    try {
        format_sigmas("abc", "xyz");
        FAIL() << "no failure";
    } catch (const models::HtmlParseError& error) {
        EXPECT_STREQ(error.what(), "Valeur numérique invalide : 'abc'");
    }
    // A zero East error does not spare the North text from being parsed: FIXE needs both values.
    EXPECT_THROW(format_sigmas("0", "N/A"), models::HtmlParseError);
}

TEST(CoordonneesHandlerTest, OnlyCoordinateDeterminations)
{
    // The constructor itself refuses the loop closure type, so no handler of this class exists for
    // it.
    EXPECT_THROW(CoordonneesAjusteesHandler(DeterminationType::FERMETURE_BOUCLES, 2), std::logic_error);
    // Walks the shared list, so a determination added there is tested here without a change.
    for (DeterminationType type : models::COORDONNEES_DETERMINATIONS) {
        EXPECT_EQ(CoordonneesAjusteesHandler(type, 2).determination_type(), type);
    }
}

TEST(CoordonneesHandlerTest, CanParseLooksForTheSectionTitleInAnyCase)
{
    // The first page is a lone paragraph with no table, so a true answer tells that the title is
    // present, not that there are rows to read.
    CoordonneesAjusteesHandler handler(DeterminationType::DETERMINATION_1, 2);
    EXPECT_TRUE(
        handler.can_parse(testing::document_from_text("<p>ADJUSTED GRID COORDINATES AND HEIGHT IN LOCAL SYSTEM</p>")));
    EXPECT_FALSE(handler.can_parse(parser_fixture("loop_closure_plain.html")));
}

} // namespace
} // namespace bornelle::determinations
