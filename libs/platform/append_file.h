#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>

namespace platform {

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens a file for appending bytes, creating it when missing; other programs
// may read it meanwhile. On Windows it is opened by its wide name, so a folder
// named outside the ANSI code page works. Throws
// std::filesystem::filesystem_error with the system's reason.
FilePtr open_for_append(const std::filesystem::path& path);

} // namespace platform
