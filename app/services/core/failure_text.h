#pragma once

#include <exception>
#include <string>

namespace bornelle::services {

// The text to show the user for a caught failure: the French message of the
// application's own errors unchanged, a French description of file-system
// and other system errors (the reason and the paths; a reason without French
// wording is named by its number, the system's text as detail), what()
// otherwise.
std::string failure_text(const std::exception& failure);

} // namespace bornelle::services
