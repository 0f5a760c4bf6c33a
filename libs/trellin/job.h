#pragma once

#include "trellin/result.h"
#include "trellin/updater_log.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace trellin {

// A job file after every check: what Trellin works with.
struct Job {
    std::int64_t schema_version = 1;
    std::string job_id;
    std::string from_version;
    std::string to_version;
    std::filesystem::path setup_path;
    std::string sha256;
    std::string package_type = "innosetup";
    std::int64_t app_pid = 0;
    std::filesystem::path install_dir;
    std::filesystem::path main_exe;
    bool relaunch = true;
    bool mandatory = false;
    std::string notes;
    std::filesystem::path raw_path;
    std::optional<std::filesystem::path> previous_setup_path;
    std::string previous_sha256;
    bool run_smoke_test = true;
    bool rollback_only = false;
    bool skip_sha = false;
};

// 64 lower-case hexadecimal digits.
bool is_sha256_text(const std::string& text);

// Reads and checks the job file; the first failed check refuses the job
// with its message. A previous installer that is missing only costs the
// rollback (a warning in the log). A path that cannot be resolved is an
// unexpected failure.
Result<Job> load_job(const std::filesystem::path& path, Log& log);

// The checks an elevated instance adds: the job must target a Bornelle
// installation (the folder holds Bornelle.exe and updater/Trellin.exe,
// main_exe is that Bornelle.exe), the very one whose updater folder is
// `own_dir` (the folder of the running program, links resolved), and the
// job file must not be a link. The publisher pins are read from that
// installation, so a folder made to look like one must never pass.
// Where the job and its installers lie proves nothing (anyone can write a
// job into a user's folder): every instance checks the installers by their
// signature and the installation's pinned publisher before running them.
Result<void> check_job_for_elevation(const Job& job, const std::filesystem::path& raw_job_path,
                                     const std::filesystem::path& own_dir);

// Renames the job file to pending_job.<status>.json in its folder, but only
// while it still holds this job's job_id: a newer job written meanwhile is
// left pending. Never fails (problems are logged as warnings).
void mark_job_done(const Job& job, const std::string& status, Log& log);

} // namespace trellin
