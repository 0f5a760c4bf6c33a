#pragma once

#include <filesystem>
#include <string>

namespace platform {

// A path for a library that opens files through the system's narrow calls
// (libcurl's Schannel, HarfBuzz): UTF-8 on POSIX; on Windows the ANSI code
// page's text of the path, else of its short (8.3) form when the long one
// has characters that code page lacks. Empty when neither can name the file.
std::string narrow_api_path(const std::filesystem::path& path);

} // namespace platform
