/*
 * Turns text or a fixture file into the HtmlDocument that the parser tests feed to handlers, and
 * captures a component's log lines in memory for the lifetime of a CapturedLog.
 */
#include "tests/reports/determinations/parser_test_support.h"

#include "tests/support/temp_dir.h"

#include <spdlog/pattern_formatter.h>

#include <algorithm>

namespace bornelle::testing {

models::HtmlDocument document_from_text(std::string content, const std::filesystem::path& path)
{
    models::HtmlDocument document;
    document.source_path = path;
    document.content_path = path;
    document.content = std::move(content);
    document.encoding = "utf-8";
    return document;
}

models::HtmlDocument parser_fixture(const std::string& name)
{
    std::filesystem::path path = fixture("parsers") / name;
    return document_from_text(read_file(path), path);
}

CapturedLog::CapturedLog(const std::string& component)
    : m_logger(services::get_logger(component)), m_sink(std::make_shared<spdlog::sinks::ostream_sink_mt>(m_stream))
{
    // One line feed a line, whatever the system's line end.
    m_sink->set_formatter(
        std::make_unique<spdlog::pattern_formatter>("[%l] %v", spdlog::pattern_time_type::local, "\n"));
    m_logger->sinks().push_back(m_sink);
}

CapturedLog::~CapturedLog()
{
    // The logger can outlive this object and still holds the sink, which writes to m_stream; left
    // in place it would write to a destroyed stream. Only this sink is removed, matched by
    // pointer.
    auto& sinks = m_logger->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), m_sink), sinks.end());
}

} // namespace bornelle::testing
