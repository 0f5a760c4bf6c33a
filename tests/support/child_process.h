#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bornelle::testing {

struct ChildResult {
    int exit_code = -1; // -1 when killed by a signal or the time-out
    std::string out;
    std::string err;
};

struct ChildOptions {
    // Variables to set (a value) or unset (nothing) in the child's environment.
    std::map<std::string, std::optional<std::string>> env;
    std::optional<std::filesystem::path> cwd;
    std::chrono::seconds timeout{120};
};

// Runs a program with an argument list (no shell), waits for it and
// collects both outputs. argv[0] is the program; PATH is searched.
ChildResult run_child(const std::vector<std::string>& argv, const ChildOptions& options = {});

} // namespace bornelle::testing
