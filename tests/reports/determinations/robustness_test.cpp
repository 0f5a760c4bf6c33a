/*
 * Gives parse_document() damaged or hostile pages and checks that it ends in one of two ways, a
 * report with rows or an HtmlParseError. Most tests go through rows_or_zero(), which turns the
 * error into 0, so they can state a bound or an exact count. An exception of another type is not
 * caught there and fails the test.
 */
#include "base/models/errors.h"
#include "reports/determinations/registry.h"
#include "tests/reports/determinations/parser_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace bornelle::determinations {
namespace {

using models::DeterminationType;

// Whatever the bytes, a parse gives a whole report or an HtmlParseError.
std::size_t rows_or_zero(const models::HtmlDocument& document, DeterminationType type)
{
    try {
        auto report = parse_document(document, type);
        std::size_t rows = std::visit([](const auto& r) { return r.rows.size(); }, report);
        // A report without rows is a failure too, so a returned 0 stands for the error alone.
        EXPECT_GT(rows, 0u);
        return rows;
    } catch (const models::HtmlParseError&) {
        return 0;
    }
}

TEST(RobustnessTest, TruncatedPagesNeverBreakTheParsers)
{
    struct Page {
        const char* fixture;
        DeterminationType type;
        std::size_t rows;
    };
    for (const Page& page : {Page{"loop_closure_plain.html", DeterminationType::FERMETURE_BOUCLES, 3},
                             Page{"adjustment_table44.html", DeterminationType::DETERMINATION_1, 5}}) {
        auto whole = testing::parser_fixture(page.fixture);
        // Starts with the empty page. Cuts may fall inside a tag or a multibyte character, and may
        // not yield more rows than the whole page has.
        for (std::size_t cut = 0; cut <= whole.content.size(); cut += 7) {
            auto document = testing::document_from_text(whole.content.substr(0, cut));
            EXPECT_LE(rows_or_zero(document, page.type), page.rows) << page.fixture << " cut at " << cut;
        }
    }
}

TEST(RobustnessTest, DeeplyNestedMarkupIsHarmless)
{
    std::string page = "<p>Loop closure report, loop closure count; "
                       "Adjusted Grid Coordinates and Height in Local System Point ID</p>";
    // Nothing is closed, so the elements pile up far beyond the 10000 open ones that the parsers
    // accept; both must refuse the page.
    for (int i = 0; i < 100000; ++i) {
        page += "<table class=\"tableinfo_show\"><caption class=\"smalltable\">C1(A,B)</caption><tbody><tr><td>";
    }
    auto document = testing::document_from_text(page);
    EXPECT_EQ(rows_or_zero(document, DeterminationType::FERMETURE_BOUCLES), 0u);
    EXPECT_EQ(rows_or_zero(document, DeterminationType::DETERMINATION_1), 0u);
}

TEST(RobustnessTest, BinaryGarbageAndNulBytes)
{
    std::string bytes = "loop closure report loop closure count adjusted grid coordinates and height in local system";
    for (int i = 0; i < 4096; ++i) {
        // 131 is odd, so each run of 256 steps gives every byte value once: 7, 138, 13 and so on,
        // sixteen runs in all.
        bytes += static_cast<char>((i * 131 + 7) % 256);
    }
    // The length is given because a plain C string would end at the leading NUL: 1 byte for it and
    // 28 for the tag.
    bytes += std::string("\0<table class=tableinfo_show>", 29);
    auto document = testing::document_from_text(bytes);
    EXPECT_EQ(rows_or_zero(document, DeterminationType::FERMETURE_BOUCLES), 0u);
    EXPECT_EQ(rows_or_zero(document, DeterminationType::COORDONNEES_DEFINITIVES), 0u);
}

TEST(RobustnessTest, ByteOrderMarkKeptByTheReaderIsHarmless)
{
    auto page = testing::parser_fixture("adjustment_table44.html");
    auto with_bom = testing::document_from_text("\uFEFF" + page.content);
    auto report = std::get<models::CoordonneesReport>(parse_document(with_bom, DeterminationType::DETERMINATION_1));
    ASSERT_EQ(report.rows.size(), 5u);
    EXPECT_EQ(report.rows[3].point_ancien, "Borne \u00c9glise");
}

} // namespace
} // namespace bornelle::determinations
