/*
 * Splits program output at the line end chosen at build time.
 */
#include "tests/support/text_lines.h"

namespace bornelle::testing {

const std::string TEXT_LINE_END = BORNELLE_CRLF_TEXT ? "\r\n" : "\n";

std::vector<std::string> text_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // With "\n" as the end, "a\n\nb\n" gives "a", "" and "b": blank lines stay, a final line end
    // adds none.
    while (start < text.size()) {
        const std::size_t end = text.find(TEXT_LINE_END, start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + TEXT_LINE_END.size();
    }
    return lines;
}

} // namespace bornelle::testing
