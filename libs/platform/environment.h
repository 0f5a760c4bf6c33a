#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// Value of an environment variable, as UTF-8; absent when it is not set.
std::optional<std::string> get_env(const std::string& name);

// Sets an environment variable from UTF-8 text, or removes it when `value`
// is empty-handed (std::nullopt). False when the system refuses.
bool set_env(const std::string& name, const std::optional<std::string>& value);

// The user's home folder (HOME on POSIX, USERPROFILE on Windows).
std::filesystem::path home_dir();

// The folder that holds the running executable, links resolved.
std::filesystem::path executable_dir();

// True when the process has a standard output to write to (a GUI program
// started from the desktop on Windows has none).
bool has_standard_output();

// True when the file descriptor (0, 1 or 2) is a terminal, a console on
// Windows: the place for a progress bar rather than plain lines.
bool is_terminal(int fd);

} // namespace platform
