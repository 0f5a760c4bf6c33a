#pragma once

#include "base/core/logging.h"
#include "base/models/records.h"

#include <spdlog/sinks/ostream_sink.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

namespace bornelle::testing {

// A document as the reader would give it for a plain UTF-8 page.
models::HtmlDocument document_from_text(std::string content,
                                        const std::filesystem::path& path = "/reports/rapport.html");

// A page of tests/fixtures/parsers as a plain document.
models::HtmlDocument parser_fixture(const std::string& name);

// Collects what one component logs while it lives (bare messages, one a line).
class CapturedLog {
public:
    explicit CapturedLog(const std::string& component);
    ~CapturedLog();
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::string text() const { return m_stream.str(); }

private:
    std::shared_ptr<spdlog::logger> m_logger;
    std::ostringstream m_stream;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> m_sink;
};

} // namespace bornelle::testing
