#include "tests/support/log_capture.h"

#include "app/services/core/logging.h"

#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace bornelle::testing {

struct LogCapture::Sink : spdlog::sinks::base_sink<std::mutex> {
    explicit Sink(std::function<void(const LogEntry&)> act) : on_entry(std::move(act)) {}

    std::vector<LogEntry> copy()
    {
        std::lock_guard lock(mutex_);
        return entries;
    }

protected:
    std::function<void(const LogEntry&)> on_entry;
    std::vector<LogEntry> entries;

    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        entries.push_back({msg.level, std::string(msg.payload.data(), msg.payload.size())});
        if (on_entry) {
            on_entry(entries.back());
        }
    }
    void flush_() override {}
};

LogCapture::LogCapture(const std::string& component, std::function<void(const LogEntry&)> on_entry)
    : m_logger(services::get_logger(component)), m_sink(std::make_shared<Sink>(std::move(on_entry)))
{
    m_logger->sinks().push_back(m_sink);
}

LogCapture::~LogCapture()
{
    auto& sinks = m_logger->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), m_sink), sinks.end());
}

std::vector<LogEntry> LogCapture::entries() const
{
    return m_sink->copy();
}

std::vector<LogEntry> LogCapture::at(spdlog::level::level_enum level) const
{
    std::vector<LogEntry> out;
    for (const auto& entry : entries()) {
        if (entry.level == level) {
            out.push_back(entry);
        }
    }
    return out;
}

} // namespace bornelle::testing
