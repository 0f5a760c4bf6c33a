/*
 * Collects the entries of one logger by adding a sink to it for the lifetime of the capture. The
 * logging thread enters Sink::log, which stores the entry and then hands it to the callback, while
 * the test reads copies of the list.
 */
#include "tests/support/log_capture.h"

#include "base/core/logging.h"

#include <spdlog/sinks/sink.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

namespace bornelle::testing {

// The callback runs outside the capture's lock, so that one holding its
// thread at a step does not hold back what other threads log.
struct LogCapture::Sink : spdlog::sinks::sink {
    explicit Sink(std::function<void(const LogEntry&)> act) : on_entry(std::move(act)) {}

    std::vector<LogEntry> copy()
    {
        std::lock_guard lock(mutex);
        return entries;
    }

    void log(const spdlog::details::log_msg& msg) override
    {
        // Copied, because the payload only refers to text that belongs to the logging call.
        const LogEntry entry{msg.level, std::string(msg.payload.data(), msg.payload.size())};
        {
            std::lock_guard lock(mutex);
            entries.push_back(entry);
        }
        // The entry is already stored and the lock released, so a callback may call entries() and
        // finds this entry there.
        if (on_entry) {
            on_entry(entry);
        }
    }
    // Entries are kept unformatted, so flushing and patterns have nothing to act on.
    void flush() override {}
    void set_pattern(const std::string&) override {}
    void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

private:
    std::function<void(const LogEntry&)> on_entry;
    std::mutex mutex;
    std::vector<LogEntry> entries;
};

LogCapture::LogCapture(const std::string& component, std::function<void(const LogEntry&)> on_entry)
    : m_logger(services::get_logger(component)), m_sink(std::make_shared<Sink>(std::move(on_entry)))
{
    m_logger->sinks().push_back(m_sink);
}

LogCapture::~LogCapture()
{
    auto& sinks = m_logger->sinks();
    // Compares pointers, so only this capture's sink goes and those of other captures on the same
    // logger stay.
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
