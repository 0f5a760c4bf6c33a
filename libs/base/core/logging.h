#pragma once

#include <spdlog/logger.h>

#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace bornelle::services {

// %LOCALAPPDATA%/Bornelle/logs, created with its parents.
std::filesystem::path log_dir();

// Sends the application log to logs/bornelle.log (appended) and to standard
// output, at INFO and above. A second call changes nothing. Returns the log
// file's path; a folder or file that cannot be opened throws.
std::filesystem::path configure_logging();

// The same, with the standard output destination only when `to_stdout` is
// set: a command-line tool that prints its results there keeps the log in
// the file alone.
std::filesystem::path configure_logging(bool to_stdout);

// The logger of one component. Every component writes to the same
// destinations; before configure_logging() nothing is written.
std::shared_ptr<spdlog::logger> get_logger(const std::string& component);

// One entry for a caught failure, its details on the lines that follow.
void log_failure(spdlog::logger& logger, spdlog::level::level_enum level, std::string_view message,
                 const std::exception& failure);

// The type and message of a failure, as written after a failure entry.
std::string describe_failure(const std::exception& failure);

} // namespace bornelle::services
