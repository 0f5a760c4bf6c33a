#pragma once

#include "platform/process.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace bornelle::testing {

// What a scripted program does when the fake starts it.
struct ScriptedRun {
    std::uint32_t exit_code = 0;
    // Never ends by itself: every wait times out (at once, without sleeping)
    // until terminate_tree() ends it.
    bool hangs = false;
    // What it writes to standard output and error; kept only when the start
    // options capture the stream, and cut at their limit.
    std::string output;
    std::string error;
    // When set, the start fails with this error and nothing runs.
    std::error_code start_error;
};

// One child the fake started, as the test sees it afterwards (it outlives
// the handle given to the caller).
struct FakeChild {
    platform::StartOptions options;
    bool elevated = false;
    platform::ProcessId pid = 0;
    ScriptedRun run;
    bool ended = false;
    bool terminated = false;                      // ended by terminate_tree() or by dropping a contained tree
    std::vector<std::chrono::milliseconds> waits; // each wait_for time-out; wait() adds -1 ms
};

// A process the caller did not start, for probe() and open().
struct FakeProcess {
    platform::ProcessState state = platform::ProcessState::alive;
    // Waits on a watch until it ends: 0 ends at the first wait, -1 never.
    int waits_until_end = -1;
    std::vector<std::chrono::milliseconds> waits;
};

// A scripted stand-in for the system's processes. Nothing is started and
// nothing sleeps: starts are recorded and answered from the script, waits
// end or time out at once.
class FakeProcesses : public platform::Processes {
public:
    // The run for a program, chosen by the file name of argv[0] (exact text);
    // a program without a script exits with 0 at its first wait.
    void script(const std::string& program_file_name, ScriptedRun run);

    // Every child started, in order.
    const std::vector<std::shared_ptr<FakeChild>>& children() const { return m_children; }

    // Processes known to probe() and open(); any other id is gone.
    std::map<platform::ProcessId, FakeProcess> processes;

    // Images of the processes that any_process_named() and
    // any_process_with_image() see.
    std::vector<std::filesystem::path> running_images;

    // Called at the start of every probe(), open() and image query, so a test
    // can change the world as the caller polls it.
    std::function<void(FakeProcesses&)> on_query;

    // Names that some guard holds; guards of one fake share it.
    std::set<std::string> held_guards;
    // When set, every acquire() fails.
    bool guards_fail = false;

    bool elevated = false;
    // When set, start_elevated() fails with it (a refused prompt).
    std::error_code elevation_error;

    std::unique_ptr<platform::ChildProcess> start(const platform::StartOptions& options,
                                                  std::error_code& error) override;
    platform::ProcessState probe(platform::ProcessId pid) override;
    platform::OpenedProcess open(platform::ProcessId pid) override;
    bool any_process_named(std::string_view file_name) override;
    bool any_process_with_image(const std::filesystem::path& image) override;
    std::unique_ptr<platform::InstanceGuard> instance_guard(const std::string& name) override;
    bool is_elevated() override { return elevated; }
    std::unique_ptr<platform::ChildProcess> start_elevated(const std::vector<std::string>& argv,
                                                           const std::filesystem::path& working_dir,
                                                           std::error_code& error) override;

private:
    std::unique_ptr<platform::ChildProcess> start_child(const platform::StartOptions& options, bool elevated_start,
                                                        std::error_code& error);
    void queried();

    std::map<std::string, ScriptedRun> m_scripts;
    std::vector<std::shared_ptr<FakeChild>> m_children;
    platform::ProcessId m_next_pid = 4000;
};

// Puts a fake in place of the system's processes for the lifetime of the
// object (platform::processes() gives it) and puts the previous one back.
class ScopedProcesses {
public:
    explicit ScopedProcesses(platform::Processes& replacement);
    ~ScopedProcesses();
    ScopedProcesses(const ScopedProcesses&) = delete;
    ScopedProcesses& operator=(const ScopedProcesses&) = delete;

private:
    platform::Processes* m_previous;
};

} // namespace bornelle::testing
