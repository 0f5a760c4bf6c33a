#pragma once

#include "update/state_files.h"
#include "update/update_paths.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bornelle::update {

inline constexpr int JOB_SCHEMA_VERSION = 2;

// A start-up repair's job id: this, then the application's process id.
inline constexpr std::string_view REPAIR_JOB_ID_PREFIX = "repair-";

// The job file that the application hands to the updater. Paths are
// absolute, as UTF-8 text; the fields are in the order of the file.
struct UpdateJob {
    int schema_version = JOB_SCHEMA_VERSION;
    std::string job_id;
    std::string created_at;
    std::string from_version;
    std::string to_version;
    std::string setup_path;
    std::string sha256;
    std::string package_type = "innosetup";
    std::int64_t app_pid = 0;
    std::string install_dir;
    std::string main_exe;
    bool relaunch = true;
    bool mandatory = false;
    std::string notes;
    std::string previous_setup_path;
    std::string previous_sha256;
    bool run_smoke_test = true;

    // The object of the file: the seventeen keys in field order.
    JsonObject to_dict() const;

    bool operator==(const UpdateJob&) const = default;
};

// What new_job takes; set the fields by name.
struct NewJob {
    std::string from_version;
    std::string to_version;
    std::filesystem::path setup_path;
    std::string sha256;
    std::filesystem::path install_dir;
    std::filesystem::path main_exe;
    std::string package_type = "innosetup";
    bool mandatory = false;
    std::string notes;
    std::optional<std::int64_t> app_pid; // the calling process when absent
    std::optional<std::filesystem::path> previous_setup_path;
    std::string previous_sha256;
    bool run_smoke_test = true;
};

// A new job: a fresh version-4 job id, the current UTC time, the paths made
// absolute with links and ".." resolved as far as they exist, the hashes
// trimmed and in lower case, relaunch on.
UpdateJob new_job(const NewJob& args);

// A new random version-4 UUID, lower case, 36 characters.
std::string new_uuid4();

// Writes the job in the common form of the state files through a temporary
// sibling renamed over `path`, so an older job stays whole until the new
// one is complete. Gives the path written; throws
// std::filesystem::filesystem_error.
std::filesystem::path write_pending_job(const UpdateJob& job, const std::filesystem::path& path = pending_job_path());

// The job of a job file's bytes, or absent when they are damaged, lack
// "job_id", "to_version" or "setup_path", hold a text key with a value that
// is not text, or a "schema_version" or "app_pid" that is not a whole
// number (a process id must also fit in 32 bits and not be negative).
std::optional<UpdateJob> parse_pending_job(std::string_view bytes);

// The job of the file, or absent (missing, unreadable, or refused as above).
std::optional<UpdateJob> read_pending_job(const std::filesystem::path& path = pending_job_path());

// Deletes the job file if it is there; a failure is logged as a warning.
void clear_pending_job(const std::filesystem::path& path = pending_job_path());

} // namespace bornelle::update
