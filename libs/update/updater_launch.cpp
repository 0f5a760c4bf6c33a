#include "update/updater_launch.h"

#include "base/core/logging.h"
#include "base/models/errors.h"
#include "platform/ascii_case.h"
#include "platform/file_copy.h"
#include "platform/path_text.h"
#include "platform/sha256.h"
#include "update/install_layout.h"
#include "update/state_files.h"
#include "update/update_paths.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace bornelle::update {

namespace {

fs::path resolved(const fs::path& path)
{
    std::error_code ec;
    fs::path out = fs::weakly_canonical(fs::absolute(path, ec), ec);
    return ec ? fs::absolute(path).lexically_normal() : out;
}

// Component by component, letters without regard to case as Windows does.
bool lies_inside(const fs::path& candidate, const fs::path& folder)
{
    auto c = candidate.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++c) {
        if (f->empty()) {
            continue; // a trailing separator
        }
        if (c == candidate.end() || !platform::iequals_ascii(platform::path_text(*f), platform::path_text(*c))) {
            return false;
        }
    }
    return true;
}

bool is_file(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// The copies earlier jobs left under updates/updater/, but `keep`'s. Only
// while no updater holds its guard, so none of them is running; a folder the
// system still holds is left for the next time.
void remove_earlier_copies(const fs::path& keep)
{
    if (updater_guard_held()) {
        return;
    }
    std::error_code ec;
    std::vector<fs::path> earlier;
    for (fs::directory_iterator it(keep.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename() != keep.filename()) {
            earlier.push_back(it->path());
        }
    }
    for (const fs::path& folder : earlier) {
        fs::remove_all(folder, ec);
    }
}

} // namespace

std::optional<fs::path> resolve_updater_exe(const fs::path& install_dir)
{
    auto log = services::get_logger("update");
    const fs::path root = resolved(install_dir);
    const fs::path candidate = resolved(updater_in(install_dir));
    if (!lies_inside(candidate, root)) {
        log->error("Chemin updater hors install_dir : {}", platform::path_text(candidate));
        return std::nullopt;
    }
    if (!is_file(candidate)) {
        log->warn("Trellin.exe introuvable : {}", platform::path_text(candidate));
        return std::nullopt;
    }
    return candidate;
}

fs::path updater_copy_path(const fs::path& updater_exe, const std::string& job_id)
{
    return updates_dir() / "updater" / safe_version(job_id) / updater_exe.filename();
}

bool updater_guard_held()
{
    return platform::processes().instance_guard(UPDATER_GUARD_NAME)->held_elsewhere();
}

std::unique_ptr<platform::ChildProcess> launch_updater(const fs::path& updater_exe, const fs::path& job_path,
                                                       const std::string& job_id)
{
    const fs::path updater = resolved(updater_exe);
    const fs::path job = resolved(job_path);
    if (!is_file(updater)) {
        throw models::UpdateError("Updater manquant : " + platform::path_text(updater));
    }
    if (!is_file(job)) {
        throw models::UpdateError("Job manquant : " + platform::path_text(job));
    }

    // A running program cannot be replaced: the installer must find the
    // installation's updater free, so a copy of this job does the work.
    const fs::path copy = updater_copy_path(updater, job_id);
    const fs::path folder = copy.parent_path();
    remove_earlier_copies(folder);
    fs::create_directories(folder);
    platform::copy_file_replacing(updater, copy);
    const std::string original_hash = platform::sha256_file(updater);
    if (platform::sha256_file(copy) != original_hash) {
        throw models::UpdateError("Copie de l'updater invalide : " + platform::path_text(copy));
    }
    clear_path(job.parent_path() / READY_MARKER_FILE);

    platform::StartOptions options;
    options.argv = {platform::path_text(copy), "--job", platform::path_text(job)};
    options.working_dir = folder;
    options.detached = true;
    options.new_process_group = true;
    options.no_window = true;
    options.leave_parent_job = true;

    std::string shown;
    for (const std::string& arg : options.argv) {
        shown += (shown.empty() ? "" : " ") + arg;
    }
    services::get_logger("update")->info("Lancement updater : {}", shown);
    std::error_code error;
    auto child = platform::processes().start(options, error);
    if (!child) {
        throw std::system_error(error, "Lancement de l'updater impossible");
    }
    return child;
}

bool wait_for_updater_ready(const fs::path& job_path, const std::string& job_id, platform::ChildProcess* updater,
                            std::chrono::milliseconds timeout)
{
    const fs::path marker = resolved(job_path).parent_path() / READY_MARKER_FILE;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The updater takes a job a few milliseconds after its start: look again
    // after 1 ms, then at growing intervals up to 20 ms.
    std::chrono::milliseconds pause{1};
    while (true) {
        if (auto object = read_json(marker); object && text_field(*object, "job_id") == job_id) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // The wait doubles as the pause between looks; an updater that has
        // already ended will never write the marker.
        if (updater != nullptr && updater->wait_for(pause)) {
            if (auto object = read_json(marker); object && text_field(*object, "job_id") == job_id) {
                return true;
            }
            return false;
        }
        if (updater == nullptr) {
            std::this_thread::sleep_for(pause);
        }
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

} // namespace bornelle::update
