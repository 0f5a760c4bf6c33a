// What only a POSIX system can show of the process layer: PID namespaces,
// zombies, other users, sessions.
#include "tests/platform/process_test_support.h"

#include "tests/support/case_names.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using bornelle::testing::run_child;
using namespace bornelle::testing::process;
using platform::ProcessState;

// state, ppid, pgrp and session of a process, from /proc.
struct StatFields {
    char state = 0;
    long ppid = 0;
    long pgrp = 0;
    long session = 0;
};

// The process must still have its /proc entry, if only as a zombie: without it the line is empty,
// rfind gives npos, npos + 2 wraps to 1, and substr throws std::out_of_range.
StatFields stat_of(platform::ProcessId pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    StatFields fields;
    // The program name stands in parentheses and may itself hold spaces or a ')', so reading
    // starts after the last one. From "12 (a) b) S 1 12 12" the rest is "S 1 12 12", which gives
    // state S, parent 1, group 12 and session 12.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    rest >> fields.state >> fields.ppid >> fields.pgrp >> fields.session;
    return fields;
}

const std::vector<std::string> AS_NOBODY = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};

std::vector<std::string> as_nobody(std::vector<std::string> argv)
{
    argv.insert(argv.begin(), AS_NOBODY.begin(), AS_NOBODY.end());
    return argv;
}

TEST(ProcessPosix, AWatchFollowsItsProcessNotARecycledId)
{
    // In a PID namespace of its own, the helper frees a child's id and has
    // it handed to a new child; the watch opened on the first must see it end.
    const std::vector<std::string> unshare = {"unshare", "--pid", "--fork", "--mount-proc"};
    // A trial run of `true` tells a system that forbids namespaces from a helper that fails.
    auto probe = unshare;
    probe.push_back("true");
    if (run_child(probe).exit_code != 0) {
        GTEST_SKIP() << "no PID namespace may be made here (needs root with CAP_SYS_ADMIN)";
    }
    auto argv = unshare;
    argv.insert(argv.end(), {helper_path().string(), "pid-reuse"});
    auto result = run_child(argv);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    // The number answers as alive because the new child has it, while the watch on the first child
    // reports the end.
    EXPECT_EQ(trimmed(result.out), "reused=1 watch_ended=1 probe=alive") << result.err;
}

TEST(ProcessPosix, AZombieCountsAsGone)
{
    auto child = start_helper({"exit", "0"});
    child->wait();
    // The handle keeps the ended child unreaped.
    ASSERT_EQ(stat_of(child->id()).state, 'Z');
    auto& system = platform::system_processes();
    // A zombie still answers kill(pid, 0), so a mere test that the id exists would call it alive.
    EXPECT_EQ(system.probe(child->id()), ProcessState::gone);
    EXPECT_EQ(system.open(child->id()).state, ProcessState::gone);
}

TEST(ProcessPosix, AProcessOfAnotherUserIsAccessDenied)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a helper as another user";
    }
    const auto me = std::to_string(::getpid());
    for (const char* mode : {"probe", "open"}) {
        // The helper, running without root's rights, looks at this test process, which belongs to
        // root.
        auto result = run_child(as_nobody({helper_path().string(), mode, me}));
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(trimmed(result.out), "access_denied") << mode;
    }
    // Root may look at anyone.
    platform::StartOptions options;
    options.argv = as_nobody({helper_path().string(), "sleep", "30000"});
    options.argv.front() = "/usr/bin/setpriv";
    auto other = start(options);
    // setpriv replaces itself with the helper through exec, so the id stays the same before and
    // after the change of user.
    EXPECT_EQ(platform::system_processes().probe(other->id()), ProcessState::alive);
    other->terminate_tree();
}

TEST(ProcessPosix, ACallerWithoutStandardStreamsStillCapturesItsChild)
{
    // With its output closed, the caller's null device would get number 1,
    // and the child's error stream would follow the captured output.
    bornelle::testing::TempDir dir;
    const auto result_file = dir / "seen.txt";
    // sh hands the words after the script over as $0 and $1, here the helper and the result file.
    // `>&-` closes standard output, which is why the helper answers through a file.
    auto result = run_child(
        {"/bin/sh", "-c", "exec \"$0\" capture-child \"$1\" >&-", helper_path().string(), result_file.string()});
    EXPECT_EQ(result.exit_code, 0);
    // The inner child writes 5 bytes of output and 7 of error, but only its output is captured. An
    // "e" among the o's would mean that the two streams were mixed.
    EXPECT_EQ(read_text(result_file), "out=ooooo err=");
}

TEST(ProcessPosix, KilledBySignalGives128PlusTheSignal)
{
    auto child = start_helper({"sleep", "30000"});
    child->terminate_tree();
    // Signal 9 is SIGKILL, so the expected code is 137.
    EXPECT_EQ(child->exit_code(), 128u + 9u);
}

TEST(ProcessPosix, DetachedStartsASessionAndAGroupStartsAGroup)
{
    auto detached_options = helper_options({"sleep", "30000"});
    detached_options.detached = true;
    auto detached = start(detached_options);
    auto grouped_options = helper_options({"sleep", "30000"});
    grouped_options.new_process_group = true;
    auto grouped = start(grouped_options);
    auto plain = start_helper({"sleep", "30000"});

    const auto detached_stat = stat_of(detached->id());
    // A session leader also leads its first group, so both numbers equal its id. The grouped child
    // leads only its group and stays in the session of this test.
    EXPECT_EQ(detached_stat.session, detached->id());
    EXPECT_EQ(detached_stat.pgrp, detached->id());
    const auto grouped_stat = stat_of(grouped->id());
    EXPECT_EQ(grouped_stat.pgrp, grouped->id());
    EXPECT_EQ(grouped_stat.session, ::getsid(0));
    EXPECT_EQ(stat_of(plain->id()).pgrp, ::getpgrp());

    for (auto* child : {detached.get(), grouped.get(), plain.get()}) {
        child->terminate_tree();
    }
}

TEST(ProcessPosix, ElevatedStartRunsDirectlyForRootAndIsNotAvailableOtherwise)
{
    auto& system = platform::system_processes();
    if (!system.is_elevated()) {
        std::error_code error;
        EXPECT_FALSE(system.start_elevated({helper_path().string(), "exit", "5"}, {}, error));
        EXPECT_EQ(error, std::errc::operation_not_supported);
        return;
    }
    std::error_code error;
    auto child = system.start_elevated({helper_path().string(), "exit", "5"}, helper_path().parent_path(), error);
    ASSERT_TRUE(child) << error.message();
    ASSERT_TRUE(child->wait_for(LONG_WAIT));
    EXPECT_EQ(child->exit_code(), 5u);

    // Root cannot see the refusal in its own process, so the helper asks for the elevated start as
    // another user and prints the message of the error it got.
    auto result = run_child(as_nobody({helper_path().string(), "elevated"}));
    EXPECT_EQ(trimmed(result.out),
              "not_elevated " + std::make_error_code(std::errc::operation_not_supported).message());
}

// Where the single-instance guard keeps its file: a folder only this user can
// write, so that nobody else can plant a file, a folder or a link under its
// name and block every job.
struct GuardPlace {
    bornelle::testing::TempDir dir;
    std::filesystem::path local = dir / "local";
    std::filesystem::path data = local / "Bornelle";
    std::filesystem::path runtime = dir / "run";
    std::string name = "Local\\Bornelle-Test-" + unique_suffix();

    std::string file_name() const
    {
        std::string safe = name;
        std::replace(safe.begin(), safe.end(), '\\', '_');
        return safe + "-" + std::to_string(::geteuid()) + ".lock";
    }
};

struct GuardFolderCase {
    const char* rule;
    std::function<std::optional<std::string>(GuardPlace&)> arrange; // the runtime folder's value
    const char* expected;                                           // "runtime", "data", or "" when the guard fails
};
using bornelle::testing::PrintTo;

class GuardFolder : public ::testing::TestWithParam<GuardFolderCase> {};

TEST_P(GuardFolder, LiesInAFolderOnlyTheUserCanWrite)
{
    GuardPlace place;
    std::filesystem::create_directories(place.runtime);
    ::chmod(place.runtime.c_str(), 0700);
    const std::optional<std::string> runtime = GetParam().arrange(place);
    bornelle::testing::ScopedEnv local("LOCALAPPDATA", place.local.string());
    bornelle::testing::ScopedEnv run("XDG_RUNTIME_DIR", runtime);
    // What another user could plant in the shared temporary folder.
    const std::filesystem::path planted = std::filesystem::temp_directory_path() / place.file_name();
    std::filesystem::create_directories(planted / "blocker");

    auto guard = platform::system_processes().instance_guard(place.name);
    const std::string expected = GetParam().expected;
    EXPECT_EQ(guard->acquire(),
              expected.empty() ? platform::InstanceGuard::Acquire::failed : platform::InstanceGuard::Acquire::acquired);
    EXPECT_EQ(std::filesystem::is_regular_file(place.runtime / place.file_name()), expected == "runtime");
    EXPECT_EQ(std::filesystem::is_regular_file(place.data / place.file_name()), expected == "data");
    if (!expected.empty()) {
        EXPECT_EQ(helper_guard_answer(place.name), "held_elsewhere");
    }
    guard->release();
    std::filesystem::remove_all(planted);
}

const GuardFolderCase GUARD_FOLDERS[] = {
    {"NoRuntimeFolderMeansTheDataFolder", [](GuardPlace&) { return std::nullopt; }, "data"},
    {"EmptyRuntimeFolderMeansTheDataFolder", [](GuardPlace&) { return std::string(); }, "data"},
    {"PrivateRuntimeFolder", [](GuardPlace& p) { return p.runtime.string(); }, "runtime"},
    {"RuntimeFolderWritableByOthers",
     [](GuardPlace& p) {
         ::chmod(p.runtime.c_str(), 0777);
         return p.runtime.string();
     },
     "data"},
    {"RuntimeFolderWritableByItsGroup",
     [](GuardPlace& p) {
         ::chmod(p.runtime.c_str(), 0770);
         return p.runtime.string();
     },
     "data"},
    {"RuntimeFolderThatIsALink",
     [](GuardPlace& p) {
         std::filesystem::create_directory_symlink(p.runtime, p.dir / "link");
         return (p.dir / "link").string();
     },
     "data"},
    {"RuntimeFolderMissing", [](GuardPlace& p) { return (p.dir / "none").string(); }, "data"},
    {"DataFolderWritableByOthersToo",
     [](GuardPlace& p) {
         std::filesystem::create_directories(p.data);
         ::chmod(p.data.c_str(), 0777);
         return std::nullopt;
     },
     ""},
    {"GuardNameTakenByAFolderInTheRuntimeFolder",
     [](GuardPlace& p) {
         std::filesystem::create_directories(p.runtime / p.file_name());
         return p.runtime.string();
     },
     ""},
};

INSTANTIATE_TEST_SUITE_P(Table, GuardFolder, ::testing::ValuesIn(GUARD_FOLDERS), bornelle::testing::RuleName());

} // namespace
