#pragma once

#include <filesystem>
#include <optional>

namespace platform {

// The folder of the system's TrueType files where the report fonts (Times
// New Roman, Arial) are installed with the system: C:\Windows\Fonts on
// Windows. Nothing elsewhere: there the metric-compatible Liberation faces
// are looked for in the XDG data folders.
std::optional<std::filesystem::path> windows_font_folder();

} // namespace platform
