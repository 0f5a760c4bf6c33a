#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

namespace bornelle::services {

// The HTML-to-PDF program, looked up on PATH at every conversion.
inline constexpr std::string_view HTML_RENDERER_PROGRAM = "weasyprint";

// A large report takes WeasyPrint a few seconds; two minutes means it hangs.
inline constexpr std::chrono::milliseconds HTML_RENDER_TIMEOUT = std::chrono::seconds(120);

// Converts `html` to a PDF at `output` with the WeasyPrint program, as a
// child process without a shell. Relative references of the HTML resolve
// against `base_dir`. The PDF is written to a temporary sibling of `output`
// and renamed over it only when the program exits with 0 and leaves a
// non-empty file; otherwise the sibling is removed, `output` is left as it
// was, and PdfGenerationError says why (program missing, time-out, exit code
// with the program's error output).
void render_html_to_pdf(std::string_view html, const std::filesystem::path& base_dir,
                        const std::filesystem::path& output, std::chrono::milliseconds timeout = HTML_RENDER_TIMEOUT);

} // namespace bornelle::services
