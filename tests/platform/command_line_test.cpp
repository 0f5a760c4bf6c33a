/*
 * Checks how arguments are quoted for a Windows command line, where a single string carries them
 * all and the started program splits it again. Quoted texts are compared exactly and then split
 * with split_windows_command_line, which must give back the original. Joining is checked for its
 * blanks and, with a full argv, by the same round trip.
 */
#include "platform/command_line.h"

#include "tests/support/case_names.h"
#include "tests/support/windows_command_line.h"

#include <gtest/gtest.h>

namespace {

using bornelle::testing::split_windows_command_line;

struct QuoteCase {
    const char* rule;
    std::string argument;
    std::string quoted;
};

class QuoteArgument : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteArgument, GivesTheTextAndReadsBackUnchanged)
{
    const auto& c = GetParam();
    EXPECT_EQ(platform::quote_windows_argument(c.argument), c.quoted);
    // The argument goes second because Windows programs commonly read the first word by other
    // rules, without backslash escapes.
    const auto words = split_windows_command_line("prog.exe " + c.quoted);
    // Stops before words[1] is read if it may not exist. A count other than two means that the
    // argument vanished or was split.
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[1], c.argument);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuoteArgument,
    ::testing::Values(
        QuoteCase{"plain_word_unchanged", "--job", "--job"}, QuoteCase{"empty_becomes_two_quotes", "", R"("")"},
        QuoteCase{"blank_quotes_the_whole", R"(C:\Users\A B\pending_job.json)", R"("C:\Users\A B\pending_job.json")"},
        QuoteCase{"tab_quotes_the_whole", "a\tb", "\"a\tb\""},
        QuoteCase{"inner_quote_escaped", R"(say "hi")", R"("say \"hi\"")"}, QuoteCase{"lone_quote", R"(")", R"("\"")"},
        QuoteCase{"backslashes_alone_stay", R"(C:\dir\)", R"(C:\dir\)"},
        QuoteCase{"trailing_backslash_doubled_before_closing_quote", R"(C:\A B\)", R"("C:\A B\\")"},
        QuoteCase{"two_trailing_backslashes_doubled", R"(C:\A B\\)", R"("C:\A B\\\\")"},
        QuoteCase{"backslashes_before_inner_quote_doubled", R"(a\\"b c)", R"("a\\\\\"b c")"},
        QuoteCase{"inner_backslashes_not_before_quote_stay", R"(a\\b c)", R"("a\\b c")"},
        QuoteCase{"dir_switch_quoted_as_one", R"(/DIR=C:\Program Files\Bornelle)",
                  R"("/DIR=C:\Program Files\Bornelle")"},
        QuoteCase{"line_break_quoted", "a\nb", "\"a\nb\""},
        QuoteCase{"utf8_untouched", "Fran\xc3\xa7ois", "Fran\xc3\xa7ois"}),
    bornelle::testing::RuleName());

TEST(JoinCommandLine, QuotesEachArgumentAndJoinsWithBlanks)
{
    EXPECT_EQ(platform::join_windows_command_line({"--job", R"(C:\Users\A B\pending_job.json)", "--elevated"}),
              R"(--job "C:\Users\A B\pending_job.json" --elevated)");
    EXPECT_EQ(platform::join_windows_command_line({}), "");
    // Two empty arguments must stay visible as two pairs of quotes, or their number would be lost.
    EXPECT_EQ(platform::join_windows_command_line({"", ""}), R"("" "")");
}

TEST(JoinCommandLine, ProgramAndArgumentsReadBackUnchanged)
{
    const std::vector<std::string> argv = {R"(C:\Program Files\Bornelle\updater\Trellin.exe)",
                                           "--job",
                                           R"(C:\A B\job.json)",
                                           "",
                                           R"(say "hi")",
                                           R"(C:\trailing\ )",
                                           R"(end\)",
                                           R"(\\server\share\A B\)",
                                           "x\\\"y"};
    EXPECT_EQ(split_windows_command_line(platform::join_windows_command_line(argv)), argv);
}

} // namespace
