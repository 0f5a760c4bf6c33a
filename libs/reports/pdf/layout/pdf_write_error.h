#pragma once

#include "base/models/errors.h"

#include <string>
#include <system_error>

namespace bornelle::services::layout {

// The layout module could not make or write a PDF: a face it cannot embed
// or cut down, a stream it cannot pack, a file it cannot create or fill.
// what() is the French message the user sees; code() is the system's
// reason when the file was at fault, empty otherwise.
class PdfWriteError : public models::BornelleError {
public:
    using models::BornelleError::BornelleError;
    PdfWriteError(const std::string& message, std::error_code code) : BornelleError(message), m_code(code) {}

    const std::error_code& code() const { return m_code; }

private:
    std::error_code m_code;
};

} // namespace bornelle::services::layout
