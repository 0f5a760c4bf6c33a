#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace bornelle::update {

// Exit codes of the smoke-test run, read by the updater.
inline constexpr int SMOKE_OK = 0;
inline constexpr int SMOKE_FAIL_PATHS = 2;
inline constexpr int SMOKE_FAIL_VERSION = 3;
inline constexpr int SMOKE_FAIL_INIT = 5;

// True when the two versions are the same release by the online client's
// rule ("1.4" is "1.4.0"), blanks around either ignored.
bool same_version(const std::string& a, const std::string& b);

// Checks the installation at `root` (its data files under `resources`), the
// running version `app_version` against `expect_version` (not compared when
// absent or empty) and that the settings load. Gives the exit code, writes
// nothing but log lines and needs no Qt application object.
int run_smoke_test(const std::optional<std::string>& expect_version, const std::string& app_version,
                   const std::filesystem::path& root, const std::filesystem::path& resources);

} // namespace bornelle::update
