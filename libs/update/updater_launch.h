#pragma once

#include "platform/process.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace bornelle::update {

// The updater's single-instance guard; Trellin takes the same name.
inline constexpr const char* UPDATER_GUARD_NAME = "Local\\Bornelle-Trellin";
// Written by the updater next to the job file once it has taken the job.
inline constexpr const char* READY_MARKER_FILE = "trellin_ready.json";
// Written by the updater while an installer, a rollback or a smoke test runs.
inline constexpr const char* IN_PROGRESS_FILE = "update_in_progress.json";

inline constexpr std::chrono::seconds READY_WAIT{10};

// The updater of the installation at `install_dir`, or absent: a candidate
// that resolves (links, "..") outside the resolved installation folder is
// refused ("Chemin updater hors install_dir : …", error), one that is not a
// regular file gives the warning "Trellin.exe introuvable : …".
std::optional<std::filesystem::path> resolve_updater_exe(const std::filesystem::path& install_dir);

// True when a running updater holds its single-instance guard.
bool updater_guard_held();

// Where the copy of `updater_exe` for a job goes: updates/updater/{job id}/.
std::filesystem::path updater_copy_path(const std::filesystem::path& updater_exe, const std::string& job_id);

// Starts the updater for the job file: copies it into updates/updater/{job
// id}/ (an installer replaces the original), after removing the copies of
// earlier jobs when no updater holds its guard, checks the copy's SHA-256
// against the original, and starts the copy as "{copy} --job {job file}"
// detached, in a new process group, without a window, leaving any job
// object, in the copy's folder, its streams on the null device. Throws
// UpdateError "Updater manquant : …" / "Job manquant : …" / "Copie de
// l'updater invalide : …", the file errors of the copy, or the system's
// error of the start.
std::unique_ptr<platform::ChildProcess> launch_updater(const std::filesystem::path& updater_exe,
                                                       const std::filesystem::path& job_path,
                                                       const std::string& job_id);

// Waits at most `timeout` for the ready marker of `job_id` in the job file's
// folder; false when it did not come (or the updater ended first).
bool wait_for_updater_ready(const std::filesystem::path& job_path, const std::string& job_id,
                            platform::ChildProcess* updater, std::chrono::milliseconds timeout = READY_WAIT);

} // namespace bornelle::update
