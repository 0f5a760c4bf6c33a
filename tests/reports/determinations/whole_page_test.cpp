// Both parsers read the whole page or fail: a tree that libxml2 built from a
// part of the page must never give rows that pass for the whole report.
#include "base/models/errors.h"
#include "platform/path_text.h"
#include "reports/determinations/coordonnees_ajustees_handler.h"
#include "reports/determinations/fermeture_boucles_handler.h"
#include "tests/reports/determinations/parser_test_support.h"
#include "tests/support/report_pages.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace bornelle::determinations {
namespace {

using models::DeterminationType;
using testing::CapturedLog;
using testing::document_from_text;

TEST(WholePage, EveryLoopOfAPageNestingOneUnclosedItemPerLoopIsRead)
{
    // 400 levels: well past libxml2's default limit of 256 open elements.
    constexpr int LOOPS = 400;
    CapturedLog log("fermeture_boucles");
    const auto report = FermetureBouclesHandler("-", 2).parse_report(
        document_from_text(testing::unclosed_loop_items_page(LOOPS)), std::nullopt);
    ASSERT_EQ(report.rows.size(), static_cast<std::size_t>(LOOPS));
    EXPECT_EQ(report.rows.front().boucle, "A1-B1");
    EXPECT_EQ(report.rows.back().boucle, "A400-B400");
    EXPECT_EQ(report.rows.back().distances, 400.0);
    EXPECT_NE(log.text().find("Fermeture des boucles : 400 lignes extraites de rapport.html"), std::string::npos)
        << log.text();
}

TEST(WholePage, CoordinatesTableBehindDeepNestingIsFound)
{
    const auto report =
        CoordonneesAjusteesHandler(DeterminationType::DETERMINATION_1, 2)
            .parse_report(document_from_text(testing::deeply_nested_coordinates_page(300)), std::nullopt);
    ASSERT_EQ(report.rows.size(), 2u);
    EXPECT_EQ(report.rows[1].point_nouveau, "P2");
}

TEST(WholePage, PageNestedDeeperThanTheBoundIsAnError)
{
    // Well within the bound a page of many loops is still read whole.
    EXPECT_EQ(FermetureBouclesHandler("-", 2)
                  .parse_report(document_from_text(testing::unclosed_loop_items_page(9000)), std::nullopt)
                  .rows.size(),
              9000u);
    try {
        CoordonneesAjusteesHandler(DeterminationType::DETERMINATION_1, 2)
            .parse_report(document_from_text(testing::deeply_nested_coordinates_page(10001)), std::nullopt);
        ADD_FAILURE() << "no error";
    } catch (const models::HtmlParseError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Page HTML trop imbriquée (plus de 10000 éléments ouverts à la fois) : /reports/rapport.html");
    }
}

// libxml2 ends a page at a NUL character without a word and keeps the tree
// it has so far; the rows after it would be lost.
TEST(WholePage, PageTheParserCannotReadToTheEndIsAnError)
{
    struct Case {
        const char* rule;
        std::string page;
        std::function<void(const models::HtmlDocument&)> parse;
    };
    const auto cut = [](std::string page) {
        const std::size_t middle = page.find("</table>") + 8;
        return page.insert(middle, std::string(1, '\0'));
    };
    const Case cases[] = {
        {"loop closure", cut(testing::unclosed_loop_items_page(3)),
         [](const models::HtmlDocument& d) { FermetureBouclesHandler("-", 2).parse_report(d, std::nullopt); }},
        {"coordinates", cut("<table></table>" + testing::deeply_nested_coordinates_page(1)),
         [](const models::HtmlDocument& d) {
             CoordonneesAjusteesHandler(DeterminationType::DETERMINATION_1, 2).parse_report(d, std::nullopt);
         }},
    };
    // Named with the system's own separators.
    const std::filesystem::path source = platform::path_from_text("/reports/coupé.html");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        CapturedLog log("fermeture_boucles");
        try {
            c.parse(document_from_text(c.page, source));
            ADD_FAILURE() << "no error";
        } catch (const models::HtmlParseError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Page HTML illisible jusqu'au bout (caractère nul ou mémoire insuffisante) : " +
                          platform::path_text(source));
        }
        EXPECT_EQ(log.text().find("lignes extraites"), std::string::npos) << log.text();
    }
}

} // namespace
} // namespace bornelle::determinations
