#pragma once

#include "platform/process.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bornelle::testing {

// Runs of the tests' programs through the system's process layer, with what
// that layer leaves out on purpose: a bare program name looked for on PATH,
// and variables of the child's own.

struct ChildResult {
    // -1 when killed: by a signal, a crash (codes of 128 and above) or the time-out.
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Variables to set (a value) or unset (nothing) in the child's environment.
using ChildEnv = std::map<std::string, std::optional<std::string>>;

inline constexpr std::chrono::seconds CHILD_TIMEOUT{120};

// How the tests start a program: both outputs captured (whole PDF texts
// fit), no crash dialog, and its tree contained, so that a time-out ends
// everything it started.
platform::StartOptions child_start(std::vector<std::string> argv);

// Starts `start` through platform::system_processes() (the real ones, even
// while a test has replaced processes()) and waits at most `timeout` for its
// end, then ends its tree. A bare argv[0] is looked for on the child's PATH,
// also with this system's program suffix. Starts are one at a time: the
// child's variables are set in this process meanwhile.
ChildResult run_child(platform::StartOptions start, const ChildEnv& env = {},
                      std::chrono::seconds timeout = CHILD_TIMEOUT);
ChildResult run_child(const std::vector<std::string>& argv, const ChildEnv& env = {},
                      std::chrono::seconds timeout = CHILD_TIMEOUT);

} // namespace bornelle::testing
