#pragma once

#include "app/models/records.h"

#include <spdlog/common.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace spdlog {
class logger;
}

namespace bornelle::testing {

// A report with `rows` loops named B1..Bn and a cadastre reference.
models::FermetureBouclesReport loop_report(int rows);

struct LogEntry {
    spdlog::level::level_enum level;
    std::string text;
};

// Collects what one component logs while the object lives.
class LogCapture {
public:
    explicit LogCapture(const std::string& component);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogEntry> entries() const;
    std::vector<LogEntry> at(spdlog::level::level_enum level) const;

private:
    struct Sink;
    std::shared_ptr<spdlog::logger> m_logger;
    std::shared_ptr<Sink> m_sink;
};

// An executable shell script `folder/name` with the given body.
std::filesystem::path write_script(const std::filesystem::path& folder, const std::string& name,
                                   const std::string& body);

// The names of the entries of a folder, sorted.
std::vector<std::string> folder_entries(const std::filesystem::path& folder);

// How often `needle` occurs in `text`.
std::size_t occurrences(const std::string& text, const std::string& needle);

} // namespace bornelle::testing
