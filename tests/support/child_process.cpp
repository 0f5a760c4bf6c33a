#include "tests/support/child_process.h"

#include "platform/environment.h"
#include "platform/executable_name.h"

#include <mutex>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace bornelle::testing {

namespace {

namespace fs = std::filesystem;

// The separator of PATH's folders on this system.
constexpr char PATH_LIST_SEPARATOR = fs::path::preferred_separator == '\\' ? ';' : ':';

// The program `name` stands for: a path as it is, a bare name found on
// `path_list` under its own name or this system's program name.
std::string program_path(const std::string& name, const std::string& path_list)
{
    if (fs::path(name).has_parent_path()) {
        // A built program named without its suffix, as Windows would find it.
        const std::string with_suffix = platform::executable_name(name);
        std::error_code ec;
        return !fs::exists(fs::u8path(name), ec) && fs::is_regular_file(fs::u8path(with_suffix), ec) ? with_suffix
                                                                                                     : name;
    }
    std::size_t from = 0;
    while (from <= path_list.size()) {
        std::size_t to = path_list.find(PATH_LIST_SEPARATOR, from);
        if (to == std::string::npos) {
            to = path_list.size();
        }
        const fs::path folder = fs::u8path(path_list.substr(from, to - from));
        from = to + 1;
        if (folder.empty()) {
            continue;
        }
        for (const std::string& file : {platform::executable_name(name), name}) {
            std::error_code ec;
            const fs::path candidate = folder / fs::u8path(file);
            if (fs::is_regular_file(candidate, ec)) {
                const std::u8string text = candidate.u8string();
                return {text.begin(), text.end()};
            }
        }
    }
    return name;
}

// Sets the child's variables in this process for the time of the start
// (a started program inherits them) and puts the old values back after.
// One start at a time: the environment is the process's.
class StartEnvironment {
public:
    explicit StartEnvironment(const ChildEnv& env) : m_lock(mutex())
    {
        for (const auto& [name, value] : env) {
            m_saved.emplace_back(name, platform::get_env(name));
            platform::set_env(name, value);
        }
    }
    StartEnvironment(const StartEnvironment&) = delete;
    StartEnvironment& operator=(const StartEnvironment&) = delete;
    ~StartEnvironment()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            platform::set_env(it->first, it->second);
        }
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }

    std::lock_guard<std::mutex> m_lock;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

} // namespace

platform::StartOptions child_start(std::vector<std::string> argv)
{
    platform::StartOptions start;
    start.argv = std::move(argv);
    start.output = platform::Stdio::capture;
    start.error = platform::Stdio::capture;
    start.capture_limit = std::size_t{256} << 20;
    start.contain_tree = true;
    start.suppress_crash_dialogs = true;
    return start;
}

ChildResult run_child(platform::StartOptions start, const ChildEnv& env, std::chrono::seconds timeout)
{
    if (start.argv.empty()) {
        throw std::invalid_argument("run_child needs a program");
    }
    std::unique_ptr<platform::ChildProcess> child;
    std::error_code error;
    {
        const StartEnvironment environment(env);
        start.argv.front() = program_path(start.argv.front(), platform::get_env("PATH").value_or(""));
        child = platform::system_processes().start(start, error);
    }
    ChildResult result;
    if (!child) {
        result.exit_code = 127; // as a shell tells a program it cannot start
        result.err = "cannot start " + start.argv.front() + ": " + error.message();
        return result;
    }
    const bool ended = child->wait_for(timeout);
    if (!ended) {
        child->terminate_tree();
    }
    result.out = child->captured_output();
    result.err = child->captured_error();
    const std::optional<std::uint32_t> code = child->exit_code();
    // The platform reads a POSIX child ended by signal N as 128 + N.
    if (ended && code && *code < 128) {
        result.exit_code = static_cast<int>(*code);
    }
    return result;
}

ChildResult run_child(const std::vector<std::string>& argv, const ChildEnv& env, std::chrono::seconds timeout)
{
    return run_child(child_start(argv), env, timeout);
}

} // namespace bornelle::testing
