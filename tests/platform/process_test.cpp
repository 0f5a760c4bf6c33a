// The process layer against the real system, on every system: a helper
// program is started and tells from the inside what it got.
#include "tests/platform/process_test_support.h"

#include "tests/support/case_names.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include "platform/path_text.h"
#include "platform/process_id.h"
#include "platform/process_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

namespace {

using bornelle::testing::TempDir;
using namespace bornelle::testing::process;
using platform::ProcessState;
using platform::Stdio;
using std::chrono::milliseconds;

TEST(Process, ExitCodesComeBackUnchanged)
{
    // 255 is the largest code that an ordinary POSIX wait status carries, since it keeps only the
    // low 8 bits.
    for (std::uint32_t code : {0u, 1u, 3u, 255u}) {
        auto child = start_helper({"exit", std::to_string(code)});
        ASSERT_TRUE(child->wait_for(LONG_WAIT));
        EXPECT_EQ(child->exit_code(), code);
    }
}

TEST(Process, CapturesBothStreamsAtOnceEachUpToItsLimit)
{
    // More than a pipe holds on each stream, the error stream written first:
    // a reader that drained one stream before the other would hang here.
    auto options = helper_options({"write", "300000", "300000", "7"});
    options.output = Stdio::capture;
    options.error = Stdio::capture;
    // The limit bounds what is kept, not what is read. The child leaves with 7 only after writing
    // all 300000 bytes to each stream, so the bytes past the first 1000 must still be drained, or
    // it would block on a full pipe.
    options.capture_limit = 1000;
    auto child = start(options);
    ASSERT_TRUE(child->wait_for(LONG_WAIT));
    EXPECT_EQ(child->exit_code(), 7u);
    EXPECT_EQ(child->captured_output(), std::string(1000, 'o'));
    EXPECT_EQ(child->captured_error(), std::string(1000, 'e'));
    EXPECT_TRUE(child->output_truncated());
    EXPECT_TRUE(child->error_truncated());
}

TEST(Process, KeepsShortStreamsWhole)
{
    auto options = helper_options({"write", "10", "20", "0"});
    options.output = Stdio::capture;
    options.error = Stdio::capture;
    auto child = start(options);
    ASSERT_TRUE(child->wait_for(LONG_WAIT));
    EXPECT_EQ(child->captured_output(), std::string(10, 'o'));
    EXPECT_EQ(child->captured_error(), std::string(20, 'e'));
    EXPECT_FALSE(child->output_truncated());
    EXPECT_FALSE(child->error_truncated());
}

TEST(Process, WaitsOnTheChildNotOnAGrandchildHoldingItsStreams)
{
    // The grandchild sleeps 30 s with both pipes open; the wait of 20 s can
    // only succeed by watching the child itself.
    TempDir dir;
    const auto pid_file = dir / "grandchild.pid";
    // 5000 bytes of output fit in the limit of 65536, while the 70000 bytes of error exceed it by
    // 4464. One run thus shows a whole stream beside a cut one.
    auto options = helper_options({"write-and-leave", "5000", "70000", "3", pid_file.string()});
    options.output = Stdio::capture;
    options.error = Stdio::capture;
    options.capture_limit = 64 * 1024;
    // Containing the tree makes the sleeping grandchild end with the child's handle, so that it
    // does not outlive the test.
    options.contain_tree = true;
    auto child = start(options);
    ASSERT_TRUE(child->wait_for(std::chrono::seconds(20)));
    EXPECT_EQ(child->exit_code(), 3u);
    EXPECT_EQ(child->captured_output(), std::string(5000, 'o'));
    EXPECT_EQ(child->captured_error(), std::string(64 * 1024, 'e'));
    EXPECT_TRUE(child->error_truncated());
    // The wait ended while the grandchild still ran.
    EXPECT_EQ(platform::system_processes().probe(read_pid_when_written(pid_file)), ProcessState::alive);
}

TEST(Process, WaitGivesUpAtItsTimeOutAndTheChildCanThenBeEnded)
{
    auto child = start_helper({"sleep", "30000"});
    EXPECT_FALSE(child->wait_for(milliseconds(50)));
    // No exit code exists while the child runs, and a wait that timed out does not end it.
    EXPECT_FALSE(child->exit_code());
    child->terminate_tree();
    // This check has to stand beside the next one: an empty optional also compares unequal to 0,
    // so the comparison alone would pass without an exit code.
    EXPECT_TRUE(child->exit_code());
    EXPECT_NE(child->exit_code(), 0u);
    // A wait of zero succeeds, which shows that the end was already known when terminate_tree
    // returned.
    EXPECT_TRUE(child->wait_for(milliseconds(0)));
}

// One way of ending a contained tree: by_dropping_the_handle destroys the child's handle in place
// of calling terminate_tree. The last member has a default, so a case may leave it out.
struct TreeEnd {
    const char* rule;
    bool by_dropping_the_handle;
    bool grandchild_asks_to_leave = false;
};

class ProcessTree : public ::testing::TestWithParam<TreeEnd> {};

TEST_P(ProcessTree, EndingAContainedChildEndsItsGrandchildToo)
{
    TempDir dir;
    const auto pid_file = dir / "grandchild.pid";
    // The helper compares its last argument with "leave" alone; "stay" is simply a word that does
    // not match.
    auto options = helper_options({"tree", pid_file.string(), GetParam().grandchild_asks_to_leave ? "leave" : "stay"});
    options.contain_tree = true;
    auto child = start(options);
    // The helper writes the id under another name and then renames the file, so a number read here
    // is never half written. By then the grandchild has been started.
    const auto grandchild = read_pid_when_written(pid_file);
    // A number of 0 or below names no process, and probe calls it gone, so the checks below would
    // say nothing about a grandchild.
    ASSERT_GT(grandchild, 0);
    // Seen alive first, so that the "gone" at the end is the work of the step in between.
    EXPECT_EQ(platform::system_processes().probe(grandchild), ProcessState::alive);

    if (GetParam().by_dropping_the_handle) {
        child.reset();
    } else {
        child->terminate_tree();
        EXPECT_TRUE(child->exit_code());
    }
    // There is no wait before this probe: the grandchild must have ended by the time reset or
    // terminate_tree returns.
    EXPECT_EQ(platform::system_processes().probe(grandchild), ProcessState::gone);
}

INSTANTIATE_TEST_SUITE_P(Table, ProcessTree,
                         ::testing::Values(TreeEnd{"terminate_tree", false}, TreeEnd{"dropping_the_handle", true},
                                           // The job of a contained tree allows no breakaway: the
                                           // grandchild's request is refused, retried, and it stays.
                                           TreeEnd{"grandchild_asking_to_leave_the_job", false, true}),
                         bornelle::testing::RuleName());

TEST(Process, ADetachedChildWithoutWindowStillGetsItsStreams)
{
    // The flags the updater is started with, and a captured stream.
    auto options = helper_options({"write", "12", "0", "4"});
    options.detached = true;
    options.new_process_group = true;
    options.no_window = true;
    options.leave_parent_job = true;
    options.output = Stdio::capture;
    auto child = start(options);
    ASSERT_TRUE(child->wait_for(LONG_WAIT));
    EXPECT_EQ(child->exit_code(), 4u);
    EXPECT_EQ(child->captured_output(), std::string(12, 'o'));
}

TEST(Process, ACrashingChildSimplyEnds)
{
    TempDir dir; // where a core file would go
    // Address 0 is the null pointer, where an ordinary program has no memory, so the write stops
    // the helper. Had the write gone through, the helper would have returned 0.
    auto options = helper_options({"crash", "0"});
    options.working_dir = dir.path();
    options.suppress_crash_dialogs = true;
    options.contain_tree = true;
    options.error = Stdio::capture;
    auto child = start(options);
    ASSERT_TRUE(child->wait_for(LONG_WAIT));
    // Systems report a crash with different codes, so the test asks only for one that is not zero.
    // The wait above has made sure that there is a code to compare.
    EXPECT_NE(child->exit_code(), 0u);
}

TEST(Process, StartsInTheGivenWorkingFolder)
{
    TempDir dir;
    TempDir work;
    auto options = helper_options({"cwd", (dir / "cwd.txt").string()});
    options.working_dir = work.path();
    auto child = start(options);
    ASSERT_TRUE(child->wait_for(LONG_WAIT));
    // The helper writes the folder as UTF-8 text, which a narrow path would
    // read in the ANSI code page on Windows.
    EXPECT_EQ(std::filesystem::canonical(platform::path_from_text(read_text(dir / "cwd.txt"))),
              std::filesystem::canonical(work.path()));
}

TEST(Process, NullInputGivesAnEmptyStream)
{
    TempDir dir;
    auto child = start_helper({"stdin", (dir / "count.txt").string()});
    ASSERT_TRUE(child->wait_for(LONG_WAIT));
    // The helper counts until end of file, so "0" means that the end came at once, with nothing to
    // read and no waiting for input.
    EXPECT_EQ(read_text(dir / "count.txt"), "0");
}

TEST(Process, ArgumentsArriveExactlyAsGiven)
{
    TempDir dir;
    // Windows passes one command line, which the child splits again, so quoting has to survive the
    // trip. The hard cases are an empty argument, quotes inside one, and backslashes before a
    // quote or at the end of an argument with spaces, where they would otherwise escape the
    // closing quote. The last argument holds UTF-8 beyond ASCII.
    const std::vector<std::string> arguments = {"--job",
                                                "C:\\Users\\A B\\pending_job.json",
                                                "",
                                                "say \"hi\"",
                                                "C:\\A B\\",
                                                "end\\",
                                                "two\\\\",
                                                "\\\\server\\share\\A B\\\\",
                                                "a\\\"b",
                                                "\"",
                                                "tab\there",
                                                "/DIR=C:\\Program Files\\Bornelle",
                                                "Fran\xc3\xa7ois \xe2\x82\xac"};
    std::vector<std::string> argv = {"args", (dir / "args.txt").string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto child = start_helper(argv);
    ASSERT_TRUE(child->wait_for(LONG_WAIT));
    std::string expected;
    for (const auto& argument : arguments) {
        // The length in bytes marks where each argument ends: say "hi" becomes 8:say "hi" and the
        // empty one becomes 0:. Without lengths, "ab" followed by an empty argument would look the
        // same as "a" followed by "b".
        expected += std::to_string(argument.size()) + ":" + argument;
    }
    EXPECT_EQ(read_text(dir / "args.txt"), expected);
}

TEST(Process, RefusesWhatCannotBeStarted)
{
    std::error_code error;
    // Without arguments there is no program to name.
    EXPECT_FALSE(platform::system_processes().start(platform::StartOptions{}, error));
    EXPECT_EQ(error, std::errc::invalid_argument);

    // The explicit length of 3 keeps the zero byte inside the string. Handed on as a C string, the
    // argument would be cut to "0" and the helper would run with something other than what was
    // asked.
    auto with_nul = helper_options({"exit", std::string("0\0x", 3)});
    EXPECT_FALSE(platform::system_processes().start(with_nul, error));
    EXPECT_EQ(error, std::errc::invalid_argument);

    TempDir dir;
    platform::StartOptions missing;
    missing.argv = {(dir / "no-such-program").string()};
    EXPECT_FALSE(platform::system_processes().start(missing, error));
    EXPECT_TRUE(error);

    auto bad_folder = helper_options({"exit", "0"});
    // The program itself is fine here. A folder that cannot be entered has to stop the start, not
    // let the child run somewhere else.
    bad_folder.working_dir = dir / "no-such-folder";
    EXPECT_FALSE(platform::system_processes().start(bad_folder, error));
    EXPECT_TRUE(error);
}

TEST(ProcessProbe, TellsAliveAndGone)
{
    auto& system = platform::system_processes();
    // None of these may reach the system as they are. To POSIX kill, 0 means the caller's own
    // group and -5 means group 5, and 1 << 40 cut to 32 bits becomes 0.
    for (platform::ProcessId pid : {platform::ProcessId{0}, platform::ProcessId{-5}, platform::ProcessId{1} << 40}) {
        EXPECT_EQ(system.probe(pid), ProcessState::gone) << pid;
        EXPECT_FALSE(system.open(pid).watch) << pid;
    }
    auto child = start_helper({"sleep", "30000"});
    EXPECT_EQ(system.probe(child->id()), ProcessState::alive);
    child->terminate_tree();
    // The handle is still held here, so an ended process counts as gone even before its handle is
    // dropped.
    EXPECT_EQ(system.probe(child->id()), ProcessState::gone);
    EXPECT_EQ(system.open(child->id()).state, ProcessState::gone);
}

TEST(ProcessProbe, AWatchSeesTheProcessEnd)
{
    auto& system = platform::system_processes();
    auto child = start_helper({"sleep", "30000"});
    auto opened = system.open(child->id());
    ASSERT_EQ(opened.state, ProcessState::alive);
    ASSERT_TRUE(opened.watch);
    EXPECT_EQ(opened.watch->id(), child->id());
    // A short wait that fails shows that the watch does not report an end too early; the same
    // watch must then see the real one.
    EXPECT_FALSE(opened.watch->wait_for(milliseconds(20)));
    child->terminate_tree();
    EXPECT_TRUE(opened.watch->wait_for(LONG_WAIT));
}

TEST(ProcessImages, FindsARunningProgramByNameAndByPath)
{
    // A copy under a name of its own, so that helpers of tests running beside
    // this one do not count.
    TempDir dir;
    const auto copy = dir / ("Probe_" + unique_suffix() + helper_path().extension().string());
    std::filesystem::copy_file(helper_path(), copy);
    auto& system = platform::system_processes();
    std::string upper_name = copy.filename().string();
    for (char& c : upper_name) {
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    EXPECT_FALSE(system.any_process_named(upper_name));
    EXPECT_FALSE(system.any_process_with_image(copy));

    platform::StartOptions options;
    options.argv = {copy.string(), "sleep", "30000"};
    auto child = start(options);
    EXPECT_TRUE(system.any_process_named(upper_name));
    EXPECT_TRUE(system.any_process_named(copy.filename().string()));
    // Under Wine a process just made may not tell its image yet; it does
    // within moments (a busy machine's), and the result must not flicker.
    bool found = false;
    for (int i = 0; i < 100 && !found; ++i) {
        found = system.any_process_with_image(copy);
        if (!found) {
            std::this_thread::sleep_for(milliseconds(50));
        }
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(system.any_process_with_image(copy));
    EXPECT_FALSE(system.any_process_with_image(dir / "other" / copy.filename()));

    child->terminate_tree();
    EXPECT_FALSE(system.any_process_named(upper_name));
    EXPECT_FALSE(system.any_process_with_image(copy));
}

TEST(ProcessImages, TheProcessListHoldsThisProcessAndARunningChild)
{
    auto listed = [](platform::ProcessId pid) {
        const std::vector<platform::ProcessId> ids = platform::running_process_ids();
        return std::find(ids.begin(), ids.end(), pid) != ids.end();
    };
    EXPECT_TRUE(listed(platform::current_process_id()));
    auto child = start_helper({"sleep", "30000"});
    EXPECT_TRUE(listed(child->id()));
    child->terminate_tree();
}

// A helper process holding the guard `name` until it is ended; it has said
// "acquired" once it holds it.
std::unique_ptr<platform::ChildProcess> guard_holder(const std::string& name)
{
    auto options = helper_options({"guard", name, "30000"});
    options.output = Stdio::capture;
    auto holder = start(options);
    // The helper flushes its answer before it sleeps, so the text arrives while it holds the
    // guard. The loop allows about 1000 waits of 10 ms, 10 s in all, and each wait returns early
    // if the helper has ended. Another answer or none also ends the loop, so callers check the
    // text.
    for (int i = 0; i < 1000 && holder->captured_output().empty(); ++i) {
        holder->wait_for(milliseconds(10));
    }
    return holder;
}

// A private runtime folder for the guard's file (POSIX), so that the tests
// leave nothing in the user's own folders.
struct GuardFolderOfItsOwn {
    TempDir dir;
    bornelle::testing::ScopedEnv runtime{"XDG_RUNTIME_DIR", platform::path_text(dir.path())};
};

TEST(InstanceGuardSystem, ExcludesAnotherProcessUntilReleased)
{
    const GuardFolderOfItsOwn folder;
    const std::string name = "Local\\Bornelle-Test-" + unique_suffix();
    auto guard = platform::system_processes().instance_guard(name);
    ASSERT_EQ(guard->acquire(), platform::InstanceGuard::Acquire::acquired);
    EXPECT_TRUE(guard->owned());
    EXPECT_EQ(guard->acquire(), platform::InstanceGuard::Acquire::acquired);
    EXPECT_EQ(helper_guard_answer(name), "held_elsewhere");

    auto same_process = platform::system_processes().instance_guard(name);
    EXPECT_EQ(same_process->acquire(), platform::InstanceGuard::Acquire::held_elsewhere);

    guard->release();
    guard->release();
    EXPECT_FALSE(guard->owned());
    EXPECT_EQ(helper_guard_answer(name), "acquired");
    EXPECT_EQ(same_process->acquire(), platform::InstanceGuard::Acquire::acquired);
}

// The look the application takes before it starts the updater: it sees a
// holder in another process or in this one, and never stands in the way of
// a guard being acquired at the same moment.
TEST(InstanceGuardSystem, LookingTakesNothing)
{
    const GuardFolderOfItsOwn folder;
    const std::string name = "Local\\Bornelle-Test-" + unique_suffix();
    auto look = platform::system_processes().instance_guard(name);
    EXPECT_FALSE(look->held_elsewhere());

    auto holder = guard_holder(name);
    ASSERT_EQ(trimmed(holder->captured_output()), "acquired");
    EXPECT_TRUE(look->held_elsewhere());
    holder->terminate_tree();
    EXPECT_FALSE(look->held_elsewhere());
    EXPECT_FALSE(look->owned());

    // Each round a second thread keeps looking while the name is free and
    // the guard is acquired. (A look on Windows keeps the mutex alive while
    // it has it open, so the rounds look only until the guard is taken.)
    auto guard = platform::system_processes().instance_guard(name);
    int refused = 0;
    for (int round = 0; round < 200; ++round) {
        std::atomic<bool> looked{false};
        std::atomic<bool> done{false};
        std::thread looker([&] {
            while (!done) {
                look->held_elsewhere();
                looked = true;
            }
        });
        while (!looked) {
            std::this_thread::yield();
        }
        if (guard->acquire() != platform::InstanceGuard::Acquire::acquired) {
            ++refused;
        }
        done = true;
        looker.join();
        EXPECT_FALSE(guard->held_elsewhere());
        EXPECT_TRUE(look->held_elsewhere());
        guard->release();
    }
    EXPECT_EQ(refused, 0);
}

TEST(InstanceGuardSystem, IsNotPassedOnToChildren)
{
    const GuardFolderOfItsOwn folder;
    const std::string name = "Local\\Bornelle-Test-" + unique_suffix();
    auto guard = platform::system_processes().instance_guard(name);
    ASSERT_EQ(guard->acquire(), platform::InstanceGuard::Acquire::acquired);
    auto child = start_helper({"sleep", "30000"});
    guard->release();
    EXPECT_EQ(helper_guard_answer(name), "acquired");
    child->terminate_tree();
}

TEST(InstanceGuardSystem, IsFreedWhenItsHolderIsKilled)
{
    const GuardFolderOfItsOwn folder;
    const std::string name = "Local\\Bornelle-Test-" + unique_suffix();
    auto holder = guard_holder(name);
    ASSERT_EQ(trimmed(holder->captured_output()), "acquired");
    auto guard = platform::system_processes().instance_guard(name);
    EXPECT_EQ(guard->acquire(), platform::InstanceGuard::Acquire::held_elsewhere);
    holder->terminate_tree();
    EXPECT_EQ(guard->acquire(), platform::InstanceGuard::Acquire::acquired);
}

TEST(OwnArguments, StartWithTheProgram)
{
    const auto arguments = platform::own_arguments();
    ASSERT_FALSE(arguments.empty());
    // Searched for anywhere in the argument, because the program may be given with a folder and an
    // extension.
    EXPECT_NE(arguments.front().find("test_platform"), std::string::npos);
}

} // namespace
