#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace bornelle::online {

inline constexpr std::size_t MAX_LOGGED_CHARS = 200;

// Server text made safe for one log line: at most MAX_LOGGED_CHARS
// characters (a cut one ends with "…"), without the invisible formatting
// characters that visible_text drops; control characters and bytes that
// are not UTF-8 each replaced by "?", so no answer can forge or split lines.
std::string log_safe(std::string_view text);

} // namespace bornelle::online
