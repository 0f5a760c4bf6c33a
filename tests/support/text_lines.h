#pragma once

#include <string>
#include <vector>

namespace bornelle::testing {

// How a program's text output ends a line: the C runtime of Windows writes
// CR LF for each line feed, POSIX writes the line feed alone.
extern const std::string TEXT_LINE_END;

// The lines of a program's text output, each without its TEXT_LINE_END.
std::vector<std::string> text_lines(const std::string& text);

} // namespace bornelle::testing
