#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bornelle::testing {

struct ChildResult {
    // -1 when killed: by a signal, a crash (codes of 128 and above) or the time-out.
    int exit_code = -1;
    std::string out;
    std::string err;
};

struct ChildOptions {
    // Variables to set (a value) or unset (nothing) in the child's environment.
    std::map<std::string, std::optional<std::string>> env;
    std::optional<std::filesystem::path> cwd;
    std::chrono::seconds timeout{120};
    // The child and what it starts end together on a time-out. Off for a
    // Unix program that Wine starts, which a Windows job cannot hold.
    bool contain_tree = true;
};

// Runs a program with an argument list (no shell), waits for it and
// collects both outputs. argv[0] is the program; a bare name is looked for
// on the child's PATH, also with this system's program suffix. Starts are
// one at a time: the child's variables are set in this process meanwhile.
ChildResult run_child(const std::vector<std::string>& argv, const ChildOptions& options = {});

// How a program's text output ends a line: the C runtime of Windows writes
// CR LF for each line feed, POSIX writes the line feed alone.
extern const std::string TEXT_LINE_END;

// The lines of a program's text output, each without its TEXT_LINE_END.
std::vector<std::string> text_lines(const std::string& text);

} // namespace bornelle::testing
