#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bornelle::update {

// The per-user folder tree of updates. Each folder operation creates the
// folder with its parents before returning it and throws
// std::filesystem::filesystem_error when it cannot.
std::filesystem::path app_data_root();    // %LOCALAPPDATA%/Bornelle
std::filesystem::path updates_dir();      // …/Bornelle/updates
std::filesystem::path update_cache_dir(); // …/updates/cache
std::filesystem::path update_logs_dir();  // …/updates/logs

// Files of the update folder; the folder is created, the files are not.
std::filesystem::path pending_job_path();
std::filesystem::path last_good_path();
std::filesystem::path pending_verify_path();
std::filesystem::path repair_request_path();

// The version without surrounding blanks, every character other than a
// letter, a digit, ".", "_" or "-" replaced by "_". A result that is empty
// or only dots (it would name the cache itself or its parent) becomes
// underscores.
std::string safe_version(std::string_view version);

// Where the installer of `version` is kept: cache/{safe version}/{name}, so
// that no release's download can replace another's installer. The name is
// the last component of `filename` (past any "\", "/" or drive prefix) with
// the characters Windows forbids in a name replaced by "_", or
// "Bornelle_Setup_{safe version}.exe" when `filename` is empty or leaves no
// usable name. Creates nothing but the cache folder.
std::filesystem::path cached_setup_path(std::string_view version, std::string_view filename = {});

// The installer of `version` kept in the cache: "Bornelle_Setup_{safe
// version}.exe" in that version's folder when it is a regular file, else the
// first regular file of the folder whose name ends in ".exe" (any case) in
// the order of the listing; absent when there is none. Never throws.
std::optional<std::filesystem::path> find_cached_setup(std::string_view version);

} // namespace bornelle::update
