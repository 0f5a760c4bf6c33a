#include "platform/process.h"

#include "platform/capture_buffer.h"
#include "platform/posix_fd.h"
#include "platform/process_list.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

std::error_code last_error()
{
    return {errno, std::generic_category()};
}

using posix::Fd;

// A pidfd follows one process, not a number that may be handed out again.
// Empty with errno set when the kernel has none (before Linux 5.3) or the
// process is gone.
Fd open_pidfd(pid_t pid)
{
    long fd = ::syscall(SYS_pidfd_open, pid, 0);
    return Fd(fd < 0 ? -1 : static_cast<int>(fd));
}

// True when the process behind a pidfd has ended (also when not yet reaped).
bool pidfd_ended(const Fd& pidfd, int timeout_ms)
{
    pollfd entry{pidfd.get(), POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&entry, 1, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

int milliseconds_until(Clock::time_point deadline)
{
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
        return 0;
    }
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

Clock::time_point deadline_after(std::chrono::milliseconds timeout)
{
    // A time-out too long to add stands for "for ever".
    if (timeout > std::chrono::hours(24 * 365)) {
        return Clock::time_point::max();
    }
    return Clock::now() + timeout;
}

bool valid_pid(ProcessId pid)
{
    return pid > 0 && pid <= INT_MAX;
}

// The fields of /proc/<pid>/stat after the program name, which may itself
// hold blanks and parentheses: state, ppid, pgrp, session, …
std::optional<std::string> stat_after_name(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) {
        return std::nullopt;
    }
    auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 > line.size()) {
        return std::nullopt;
    }
    return line.substr(close + 2);
}

// True when the process is in the group and has not ended (zombies have).
// The main thread's own stat file holds the same state and group as the
// process's, and costs the kernel less: it does not add up every thread.
bool live_group_member(pid_t pid, pid_t group)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // The name is at most 15 characters: the fields up to the group fit.
    std::array<char, 256> buffer{};
    const ssize_t n = ::read(fd, buffer.data(), buffer.size() - 1);
    ::close(fd);
    if (n <= 0) {
        return false;
    }
    const std::string_view line(buffer.data(), static_cast<std::size_t>(n));
    const auto close = line.rfind(')');
    if (close == std::string_view::npos || close + 2 > line.size()) {
        return false;
    }
    std::istringstream in(std::string(line.substr(close + 2)));
    char state = 0;
    long ppid = 0;
    long pgrp = 0;
    return in >> state >> ppid >> pgrp && pgrp == group && state != 'Z' && state != 'X';
}

// True while some process of the group has not ended.
bool group_has_live_members(pid_t group)
{
    for (ProcessId pid : running_process_ids()) {
        if (live_group_member(static_cast<pid_t>(pid), group)) {
            return true;
        }
    }
    return false;
}

std::optional<std::uint32_t> exit_code_of(const siginfo_t& info)
{
    switch (info.si_code) {
    case CLD_EXITED:
        return static_cast<std::uint32_t>(info.si_status);
    case CLD_KILLED:
    case CLD_DUMPED:
        return 128u + static_cast<std::uint32_t>(info.si_status);
    default:
        return std::nullopt;
    }
}

class PosixChild : public ChildProcess {
public:
    PosixChild(pid_t pid, Fd pidfd, Fd out, Fd err, bool own_group, std::size_t limit)
        : m_pid(pid), m_pidfd(std::move(pidfd)), m_out(std::move(out)), m_err(std::move(err)), m_own_group(own_group),
          m_out_text(limit), m_err_text(limit)
    {
    }

    ~PosixChild() override
    {
        if (m_own_group) {
            kill_group_and_wait();
        }
        check_ended();
        // The child is kept a zombie until now, so that its id, and the id of
        // its group, cannot be handed to another process while we may signal it.
        if (m_code) {
            ::waitpid(m_pid, nullptr, WNOHANG);
        }
    }

    ProcessId id() const override { return m_pid; }

    bool wait_for(std::chrono::milliseconds timeout) override { return wait_until(deadline_after(timeout)); }

    void wait() override { wait_until(Clock::time_point::max()); }

    std::optional<std::uint32_t> exit_code() const override { return m_code; }

    void terminate_tree() override
    {
        if (m_own_group) {
            kill_group_and_wait();
        } else if (!m_code) {
            ::kill(m_pid, SIGKILL);
            wait();
        }
    }

    const std::string& captured_output() const override { return m_out_text.text(); }
    const std::string& captured_error() const override { return m_err_text.text(); }
    bool output_truncated() const override { return m_out_text.truncated(); }
    bool error_truncated() const override { return m_err_text.truncated(); }

private:
    // Looks whether the child has ended, without reaping it.
    bool check_ended()
    {
        if (m_code) {
            return true;
        }
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == m_pid) {
            m_code = exit_code_of(info);
        }
        return m_code.has_value();
    }

    bool wait_until(Clock::time_point deadline)
    {
        while (!check_ended()) {
            std::array<pollfd, 3> entries{};
            nfds_t count = 0;
            if (m_pidfd) {
                entries[count++] = {m_pidfd.get(), POLLIN, 0};
            }
            if (m_out) {
                entries[count++] = {m_out.get(), POLLIN, 0};
            }
            if (m_err) {
                entries[count++] = {m_err.get(), POLLIN, 0};
            }
            int slice = milliseconds_until(deadline);
            if (!m_pidfd && slice > 10) {
                slice = 10; // no pidfd: look at the child now and then
            }
            if (count == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(slice));
            } else if (::poll(entries.data(), count, slice) < 0 && errno != EINTR) {
                break;
            }
            read_available(m_out, m_out_text, SIZE_MAX);
            read_available(m_err, m_err_text, SIZE_MAX);
            if (!check_ended() && Clock::now() >= deadline) {
                return false;
            }
        }
        if (m_code) {
            // Whatever the child wrote before it ended is in the pipes; a
            // grandchild that holds them does not keep us.
            read_available(m_out, m_out_text, 1024 * 1024);
            read_available(m_err, m_err_text, 1024 * 1024);
            m_out.reset();
            m_err.reset();
        }
        return m_code.has_value();
    }

    // Reads what a pipe holds now, at most `budget` bytes; closes it at its end.
    static void read_available(Fd& pipe, CaptureBuffer& into, std::size_t budget)
    {
        std::array<char, 65536> buffer{};
        while (pipe && budget > 0) {
            ssize_t n = ::read(pipe.get(), buffer.data(), buffer.size());
            if (n > 0) {
                into.append(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
                budget = static_cast<std::size_t>(n) >= budget ? 0 : budget - static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && errno == EAGAIN) {
                return;
            } else {
                pipe.reset();
            }
        }
    }

    void kill_group_and_wait()
    {
        // The group's id is the child's, which stays ours while the child is
        // not reaped, so the signal cannot reach a stranger.
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        // Killed members end within a few milliseconds: look again soon, then
        // less often, so that an empty group is seen at once without a busy
        // scan of /proc. The signal goes again each round, for members forked
        // in between.
        auto pause = std::chrono::milliseconds(1);
        while (true) {
            ::kill(-m_pid, SIGKILL);
            wait_until(std::min(deadline, Clock::now() + std::chrono::milliseconds(10)));
            if ((m_code && !group_has_live_members(m_pid)) || Clock::now() >= deadline) {
                break;
            }
            std::this_thread::sleep_for(
                std::min(pause, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())));
            pause = std::min(pause * 2, std::chrono::milliseconds(16));
        }
        m_own_group = false;
    }

    pid_t m_pid;
    Fd m_pidfd;
    Fd m_out;
    Fd m_err;
    bool m_own_group;
    CaptureBuffer m_out_text;
    CaptureBuffer m_err_text;
    std::optional<std::uint32_t> m_code;
};

class PosixWatch : public ProcessWatch {
public:
    PosixWatch(pid_t pid, Fd pidfd) : m_pid(pid), m_pidfd(std::move(pidfd)) {}

    ProcessId id() const override { return m_pid; }

    bool wait_for(std::chrono::milliseconds timeout) override
    {
        const auto deadline = deadline_after(timeout);
        if (m_pidfd) {
            for (;;) {
                if (pidfd_ended(m_pidfd, milliseconds_until(deadline))) {
                    return true;
                }
                if (Clock::now() >= deadline) {
                    return false;
                }
            }
        }
        // Without a pidfd only the number can be watched.
        for (;;) {
            if (::kill(m_pid, 0) != 0 && errno == ESRCH) {
                return true;
            }
            if (Clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(10, milliseconds_until(deadline))));
        }
    }

private:
    pid_t m_pid;
    Fd m_pidfd;
};

// Spawn attributes and file actions, destroyed when they go.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    SpawnSetup()
    {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// A caller whose standard descriptors are closed gets 0, 1 or 2 for a new
// descriptor, and the child's dup2 steps would then overwrite one another;
// moved above 2, ours never collide with the child's standard ones.
Fd above_standard(int fd)
{
    Fd taken(fd);
    if (!taken || fd > STDERR_FILENO) {
        return taken;
    }
    return Fd(::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
}

bool make_pipe(Fd& read_end, Fd& write_end)
{
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
        return false;
    }
    read_end = above_standard(ends[0]);
    write_end = above_standard(ends[1]);
    return read_end && write_end && ::fcntl(read_end.get(), F_SETFL, O_NONBLOCK) == 0;
}

std::unique_ptr<ChildProcess> spawn(const StartOptions& options, std::error_code& error)
{
    error.clear();
    if (options.argv.empty()) {
        error = std::make_error_code(std::errc::invalid_argument);
        return nullptr;
    }
    for (const auto& argument : options.argv) {
        if (argument.find('\0') != std::string::npos) {
            error = std::make_error_code(std::errc::invalid_argument);
            return nullptr;
        }
    }

    SpawnSetup setup;
    Fd null_device = above_standard(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!null_device) {
        error = last_error();
        return nullptr;
    }
    Fd out_read;
    Fd out_write;
    Fd err_read;
    Fd err_write;
    auto connect = [&](Stdio mode, int target, Fd& read_end, Fd& write_end) {
        if (mode == Stdio::inherit) {
            return true;
        }
        if (mode == Stdio::capture && target != STDIN_FILENO) {
            if (!make_pipe(read_end, write_end)) {
                return false;
            }
            return ::posix_spawn_file_actions_adddup2(&setup.actions, write_end.get(), target) == 0;
        }
        return ::posix_spawn_file_actions_adddup2(&setup.actions, null_device.get(), target) == 0;
    };
    Fd unused_read;
    Fd unused_write;
    if (!connect(options.input, STDIN_FILENO, unused_read, unused_write) ||
        !connect(options.output, STDOUT_FILENO, out_read, out_write) ||
        !connect(options.error, STDERR_FILENO, err_read, err_write)) {
        error = last_error();
        return nullptr;
    }
    // No descriptor of ours is passed on, whether or not it was opened
    // close-on-exec.
    ::posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    if (!options.working_dir.empty()) {
        ::posix_spawn_file_actions_addchdir_np(&setup.actions, options.working_dir.c_str());
    }

    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    const bool own_group = options.detached || options.new_process_group || options.contain_tree;
    if (options.detached) {
        flags |= POSIX_SPAWN_SETSID;
    } else if (own_group) {
        flags |= POSIX_SPAWN_SETPGROUP;
        ::posix_spawnattr_setpgroup(&setup.attributes, 0);
    }
    ::posix_spawnattr_setflags(&setup.attributes, flags);
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&setup.attributes, &none);
    // Signals the caller ignores (SIGPIPE, often) are the child's default again.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2}) {
        sigaddset(&defaults, sig);
    }
    ::posix_spawnattr_setsigdefault(&setup.attributes, &defaults);

    std::vector<char*> argv;
    argv.reserve(options.argv.size() + 1);
    for (const auto& argument : options.argv) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    pid_t pid = 0;
    int failed = ::posix_spawn(&pid, argv.front(), &setup.actions, &setup.attributes, argv.data(), environ);
    if (failed != 0) {
        error = std::error_code(failed, std::generic_category());
        return nullptr;
    }
    out_write.reset();
    err_write.reset();
    Fd pidfd = open_pidfd(pid);
    return std::make_unique<PosixChild>(pid, std::move(pidfd), std::move(out_read), std::move(err_read),
                                        options.contain_tree, options.capture_limit);
}

class PosixProcesses : public Processes {
public:
    std::unique_ptr<ChildProcess> start(const StartOptions& options, std::error_code& error) override
    {
        return spawn(options, error);
    }

    ProcessState probe(ProcessId pid) override { return open_process(pid, nullptr); }

    OpenedProcess open(ProcessId pid) override
    {
        OpenedProcess opened;
        Fd pidfd;
        opened.state = open_process(pid, &pidfd);
        if (opened.state == ProcessState::alive) {
            opened.watch = std::make_unique<PosixWatch>(static_cast<pid_t>(pid), std::move(pidfd));
        }
        return opened;
    }

    bool any_process_named(std::string_view file_name) override { return program_named_is_running(file_name); }

    bool any_process_with_image(const std::filesystem::path& image) override { return program_image_is_running(image); }

    std::unique_ptr<InstanceGuard> instance_guard(const std::string& name) override
    {
        return system_instance_guard(name);
    }

    bool is_elevated() override { return ::geteuid() == 0; }

    std::unique_ptr<ChildProcess> start_elevated(const std::vector<std::string>& argv,
                                                 const std::filesystem::path& working_dir,
                                                 std::error_code& error) override
    {
        if (!is_elevated()) {
            error = std::make_error_code(std::errc::operation_not_supported);
            return nullptr;
        }
        StartOptions options;
        options.argv = argv;
        options.working_dir = working_dir;
        return spawn(options, error);
    }

private:
    // The state of a process; with `keep`, also the pidfd that follows it.
    static ProcessState open_process(ProcessId id, Fd* keep)
    {
        if (!valid_pid(id)) {
            return ProcessState::gone;
        }
        const auto pid = static_cast<pid_t>(id);
        Fd pidfd = open_pidfd(pid);
        if (!pidfd && errno != ENOSYS) {
            return ProcessState::gone; // no such process (or a thread's id)
        }
        if (pidfd && pidfd_ended(pidfd, 0)) {
            return ProcessState::gone; // a zombie
        }
        // Anyone may open a pidfd; whether this user may touch the process is
        // what tells access denied, as Windows tells it by refusing to open it.
        if (::kill(pid, 0) != 0) {
            return errno == EPERM ? ProcessState::access_denied : ProcessState::gone;
        }
        if (!pidfd) {
            auto fields = stat_after_name(pid);
            if (fields && !fields->empty() && ((*fields)[0] == 'Z' || (*fields)[0] == 'X')) {
                return ProcessState::gone;
            }
        }
        if (keep != nullptr) {
            *keep = std::move(pidfd);
        }
        return ProcessState::alive;
    }
};

} // namespace

std::vector<std::string> own_arguments()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    std::string argument;
    while (std::getline(in, argument, '\0')) {
        arguments.push_back(argument);
    }
    return arguments;
}

Processes& system_processes()
{
    static PosixProcesses instance;
    return instance;
}

} // namespace platform
