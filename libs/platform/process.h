#pragma once

#include "platform/instance_guard.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform {

// A process id as the system gives it (a pid on POSIX, a process id on
// Windows); 0 and below name no process.
using ProcessId = std::int64_t;

// Where a standard stream of a started program goes.
enum class Stdio {
    null,    // the null device
    inherit, // the caller's own stream
    capture, // a pipe that the handle reads while it waits (output and error only)
};

// How to start a program. The program is `argv[0]`, a path: it is never
// looked up on PATH and no shell takes part, so no argument is ever
// interpreted. Every text is UTF-8.
struct StartOptions {
    std::vector<std::string> argv;
    std::filesystem::path working_dir; // empty: the caller's current folder
    Stdio input = Stdio::null;         // capture is taken as null
    Stdio output = Stdio::null;
    Stdio error = Stdio::null;
    // Bytes kept of each captured stream; what comes after is read and dropped,
    // so a chatty child never blocks on a full pipe.
    std::size_t capture_limit = 64 * 1024;
    // Windows DETACHED_PROCESS; POSIX: a new session (setsid), away from the
    // caller's terminal and process group.
    bool detached = false;
    // Windows CREATE_NEW_PROCESS_GROUP; POSIX: a process group of its own.
    bool new_process_group = false;
    // Windows CREATE_NO_WINDOW; nothing elsewhere.
    bool no_window = false;
    // Windows CREATE_BREAKAWAY_FROM_JOB, so that the child outlives a job the
    // caller runs in; retried without it when the job refuses. Nothing elsewhere.
    bool leave_parent_job = false;
    // The child and everything it starts can be ended together
    // (ChildProcess::terminate_tree): Windows puts it in a kill-on-close job
    // object, POSIX in a process group of its own. Destroying the handle of a
    // child started so ends the whole tree.
    bool contain_tree = false;
    // Windows: no crash or critical-error dialog from the child (error mode
    // and job limit), a child that crashes simply ends. Nothing elsewhere.
    bool suppress_crash_dialogs = false;
};

// A program started by this process. Not copyable; one thread at a time.
class ChildProcess {
public:
    virtual ~ChildProcess() = default;

    virtual ProcessId id() const = 0;

    // Waits at most `timeout` for the child to end, reading captured streams
    // meanwhile; true when it has ended. It is the process that is waited on,
    // not the end of its streams: a grandchild that keeps them open does not
    // hold the wait, and whatever it writes after the child ended is lost.
    virtual bool wait_for(std::chrono::milliseconds timeout) = 0;

    // Waits for as long as the child runs.
    virtual void wait() = 0;

    // The exit code once the child has ended, the full 32 bits on Windows;
    // absent while it runs. On POSIX a child ended by signal N gives 128 + N.
    virtual std::optional<std::uint32_t> exit_code() const = 0;

    // Ends the child and, when it was started with `contain_tree`, every
    // process of its tree that is still running (even once the child itself
    // has ended), then waits until they are gone, 10 seconds at most.
    virtual void terminate_tree() = 0;

    // What was captured of standard output and error, at most the limit.
    virtual const std::string& captured_output() const = 0;
    virtual const std::string& captured_error() const = 0;
    // True when a captured stream carried more than the limit.
    virtual bool output_truncated() const = 0;
    virtual bool error_truncated() const = 0;
};

// What can be known of a process that this process did not start.
enum class ProcessState {
    alive,
    gone,          // no such process, or it has ended (a zombie counts as gone)
    access_denied, // it exists, but this process may not open it
};

// An open handle on a running process: a process id is looked at once, and
// the handle then follows that very process, so a recycled id is never
// mistaken for it.
class ProcessWatch {
public:
    virtual ~ProcessWatch() = default;

    virtual ProcessId id() const = 0;

    // Waits at most `timeout` for the process to end; true when it has ended.
    virtual bool wait_for(std::chrono::milliseconds timeout) = 0;
};

// The outcome of opening a process: a watch when `state` is alive.
struct OpenedProcess {
    ProcessState state = ProcessState::gone;
    std::unique_ptr<ProcessWatch> watch;
};

// The processes of the running system, behind one interface so that the
// logic above can be tested against a scripted fake.
class Processes {
public:
    virtual ~Processes() = default;

    // Starts a program. On failure gives nullptr and sets `error` to the
    // system's reason; an empty argv or an argument holding a NUL is
    // std::errc::invalid_argument.
    virtual std::unique_ptr<ChildProcess> start(const StartOptions& options, std::error_code& error) = 0;

    // Looks at a process once, without keeping anything open.
    virtual ProcessState probe(ProcessId pid) = 0;

    // Opens a process for waiting on it.
    virtual OpenedProcess open(ProcessId pid) = 0;

    // True when some process runs a program whose file name is `file_name`,
    // letters compared without regard to case (Windows rules), whatever its
    // user or session.
    virtual bool any_process_named(std::string_view file_name) = 0;

    // True when some process runs the program at `image` (an absolute path,
    // links resolved, compared as the system compares paths). A process whose
    // image cannot be read but whose file name matches counts as running it.
    virtual bool any_process_with_image(const std::filesystem::path& image) = 0;

    // A guard for `name`, not yet held.
    virtual std::unique_ptr<InstanceGuard> instance_guard(const std::string& name) = 0;

    // True when this process runs with administrator rights (Windows
    // IsUserAnAdmin; POSIX an effective user id of 0). Any failure gives false.
    virtual bool is_elevated() = 0;

    // Starts a program with administrator rights, hidden, in `working_dir`:
    // Windows asks through the consent prompt (ShellExecuteExW with "runas");
    // a refusal is an error. POSIX has no such prompt: when this process is
    // already root the program is started directly, otherwise the error is
    // std::errc::operation_not_supported. The handle gives the exit code;
    // its streams are the null device and it cannot end a tree.
    virtual std::unique_ptr<ChildProcess> start_elevated(const std::vector<std::string>& argv,
                                                         const std::filesystem::path& working_dir,
                                                         std::error_code& error) = 0;
};

// The arguments this process was started with, the program first, as UTF-8
// (on Windows as CommandLineToArgvW reads the command line, whatever the
// code page). Empty when the system cannot tell.
std::vector<std::string> own_arguments();

// The processes of the running system.
Processes& system_processes();

// The processes that callers use: the system's unless replaced.
Processes& processes();

// Replaces what processes() returns (nullptr puts the system's back) and
// gives the previous one; for tests.
Processes* set_processes(Processes* replacement);

} // namespace platform
