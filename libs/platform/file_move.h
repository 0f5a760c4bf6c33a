#pragma once

#include <filesystem>

namespace platform {

// Renames `from` to `to` in one step unless an entry of any kind already
// exists at `to`, which is then left untouched: two writers that both
// found a name free never replace each other's file. Returns false when
// `to` was taken (nothing moved); throws std::filesystem::filesystem_error
// for any other failure. Both paths must be on the same volume.
bool rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace platform
