#pragma once

#include <filesystem>

namespace platform {

// Copies the file `from` to `to`, replacing a file already there. Throws
// std::filesystem::filesystem_error when it cannot (no source, `to` a
// folder, a file the system holds open).
void copy_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace platform
