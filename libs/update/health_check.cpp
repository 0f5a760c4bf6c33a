#include "update/health_check.h"

#include "base/core/logging.h"
#include "platform/path_text.h"
#include "update/install_layout.h"
#include "update/update_job.h"
#include "update/update_outcome.h"
#include "update/update_paths.h"
#include "update/updater_launch.h"
#include "update/verification.h"

#include <exception>
#include <optional>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace bornelle::update {

namespace {

constexpr const char* NO_HASH = "0000000000000000000000000000000000000000000000000000000000000000";

bool is_file(const fs::path& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

fs::path in_progress_path()
{
    return updates_dir() / IN_PROGRESS_FILE;
}

// The pending job that the cut-off update `job_id` was carrying out, or
// absent when another job has taken its place.
std::optional<UpdateJob> cut_off_job(const std::string& job_id)
{
    std::optional<UpdateJob> pending = read_pending_job(pending_job_path());
    if (job_id.empty() || !pending || pending->job_id != job_id) {
        return std::nullopt;
    }
    return pending;
}

void rename_pending_job(std::string_view status)
{
    std::error_code ec;
    fs::rename(pending_job_path(), outcome_record_path(status), ec);
    if (ec) {
        services::get_logger("update")->warn("Impossible de marquer le job : {}", ec.message());
    }
}

// The job that a cut-off update was carrying out, kept as its outcome
// "interrupted" (a failure): the repair's job takes the file's place, and the
// version is not offered for automatic installation again, where it could
// be cut off the same way at every start.
void record_interrupted_job(const std::string& job_id)
{
    if (cut_off_job(job_id)) {
        rename_pending_job(INTERRUPTED_STATUS);
    }
}

// A cut-off smoke test that passes now: the job ends as the updater would
// have ended it, with its version recorded as the last good one.
void record_passed_job(const std::string& job_id)
{
    const std::optional<UpdateJob> job = cut_off_job(job_id);
    if (!job) {
        return;
    }
    const std::optional<JsonObject> object = read_json(pending_job_path());
    const auto skip = object ? object->find("skip_sha") : JsonObject::const_iterator{};
    const bool skip_sha = object && skip != object->end() && skip->is_boolean() && skip->get<bool>();
    record_last_good(job->to_version, job->setup_path, skip_sha ? "" : job->sha256, job->install_dir);
    rename_pending_job("succeeded");
    services::get_logger("update")->info("Smoke-test interrompu repris : {} installee", job->to_version);
}

// Only the running installation's own test speaks for the marker's.
bool is_running_installation(const std::string& install_dir, const fs::path& root)
{
    std::error_code ec;
    return install_dir.empty() || fs::equivalent(platform::path_from_text(install_dir), root, ec);
}

// Why no repair can start, or empty when it can.
std::string repair_refusal(const std::optional<JsonObject>& last_good, const HealthCheckContext& context,
                           std::optional<fs::path>& updater)
{
    auto log = services::get_logger("update");
    if (!last_good) {
        log->error("Rollback impossible : pas de last_good");
        return "aucune version precedente n'est enregistree";
    }
    if (text_field(*last_good, "version").empty()) {
        log->error("Rollback impossible : pas de version dans last_good");
        return "la version precedente n'est pas connue";
    }
    const std::string setup = text_field(*last_good, "setup_path");
    if (!is_file(platform::path_from_text(setup))) {
        log->error("Rollback impossible : setup absent {}", setup);
        return "l'installeur de la version precedente est introuvable";
    }
    updater = resolve_updater_exe(context.root);
    if (!updater) {
        log->error("Rollback impossible : updater absent");
        return "le programme de mise a jour est introuvable";
    }
    // A planted last_good.json may name any program: only an installer
    // that this installation's publisher signed is handed over.
    if (std::optional<std::string> refusal =
            installer_refusal(platform::path_from_text(setup), context.root, context.trust)) {
        log->error("Rollback impossible : setup refuse {}", setup);
        return "l'installeur de la version precedente est refuse.\n" + *refusal;
    }
    return {};
}

// Hands a repair to the updater. False once the updater has taken the job
// (the application must close); true when none could start, after telling
// the user, so that the start goes on.
bool try_launch_rollback(const std::string& reason, const std::optional<JsonObject>& last_good, const HealthCheckUi& ui,
                         const HealthCheckContext& context)
{
    auto log = services::get_logger("update");
    std::optional<fs::path> updater;
    if (const std::string why = repair_refusal(last_good, context, updater); !why.empty()) {
        ui.show_error(RESTORE_TITLE, "Aucune restauration n'est possible : " + why +
                                         ".\nReinstallez Bornelle manuellement si elle ne demarre pas.");
        return true;
    }
    // Shown before the updater starts: its wait for this process begins only
    // once the user has read it.
    ui.show_information(RESTORE_TITLE, "Restauration de la version precedente en cours.\nBornelle va se fermer.");

    const JsonObject job = repair_job(*last_good, reason, context);
    const std::string job_id = text_field(job, "job_id");
    try {
        // This repair answers a waiting request too; left there, it would
        // repair the repaired installation once more at the next start.
        clear_path(repair_request_path());
        const fs::path job_path = pending_job_path();
        write_json(job_path, job);
        auto child = launch_updater(*updater, job_path, job_id);
        if (!context.wait_ready(job_path, job_id, child.get())) {
            // An updater that never took the job must not act behind a
            // running application later.
            child->terminate_tree();
            throw std::runtime_error("l'updater n'a pas pris le job en charge");
        }
    } catch (const std::exception& e) {
        log->error("Lancement rollback echoue : {}", e.what());
        ui.show_error(RESTORE_TITLE, std::string("Le programme de mise a jour n'a pas demarre : ") + e.what());
        return true;
    }
    try {
        ui.request_quit();
    } catch (const std::exception&) {
        // The false result ends the start in any case.
    }
    return false;
}

} // namespace

JsonObject repair_job(const JsonObject& last_good, const std::string& reason, const HealthCheckContext& context)
{
    fs::path install_dir = platform::path_from_text(text_field(last_good, "install_dir"));
    if (install_dir.empty()) {
        install_dir = context.root;
    }
    std::string hash = normalised_hash_text(text_field(last_good, "sha256"));
    const bool skip_sha = hash.size() != 64;
    if (skip_sha) {
        hash = NO_HASH;
    }
    UpdateJob job;
    job.job_id = std::string(REPAIR_JOB_ID_PREFIX) + std::to_string(context.app_pid);
    job.created_at = "";
    job.from_version = "";
    job.to_version = text_field(last_good, "version");
    job.setup_path = text_field(last_good, "setup_path");
    job.sha256 = hash;
    job.package_type = "innosetup";
    job.app_pid = context.app_pid;
    job.install_dir = platform::path_text(install_dir);
    job.main_exe = platform::path_text(main_exe_in(install_dir));
    job.relaunch = true;
    job.mandatory = true;
    job.notes = "rollback:" + reason;
    job.previous_setup_path = "";
    job.previous_sha256 = "";
    job.run_smoke_test = true;
    JsonObject object = job.to_dict();
    object["rollback_only"] = true;
    object["skip_sha"] = skip_sha;
    return object;
}

bool check_and_handle_broken_install(const HealthCheckUi& ui, const HealthCheckContext& context)
{
    auto log = services::get_logger("update");
    try {
        if (updater_guard_held()) {
            log->info("Updater en cours : controle d'installation laisse a l'updater");
            return true;
        }
        // The updater's marker of a running installer, rollback or smoke test.
        const std::optional<JsonObject> marker = read_record(in_progress_path());
        const std::optional<JsonObject> verify = get_pending_verify();
        const auto [sound, detail] = critical_paths_ok(context.root, context.resources);
        if (marker || verify) {
            const std::string phase = marker ? text_field(*marker, "phase") : "";
            const std::string cut_job = text_field(marker ? *marker : *verify, "job_id");
            clear_path(pending_verify_path());
            clear_path(in_progress_path());
            // An installer stopped half-way leaves old and new files mixed,
            // which the critical paths cannot tell: put the last good back.
            if (phase == "install" || phase == "rollback") {
                log->error("Update interrompue pendant l'installeur ({}) — rollback", phase);
                record_interrupted_job(cut_job);
                return try_launch_rollback("update_interrupted", get_last_good(), ui, context);
            }
            if (!sound) {
                record_interrupted_job(cut_job);
                log->error("Install cassee apres update ({}) — rollback", detail);
                return try_launch_rollback("pending_verify_broken", get_last_good(), ui, context);
            }
            // A smoke test cut off before the updater had its result: the
            // expected version's test runs here instead.
            const std::string install_dir = marker ? text_field(*marker, "install_dir") : "";
            if (context.smoke_test && is_running_installation(install_dir, context.root)) {
                const std::string expected = text_field(marker ? *marker : *verify, "to_version");
                if (const int code = context.smoke_test(expected); code != 0) {
                    log->error("Smoke-test interrompu echoue pour {} (code {}) — rollback", expected, code);
                    record_interrupted_job(cut_job);
                    return try_launch_rollback("pending_verify_broken", get_last_good(), ui, context);
                }
                record_passed_job(cut_job);
            }
            log->info("pending_verify present mais install OK — clear");
        }
        if (!sound) {
            log->error("Install cassee : {}", detail);
            const std::string beginning = "L'installation de Bornelle semble endommagee.\nDetail : " + detail + "\n\n";
            const std::optional<JsonObject> last_good = get_last_good();
            if (last_good && is_file(platform::path_from_text(text_field(*last_good, "setup_path")))) {
                if (ui.ask_yes_no(DAMAGED_TITLE,
                                  beginning +
                                      "Une version precedente est disponible en cache.\nRestaurer maintenant ?")) {
                    return try_launch_rollback("boot_critical_paths", last_good, ui, context);
                }
                return false;
            }
            ui.show_error(DAMAGED_TITLE, beginning + "Reinstallez Bornelle manuellement.");
            return false;
        }
        if (auto reason = read_repair_request()) {
            clear_path(repair_request_path());
            return try_launch_rollback(*reason, get_last_good(), ui, context);
        }
    } catch (const std::exception& e) {
        // The update folder itself cannot be made: nothing to repair from.
        log->error("Controle d'installation impossible : {}", e.what());
    }
    return true;
}

} // namespace bornelle::update
