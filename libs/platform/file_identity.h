#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform {

// What makes a file itself whatever path reaches it: the device and inode
// on POSIX, the volume serial number and file index on Windows.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;

    auto operator<=>(const FileIdentity&) const = default;
};

// The identity of the file or folder at `path`, links followed, so that a
// relative and an absolute path, or a link and its target, give the same
// value. Absent when the entry cannot be reached (missing, no permission).
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

} // namespace platform
