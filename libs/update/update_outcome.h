#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bornelle::update {

// The outcome the start-up check gives a job that an update left cut off
// (pending_job.interrupted.json): a failure like the updater's own.
inline constexpr const char* INTERRUPTED_STATUS = "interrupted";

// The last outcome the updater recorded (its renamed job file
// pending_job.{status}.json, the newest of them).
struct UpdateOutcome {
    std::string status; // "succeeded", "rolled_back", "failed_…"
    std::string job_id;
    std::string to_version;
    bool failed() const { return status != "succeeded"; }
};

// Where a job's outcome is recorded: pending_job.{status}.json in the
// update folder, the job file renamed.
std::filesystem::path outcome_record_path(std::string_view status);

std::optional<UpdateOutcome> latest_outcome();

// The message of the latest outcome when the user has not seen it yet, and
// marks it seen (outcome_seen.json), so that it is told once.
std::optional<std::string> take_outcome_notice();

// True when the last outcome recorded for `version` is a failure or a
// rollback: it is not offered for automatic installation again.
bool last_attempt_failed(const std::string& version);

} // namespace bornelle::update
