#include "trellin/waiting.h"

#include "tests/support/case_names.h"
#include "tests/trellin/trellin_support.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using bornelle::testing::FakeProcess;
using platform::ProcessState;

struct WaitCase {
    const char* rule;
    platform::ProcessId pid;
    std::optional<FakeProcess> process; // absent: no such process
    double timeout;
    bool ended;
    const char* log_line;
    std::chrono::milliseconds waited_on_handle; // -1: the handle is not waited on
};
using bornelle::testing::PrintTo;

class WaitForPid : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitForPid, EndsAsTheProcessDoes)
{
    const WaitCase& c = GetParam();
    trellin::testing::FakeServices fake;
    if (c.process) {
        fake.processes.processes[c.pid] = *c.process;
    }
    const trellin::Result<void> waited = trellin::wait_for_pid(fake.services, c.pid, c.timeout);
    EXPECT_EQ(waited.ok(), c.ended);
    EXPECT_TRUE(fake.log.has(c.log_line)) << fake.log.text();
    if (!waited) {
        EXPECT_TRUE(fake.log.has("[ERROR] " + waited.failure().message + "\n")) << waited.failure().message;
    }
    if (c.waited_on_handle >= 0ms) {
        ASSERT_EQ(fake.processes.processes[c.pid].waits.size(), 1u);
        EXPECT_EQ(fake.processes.processes[c.pid].waits.front(), c.waited_on_handle);
    }
}

const WaitCase WAITS[] = {
    {"PidZeroNeedsNoWait", 0, std::nullopt, 120, true, "[INFO] Pas de PID app a attendre", -1ms},
    {"NegativePidNeedsNoWait", -5, std::nullopt, 120, true, "[INFO] Pas de PID app a attendre", -1ms},
    {"UnknownPidIsAlreadyGone", 4321, std::nullopt, 120, true, "[INFO] PID 4321 deja termine", -1ms},
    {"ProcessEndingIsWaitedOnThroughItsHandle", 77, FakeProcess{ProcessState::alive, 0, {}}, 120, true,
     "[INFO] PID 77 termine", 120000ms},
    {"ShortTimeoutHasAOneSecondFloor", 77, FakeProcess{ProcessState::alive, -1, {}}, 0.2, false,
     "[ERROR] Timeout attente PID 77", 1000ms},
    {"NeverEndingProcessTimesOut", 77, FakeProcess{ProcessState::alive, -1, {}}, 3, false,
     "[ERROR] Timeout attente PID 77", 3000ms},
};

INSTANTIATE_TEST_SUITE_P(Table, WaitForPid, ::testing::ValuesIn(WAITS), bornelle::testing::RuleName());

TEST(WaitForPid, ProcessThatCannotBeOpenedStillCountsAsRunning)
{
    trellin::testing::FakeServices fake;
    fake.processes.processes[9] = FakeProcess{ProcessState::access_denied, -1, {}};
    EXPECT_FALSE(trellin::wait_for_pid(fake.services, 9, 2.0));
    EXPECT_TRUE(fake.log.has("[WARNING] OpenProcess(9) echoue — poll"));
    EXPECT_EQ(fake.clock.elapsed(), 2000ms);
    for (auto pause : fake.clock.sleeps) {
        EXPECT_LE(pause, 500ms);
    }
}

TEST(WaitForPid, ProcessThatCannotBeOpenedIsPolledUntilGone)
{
    trellin::testing::FakeServices fake;
    fake.processes.processes[9] = FakeProcess{ProcessState::access_denied, -1, {}};
    int queries = 0;
    fake.processes.on_query = [&](bornelle::testing::FakeProcesses& p) {
        if (++queries == 4) {
            p.processes.erase(9);
        }
    };
    EXPECT_TRUE(trellin::wait_for_pid(fake.services, 9, 120.0));
    EXPECT_EQ(fake.clock.elapsed(), 1000ms); // opened once, then probed at 0, 0.5 and 1 s
    EXPECT_TRUE(fake.log.has("[INFO] PID 9 termine"));
}

TEST(WaitMainExeGone, EndsWhenNoProcessRunsTheProgram)
{
    trellin::testing::FakeServices fake;
    const std::filesystem::path exe = "/opt/bornelle/Bornelle";
    fake.processes.running_images = {exe};
    int queries = 0;
    fake.processes.on_query = [&](bornelle::testing::FakeProcesses& p) {
        if (++queries == 3) {
            p.running_images.clear();
        }
    };
    EXPECT_TRUE(trellin::wait_main_exe_gone(fake.services, exe, 20.0));
    EXPECT_EQ(fake.clock.elapsed(), 1000ms);
    EXPECT_TRUE(fake.log.has("[INFO] Plus de process Bornelle"));
}

TEST(WaitMainExeGone, ProgramsOfOtherInstallationsDoNotCount)
{
    trellin::testing::FakeServices fake;
    fake.processes.running_images = {"/elsewhere/Bornelle"};
    EXPECT_TRUE(trellin::wait_main_exe_gone(fake.services, "/opt/bornelle/Bornelle", 20.0));
    EXPECT_EQ(fake.clock.elapsed(), 0ms);
}

TEST(WaitMainExeGone, GivesUpAtTheDeadlineWithAWarning)
{
    trellin::testing::FakeServices fake;
    fake.processes.running_images = {"/opt/bornelle/Bornelle"};
    EXPECT_FALSE(trellin::wait_main_exe_gone(fake.services, "/opt/bornelle/Bornelle", 0.0));
    EXPECT_EQ(fake.clock.elapsed(), 0ms);
    EXPECT_TRUE(fake.log.has("[WARNING] Process Bornelle encore presents apres 0.0s"));
}

TEST(SingleInstance, SecondGuardIsRefusedUntilTheFirstIsReleased)
{
    trellin::testing::FakeServices fake;
    auto first = trellin::acquire_single_instance(fake.services);
    ASSERT_TRUE(first.ok());
    EXPECT_FALSE(trellin::acquire_single_instance(fake.services).ok());
    EXPECT_TRUE(fake.log.has("[WARNING] Autre instance Trellin deja active"));
    first.value()->release();
    first.value()->release(); // a second release does nothing
    EXPECT_TRUE(trellin::acquire_single_instance(fake.services).ok());
}

TEST(SingleInstance, GuardThatCannotBeMadeIsRefused)
{
    trellin::testing::FakeServices fake;
    fake.processes.guards_fail = true;
    EXPECT_FALSE(trellin::acquire_single_instance(fake.services).ok());
    EXPECT_TRUE(fake.log.has("[ERROR] CreateMutex echoue"));
}

} // namespace
