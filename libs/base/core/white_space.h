#pragma once

#include <string_view>

namespace bornelle::services {

// Removes Unicode white space (ASCII blanks, the no-break space, the
// typographic spaces...) from both ends of a UTF-8 text.
std::string_view trim_white_space(std::string_view text);

} // namespace bornelle::services
