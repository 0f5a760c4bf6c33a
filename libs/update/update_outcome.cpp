#include "update/update_outcome.h"

#include "update/smoke_test.h"
#include "update/state_files.h"
#include "update/update_job.h"
#include "update/update_paths.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace bornelle::update {

namespace {

constexpr std::string_view RECORD_PREFIX = "pending_job.";
constexpr std::string_view RECORD_SUFFIX = ".json";

// The newest record that `keep` accepts, by the time its file was last
// written; of records written at the same time, the first one listed.
template <class Keep> std::optional<UpdateOutcome> newest_record(Keep keep)
{
    std::optional<UpdateOutcome> newest;
    fs::file_time_type newest_time{};
    std::error_code ec;
    const fs::path folder = updates_dir();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= RECORD_PREFIX.size() + RECORD_SUFFIX.size() || !name.starts_with(RECORD_PREFIX) ||
            !name.ends_with(RECORD_SUFFIX)) {
            continue;
        }
        const std::string status =
            name.substr(RECORD_PREFIX.size(), name.size() - RECORD_PREFIX.size() - RECORD_SUFFIX.size());
        auto job = read_pending_job(it->path());
        std::error_code time_error;
        const auto when = fs::last_write_time(it->path(), time_error);
        if (!job || time_error) {
            continue;
        }
        UpdateOutcome outcome{status, job->job_id, job->to_version};
        if (keep(outcome) && (!newest || when > newest_time)) {
            newest = std::move(outcome);
            newest_time = when;
        }
    }
    return newest;
}

} // namespace

fs::path outcome_record_path(std::string_view status)
{
    return updates_dir() / (std::string(RECORD_PREFIX) + std::string(status) + std::string(RECORD_SUFFIX));
}

std::optional<UpdateOutcome> latest_outcome()
{
    return newest_record([](const UpdateOutcome&) { return true; });
}

std::optional<std::string> take_outcome_notice()
{
    try {
        auto outcome = latest_outcome();
        if (!outcome) {
            return std::nullopt;
        }
        const fs::path seen = updates_dir() / "outcome_seen.json";
        if (auto object = read_json(seen); object && text_field(*object, "job_id") == outcome->job_id &&
                                           text_field(*object, "status") == outcome->status) {
            return std::nullopt;
        }
        JsonObject mark;
        mark["job_id"] = outcome->job_id;
        mark["status"] = outcome->status;
        write_json(seen, mark);
        if (outcome->status == "succeeded") {
            // The start-up repair's jobs put a known good version back.
            const bool repair = outcome->job_id.starts_with(REPAIR_JOB_ID_PREFIX);
            return "La version " + outcome->to_version + (repair ? " a ete restauree." : " a ete installee.");
        }
        if (outcome->status == INTERRUPTED_STATUS) {
            return "La mise a jour vers la version " + outcome->to_version + " a ete interrompue.";
        }
        if (outcome->status == "rolled_back" || outcome->status.ends_with("_rollback")) {
            return "La mise a jour vers la version " + outcome->to_version +
                   " a echoue ; la version precedente a ete restauree (" + outcome->status + ").";
        }
        return "La mise a jour vers la version " + outcome->to_version + " a echoue (" + outcome->status + ").";
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool last_attempt_failed(const std::string& version)
{
    std::optional<UpdateOutcome> latest;
    try {
        latest = newest_record([&](const UpdateOutcome& outcome) { return same_version(outcome.to_version, version); });
    } catch (const std::exception&) {
        return false;
    }
    return latest && latest->failed();
}

} // namespace bornelle::update
