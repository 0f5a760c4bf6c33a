/*
 * Checks the fake that stands in for starting, watching and excluding processes. A test scripts a
 * run for a program or fills in the fake's process data, then calls the fake directly or, once
 * ScopedProcesses has installed it, through platform::processes. Starts are read back from
 * children, where the options and waits of each can be inspected.
 */
#include "tests/support/fake_processes.h"

#include <gtest/gtest.h>

namespace {

using bornelle::testing::FakeProcesses;
using bornelle::testing::ScopedProcesses;
using bornelle::testing::ScriptedRun;
using platform::InstanceGuard;
using platform::ProcessState;
using std::chrono::milliseconds;

// Describes a run that starts and ends normally; the start error and the hanging flag keep their
// defaults.
ScriptedRun exits_with(std::uint32_t code, std::string output = {})
{
    ScriptedRun run;
    run.exit_code = code;
    run.output = std::move(output);
    return run;
}

// The capture limit of 4 is small on purpose: output "123456" must come back as "1234" and be
// marked as truncated.
platform::StartOptions program(const std::string& path)
{
    platform::StartOptions options;
    options.argv = {path, "--flag"};
    options.output = platform::Stdio::capture;
    options.capture_limit = 4;
    return options;
}

TEST(FakeProcesses, AnswersStartsFromTheScriptAndRecordsThem)
{
    FakeProcesses fake;
    // The script is keyed by file name, yet it answers the start of "/x/setup.exe". The exit code
    // has its top bit set, so it would turn negative if it passed through a signed 32-bit integer.
    fake.script("setup.exe", exits_with(0x80000001u, "123456"));
    ScriptedRun broken;
    broken.start_error = std::make_error_code(std::errc::permission_denied);
    fake.script("broken.exe", broken);
    ScopedProcesses scoped(fake);

    std::error_code error;
    auto child = platform::processes().start(program("/x/setup.exe"), error);
    ASSERT_TRUE(child);
    // There is no exit code until a wait has seen the child end.
    EXPECT_FALSE(child->exit_code());
    EXPECT_TRUE(child->wait_for(milliseconds(500)));
    EXPECT_EQ(child->exit_code(), 0x80000001u);
    EXPECT_EQ(child->captured_output(), "1234");
    EXPECT_TRUE(child->output_truncated());

    EXPECT_FALSE(platform::processes().start(program("/x/broken.exe"), error));
    EXPECT_EQ(error, std::errc::permission_denied);

    // The failed start counts as well, which makes two records.
    ASSERT_EQ(fake.children().size(), 2u);
    EXPECT_EQ(fake.children()[0]->options.argv[1], "--flag");
    EXPECT_EQ(fake.children()[0]->waits, std::vector<milliseconds>{milliseconds(500)});
}

TEST(FakeProcesses, HangingChildEndsOnlyByTermination)
{
    FakeProcesses fake;
    ScriptedRun hangs;
    hangs.hangs = true;
    fake.script("smoke", hangs);
    std::error_code error;
    auto child = fake.start(program("smoke"), error);
    EXPECT_FALSE(child->wait_for(milliseconds(90000)));
    child->terminate_tree();
    // After termination even a wait of zero reports the end.
    EXPECT_TRUE(child->wait_for(milliseconds(0)));
    EXPECT_TRUE(fake.children()[0]->terminated);
}

TEST(FakeProcesses, WatchEndsAfterTheScriptedWaits)
{
    FakeProcesses fake;
    // Counts the waits that run out before the process ends: with 1, the first wait below fails,
    // the second succeeds, and from then on probe answers gone.
    fake.processes[42].waits_until_end = 1;
    fake.processes[43].state = ProcessState::access_denied;
    // Process 7 was never entered, and an unknown process counts as gone.
    EXPECT_EQ(fake.probe(7), ProcessState::gone);
    EXPECT_EQ(fake.probe(43), ProcessState::access_denied);
    // A process that may not be accessed gives no watch, although probe can tell that it is there.
    EXPECT_FALSE(fake.open(43).watch);

    auto opened = fake.open(42);
    ASSERT_TRUE(opened.watch);
    EXPECT_FALSE(opened.watch->wait_for(milliseconds(10)));
    EXPECT_TRUE(opened.watch->wait_for(milliseconds(10)));
    EXPECT_EQ(fake.probe(42), ProcessState::gone);
}

TEST(FakeProcesses, GuardsOfOneNameExcludeEachOther)
{
    FakeProcesses fake;
    auto first = fake.instance_guard("Local\\Bornelle-Trellin");
    auto second = fake.instance_guard("Local\\Bornelle-Trellin");
    EXPECT_EQ(first->acquire(), InstanceGuard::Acquire::acquired);
    EXPECT_EQ(second->acquire(), InstanceGuard::Acquire::held_elsewhere);
    first->release();
    // A repeated release must do no harm; the name stays free for the second guard.
    first->release();
    EXPECT_EQ(second->acquire(), InstanceGuard::Acquire::acquired);
}

TEST(FakeProcesses, LookingAtAGuardTakesNothing)
{
    FakeProcesses fake;
    auto look = fake.instance_guard("Local\\Bornelle-Trellin");
    auto holder = fake.instance_guard("Local\\Bornelle-Trellin");
    EXPECT_FALSE(look->held_elsewhere());
    EXPECT_EQ(holder->acquire(), InstanceGuard::Acquire::acquired);
    EXPECT_TRUE(look->held_elsewhere());
    // The holder is asked about others, so its own hold does not count.
    EXPECT_FALSE(holder->held_elsewhere());
    holder->release();
    EXPECT_FALSE(look->held_elsewhere());
    // Asking held_elsewhere must not make the asking guard an owner.
    EXPECT_FALSE(look->owned());
}

TEST(FakeProcesses, ImagesMatchByNameWithoutCase)
{
    FakeProcesses fake;
    // The name check looks only at the last part of the path and ignores case, so "Bornelle.exe"
    // matches; the image check is given the full path.
    fake.running_images = {"/opt/Bornelle/BORNELLE.EXE"};
    EXPECT_TRUE(fake.any_process_named("Bornelle.exe"));
    EXPECT_FALSE(fake.any_process_named("Trellin.exe"));
    EXPECT_TRUE(fake.any_process_with_image("/opt/Bornelle/BORNELLE.EXE"));
}

} // namespace
