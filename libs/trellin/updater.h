#pragma once

#include "trellin/services.h"

#include "platform/signature_check.h"

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace trellin {

// Version of the updater; nothing compares or shows it.
inline constexpr const char* UPDATER_VERSION = "1.0.0";

// What run() needs from outside: the system, or fakes in tests.
struct Environment {
    platform::Processes& processes;
    Clock& clock;
    std::filesystem::path self_exe; // this program; its folder is Services::executable_dir
    std::ostream& out;
    std::ostream& err;
    double pause_scale = 1.0;
    std::function<bool(const std::filesystem::path&)> folder_is_writable; // empty: the real probe
    platform::TrustVerifier trust;                                        // the system's by default
};

// The whole program for the arguments after the program name; gives the
// exit code (exit_codes.h).
int run(const std::vector<std::string>& args, Environment& environment);

} // namespace trellin
