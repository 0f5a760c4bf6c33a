#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bornelle::testing {

// Splits a Windows command line as CommandLineToArgvW does, so that quoting
// can be checked on every system: the first word is the program, read up to
// a blank or between plain double quotes; in the others, 2n backslashes
// before a double quote give n and the quote opens or closes a quoted part,
// 2n+1 give n and a literal quote, and other backslashes stay as they are.
// A doubled quote inside a quoted part is left out (our quoting never makes
// one).
std::vector<std::string> split_windows_command_line(std::string_view line);

} // namespace bornelle::testing
