#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One argument as a Windows command line must carry it so that
// CommandLineToArgvW (and the C runtime) give it back unchanged: left as it is
// when it holds no blank, tab, line break or double quote and is not empty;
// otherwise between double quotes, with each double quote escaped by a
// backslash and the backslashes before a double quote, or before the closing
// quote, doubled.
std::string quote_windows_argument(std::string_view argument);

// The arguments quoted one by one and joined by single blanks. The first one
// may be the program: a program path holds no double quote, so the same
// quoting reads back under the rules of the program name as well.
std::string join_windows_command_line(const std::vector<std::string>& arguments);

} // namespace platform
