#pragma once

#include <spdlog/common.h>
#include <spdlog/logger.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bornelle::testing {

struct LogEntry {
    spdlog::level::level_enum level;
    std::string text;
};

// Collects what one component logs while the object lives. `on_entry`, when
// given, also sees each entry as it is logged, on the logging thread, so
// that a test can act at a known step of the code under test; while it
// runs, other threads log on.
class LogCapture {
public:
    explicit LogCapture(const std::string& component, std::function<void(const LogEntry&)> on_entry = {});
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

} // namespace bornelle::testing
