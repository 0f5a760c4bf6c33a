#pragma once

#include "app/models/errors.h"

namespace bornelle::services::layout {

// The layout module could not make or write a PDF: a face it cannot embed
// or cut down, a stream it cannot pack, a file it cannot create or fill.
// what() is the French message the user sees.
class PdfWriteError : public models::BornelleError {
public:
    using models::BornelleError::BornelleError;
};

} // namespace bornelle::services::layout
