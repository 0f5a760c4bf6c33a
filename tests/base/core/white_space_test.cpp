/*
 * Checks that trimming takes Unicode white space off both ends of a UTF-8 text and leaves the
 * inside alone, with one table of ASCII blanks, multi-byte spaces and malformed bytes.
 */
#include "base/core/white_space.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <string>

using bornelle::services::trim_white_space;

namespace {
using bornelle::testing::PrintTo;

struct TrimCase {
    const char* rule;
    std::string text;
    std::string trimmed;
};

class Trim : public testing::TestWithParam<TrimCase> {};

// Trimming has to work on whole sequences. A0 and C2 are the two halves of a no-break space, and a
// trim that went byte by byte would cut them off although neither is a character alone.
TEST_P(Trim, RemovesUnicodeWhiteSpaceAtBothEndsOnly)
{
    EXPECT_EQ(trim_white_space(GetParam().text), GetParam().trimmed);
}

// Literals are split because a hex escape takes in every hex digit after it: "\xC2\xA0" and "12"
// in one piece would read as \xA012. In the no-break case the C2 A0 at each end goes, while E2 80
// AF between 12 and 500 stays.
INSTANTIATE_TEST_SUITE_P(Table, Trim,
                         testing::Values(TrimCase{"ascii", " \t\r\n12,5 \n", "12,5"},
                                         TrimCase{"no_break_spaces",
                                                  "\xC2\xA0"
                                                  "12\xE2\x80\xAF"
                                                  "500\xC2\xA0",
                                                  "12\xE2\x80\xAF"
                                                  "500"},
                                         TrimCase{"ideographic_space",
                                                  "\xE3\x80\x80"
                                                  "x"
                                                  "\xE3\x80\x80",
                                                  "x"},
                                         TrimCase{"all_white", " \xC2\xA0\t", ""}, TrimCase{"empty", "", ""},
                                         // An overlong form of a space is no character at all: kept.
                                         TrimCase{"overlong_space_kept",
                                                  "\xC0\xA0"
                                                  "x",
                                                  "\xC0\xA0"
                                                  "x"},
                                         // A no-break space cut short at either end is kept as it is.
                                         TrimCase{"cut_sequence_kept",
                                                  "\xA0"
                                                  "x\xC2",
                                                  "\xA0"
                                                  "x\xC2"},
                                         TrimCase{"other_letters_kept", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"}),
                         bornelle::testing::RuleName());

} // namespace
