/*
 * Checks the command-line parser with a table: each row gives the arguments and one of three
 * outcomes, and a single parameterised test asks the returned variant for the matching
 * alternative. Parsed values are compared field by field, errors by a part of their French
 * message. A last test looks at the help text.
 */
#include "trellin/command_line.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

namespace {

using trellin::Args;
using trellin::ArgsError;
using trellin::HelpRequested;
using trellin::parse_args;

enum class Outcome { Parsed, Help, Error };

// expected is read only for Parsed rows and error_part only for Error rows. An Error row without
// error_part would pass with whatever message, as an empty string is found in every text.
struct Case {
    const char* rule;
    std::vector<std::string> args;
    Outcome outcome;
    Args expected{};
    const char* error_part = "";
};
using bornelle::testing::PrintTo;

// The default arguments repeat the parser's own defaults of 120, 900 and 90 seconds, so a row that
// names only a job also checks that absent timeouts take them.
Args with(std::string job, bool elevated = false, double wait = 120.0, double install = 900.0, double smoke = 90.0)
{
    return Args{std::move(job), elevated, wait, install, smoke};
}

class CommandLine : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLine, ReadsAsDocumented)
{
    const Case& c = GetParam();
    trellin::ParsedArgs parsed = parse_args(c.args);
    switch (c.outcome) {
    case Outcome::Parsed: {
        const Args* args = std::get_if<Args>(&parsed);
        // ASSERT stops here on a wrong alternative, before the null pointer is used, and shows the
        // parser's error or "help" as the reason.
        ASSERT_NE(args, nullptr) << (std::holds_alternative<ArgsError>(parsed) ? std::get<ArgsError>(parsed).message
                                                                               : "help");
        EXPECT_EQ(args->job, c.expected.job);
        EXPECT_EQ(args->elevated, c.expected.elevated);
        EXPECT_DOUBLE_EQ(args->wait_timeout, c.expected.wait_timeout);
        EXPECT_DOUBLE_EQ(args->install_timeout, c.expected.install_timeout);
        EXPECT_DOUBLE_EQ(args->smoke_timeout, c.expected.smoke_timeout);
        break;
    }
    case Outcome::Help:
        EXPECT_TRUE(std::holds_alternative<HelpRequested>(parsed));
        break;
    case Outcome::Error: {
        const ArgsError* error = std::get_if<ArgsError>(&parsed);
        ASSERT_NE(error, nullptr);
        EXPECT_NE(error->message.find(c.error_part), std::string::npos) << error->message;
        break;
    }
    }
}

// An option may be shortened to a prefix: "--inst=1.5" sets the install timeout to 1.5, and "1e3"
// reads as 1000. The first "=" alone splits name and value, so "--job=/tmp/a=b.json" gives
// "/tmp/a=b.json". Order counts: the last --job wins, and "--bogus -h" ends in an error because
// the unknown option comes before the help. A timeout of 0 is accepted, but negative, infinite,
// NaN and empty values are refused.
const Case CASES[] = {
    {"JobAloneTakesEveryDefault",
     {"--job", "C:\\u\\pending_job.json"},
     Outcome::Parsed,
     with("C:\\u\\pending_job.json")},
    {"ValueAfterEquals", {"--job=/tmp/j.json"}, Outcome::Parsed, with("/tmp/j.json")},
    {"ValueWithEqualsInsideKeepsTheRest", {"--job=/tmp/a=b.json"}, Outcome::Parsed, with("/tmp/a=b.json")},
    {"PathWithBlanksIsOneValue",
     {"--job", "C:\\Users\\A B\\pending_job.json"},
     Outcome::Parsed,
     with("C:\\Users\\A B\\pending_job.json")},
    {"PrefixStandsForTheOption", {"--j", "x.json", "--el", "--wait", "5"}, Outcome::Parsed, with("x.json", true, 5.0)},
    {"PrefixWithEquals", {"--inst=1.5", "--sm=0.25", "--job=x"}, Outcome::Parsed, with("x", false, 120.0, 1.5, 0.25)},
    {"DecimalTimeouts",
     {"--job", "x", "--wait-timeout", "0.2", "--install-timeout", "1e3", "--smoke-timeout", "90"},
     Outcome::Parsed,
     with("x", false, 0.2, 1000.0, 90.0)},
    {"LastRepeatWins", {"--job", "a", "--job", "b"}, Outcome::Parsed, with("b")},
    {"ElevatedFlag", {"--elevated", "--job", "x"}, Outcome::Parsed, with("x", true)},
    {"ZeroTimeoutIsANumber", {"--job", "x", "--wait-timeout", "0"}, Outcome::Parsed, with("x", false, 0.0)},
    {"ShortHelp", {"-h"}, Outcome::Help},
    {"LongHelpEvenWithoutJob", {"--help"}, Outcome::Help},
    {"HelpPrefix", {"--he", "--job", "x"}, Outcome::Help},
    {"MissingJob", {}, Outcome::Error, {}, "--job est obligatoire"},
    {"MissingJobWithOtherOptions", {"--elevated"}, Outcome::Error, {}, "--job est obligatoire"},
    {"JobWithoutValue", {"--job"}, Outcome::Error, {}, "--job : une valeur est attendue"},
    {"JobFollowedByAnOption", {"--job", "--elevated"}, Outcome::Error, {}, "une valeur est attendue"},
    {"UnknownLongOption", {"--job", "x", "--verbose"}, Outcome::Error, {}, "argument inconnu : --verbose"},
    {"UnknownShortOption", {"--job", "x", "-v"}, Outcome::Error, {}, "argument inconnu : -v"},
    {"StrayPositional", {"--job", "x", "extra"}, Outcome::Error, {}, "arguments non reconnus : extra"},
    {"AfterDoubleDashNothingIsAnOption",
     {"--job", "x", "--", "--elevated"},
     Outcome::Error,
     {},
     "arguments non reconnus : --elevated"},
    {"TimeoutNotANumber",
     {"--job", "x", "--wait-timeout", "soon"},
     Outcome::Error,
     {},
     "--wait-timeout : nombre invalide : 'soon'"},
    {"TimeoutWithTrailingText", {"--job", "x", "--smoke-timeout=5s"}, Outcome::Error, {}, "nombre invalide"},
    {"NegativeTimeoutRefused", {"--job", "x", "--install-timeout", "-1"}, Outcome::Error, {}, "nombre invalide : '-1'"},
    {"InfiniteTimeoutRefused", {"--job", "x", "--wait-timeout", "inf"}, Outcome::Error, {}, "nombre invalide"},
    {"NanTimeoutRefused", {"--job", "x", "--wait-timeout=nan"}, Outcome::Error, {}, "nombre invalide"},
    {"EmptyTimeoutRefused", {"--job", "x", "--wait-timeout="}, Outcome::Error, {}, "nombre invalide"},
    {"FlagTakesNoValue", {"--job", "x", "--elevated=yes"}, Outcome::Error, {}, "--elevated : aucune valeur attendue"},
    {"UnknownBeforeHelpIsStillAnError", {"--bogus", "-h"}, Outcome::Error, {}, "argument inconnu : --bogus"},
};

// GoogleTest needs distinct test names of letters, digits and underscores, so keep each rule a
// single word used once.
INSTANTIATE_TEST_SUITE_P(Table, CommandLine, ::testing::ValuesIn(CASES), bornelle::testing::RuleName());

TEST(CommandLineHelp, NamesTheProgramAndTheJobOption)
{
    const std::string help = trellin::help_text();
    EXPECT_TRUE(help.starts_with("usage: Trellin "));
    EXPECT_NE(help.find("Chemin pending_job.json"), std::string::npos);
}

} // namespace
