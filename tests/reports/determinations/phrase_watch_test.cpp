/*
 * Feeds a PhraseWatch its text in pieces and asks at the end whether the phrase went by. Each
 * WatchCase becomes one parameterized run: the phrase and letter case build the watch, the pieces
 * go in one by one, and found() is compared once after the last. Because the pieces stand for one
 * stream, the progress of a match has to survive from one feed() to the next.
 */
#include "reports/determinations/phrase_watch.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bornelle::determinations {
namespace {

using bornelle::testing::PrintTo;

struct WatchCase {
    const char* rule;
    const char* phrase;
    PhraseWatch::Case letter_case;
    // Fed in order as one continuous text. With an empty list feed() is not called at all, and the
    // phrase must count as not found.
    std::vector<std::string> pieces;
    bool found;
};

const WatchCase WATCH_CASES[] = {
    {"whole_phrase_in_one_piece", "Point ID", PhraseWatch::Case::EXACT, {"the Point ID column"}, true},
    {"phrase_across_pieces", "Point ID", PhraseWatch::Case::EXACT, {"Poi", "nt", " I", "D"}, true},
    {"exact_case_refuses_other_case", "Point ID", PhraseWatch::Case::EXACT, {"POINT ID"}, false},
    {"ignored_case_folds_both_sides", "Adjusted Grid", PhraseWatch::Case::IGNORE_ASCII, {"4.4 ADJUSTED grid"}, true},
    // A partial match that fails must fall back to the longest border, not restart past it.
    {"overlapping_prefix", "aab", PhraseWatch::Case::EXACT, {"aaab"}, true},
    {"repeated_border", "abab", PhraseWatch::Case::EXACT, {"ab", "aba", "b"}, true},
    {"prefix_only_at_the_end", "Height", PhraseWatch::Case::EXACT, {"Heig"}, false},
    {"no_piece", "x", PhraseWatch::Case::EXACT, {}, false},
    {"non_ascii_bytes_compared_as_they_are",
     "\u00e9t\u00e9",
     PhraseWatch::Case::IGNORE_ASCII,
     {"\u00c9T\u00c9"},
     false},
};

class PhraseWatchTest : public ::testing::TestWithParam<WatchCase> {};

TEST_P(PhraseWatchTest, FindsThePhraseInTheStream)
{
    const WatchCase& c = GetParam();
    PhraseWatch watch(c.phrase, c.letter_case);
    for (const std::string& piece : c.pieces) {
        watch.feed(piece);
    }
    EXPECT_EQ(watch.found(), c.found);
}

INSTANTIATE_TEST_SUITE_P(Cases, PhraseWatchTest, ::testing::ValuesIn(WATCH_CASES), bornelle::testing::RuleName());

TEST(PhraseWatchTest, StaysFoundWhateverFollows)
{
    PhraseWatch watch("ID", PhraseWatch::Case::EXACT);
    // The match completes on the last byte of this piece, so the next feed() starts from a
    // finished match and must not clear it.
    watch.feed("Point ID");
    watch.feed("and more text");
    EXPECT_TRUE(watch.found());
}

} // namespace
} // namespace bornelle::determinations
