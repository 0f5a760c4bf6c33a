#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

// UTF-8 to and from the UTF-16 of the Windows wide calls. Invalid UTF-8
// becomes replacement characters rather than an error.
std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide);

} // namespace platform::win32
