#include "platform/command_line.h"

namespace platform {

namespace {

bool needs_quotes(std::string_view argument)
{
    return argument.empty() || argument.find_first_of(" \t\n\v\"") != std::string_view::npos;
}

} // namespace

std::string quote_windows_argument(std::string_view argument)
{
    if (!needs_quotes(argument)) {
        return std::string(argument);
    }
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // 2n backslashes and \" read back as n backslashes and a quote.
            quoted.append(2 * backslashes + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
    }
    // Before the closing quote, 2n backslashes read back as n.
    quoted.append(2 * backslashes, '\\');
    quoted += '"';
    return quoted;
}

std::string join_windows_command_line(const std::vector<std::string>& arguments)
{
    std::string line;
    bool first = true;
    for (const auto& argument : arguments) {
        if (!first) {
            line += ' ';
        }
        first = false;
        line += quote_windows_argument(argument);
    }
    return line;
}

} // namespace platform
