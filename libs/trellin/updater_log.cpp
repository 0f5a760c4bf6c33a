#include "trellin/updater_log.h"

#include "platform/path_text.h"

#include <system_error>

namespace trellin {

namespace {

std::string format_time(const std::tm& parts, const char* format)
{
    char buffer[64];
    const std::size_t n = std::strftime(buffer, sizeof buffer, format, &parts);
    return std::string(buffer, n);
}

const char* level_name(Log::Level level)
{
    switch (level) {
    case Log::Level::Debug:
        return "DEBUG";
    case Log::Level::Info:
        return "INFO";
    case Log::Level::Warning:
        return "WARNING";
    case Log::Level::Error:
        return "ERROR";
    }
    return "INFO";
}

} // namespace

// Trellin is single-threaded: the non-reentrant time conversions are safe here.
std::string local_time_text(std::time_t when, const char* format)
{
    const std::tm* parts = std::localtime(&when); // NOLINT(concurrency-mt-unsafe)
    return parts != nullptr ? format_time(*parts, format) : std::string();
}

std::string utc_time_text(std::time_t when)
{
    const std::tm* parts = std::gmtime(&when); // NOLINT(concurrency-mt-unsafe)
    return parts != nullptr ? format_time(*parts, "%Y-%m-%dT%H:%M:%SZ") : std::string();
}

std::string log_file_name(std::time_t start)
{
    return "updater-" + local_time_text(start, "%Y%m%d-%H%M%S") + ".log";
}

bool Log::open(const std::filesystem::path& folder, std::time_t start)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    m_file = folder / log_file_name(start);
    m_out.open(m_file, std::ios::binary | std::ios::app);
    if (!m_out) {
        return false;
    }
    info("Log file: " + platform::path_text(m_file));
    return true;
}

void Log::write(Level level, std::string_view message)
{
    if (!m_out.is_open()) {
        return;
    }
    std::string line = local_time_text(std::time(nullptr));
    line += " [";
    line += level_name(level);
    line += "] ";
    line += message;
    line += '\n';
    m_out.write(line.data(), static_cast<std::streamsize>(line.size()));
    m_out.flush();
}

void Log::error_with_trace(std::string_view message, std::string_view description)
{
    write(Level::Error, message);
    if (m_out.is_open() && !description.empty()) {
        std::string lines = "  ";
        lines += description;
        lines += '\n';
        m_out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
        m_out.flush();
    }
}

} // namespace trellin
