#include "trellin/updater.h"

#include "trellin/application_runs.h"
#include "trellin/command_line.h"
#include "trellin/elevation.h"
#include "trellin/exit_codes.h"
#include "trellin/installation.h"
#include "trellin/job.h"
#include "trellin/state_files.h"
#include "trellin/test_hooks.h"
#include "trellin/waiting.h"

#include "platform/command_line.h"
#include "platform/executable_name.h"
#include "platform/path_text.h"
#include "platform/user_folders.h"

#include <ctime>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>

namespace trellin {

namespace {

namespace fs = std::filesystem;

// Pause after the application's process has ended, longest wait for other
// processes of its program, pause between releasing the guard and asking
// for elevation, pause before the smoke test, pause before the relaunch.
constexpr double PAUSE_AFTER_APP_SEC = 1.0;
constexpr double MAIN_EXE_WAIT_SEC = 20.0;
constexpr double PAUSE_BEFORE_ELEVATION_SEC = 0.4;
constexpr double PAUSE_BEFORE_SMOKE_SEC = 1.0;
constexpr double PAUSE_BEFORE_RELAUNCH_SEC = 1.5;

// How a failed installation or smoke test is recorded: without a rollback,
// and when the rollback failed too.
struct FailedStep {
    const char* status;
    int code;
    const char* status_after_rollback;
    // The restored version is tested once more, only for the log.
    bool test_restored;
};
constexpr FailedStep INSTALL_FAILED{"failed_inno", exit_codes::ERR_INNO, "failed_inno_rollback", false};
constexpr FailedStep SMOKE_FAILED{"failed_smoke", exit_codes::ERR_SMOKE, "failed_smoke_rollback", true};

// The exit code a phase ends the run with; absent, the next phase follows.
using Ending = std::optional<int>;
constexpr Ending GO_ON = std::nullopt;

// One job, from loading to its recorded outcome, while the guard is held.
class JobRun {
public:
    JobRun(Services& services, const Args& args, fs::path updates, const std::vector<std::string>& own_arguments,
           platform::InstanceGuard& guard)
        : m_services(services), m_log(services.log), m_args(args), m_updates(std::move(updates)),
          m_own_arguments(own_arguments), m_guard(guard)
    {
    }

    int execute()
    {
        int code = exit_codes::OK;
        try {
            code = phases();
        } catch (const std::exception& failure) {
            code = unexpected(unexpected_failure(failure));
        }
        // Let go of the held installer while the guard is still held: the
        // next run clears the folder of held copies.
        m_setup.reset();
        return code;
    }

private:
    using Phase = Ending (JobRun::*)();

    // The run, phase after phase; each one ends it or hands on to the next.
    int phases()
    {
        static constexpr Phase PHASES[] = {
            &JobRun::take_job,
            &JobRun::check_installer,
            &JobRun::wait_for_application,
            &JobRun::hand_over_to_elevated_instance,
            &JobRun::install,
            &JobRun::smoke_test,
        };
        for (const Phase phase : PHASES) {
            if (const Ending end = (this->*phase)()) {
                return *end;
            }
        }
        // Installed and tested: the new version stays.
        return finish(false);
    }

    // Loads and checks the job, then tells the application it is taken.
    Ending take_job()
    {
        Result<Job> loaded = load_job(platform::path_from_text(m_args.job), m_log);
        if (const Ending end = on_unexpected(loaded)) {
            return end;
        }
        if (!loaded) {
            m_log.error(loaded.failure().message);
            return exit_codes::ERR_JOB;
        }
        m_job = std::move(loaded).value();
        const Job& job = *m_job;
        if (m_args.elevated) {
            const Result<void> allowed =
                check_job_for_elevation(job, platform::path_from_text(m_args.job), m_services.executable_dir);
            if (!allowed) {
                m_log.error(allowed.failure().message);
                return exit_codes::ERR_JOB;
            }
        }
        if (const Ending end = on_unexpected(write_ready_marker(job.raw_path.parent_path(), job.job_id))) {
            return end;
        }
        kill_point("job_loaded");
        // Copies pinned by a run that was killed; with the guard held, no
        // other run can be using them.
        std::error_code ignored;
        fs::remove_all(pinned_folder(), ignored);
        return GO_ON;
    }

    // Holds the installer and checks its hash and its signer. An installer
    // refused is recorded at once, but the application quits once it has
    // seen the ready marker: it is started again only once it is gone.
    Ending check_installer()
    {
        const Job& job = *m_job;
        // Held from the hash check until the installer has run, so the
        // file checked is the file run.
        Result<std::unique_ptr<platform::PinnedFile>> pinned =
            pin_installer(m_services, job.setup_path, pinned_folder());
        if (!pinned) {
            return unexpected(pinned.failure());
        }
        m_setup = std::move(pinned).value();
        if (!job.skip_sha) {
            const Result<void> hashed = verify_setup_sha256(m_services, *m_setup, job.sha256);
            if (const Ending end = on_unexpected(hashed)) {
                return end;
            }
            if (!hashed) {
                return refuse_installer(hashed.failure(), "failed_sha");
            }
        }
        // Checked by every instance, the elevated one included: it trusts
        // nothing that the first one found.
        if (const Result<void> trusted = verify_installer_trust(m_services, *m_setup, job.setup_path, job.install_dir);
            !trusted) {
            return refuse_installer(trusted.failure(), "failed_signature");
        }
        kill_point("hash_checked");
        return GO_ON;
    }

    int refuse_installer(const Failure& refusal, const std::string& status)
    {
        m_log.error(refusal.message);
        record(status);
        m_app_gone = wait_for_pid(m_services, m_job->app_pid, m_args.wait_timeout).ok();
        return leave(exit_codes::ERR_SETUP);
    }

    Ending wait_for_application()
    {
        const Job& job = *m_job;
        if (!wait_for_pid(m_services, job.app_pid, m_args.wait_timeout)) {
            record("failed_wait");
            return exit_codes::ERR_WAIT_APP;
        }
        m_app_gone = true;
        m_services.pause(PAUSE_AFTER_APP_SEC);
        // Copies still running cost only the warning: the installer is told
        // to close them.
        static_cast<void>(wait_main_exe_gone(m_services, job.main_exe, MAIN_EXE_WAIT_SEC));
        kill_point("app_gone");
        return GO_ON;
    }

    // Only when the installation folder needs an administrator: the
    // installation's own updater does the job elevated, and its code ends
    // this run.
    Ending hand_over_to_elevated_instance()
    {
        const Job& job = *m_job;
        if (!needs_elevation(m_services, job.install_dir)) {
            return GO_ON;
        }
        if (m_args.elevated) {
            m_log.error("Toujours pas admin apres UAC");
            record("failed_uac");
            return leave(exit_codes::ERR_UAC);
        }
        m_log.info("Elevation requise pour " + platform::path_text(job.install_dir));
        m_setup.reset();
        m_guard.release();
        m_services.pause(PAUSE_BEFORE_ELEVATION_SEC);
        // Never this program, which may be the copy in the user's own
        // update folder: the installation's updater, which only an
        // administrator can change.
        const fs::path program = installation_updater(job.install_dir);
        std::error_code ec;
        if (!fs::is_regular_file(program, ec)) {
            m_log.error("Updater de l'installation introuvable : " + platform::path_text(program));
            record("failed_uac");
            return leave(exit_codes::ERR_UAC);
        }
        const Result<std::uint32_t> code = run_elevated_instance(m_services, program, m_own_arguments);
        if (const Ending end = on_unexpected(code)) {
            return end;
        }
        if (!code) {
            record("failed_uac");
            return leave(exit_codes::ERR_UAC);
        }
        // The elevated instance did the job and recorded it; this one,
        // which runs with the user's own rights, does the relaunch.
        return leave(code.value() <= 10 ? static_cast<int>(code.value()) : exit_codes::ERR_GENERIC);
    }

    Ending install()
    {
        if (const Ending end = on_unexpected(set_phase("install"))) {
            return end;
        }
        kill_point("install_marked");
        const Result<void> installed = run_installer(*m_setup);
        m_setup.reset();
        kill_point("installer_done");
        if (!installed) {
            return recover(INSTALL_FAILED);
        }
        return GO_ON;
    }

    Ending smoke_test()
    {
        const Job& job = *m_job;
        if (!job.run_smoke_test) {
            return GO_ON;
        }
        if (const Ending end = on_unexpected(set_phase("smoke"))) {
            return end;
        }
        if (const Ending end = on_unexpected(set_pending_verify(m_updates, job.to_version, job.job_id))) {
            return end;
        }
        kill_point("pending_verify_written");
        m_services.pause(PAUSE_BEFORE_SMOKE_SEC);
        const Result<void> passed = run_app_smoke_test(m_services, app_to_run(), job.to_version, m_args.smoke_timeout);
        clear_pending_verify(m_updates);
        kill_point("smoke_done");
        if (!passed) {
            m_log.error("Smoke-test echoue pour " + job.to_version);
            return recover(SMOKE_FAILED);
        }
        return GO_ON;
    }

    Result<void> run_installer(const platform::PinnedFile& setup)
    {
        const Job& job = *m_job;
        const Result<std::uint32_t> code =
            run_inno_silent(m_services, setup, job.setup_path, job.install_dir, m_args.install_timeout);
        if (!code) {
            m_log.error_with_trace("Inno exception : " + code.failure().message, code.failure().message);
            return code.failure();
        }
        if (code.value() != INNO_OK) {
            const std::string message = "Inno a echoue (code " + std::to_string(code.value()) + ")";
            m_log.error(message);
            return Failure{message};
        }
        return {};
    }

    // After a failed installation or smoke test: the previous version put
    // back when the job allows it, otherwise the failure recorded.
    int recover(const FailedStep& failed)
    {
        if (!can_roll_back()) {
            record(failed.status);
            return leave(failed.code);
        }
        const Result<void> rolled_back = roll_back();
        if (const Ending end = on_unexpected(rolled_back)) {
            return *end;
        }
        if (!rolled_back) {
            record(failed.status_after_rollback);
            return leave(exit_codes::ERR_ROLLBACK);
        }
        if (failed.test_restored && fs::is_regular_file(installed_app())) {
            const Job& job = *m_job;
            static_cast<void>(run_app_smoke_test(m_services, installed_app(),
                                                 job.from_version.empty() ? job.to_version : job.from_version,
                                                 m_args.smoke_timeout));
        }
        return finish(true);
    }

    bool can_roll_back() const { return !m_job->rollback_only && m_job->previous_setup_path.has_value(); }

    Result<void> roll_back()
    {
        if (Result<void> marked = set_phase("rollback"); !marked) {
            return marked;
        }
        const Job& job = *m_job;
        return rollback_with_previous(m_services, job.previous_setup_path, job.install_dir, job.previous_sha256,
                                      m_args.install_timeout, pinned_folder());
    }

    // The job's outcome recorded: the new version, or the previous one put
    // back.
    int finish(bool rolled_back)
    {
        const Job& job = *m_job;
        if (rolled_back) {
            mark_job_done(job, "rolled_back", m_log);
            if (job.previous_setup_path && !job.from_version.empty()) {
                const Result<void> recorded = record_last_good(m_updates, job.from_version, *job.previous_setup_path,
                                                               job.previous_sha256, job.install_dir, m_log);
                if (!recorded) {
                    return unexpected(recorded.failure());
                }
            }
            m_log.warning("Update annulee — restaure " + job.from_version);
        } else {
            mark_job_done(job, "succeeded", m_log);
            const Result<void> recorded = record_last_good(m_updates, job.to_version, job.setup_path,
                                                           job.skip_sha ? "" : job.sha256, job.install_dir, m_log);
            if (!recorded) {
                return unexpected(recorded.failure());
            }
            m_log.info("Installation reussie " + job.from_version + " -> " + job.to_version);
        }
        clear_in_progress(m_updates);
        kill_point("outcome_recorded");
        return leave(exit_codes::OK);
    }

    // Ends the run on a failure that no step expects (a state file that
    // cannot be written, an installer that cannot be read): the job stays
    // pending and the marker of a running installation stays for the next
    // start to see.
    int unexpected(const Failure& failure)
    {
        m_setup.reset();
        m_log.error_with_trace("Echec updater : " + failure.message, failure.message);
        return leave(exit_codes::ERR_GENERIC);
    }

    // The ending of a step's unexpected failure; the step's own failures
    // are for its phase to judge.
    template <class T> Ending on_unexpected(const Result<T>& result)
    {
        if (!result && result.failure().unexpected) {
            return unexpected(result.failure());
        }
        return GO_ON;
    }

    // Renames the job after its outcome; the run is over, so the marker of
    // a running installation goes too.
    void record(const std::string& status)
    {
        mark_job_done(*m_job, status, m_log);
        clear_in_progress(m_updates);
    }

    Result<void> set_phase(const std::string& phase)
    {
        const Job& job = *m_job;
        return write_in_progress(m_updates, {job.job_id, job.from_version, job.to_version, job.install_dir, phase});
    }

    // Every ending after the application has quit for this job starts it
    // again when the job asks for it: the user is never left without the
    // program. A failure restarts only an installed Bornelle; the elevated
    // instance never starts it (the application never runs elevated).
    int leave(int code)
    {
        if (!m_job || !m_app_gone || !m_job->relaunch || m_args.elevated || code == exit_codes::ERR_JOB ||
            code == exit_codes::ERR_WAIT_APP || code == exit_codes::ERR_MUTEX) {
            return code;
        }
        std::error_code ec;
        const bool installed = fs::is_regular_file(installed_app(), ec);
        if (code != exit_codes::OK && !installed) {
            return code;
        }
        m_services.pause(PAUSE_BEFORE_RELAUNCH_SEC);
        const bool started = relaunch_app(m_services, installed ? installed_app() : m_job->main_exe).ok();
        return !started && code == exit_codes::OK ? exit_codes::ERR_RELAUNCH : code;
    }

    fs::path installed_app() const { return m_job->install_dir / platform::executable_name("Bornelle"); }

    fs::path app_to_run() const
    {
        std::error_code ec;
        return fs::is_regular_file(installed_app(), ec) ? installed_app() : m_job->main_exe;
    }

    fs::path pinned_folder() const { return m_updates / "pinned"; }

    Services& m_services;
    Log& m_log;
    const Args& m_args;
    fs::path m_updates;
    const std::vector<std::string>& m_own_arguments;
    platform::InstanceGuard& m_guard;
    std::optional<Job> m_job;
    // The installer held from its checks until it has run.
    std::unique_ptr<platform::PinnedFile> m_setup;
    bool m_app_gone = false;
};

// The update folder this run keeps its state and log in. The elevated
// instance may run under another account, whose own folder the application
// never reads: it uses the folder of the job file it was given.
fs::path state_folder(const ParsedArgs& parsed)
{
    std::error_code ec;
    if (const Args* args = std::get_if<Args>(&parsed); args && args->elevated) {
        fs::path folder = fs::absolute(platform::path_from_text(args->job), ec).parent_path();
        if (!ec && fs::is_directory(folder, ec)) {
            return folder;
        }
    }
    try {
        return updates_dir();
    } catch (const fs::filesystem_error&) {
        return platform::user_data_dir() / "updates";
    }
}

} // namespace

int run(const std::vector<std::string>& args, Environment& environment)
{
    const ParsedArgs parsed = parse_args(args);
    const fs::path updates = state_folder(parsed);
    Log log;
    log.open(updates / "logs", std::time(nullptr));
    Services services{environment.processes,
                      environment.clock,
                      log,
                      environment.pause_scale,
                      environment.folder_is_writable,
                      environment.trust,
                      environment.self_exe.parent_path()};

    if (const auto* error = std::get_if<ArgsError>(&parsed)) {
        environment.err << usage_text() << "Trellin: erreur: " << error->message << "\n";
        log.error("Ligne de commande invalide : " + error->message);
        return exit_codes::ERR_JOB;
    }
    if (std::holds_alternative<HelpRequested>(parsed)) {
        environment.out << help_text();
        return exit_codes::OK;
    }
    const Args& options = std::get<Args>(parsed);
    std::vector<std::string> shown{platform::path_text(environment.self_exe)};
    shown.insert(shown.end(), args.begin(), args.end());
    log.info(std::string("Trellin demarre (admin=") + flag_text(environment.processes.is_elevated()) +
             ", elevated_flag=" + flag_text(options.elevated) + ")");
    log.info("argv=" + platform::join_windows_command_line(shown));

    Result<std::unique_ptr<platform::InstanceGuard>> guard = acquire_single_instance(services);
    if (!guard) {
        return exit_codes::ERR_MUTEX;
    }
    JobRun job_run(services, options, updates, args, *guard.value());
    const int code = job_run.execute();
    guard.value()->release();
    return code;
}

} // namespace trellin
