#pragma once

#include "trellin/result.h"
#include "trellin/services.h"

#include <filesystem>
#include <string>

namespace trellin {

// Bytes of each captured stream of the smoke test kept, and characters of
// each that go into the log.
inline constexpr std::size_t SMOKE_CAPTURE_LIMIT = 64 * 1024;
inline constexpr std::size_t SMOKE_LOG_CHARS = 500;

// Runs "{exe} --update-smoke-test --expect-version {version}" in the exe's
// folder, both streams captured up to a cap; the child's tree is ended on a
// time-out. Succeeds exactly when it exits with 0; each failure is logged.
Result<void> run_app_smoke_test(Services& services, const std::filesystem::path& main_exe,
                                const std::string& expect_version, double timeout_sec);

// Starts the application detached, without arguments, in its own folder,
// streams on the null device; falls back to Bornelle.exe beside a missing
// `main_exe`. Succeeds when it was started; a failure is logged.
Result<void> relaunch_app(Services& services, const std::filesystem::path& main_exe);

// The first `limit` characters of UTF-8 text, never cutting a character.
std::string first_characters(const std::string& text, std::size_t limit);

} // namespace trellin
