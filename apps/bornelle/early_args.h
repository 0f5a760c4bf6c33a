#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace bornelle {

struct EarlyOptions {
    bool smoke_requested = false;
    std::optional<std::string> expected_version;
    bool version_requested = false; // "--version": print the name and version, nothing else

    bool operator==(const EarlyOptions&) const = default;
};

// Reads the options that decide the kind of run, left to right, after the
// program's own path; a later occurrence wins and every other argument is
// left to Qt. A trailing "--expect-version" without a value is ignored.
EarlyOptions _parse_early_args(const std::vector<std::string>& argv);

// The first of app/ui/assets/bornelle.ico and bornelle.png under the
// resources folder that exists; nothing when neither does.
std::optional<std::filesystem::path> find_app_icon(const std::filesystem::path& resources);

} // namespace bornelle
