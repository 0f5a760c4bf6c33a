/*
 * Checks how a determination, given as an enum member or as text, leads to a handler, and how
 * parse_document() uses that handler on a page. The routing cases reduce a parse to one string,
 * the report's title or the error message, so successes and refusals share one table. The settings
 * tests fix when the options are read: a handler takes them at construction, and the registry's
 * handlers keep theirs after the file changes. Tests that use get_handler() call init_registry()
 * first where they need the handlers to exist. The last test parses shared documents from several
 * threads.
 */
#include "base/models/errors.h"
#include "reports/determinations/coordonnees_ajustees_handler.h"
#include "reports/determinations/fermeture_boucles_handler.h"
#include "reports/determinations/registry.h"
#include "tests/reports/determinations/parser_test_support.h"
#include "tests/support/cadastre_reference.h"
#include "tests/support/settings_override.h"
#include "tests/support/user_folder.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <future>
#include <ostream>
#include <string>
#include <vector>

namespace bornelle::determinations {
namespace {

using models::DeterminationType;
using testing::parser_fixture;

TEST(RegistryTest, EveryDeterminationHasItsOwnHandler)
{
    init_registry();
    for (DeterminationType type : models::ALL_DETERMINATIONS) {
        const DeterminationHandler& handler = get_handler(type);
        EXPECT_EQ(handler.determination_type(), type);
        // Addresses are compared, not contents: the enum member, its value and its label must all
        // lead to the same handler object.
        EXPECT_EQ(&get_handler(models::determination_value(type)), &handler);
        EXPECT_EQ(&get_handler(models::determination_label(type)), &handler);
    }
    // determination_type() alone would not show which class answers, so the concrete type is
    // checked for one determination of each kind.
    EXPECT_NE(dynamic_cast<const FermetureBouclesHandler*>(&get_handler(DeterminationType::FERMETURE_BOUCLES)),
              nullptr);
    EXPECT_NE(dynamic_cast<const CoordonneesAjusteesHandler*>(&get_handler("determination_8")), nullptr);
}

TEST(RegistryTest, UnknownDeterminationIsNotImplemented)
{
    // Lookup by text takes the exact value or label: a value in upper case, the title printed in a
    // report and an empty text are all refused. For the empty text the message simply ends after
    // the colon and blank.
    for (std::string_view text : {"definitives", "DETERMINATION_3", "3eme DETERMINATION", ""}) {
        try {
            get_handler(text);
            // FAIL() returns from the test, so the texts after a wrongly accepted one are not
            // tried.
            FAIL() << text;
        } catch (const models::HtmlParseError& error) {
            EXPECT_EQ(std::string(error.what()), "Détermination non implémentée : " + std::string(text));
        }
    }
}

struct RouteCase {
    const char* rule;
    const char* fixture;
    const char* determination;
    const char* outcome; // the report's title, or the failure message with {path}
};

void PrintTo(const RouteCase& c, std::ostream* os)
{
    *os << c.rule;
}

class ParseDocumentTest : public ::testing::TestWithParam<RouteCase> {};

TEST_P(ParseDocumentTest, RoutesOrRefuses)
{
    const RouteCase& c = GetParam();
    auto document = parser_fixture(c.fixture);
    std::string expected = c.outcome;
    // The path is filled in at run time because its text depends on where the fixture was loaded
    // from; 6 is the length of "{path}".
    if (auto at = expected.find("{path}"); at != std::string::npos) {
        expected.replace(at, 6, document.content_path.string());
    }
    // Holding both results in one string means a case that expects a refusal also fails when the
    // parse succeeds, since the title then differs from the message.
    std::string outcome;
    try {
        auto report = parse_document(document, std::string_view(c.determination));
        // The generic lambda works on either report type of the variant because both have a
        // determination field.
        outcome = std::visit([](const auto& r) { return r.determination; }, report);
    } catch (const models::HtmlParseError& error) {
        outcome = error.what();
    }
    EXPECT_EQ(outcome, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseDocumentTest,
    ::testing::Values(
        RouteCase{"label_of_final_coordinates", "adjustment_table44.html", "Coordonnées définitives",
                  "COORDONNEES DEFINITIVES"},
        RouteCase{"value_of_final_coordinates", "adjustment_table44.html", "coordonnees_definitives",
                  "COORDONNEES DEFINITIVES"},
        RouteCase{"numbered_determination", "adjustment_table44.html", "determination_2", "2eme DETERMINATION"},
        RouteCase{"loop_closure_label", "loop_closure_plain.html", "Fermeture des boucles", "Fermeture des boucles"},
        RouteCase{"unknown_text", "adjustment_table44.html", "definitives", "Détermination invalide : 'definitives'"},
        RouteCase{"pdf_title_is_not_a_determination", "adjustment_table44.html", "2eme DETERMINATION",
                  "Détermination invalide : '2eme DETERMINATION'"},
        RouteCase{"adjustment_as_loop_closure", "adjustment_table44.html", "fermeture_boucles",
                  "Le fichier ne correspond pas à la détermination fermeture_boucles : {path}"},
        RouteCase{"loop_closure_without_count_marker", "loop_closure_without_count.html", "fermeture_boucles",
                  "Le fichier ne correspond pas à la détermination fermeture_boucles : {path}"},
        RouteCase{"loop_closure_as_coordinates", "loop_closure_plain.html", "determination_3",
                  "Le fichier ne correspond pas à la détermination determination_3 : {path}"}),
    bornelle::testing::RuleName());

TEST(ParseDocumentTest, MemberAndCadastreArePassedOn)
{
    const models::CadastreInfo cadastre = bornelle::testing::cadastre_reference();
    auto report =
        parse_document(parser_fixture("adjustment_table44.html"), DeterminationType::DETERMINATION_5, cadastre);
    const auto& coordinates = std::get<models::CoordonneesReport>(report);
    EXPECT_EQ(coordinates.determination, "5eme DETERMINATION");
    EXPECT_EQ(coordinates.cadastre, cadastre);
    EXPECT_EQ(coordinates.rows.size(), 5u);

    // No cadastre argument here: the report must then hold a default CadastreInfo.
    auto loops = parse_document(parser_fixture("loop_closure_plain.html"), DeterminationType::FERMETURE_BOUCLES);
    EXPECT_EQ(std::get<models::FermetureBouclesReport>(loops).cadastre, models::CadastreInfo{});
}

// A per-user folder of the test's own, where it writes its settings override.
class HandlerSettingsTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the user folder exists before
    // the settings override and outlives it.
    testing::UserFolder m_user;
    testing::SettingsOverride m_settings;
};

TEST_F(HandlerSettingsTest, HandlersCopyTheSettingsWhenCreated)
{
    m_settings.write(R"({"decimal_places": 3, "boucle_separator": " - "})");
    FermetureBouclesHandler loops;
    CoordonneesAjusteesHandler coordinates(DeterminationType::DETERMINATION_1);
    // Written after both handlers exist. If they read the settings at each parse, the checks below
    // would see one decimal and "/" instead of three and " - ".
    m_settings.write(R"({"decimal_places": 1, "boucle_separator": "/"})");

    EXPECT_EQ(loops.separator(), " - ");
    EXPECT_EQ(loops.decimals(), 3);
    EXPECT_EQ(coordinates.decimals(), 3);
    auto report = loops.parse_report(parser_fixture("loop_closure_plain.html"), std::nullopt);
    EXPECT_EQ(report.rows[0].boucle, "B12 - B7 - B9");
    // Three decimals, from the first write. The registry test further down reads the same row as
    // 1234.57, with two.
    EXPECT_EQ(report.rows[0].distances, 1234.568);
}

TEST_F(HandlerSettingsTest, DefaultsWhenTheKeysAreAbsent)
{
    m_settings.write(R"({"decimal_places": null, "boucle_separator": null})");
    // null is not convertible: the index's defaults apply.
    FermetureBouclesHandler loops;
    EXPECT_EQ(loops.separator(), "\u2014\u2014");
    EXPECT_EQ(loops.decimals(), 2);
}

TEST_F(HandlerSettingsTest, RegistryKeepsTheValuesOfItsCreation)
{
    // Must come before the write: the point is that handlers created earlier do not follow the
    // file. Four decimals would leave 1234.568 or close to it, not 1234.57.
    init_registry();
    m_settings.write(R"({"decimal_places": 4})");
    auto report = parse_document(parser_fixture("loop_closure_plain.html"), DeterminationType::FERMETURE_BOUCLES);
    EXPECT_EQ(std::get<models::FermetureBouclesReport>(report).rows[0].distances, 1234.57);
}

TEST(RegistryTest, ParsesOnSeveralThreadsAtOnce)
{
    init_registry();
    auto loops = parser_fixture("loop_closure_plain.html");
    auto coordinates = parser_fixture("adjustment_table44.html");
    std::vector<std::future<std::size_t>> runs;
    for (int i = 0; i < 8; ++i) {
        // The loop counter is captured by value because it changes while the tasks run. The two
        // documents are captured by reference and shared, and they outlive the tasks: the futures
        // are declared after them and a future from std::async waits in its destructor.
        runs.push_back(std::async(std::launch::async, [&, i] {
            std::size_t rows = 0;
            for (int round = 0; round < 20; ++round) {
                auto report = i % 2 == 0 ? parse_document(loops, DeterminationType::FERMETURE_BOUCLES)
                                         : parse_document(coordinates, "Coordonnées définitives");
                rows += std::visit([](const auto& r) { return r.rows.size(); }, report);
            }
            return rows;
        }));
    }
    for (std::size_t i = 0; i < 8; ++i) {
        // Even tasks read 3 loop rows 20 times, 60 in all; odd ones read 5 points 20 times, 100 in
        // all. get() also rethrows an exception raised in the task, which then fails the test.
        EXPECT_EQ(runs[i].get(), (i % 2 == 0 ? 3u : 5u) * 20u);
    }
}

} // namespace
} // namespace bornelle::determinations
