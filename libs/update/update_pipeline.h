#pragma once

#include "online/online_records.h"
#include "platform/process.h"
#include "update/download.h"
#include "update/update_job.h"
#include "update/verification.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace bornelle::update {

// The phases the pipeline reports, in their order; a valid cached
// installer skips the download.
enum class PipelinePhase { cache, download, sha256, authenticode, job, launch };

// The phase's name where a text is needed: "cache", "download", "sha256",
// "authenticode", "job", "launch".
const char* phase_name(PipelinePhase phase);

// (done, total, phase) for each step of each phase.
using PipelineProgress = std::function<void(std::int64_t, std::int64_t, PipelinePhase)>;

// What a successful pipeline gives back.
struct PrepareResult {
    UpdateJob job;
    std::filesystem::path job_path;
    std::filesystem::path setup_path;
    std::filesystem::path updater_exe; // the copy that was started
};

// How the pipeline runs; the defaults are the application's.
struct PipelineOptions {
    PipelineProgress progress;
    std::chrono::seconds download_timeout{300};
    bool require_authenticode = true;
    // Set from another thread: the pipeline stops at the next download piece,
    // or before the job is written; never after.
    const std::atomic<bool>* cancel = nullptr;
    std::filesystem::path install_dir; // empty: the running installation
    DownloadOptions download;
    TrustVerifier trust;
    // Waits for the updater to take the job (its ready marker).
    std::function<bool(const std::filesystem::path&, const std::string&, platform::ChildProcess*)> wait_ready;
};

// The name of the download: the address's last path component (undecoded)
// when it ends in ".exe" in any case, else "Bornelle_Setup_{version}.exe".
std::string _filename_from_url(const std::string& url, const std::string& version);

// The installer to roll back to: last_good.json's when it exists and fits
// `from_version`, else the cached installer of that version with its hash
// computed now ("" when it cannot be read); (absent, "") when none.
std::pair<std::optional<std::filesystem::path>, std::string> resolve_previous_setup(const std::string& from_version);

// Checks the offer, finds the updater and the rollback target, gets the
// installer into the cache (reused when valid), verifies its SHA-256 and
// signature, writes pending_job.json and starts the updater, returning once
// the updater has taken the job. Throws with the French message of the
// failed step; a cancel throws UpdateError "Mise a jour annulee.".
PrepareResult prepare_and_launch_update(const online::UpdateInfo& info, const std::string& current_version,
                                        const PipelineOptions& options = {});

} // namespace bornelle::update
