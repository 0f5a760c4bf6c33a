#pragma once

#include <optional>
#include <system_error>

namespace platform {

// The category of Windows system error codes (what GetLastError gives): the
// system category on Windows; elsewhere a category of our own, so that the
// rules for those codes are tested on every system.
const std::error_category& win32_category();

// The portable condition of an error code, to compare with std::errc. On
// Windows the system category holds Win32 codes, not errno values: they are
// mapped here (32, a file open in another program, is not EPIPE).
std::error_condition error_condition_of(const std::error_code& code);

// The std::errc of a Win32 code that has one.
std::optional<std::errc> errc_of_win32(int code);

} // namespace platform
