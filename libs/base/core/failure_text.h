#pragma once

#include <exception>
#include <string>
#include <system_error>

namespace bornelle::services {

// The text to show the user for a caught failure: the French message of the
// application's own errors unchanged, a French description of file-system
// and other system errors (the reason and the paths; a reason without French
// wording is named by its number, the system's text as detail), what()
// otherwise.
std::string failure_text(const std::exception& failure);

// The French reason for a system error, as failure_text words it
// ("support en lecture seule", "plus d'espace disque", …).
std::string system_reason_text(const std::error_code& code);

} // namespace bornelle::services
