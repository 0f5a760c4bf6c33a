#pragma once

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace trellin {

// The updater's dated log file: updater-<local start time>.log in the logs
// folder, one line per entry, "<local time> [LEVEL] message", every level,
// each line flushed at once so a killed run still leaves its steps behind.
// Nothing goes to a console.
class Log {
public:
    enum class Level { Debug, Info, Warning, Error };

    // Opens (appends to) the file for `start` in `folder`, creating the
    // folder, and writes the first line "Log file: {path}". A log that
    // cannot be opened leaves the object writing nowhere; the run goes on.
    bool open(const std::filesystem::path& folder, std::time_t start);

    void write(Level level, std::string_view message);
    void debug(std::string_view message) { write(Level::Debug, message); }
    void info(std::string_view message) { write(Level::Info, message); }
    void warning(std::string_view message) { write(Level::Warning, message); }
    void error(std::string_view message) { write(Level::Error, message); }
    // An error with the failure's description on the line after it.
    void error_with_trace(std::string_view message, std::string_view description);

    const std::filesystem::path& file() const { return m_file; }

private:
    std::filesystem::path m_file;
    std::ofstream m_out;
};

// File name of the log started at `start`: "updater-%Y%m%d-%H%M%S.log".
std::string log_file_name(std::time_t start);

// Local and UTC time texts: "%Y-%m-%d %H:%M:%S" and "%Y-%m-%dT%H:%M:%SZ".
std::string local_time_text(std::time_t when, const char* format = "%Y-%m-%d %H:%M:%S");
std::string utc_time_text(std::time_t when);

// "True" or "False", as the log writes flags.
inline const char* flag_text(bool value)
{
    return value ? "True" : "False";
}

} // namespace trellin
