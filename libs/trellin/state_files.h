#pragma once

#include "trellin/result.h"
#include "trellin/updater_log.h"

#include <filesystem>
#include <string>

namespace trellin {

// Trellin's own copies of the update folder's state-file operations. Every
// file is one JSON object, pretty-printed with two spaces, no newline at the
// end, written to a temporary sibling and renamed over the target, so that
// a run killed at any moment leaves the old content or the new one. A write
// failure is an unexpected failure (the run then ends with exit code 1).
//
// Besides last_good.json and pending_verify.json Trellin writes two files
// that the application reads at its next start or while it hands over:
//
//   trellin_ready.json, in the folder of the job file, written once Trellin
//   holds the single-instance guard and has loaded the job:
//     {"job_id": "<job_id of the job taken>", "written_at": "<UTC time>"}
//   The application waits for it, with its own job_id, before it quits.
//
//   update_in_progress.json, in the update folder, written before an
//   installer runs and rewritten at each later step, removed once the
//   outcome is recorded (job renamed, last good written):
//     {"job_id", "from_version", "to_version", "install_dir",
//      "phase": "install" | "rollback" | "smoke", "updated_at"}
//   Found at start-up, it means the run was cut off during that phase.

inline constexpr const char* LAST_GOOD_FILE = "last_good.json";
inline constexpr const char* PENDING_VERIFY_FILE = "pending_verify.json";
inline constexpr const char* READY_MARKER_FILE = "trellin_ready.json";
inline constexpr const char* IN_PROGRESS_FILE = "update_in_progress.json";

// %LOCALAPPDATA%/Bornelle/updates, created.
std::filesystem::path updates_dir();
// <updates>/logs, created.
std::filesystem::path updates_logs_dir(const std::filesystem::path& updates);

// last_good.json with "setup_path" made absolute; logs "last_good enregistre : %s".
Result<void> record_last_good(const std::filesystem::path& updates, const std::string& version,
                              const std::filesystem::path& setup_path, const std::string& sha256,
                              const std::filesystem::path& install_dir, Log& log);

// pending_verify.json, characters outside ASCII escaped.
Result<void> set_pending_verify(const std::filesystem::path& updates, const std::string& to_version,
                                const std::string& job_id);
// Deletes pending_verify.json; a missing file or a failure is ignored.
void clear_pending_verify(const std::filesystem::path& updates);

Result<void> write_ready_marker(const std::filesystem::path& job_folder, const std::string& job_id);

struct InProgress {
    std::string job_id;
    std::string from_version;
    std::string to_version;
    std::filesystem::path install_dir;
    std::string phase;
};
Result<void> write_in_progress(const std::filesystem::path& updates, const InProgress& state);
// Deletes update_in_progress.json; a missing file or a failure is ignored.
void clear_in_progress(const std::filesystem::path& updates);

} // namespace trellin
