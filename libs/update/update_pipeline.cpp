#include "update/update_pipeline.h"

#include "base/core/logging.h"
#include "base/models/errors.h"
#include "platform/ascii_case.h"
#include "platform/path_text.h"
#include "platform/sha256.h"
#include "update/install_layout.h"
#include "update/state_files.h"
#include "update/update_paths.h"
#include "update/updater_launch.h"

#include <system_error>

namespace fs = std::filesystem;

namespace bornelle::update {

namespace {

bool is_file(const fs::path& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

std::string hash_or_empty(const fs::path& path)
{
    try {
        return platform::sha256_file(path);
    } catch (const std::exception&) {
        return {};
    }
}

void stop_if_cancelled(const PipelineOptions& options)
{
    if (options.cancel != nullptr && options.cancel->load()) {
        throw models::UpdateError("Mise a jour annulee.");
    }
}

// resolve_previous_setup with last_good.json's record already read.
std::pair<std::optional<fs::path>, std::string> previous_setup(const std::string& from_version,
                                                               const std::optional<JsonObject>& last_good)
{
    if (last_good) {
        const fs::path setup = platform::path_from_text(text_field(*last_good, "setup_path"));
        const std::string version = text_field(*last_good, "version");
        if (is_file(setup) && (from_version.empty() || version.empty() || version == from_version)) {
            return {setup, text_field(*last_good, "sha256")};
        }
    }
    if (!from_version.empty()) {
        if (auto cached = find_cached_setup(from_version)) {
            return {*cached, hash_or_empty(*cached)};
        }
    }
    return {std::nullopt, ""};
}

} // namespace

const char* phase_name(PipelinePhase phase)
{
    switch (phase) {
    case PipelinePhase::cache:
        return "cache";
    case PipelinePhase::download:
        return "download";
    case PipelinePhase::sha256:
        return "sha256";
    case PipelinePhase::authenticode:
        return "authenticode";
    case PipelinePhase::job:
        return "job";
    case PipelinePhase::launch:
        return "launch";
    }
    return "";
}

std::string _filename_from_url(const std::string& url, const std::string& version)
{
    std::string path = url;
    if (auto scheme = path.find("://"); scheme != std::string::npos) {
        path = path.substr(scheme + 3);
        const auto slash = path.find('/');
        path = slash == std::string::npos ? std::string() : path.substr(slash);
    }
    path = path.substr(0, path.find_first_of("?#"));
    std::string last = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    if (platform::ends_with_ascii_nocase(last, ".exe")) {
        return last;
    }
    return "Bornelle_Setup_" + version + ".exe";
}

std::pair<std::optional<fs::path>, std::string> resolve_previous_setup(const std::string& from_version)
{
    return previous_setup(from_version, get_last_good());
}

PrepareResult prepare_and_launch_update(const online::UpdateInfo& info, const std::string& current_version,
                                        const PipelineOptions& options)
{
    auto log = services::get_logger("update");
    const auto report = [&](std::int64_t done, std::int64_t total, PipelinePhase phase) {
        if (options.progress) {
            options.progress(done, total, phase);
        }
    };

    if (!info.sha256 || info.sha256->empty()) {
        throw models::UpdateError("SHA-256 manquant : auto-update impossible.");
    }
    if (!info.package_type.empty() && info.package_type != "innosetup") {
        throw models::UpdateError("package_type non supporté pour auto-update : " + info.package_type);
    }
    if (!info.auto_update) {
        throw models::UpdateError("Release non eligible auto-update (auto_update=false).");
    }
    // The running updater works from pending_job.json: a second job would
    // replace it under its feet, and the second updater could not start.
    if (updater_guard_held()) {
        throw models::UpdateError("Une mise a jour est deja en cours : reessayez quand elle sera terminee.");
    }
    const fs::path install_dir = options.install_dir.empty() ? install_root() : options.install_dir;
    const std::optional<fs::path> updater = resolve_updater_exe(install_dir);
    if (!updater) {
        throw models::UpdateError("Trellin.exe introuvable dans le dossier updater\\ de l'installation.\nInstallez une "
                                  "build qui inclut l'updater, ou utilisez le telechargement manuel.");
    }

    const std::optional<JsonObject> last_good = get_last_good();
    auto [previous, previous_hash] = previous_setup(current_version, last_good);
    if (previous && options.require_authenticode) {
        // The updater would refuse it at the worst moment, after a failed
        // installation: better no rollback target than one that cannot run.
        if (std::optional<std::string> refusal = installer_refusal(*previous, install_dir, options.trust)) {
            log->warn("Setup precedent refuse, pas de rollback : {}", refusal->substr(0, refusal->find('\n')));
            previous.reset();
            previous_hash.clear();
        }
    }
    if (previous) {
        log->info("Rollback possible via {}", platform::path_text(*previous));
        if (!last_good) {
            record_last_good(current_version, platform::path_text(*previous), previous_hash,
                             platform::path_text(install_dir));
        }
    } else {
        log->warn("Aucun Setup {} en cache : rollback auto indisponible pour cette update", current_version);
    }

    const fs::path setup = cached_setup_path(info.version, _filename_from_url(info.url, info.version));
    report(0, 0, PipelinePhase::cache);
    // A hit has just hashed the installer to the offered value, which is
    // then 64 hexadecimal digits; the updater hashes it once more, holding
    // the file, before it runs it.
    const bool cache_hit = cache_is_valid(setup, info.sha256);
    if (cache_hit) {
        log->info("Cache hit : {}", platform::path_text(setup));
        report(1, 1, PipelinePhase::cache);
    } else {
        report(0, -1, PipelinePhase::download);
        download_to_file(
            info.url, setup, options.download_timeout,
            [&](std::int64_t done, std::int64_t total) { report(done, total, PipelinePhase::download); },
            DOWNLOAD_CHUNK_SIZE, options.cancel, options.download);
    }

    report(0, 1, PipelinePhase::sha256);
    if (!cache_hit) {
        verify_sha256(setup, *info.sha256);
    }
    report(1, 1, PipelinePhase::sha256);

    report(0, 1, PipelinePhase::authenticode);
    if (options.require_authenticode) {
        if (std::optional<std::string> refusal = installer_refusal(setup, install_dir, options.trust)) {
            throw models::UpdateError(*refusal);
        }
    } else {
        verify_authenticode(setup, false, options.trust);
    }
    report(1, 1, PipelinePhase::authenticode);

    // The last moment a cancel is taken: once the job is written it is the
    // updater's.
    stop_if_cancelled(options);
    report(0, 1, PipelinePhase::job);
    NewJob args;
    args.from_version = current_version;
    args.to_version = info.version;
    args.setup_path = setup;
    args.sha256 = *info.sha256;
    args.install_dir = install_dir;
    args.main_exe = main_exe_in(install_dir);
    args.package_type = info.package_type.empty() ? "innosetup" : info.package_type;
    args.mandatory = info.mandatory;
    args.notes = info.notes;
    args.previous_setup_path = previous;
    args.previous_sha256 = previous ? previous_hash : "";
    const UpdateJob job = new_job(args);
    const fs::path job_path = write_pending_job(job);
    report(1, 1, PipelinePhase::job);

    report(0, 1, PipelinePhase::launch);
    auto child = launch_updater(*updater, job_path, job.job_id);
    const auto wait = options.wait_ready ? options.wait_ready
                                         : [](const fs::path& path, const std::string& id, platform::ChildProcess* c) {
                                               return wait_for_updater_ready(path, id, c);
                                           };
    if (!wait(job_path, job.job_id, child.get())) {
        // An updater that never took the job must not act behind the
        // application later; the job stays for the next try.
        child->terminate_tree();
        throw models::UpdateError("Le programme de mise a jour n'a pas demarre : la mise a jour n'a pas ete "
                                  "prise en charge.");
    }
    report(1, 1, PipelinePhase::launch);
    return {job, job_path, setup, updater_copy_path(*updater, job.job_id)};
}

} // namespace bornelle::update
