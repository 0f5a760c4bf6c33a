#pragma once

namespace trellin::exit_codes {

// Trellin reports by its exit code; nobody waits for it in the normal flow,
// so these are for a person or a script reading the outcome.
inline constexpr int OK = 0;
inline constexpr int ERR_GENERIC = 1;
inline constexpr int ERR_JOB = 2;
inline constexpr int ERR_WAIT_APP = 3;
inline constexpr int ERR_SETUP = 4;
inline constexpr int ERR_UAC = 5;
inline constexpr int ERR_INNO = 6;
inline constexpr int ERR_MUTEX = 7;
inline constexpr int ERR_RELAUNCH = 8;
inline constexpr int ERR_SMOKE = 9;
inline constexpr int ERR_ROLLBACK = 10;

} // namespace trellin::exit_codes
