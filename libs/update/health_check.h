#pragma once

#include "platform/process.h"
#include "platform/signature_check.h"
#include "update/state_files.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace bornelle::update {

inline constexpr const char* DAMAGED_TITLE = "Installation endommagee";
inline constexpr const char* RESTORE_TITLE = "Restauration";

// What the check shows the user and asks of the application; the window
// program gives its message dialogs, tests record the calls.
struct HealthCheckUi {
    std::function<bool(const std::string& title, const std::string& text)> ask_yes_no;
    std::function<void(const std::string& title, const std::string& text)> show_error;
    std::function<void(const std::string& title, const std::string& text)> show_information;
    std::function<void()> request_quit;
};

// The installation the check looks at, and how it waits for the updater.
struct HealthCheckContext {
    std::filesystem::path root;      // the installation folder
    std::filesystem::path resources; // its data files
    std::int64_t app_pid = 0;
    std::function<bool(const std::filesystem::path& job, const std::string& job_id, platform::ChildProcess*)>
        wait_ready;
    platform::TrustVerifier trust; // checks the last good installer before a repair
    // The running installation's own smoke test, expecting a version (its
    // exit code); run when the updater was cut off before it knew the result
    // of its test. Without one, a cut-off test repairs only a damaged
    // installation.
    std::function<int(const std::string& expect_version)> smoke_test;
};

// The repair job for the last good record: the seventeen keys of a job, then
// "rollback_only" true and "skip_sha" (true when the recorded hash is not 64
// characters, the hash then 64 zeros).
JsonObject repair_job(const JsonObject& last_good, const std::string& reason, const HealthCheckContext& context);

// Looks for a damaged installation, a cut-off update (pending_verify.json or
// update_in_progress.json left behind) or a repair request, and hands a
// repair to the updater when one is due. A cut-off smoke test is run again:
// a failure repairs, a pass records the job as the updater would have
// (pending_job.succeeded.json, last_good.json at its version). Nothing is done while a running
// updater holds its guard. True when the start goes on; false when the
// application must stop (a repair was handed over, or the user declined to
// restore a damaged installation).
bool check_and_handle_broken_install(const HealthCheckUi& ui, const HealthCheckContext& context);

} // namespace bornelle::update
