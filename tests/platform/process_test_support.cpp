/*
 * Gives the process tests one way to run the helper program that sits in the executable's own
 * folder. Command lines are built first and started second, so a test can change the options
 * between helper_options and start. What a helper reports comes back either through captured
 * output or through a file that is polled until it exists.
 */
#include "tests/platform/process_test_support.h"

#include "platform/environment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace bornelle::testing::process {

std::filesystem::path helper_path()
{
    return platform::executable_dir() / ("process_helper" + std::string(BORNELLE_EXE_SUFFIX));
}

platform::StartOptions helper_options(const std::vector<std::string>& arguments)
{
    platform::StartOptions options;
    options.argv = {helper_path().string()};
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    return options;
}

std::unique_ptr<platform::ChildProcess> start(const platform::StartOptions& options)
{
    std::error_code error;
    auto child = platform::system_processes().start(options, error);
    EXPECT_TRUE(child) << options.argv.front() << ": " << error.message();
    // EXPECT_TRUE records the failure but lets the function run on. The throw ends the test here,
    // since callers use the returned pointer without testing it.
    if (!child) {
        throw std::runtime_error("start failed");
    }
    return child;
}

std::unique_ptr<platform::ChildProcess> start_helper(const std::vector<std::string>& arguments)
{
    return start(helper_options(arguments));
}

std::string trimmed(std::string text)
{
    // The empty test comes first because back() on an empty string is undefined. Only the end is
    // cut: "a b \r\n" gives "a b".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

std::string helper_guard_answer(const std::string& name)
{
    auto options = helper_options({"guard", name, "0"});
    options.output = platform::Stdio::capture;
    auto child = start(options);
    EXPECT_TRUE(child->wait_for(LONG_WAIT));
    return trimmed(child->captured_output());
}

std::string read_text(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

platform::ProcessId read_pid_when_written(const std::filesystem::path& file)
{
    // 2000 tries 10 ms apart make about 20 seconds, the same patience as LONG_WAIT.
    for (int i = 0; i < 2000; ++i) {
        if (std::filesystem::exists(file)) {
            return std::stoll(read_text(file));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

std::string unique_suffix()
{
    // The counter separates calls within one process, the random number separates processes.
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    return std::to_string(random()) + "_" + std::to_string(counter++);
}

} // namespace bornelle::testing::process
