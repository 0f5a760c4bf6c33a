/*
 * Checks, without starting the program, how the window program's first look at its command line
 * turns arguments into options, and which icon file it picks. A table pairs argument lists with
 * the whole expected result, so a case also fails when an option it does not mention is set. The
 * icon test works on a temporary resources folder that it fills step by step.
 */
#include "apps/bornelle/early_args.h"

#include "tests/support/temp_dir.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

using bornelle::_parse_early_args; // NOLINT(bugprone-reserved-identifier): the program's name for it
using bornelle::EarlyOptions;

namespace {

// expected lists, in order, whether the smoke test is asked for, the expected version if one was
// given, and whether the program's own version is asked for. The last is false when left out.
struct ArgsCase {
    const char* rule;
    std::vector<std::string> args; // after the program's path
    EarlyOptions expected;
};

class EarlyArgs : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(EarlyArgs, ReadsLeftToRight)
{
    // The parser skips the first element, so a program name must stand there or the first real
    // argument would be lost.
    std::vector<std::string> argv{"Bornelle.exe"};
    argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
    EXPECT_EQ(_parse_early_args(argv), GetParam().expected);
}

// No value and an empty value differ: a trailing "--expect-version" gives nullopt, while
// "--expect-version=" gives "". The separate form consumes the next argument even if it looks like
// an option, so that argument no longer acts as one.
INSTANTIATE_TEST_SUITE_P(
    Table, EarlyArgs,
    ::testing::Values(
        ArgsCase{"nothing", {}, {false, std::nullopt}},
        ArgsCase{"smoke_then_separate_version", {"--update-smoke-test", "--expect-version", "1.3.3"}, {true, "1.3.3"}},
        ArgsCase{"joined_version_then_smoke", {"--expect-version=1.3.3", "--update-smoke-test"}, {true, "1.3.3"}},
        ArgsCase{"trailing_expect_version_ignored", {"--update-smoke-test", "--expect-version"}, {true, std::nullopt}},
        ArgsCase{
            "value_taken_whatever_it_is", {"--expect-version", "--update-smoke-test"}, {false, "--update-smoke-test"}},
        ArgsCase{"joined_empty_value", {"--expect-version="}, {false, ""}},
        ArgsCase{"only_first_equals_separates", {"--expect-version=1=2"}, {false, "1=2"}},
        ArgsCase{"later_occurrence_wins", {"--expect-version=1.0", "--expect-version", "2.0"}, {false, "2.0"}},
        ArgsCase{"later_joined_wins", {"--expect-version", "2.0", "--expect-version=3.0"}, {false, "3.0"}},
        ArgsCase{"other_arguments_change_nothing",
                 {"-platform", "offscreen", "--update-smoke-test", "x.html", "--expect-version", "1.3.3", "--style"},
                 {true, "1.3.3"}},
        ArgsCase{"near_miss_spellings_ignored", {"--update-smoke-tests", "--expect-versions=1"}, {false, std::nullopt}},
        ArgsCase{"version_asked", {"-platform", "none", "--version"}, {false, std::nullopt, true}},
        ArgsCase{"version_as_the_expected_value_is_no_question",
                 {"--expect-version", "--version"},
                 {false, "--version", false}}),
    bornelle::testing::RuleName());

// A known option in first place has no effect, as that element is taken for the program's path.
TEST(EarlyArgs, ProgramPathIsSkipped)
{
    EXPECT_EQ(_parse_early_args({"--update-smoke-test"}), (EarlyOptions{false, std::nullopt}));
}

TEST(AppIcon, IcoBeforePngAndNothingWhenNeither)
{
    bornelle::testing::TempDir dir;
    auto assets = dir / "app" / "ui" / "assets";
    EXPECT_EQ(bornelle::find_app_icon(dir.path()), std::nullopt);
    bornelle::testing::write_file(assets / "bornelle.png", "png");
    EXPECT_EQ(bornelle::find_app_icon(dir.path()), assets / "bornelle.png");
    // The PNG is still there, so the last check proves precedence and not just that an ICO can be
    // found.
    bornelle::testing::write_file(assets / "bornelle.ico", "ico");
    EXPECT_EQ(bornelle::find_app_icon(dir.path()), assets / "bornelle.ico");
}

} // namespace
