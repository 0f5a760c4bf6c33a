/*
 * Builds the application log on spdlog. The component loggers share one distributing sink, so a
 * logger can be handed out before its destinations exist and starts writing once configure_logging
 * has added them. One mutex guards both that set-up and the map of loggers. A caught failure is
 * turned into text by walking its chain of nested exceptions, and goes out in a single entry.
 */
#include "base/core/logging.h"

#include "platform/append_file.h"
#include "platform/environment.h"
#include "platform/type_name.h"
#include "platform/user_folders.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <cerrno>
#include <map>
#include <mutex>

namespace bornelle::services {

namespace {

// spdlog's own level names are lower case; the log format wants these.
class LevelNameFlag : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override
    {
        std::string_view name = level_name(msg.level);
        dest.append(name.data(), name.data() + name.size());
    }

    // The pattern formatter clones its custom flags when it is cloned itself; this flag has no
    // state to carry over.
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelNameFlag>(); }

private:
    static std::string_view level_name(spdlog::level::level_enum level)
    {
        // trace shares the name DEBUG. off and n_levels are thresholds and counts rather than
        // levels of a message, so they fall through to INFO.
        switch (level) {
        case spdlog::level::trace:
        case spdlog::level::debug:
            return "DEBUG";
        case spdlog::level::info:
            return "INFO";
        case spdlog::level::warn:
            return "WARNING";
        case spdlog::level::err:
            return "ERROR";
        case spdlog::level::critical:
            return "CRITICAL";
        case spdlog::level::off:
        case spdlog::level::n_levels:
            break;
        }
        return "INFO";
    }
};

// The mutex covers the set-up of the destinations and the logger map. Writing an entry does not
// take it: the distributing sink has its own lock.
struct LogState {
    std::mutex mutex;
    // The one sink of every component logger; configure_logging fills it.
    std::shared_ptr<spdlog::sinks::dist_sink_mt> destinations = std::make_shared<spdlog::sinks::dist_sink_mt>();
    std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
};

// Built on first use, and by one thread only, so a logger may be requested even while other static
// objects are being initialised.
LogState& state()
{
    static LogState instance;
    return instance;
}

// Each sink takes ownership of its formatter, hence a new one per call. The flag must be added
// before set_pattern, which compiles the pattern and looks up '*' at that moment. An entry ends as
// "[WARNING] settings: text".
std::unique_ptr<spdlog::formatter> make_formatter()
{
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    formatter->add_flag<LevelNameFlag>('*').set_pattern("%Y-%m-%d %H:%M:%S,%e [%*] %n: %v");
    return formatter;
}

// Appends to a file that the platform opened: on Windows by its wide name,
// which spdlog's own file sink does not use.
class AppendFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit AppendFileSink(platform::FilePtr file) : m_file(std::move(file)) {}

protected:
    // The base sink calls this with its mutex held, so no lock is needed here. A short write
    // becomes an exception, which the spdlog logger catches and passes to its error handler
    // instead of the caller.
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        spdlog::memory_buf_t formatted;
        formatter_->format(msg, formatted);
        if (std::fwrite(formatted.data(), 1, formatted.size(), m_file.get()) != formatted.size()) {
            spdlog::throw_spdlog_ex("cannot write the log file", errno);
        }
    }

    void flush_() override { std::fflush(m_file.get()); }

private:
    platform::FilePtr m_file;
};

// rethrow_if_nested does nothing when there is no nested exception, which ends the recursion. A
// wrapping B wrapping C gives two "Cause" lines, B then C; a nested object that is not a
// std::exception ends the chain.
void append_nested(std::string& out, const std::exception& failure)
{
    try {
        std::rethrow_if_nested(failure);
    } catch (const std::exception& inner) {
        out += "\n  Cause : " + platform::exception_type_name(inner) + ": " + inner.what();
        append_nested(out, inner);
    } catch (...) {
        out += "\n  Cause : exception inconnue";
    }
}

} // namespace

std::filesystem::path log_dir()
{
    std::filesystem::path dir = platform::user_data_dir() / "logs";
    std::filesystem::create_directories(dir);
    return dir;
}

std::filesystem::path configure_logging()
{
    return configure_logging(true);
}

std::filesystem::path configure_logging(bool to_stdout)
{
    std::filesystem::path file = log_dir() / "bornelle.log";
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    // A filled sink list is the mark of a finished set-up. After a first call without standard
    // output, a later call asking for it does not add it.
    if (!s.destinations->sinks().empty()) {
        return file;
    }
    // If opening throws, the list is still empty, so a later call can try again.
    auto file_sink = std::make_shared<AppendFileSink>(platform::open_for_append(file));
    file_sink->set_formatter(make_formatter());
    file_sink->set_level(spdlog::level::info);
    s.destinations->add_sink(file_sink);
    if (to_stdout && platform::has_standard_output()) {
        auto out_sink = std::make_shared<spdlog::sinks::stdout_sink_mt>();
        out_sink->set_formatter(make_formatter());
        out_sink->set_level(spdlog::level::info);
        s.destinations->add_sink(out_sink);
    }
    return file;
}

std::shared_ptr<spdlog::logger> get_logger(const std::string& component)
{
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.loggers.find(component);
    if (it != s.loggers.end()) {
        return it->second;
    }
    // Built directly, so spdlog's global registry does not know this logger; the map above is what
    // makes a second request return the same object.
    auto logger = std::make_shared<spdlog::logger>(component, s.destinations);
    // The level is filtered here and again in each sink: showing DEBUG entries would mean lowering
    // both.
    logger->set_level(spdlog::level::info);
    // A crash must not eat the last entries.
    logger->flush_on(spdlog::level::info);
    s.loggers.emplace(component, logger);
    return logger;
}

std::string describe_failure(const std::exception& failure)
{
    std::string out = "  " + platform::exception_type_name(failure) + ": " + failure.what();
    append_nested(out, failure);
    return out;
}

void log_failure(spdlog::logger& logger, spdlog::level::level_enum level, std::string_view message,
                 const std::exception& failure)
{
    // One call, so the details cannot be separated from their entry.
    logger.log(level, "{}\n{}", message, describe_failure(failure));
}

} // namespace bornelle::services
