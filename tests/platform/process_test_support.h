#pragma once

#include "platform/process.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace bornelle::testing::process {

// Long enough for any helper run that should end; a hang fails instead of
// blocking the suite.
inline constexpr std::chrono::milliseconds LONG_WAIT{20000};

// The helper program built beside the tests.
std::filesystem::path helper_path();

// Options that start the helper with `arguments`, streams null.
platform::StartOptions helper_options(const std::vector<std::string>& arguments);

// Starts through the system's processes; fails the test when that fails.
std::unique_ptr<platform::ChildProcess> start(const platform::StartOptions& options);
std::unique_ptr<platform::ChildProcess> start_helper(const std::vector<std::string>& arguments);

// What a helper that tries the guard `name` answers, without line ends.
std::string helper_guard_answer(const std::string& name);

// A file's text; empty when it cannot be read.
std::string read_text(const std::filesystem::path& file);

// The process id a helper writes into `file`, once it is there (0 when it
// never comes).
platform::ProcessId read_pid_when_written(const std::filesystem::path& file);

// Text that no other test process picks at the same time.
std::string unique_suffix();

std::string trimmed(std::string text);

} // namespace bornelle::testing::process
