#pragma once

#include "base/models/errors.h"

#include <exception>
#include <filesystem>
#include <string>

namespace bornelle::services {

// The HTML-to-PDF program is not installed (not on PATH).
class HtmlEngineMissingError : public models::PdfGenerationError {
public:
    using models::PdfGenerationError::PdfGenerationError;
};

// One French sentence for a loop-closure PDF that neither engine could
// write, the cause first: a read-only, missing or refused folder, a full
// disk, the HTML engine not installed. The engines' own texts (a Python
// traceback, say) belong in the log, not here.
std::string both_engines_failed_text(const std::exception& html_failure, const std::exception& layout_failure,
                                     const std::filesystem::path& output);

} // namespace bornelle::services
