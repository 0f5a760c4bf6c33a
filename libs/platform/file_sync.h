#pragma once

#include <filesystem>
#include <string_view>

// The steps of the atomic writer that differ between systems. Each throws
// std::filesystem::filesystem_error with the system's reason.
namespace platform::file_sync {

// Creates `path` (which must not exist), writes `bytes` and flushes them to
// the disk before closing it.
void write_new_file(const std::filesystem::path& path, std::string_view bytes);

// Renames `from` over `to` in one step.
void replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Flushes a folder's entries (names created, renamed or removed) to the disk.
// A file system that cannot flush folders is not an error.
void flush_folder(const std::filesystem::path& folder);

} // namespace platform::file_sync
