/*
 * Answers questions about the process and its user from the C environment, the password database,
 * /proc and the standard descriptors. The two folder lookups fall back to the current folder when
 * the system gives no answer.
 */
#include "platform/environment.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace platform {

std::optional<std::string> get_env(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

bool set_env(const std::string& name, const std::optional<std::string>& value)
{
    // Only tests and benchmarks change the environment, in their set-up.
    // NOLINTNEXTLINE(concurrency-mt-unsafe)
    return (value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str())) == 0;
}

std::filesystem::path home_dir()
{
    // An empty HOME counts as unset and leads to the password database.
    if (auto home = get_env("HOME"); home && !home->empty()) {
        return *home;
    }
    // The reentrant form: worker threads ask for the user's folders too.
    std::vector<char> buffer(1024);
    passwd entry{};
    passwd* found = nullptr;
    int error = 0;
    // ERANGE means the entry did not fit: the buffer doubles from 1024 to 2048 and so on, and
    // 1048576 bytes is the last size tried.
    while ((error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < 1024 * 1024) {
        buffer.resize(buffer.size() * 2);
    }
    // A user without an entry gives error 0 and a null result, hence both tests. The folder's text
    // lies in the buffer, so it is copied into the returned path before the buffer goes.
    if (error == 0 && found != nullptr && found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return std::filesystem::current_path();
}

std::filesystem::path executable_dir()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return std::filesystem::current_path();
    }
    return exe.parent_path();
}

bool has_standard_output()
{
    // The call fails when descriptor 1 is closed.
    struct stat info {};
    return fstat(STDOUT_FILENO, &info) == 0;
}

bool is_terminal(int fd)
{
    return isatty(fd) == 1;
}

} // namespace platform
