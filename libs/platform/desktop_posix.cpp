#include "platform/desktop.h"

#include "platform/environment.h"
#include "platform/web_address.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace platform {

namespace {

namespace fs = std::filesystem;

std::error_code errno_code(int value)
{
    return {value != 0 ? value : EIO, std::generic_category()};
}

// Where `program` is found on PATH, as a shell would find it; looked up
// before forking so that the child only has to exec.
std::optional<fs::path> find_on_path(const std::string& program)
{
    const std::string path = get_env("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string folder = path.substr(start, end - start);
        const fs::path candidate = fs::path(folder.empty() ? "." : folder) / program;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

// Starts `program` with `arguments` (no shell) and does not wait for it: a
// short-lived middle child starts the program and exits at once, so the
// program is adopted and reaped by the system, never left a zombie of ours.
// A program that cannot be started reports its errno back through a pipe
// that closes by itself on a successful exec.
std::error_code start_detached(const fs::path& program, const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    std::string name = program.filename().string();
    argv.push_back(name.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return errno_code(errno);
    }
    const pid_t middle = ::fork();
    if (middle < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return errno_code(error);
    }
    if (middle == 0) {
        // Only async-signal-safe calls from here: the parent may have threads.
        ::close(report[0]);
        const pid_t program_pid = ::fork();
        if (program_pid > 0) {
            ::_exit(0);
        }
        if (program_pid == 0) {
            ::setsid(); // a Ctrl-C meant for us must not reach the viewer
            ::execv(program.c_str(), argv.data());
        }
        const int error = errno;
        [[maybe_unused]] const ssize_t written = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int child_error = 0;
    ssize_t got = 0;
    do {
        got = ::read(report[0], &child_error, sizeof child_error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof child_error)) {
        return errno_code(child_error);
    }
    return {};
}

class PosixDesktop final : public Desktop {
public:
    std::error_code open_path(const fs::path& path) override
    {
        std::error_code error;
        // Absolute, so that a name starting with '-' is never read as an option.
        const fs::path absolute = fs::absolute(path, error);
        if (error) {
            return error;
        }
        return xdg_open(absolute.native());
    }

    std::error_code open_url(std::string_view url) override
    {
        if (!is_web_address(url)) {
            return std::make_error_code(std::errc::invalid_argument);
        }
        return xdg_open(std::string(url));
    }

private:
    static std::error_code xdg_open(const std::string& target)
    {
        const std::optional<fs::path> program = find_on_path("xdg-open");
        if (!program) {
            return missing_opener_error();
        }
        return start_detached(*program, {target});
    }
};

} // namespace

Desktop& system_desktop()
{
    static PosixDesktop instance;
    return instance;
}

} // namespace platform
