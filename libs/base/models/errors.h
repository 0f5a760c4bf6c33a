#pragma once

#include <stdexcept>
#include <string>

namespace bornelle::models {

// Root of the application's own failures; what() is the French message the
// user sees unchanged. Failures of the operating system are not wrapped.
class BornelleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A report file cannot be read or is not a known CHC report.
class HtmlReadError : public BornelleError {
public:
    using BornelleError::BornelleError;
};

// A report was read but cannot be analysed, or the determination does not fit.
class HtmlParseError : public BornelleError {
public:
    using BornelleError::BornelleError;
};

// The production of a PDF failed.
class PdfGenerationError : public BornelleError {
public:
    using BornelleError::BornelleError;
};

// A report of a family the application does not handle (TBC).
class UnsupportedReportError : public BornelleError {
public:
    using BornelleError::BornelleError;
};

// Preparing an update failed: a download, a hash or a signature check.
class UpdateError : public BornelleError {
public:
    using BornelleError::BornelleError;
};

} // namespace bornelle::models
