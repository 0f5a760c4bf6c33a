/*
 * Checks AsciiPhrase, a search that ignores the case of ASCII letters, against fixed cases and
 * against a simpler search. The table pins down the edges: start offsets, near misses, short texts
 * and bytes that must not be folded. The other tests build texts for the different search
 * strategies and compare every result with plain_find() or a known position.
 */
#include "reports/import/ascii_search.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <string>

using bornelle::services::AsciiPhrase;

namespace {

struct FindCase {
    const char* rule;
    std::string text;
    std::size_t from;
    std::size_t expected;
};

class AsciiPhraseFind : public ::testing::TestWithParam<FindCase> {};

constexpr AsciiPhrase PHRASE("loop closure");
constexpr std::size_t NONE = std::string::npos;

TEST_P(AsciiPhraseFind, IgnoresTheCaseOfAsciiLettersOnly)
{
    EXPECT_EQ(PHRASE.find_in(GetParam().text, GetParam().from), GetParam().expected);
}

// In "after_a_near_miss" the first 11 bytes match and the twelfth does not, yet the real phrase
// begins right there, at 11. An offset of 13 lies past the 12 bytes of its text and must give
// npos, not an error.
INSTANTIATE_TEST_SUITE_P(Cases, AsciiPhraseFind,
                         ::testing::Values(FindCase{"at_the_start", "loop closure", 0, 0},
                                           FindCase{"at_the_end", "xx LOOP CLOSURE", 0, 3},
                                           FindCase{"mixed_case", "a Loop cLoSuRe b", 0, 2},
                                           FindCase{"after_a_near_miss", "loop closurloop closure", 0, 11},
                                           FindCase{"from_skips_earlier_ones", "loop closure loop closure", 1, 13},
                                           FindCase{"from_past_the_end", "loop closure", 13, NONE},
                                           FindCase{"shorter_text", "loop", 0, NONE},
                                           FindCase{"blank_is_not_folded", "loop\tclosure", 0, NONE},
                                           FindCase{"non_ascii_letter_is_not_folded", "loop clos\xC3\x9Are", 0, NONE}),
                         bornelle::testing::RuleName());

// Works on its own lowered copy, then leaves the search to std::string, which makes it slow but
// simple enough to act as the reference.
std::size_t plain_find(std::string text, std::size_t from = 0)
{
    for (char& c : text) {
        c = bornelle::services::ascii_lower(c);
    }
    return text.find("loop closure", from);
}

TEST(AsciiPhrase, FindsEveryOffsetAgainstAPlainSearch)
{
    // Short texts take the skip table, long ones the memchr scan of the
    // rarest letter ("u"): the phrase at every place of both.
    const std::string short_noise = "lOOp closur loop  clo loop cl LOOP CLOSURu";
    std::string long_noise;
    while (long_noise.size() < 700) {
        long_noise += "<td>Loop clos</td><TD>CLOSURE</td> u U ";
    }
    for (const std::string& noise : {short_noise, long_noise}) {
        // The step grows with the text: 42 bytes give a step of 1, so each offset is tried, while
        // 702 bytes give 1 + 7 = 8.
        for (std::size_t at = 0; at <= noise.size(); at += 1 + noise.size() / 97) {
            std::string text = noise.substr(0, at) + (at % 2 ? "LOOP Closure" : "loop closure") + noise.substr(at);
            EXPECT_EQ(PHRASE.find_in(text), plain_find(text)) << at;
            // Starting one byte after the inserted phrase must skip it, so the result is a later
            // match or npos.
            EXPECT_EQ(PHRASE.find_in(text, at + 1), plain_find(text, at + 1)) << at;
        }
        // The noise alone holds near misses but no match; otherwise the comparisons above could
        // succeed without the inserted phrase.
        EXPECT_EQ(PHRASE.find_in(noise), std::string::npos);
    }
}

TEST(AsciiPhrase, TextDenseWithTheRarestLetterIsStillSearchedWhole)
{
    for (const char* fill : {"u", "U", "uU"}) {
        std::string text;
        while (text.size() < 20000) {
            text += fill;
        }
        EXPECT_EQ(PHRASE.find_in(text), std::string::npos) << fill;
        // The match begins after about 20000 candidate letters and ends with the text, so giving
        // up early or stopping short of the end would miss it.
        EXPECT_EQ(PHRASE.find_in(text + "Loop Closure"), text.size()) << fill;
        EXPECT_EQ(PHRASE.find_in("loop closure" + text, 1), std::string::npos) << fill;
    }
}

} // namespace
