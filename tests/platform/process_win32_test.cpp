// What only Windows shows of the process layer: exit codes of 32 bits, the
// status of a crash, the elevated start.
#include "tests/platform/process_test_support.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

namespace {

using namespace bornelle::testing::process;
using platform::Stdio;

struct CodeCase {
    const char* rule;
    // Unsigned, so that 0xC0000005 keeps its value instead of turning negative as a 32-bit int
    // would.
    std::uint32_t code;
};

class ExitCodeWin32 : public ::testing::TestWithParam<CodeCase> {};

TEST_P(ExitCodeWin32, ComesBackWithAllItsBits)
{
    // The code travels as decimal text: 0xFFFFFFFF is passed as "4294967295".
    auto child = start_helper({"exit", std::to_string(GetParam().code)});
    // Stops the test on a timeout, so that no exit code is asked of a helper that may still run.
    ASSERT_TRUE(child->wait_for(LONG_WAIT));
    EXPECT_EQ(child->exit_code(), GetParam().code);
}

// Each value shows a different cut: 256 kept to one byte would read 0, 70000 kept to 16 bits would
// read 4464, and the last two would be negative if taken as signed.
INSTANTIATE_TEST_SUITE_P(Table, ExitCodeWin32,
                         ::testing::Values(CodeCase{"just_above_a_byte", 256u}, CodeCase{"above_16_bits", 70000u},
                                           CodeCase{"access_violation_status", 0xC0000005u},
                                           CodeCase{"all_bits_set", 0xFFFFFFFFu}),
                         bornelle::testing::RuleName());

TEST(ProcessWin32, ACrashEndsWithTheExceptionStatus)
{
    auto options = helper_options({"crash", "0"});
    options.suppress_crash_dialogs = true;
    options.contain_tree = true;
    auto child = start(options);
    ASSERT_TRUE(child->wait_for(LONG_WAIT));
    EXPECT_EQ(child->exit_code(), 0xC0000005u);
}

TEST(ProcessWin32, AProgramPathWithAQuoteIsRefused)
{
    platform::StartOptions options;
    // A double quote cannot be part of a Windows file name and would end the quoted program part
    // of a command line early. The refusal must come back through the error code, with no child.
    options.argv = {"C:\\a\"b.exe"};
    std::error_code error;
    EXPECT_FALSE(platform::system_processes().start(options, error));
    EXPECT_EQ(error, std::errc::invalid_argument);
}

TEST(ProcessWin32, AnElevatedStartGivesAHandleWithTheExitCode)
{
    auto& system = platform::system_processes();
    if (!system.is_elevated()) {
        GTEST_SKIP() << "the consent prompt cannot be answered in a test";
    }
    std::error_code error;
    // 70000 needs more than 16 bits, so a shortened code would show here too.
    auto child = system.start_elevated({helper_path().string(), "exit", "70000"}, helper_path().parent_path(), error);
    ASSERT_TRUE(child) << error.message();
    ASSERT_TRUE(child->wait_for(LONG_WAIT));
    EXPECT_EQ(child->exit_code(), 70000u);
}

} // namespace
