#pragma once

#include "reports/pdf/pdf_output.h"

#include <chrono>
#include <filesystem>
#include <string_view>

namespace bornelle::services {

// The HTML-to-PDF program, looked up on PATH at every conversion.
inline constexpr std::string_view HTML_RENDERER_PROGRAM = "weasyprint";

// A large report takes WeasyPrint a few seconds; two minutes means it hangs.
inline constexpr std::chrono::milliseconds HTML_RENDER_TIMEOUT = std::chrono::seconds(120);

// Converts `html` to a PDF with the WeasyPrint program, as a child process
// without a shell, and returns the path the PDF took. Relative references
// of the HTML resolve against `base_dir`. The PDF is written to a temporary
// sibling of the target and put in place (write_pdf_file) only when the
// program exits with 0 and leaves a non-empty file; otherwise the sibling is
// removed, the target is left as it was, and PdfGenerationError says why
// (program missing: HtmlEngineMissingError; time-out, exit code with the
// program's error output).
std::filesystem::path render_html_to_pdf(std::string_view html, const std::filesystem::path& base_dir,
                                         const PdfTarget& output,
                                         std::chrono::milliseconds timeout = HTML_RENDER_TIMEOUT);

} // namespace bornelle::services
