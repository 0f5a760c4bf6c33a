/*
 * Checks the case-insensitive search of AsciiPhrase for one fixed phrase, first with a table of
 * edge cases, then by comparing it with std::string::find on lowered text. Results are byte
 * offsets from the start of the text, or npos when nothing matches.
 */
#include "app/services/ascii_search.h"

#include <gtest/gtest.h>

#include <string>

using bornelle::services::AsciiPhrase;

namespace {

struct FindCase {
    // Also becomes the generated test name, so it may hold only letters, digits and underscores.
    const char* rule;
    std::string text;
    std::size_t from;
    // Counted from the start of text, not from `from`: a search from 1 in "loop closure loop
    // closure" gives 13.
    std::size_t expected;
};

class AsciiPhraseFind : public ::testing::TestWithParam<FindCase> {};

constexpr AsciiPhrase PHRASE("loop closure");
constexpr std::size_t NONE = std::string::npos;

TEST_P(AsciiPhraseFind, IgnoresTheCaseOfAsciiLettersOnly)
{
    EXPECT_EQ(PHRASE.find_in(GetParam().text, GetParam().from), GetParam().expected);
}

// In the near miss, eleven characters match before the second "l" breaks the run, and the search
// must still find the phrase starting at that "l", offset 11. The last case holds the UTF-8 bytes
// of an accented capital U, which must not match a plain "u".
INSTANTIATE_TEST_SUITE_P(
    Cases, AsciiPhraseFind,
    ::testing::Values(FindCase{"at_the_start", "loop closure", 0, 0}, FindCase{"at_the_end", "xx LOOP CLOSURE", 0, 3},
                      FindCase{"mixed_case", "a Loop cLoSuRe b", 0, 2},
                      FindCase{"after_a_near_miss", "loop closurloop closure", 0, 11},
                      FindCase{"from_skips_earlier_ones", "loop closure loop closure", 1, 13},
                      FindCase{"from_past_the_end", "loop closure", 13, NONE},
                      FindCase{"shorter_text", "loop", 0, NONE},
                      FindCase{"blank_is_not_folded", "loop\tclosure", 0, NONE},
                      FindCase{"non_ascii_letter_is_not_folded", "loop clos\xC3\x9Are", 0, NONE}),
    [](const auto& info) { return std::string(info.param.rule); });

TEST(AsciiPhrase, FindsEveryOffsetAgainstAPlainSearch)
{
    // Every position of a phrase in a noisy text, compared with std::string::find.
    const std::string noise = "lOOp closurE loop  clo loop cl LOOP CLOSURE";
    // The noise starts with the phrase in mixed case. Inserting at 1 to 11 splits it, so the first
    // match is at `at`; at 0 and from 12 on, the first match is at 0.
    for (std::size_t at = 0; at <= noise.size(); ++at) {
        std::string text = noise.substr(0, at) + "loop closure" + noise.substr(at);
        std::string lower = text;
        for (char& c : lower) {
            // One char replaces one char, so offsets in lower are also valid in text.
            c = bornelle::services::ascii_lower(c);
        }
        EXPECT_EQ(PHRASE.find_in(text), lower.find("loop closure")) << text;
    }
}

}  // namespace
