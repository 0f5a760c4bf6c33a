#pragma once

#include <string>
#include <variant>
#include <vector>

namespace trellin {

struct Args {
    std::string job; // as given, UTF-8
    bool elevated = false;
    double wait_timeout = 120.0;
    double install_timeout = 900.0;
    double smoke_timeout = 90.0;
};

struct HelpRequested {};

struct ArgsError {
    std::string message;
};

using ParsedArgs = std::variant<Args, HelpRequested, ArgsError>;

// Reads the arguments after the program name. A long option may be
// abbreviated to any unambiguous beginning; a value follows as the next
// argument or after "=". Time-outs are finite decimal numbers of seconds,
// zero or more.
ParsedArgs parse_args(const std::vector<std::string>& args);

// The usage line and the options, as printed by --help.
std::string usage_text();
std::string help_text();

} // namespace trellin
