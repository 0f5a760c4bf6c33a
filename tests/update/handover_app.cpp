// Stands in for the application at the moment it hands a job to the real
// updater, with the application's own code for both ways, and then ends as
// the application does, so that the updater can carry the job out:
//   handover_app repair INSTALL_DIR
//       the start-up health check of that installation (a question is
//       answered yes)
//   handover_app update INSTALL_DIR VERSION SHA256
//       the accepted offer of VERSION, its installer already in the cache
// Prints each message shown as "TITLE: TEXT", and, for the updater once it
// has taken the job, "updater pid=… job_id=…", "exe=…" and "cwd=…" (the
// program and working folder of the running process, as the system tells them). Exit 0
// when the updater took the job, 1 when the start or the pipeline went on
// without it, 2 for a usage error.
#include "online/online_records.h"
#include "platform/path_text.h"
#include "platform/process_id.h"
#include "tests/support/process_place.h"
#include "update/health_check.h"
#include "update/install_layout.h"
#include "update/update_pipeline.h"
#include "update/updater_launch.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace bornelle::update;

// Notes where the started updater runs from, then waits for its marker as
// the application does.
bool note_and_wait(const fs::path& job, const std::string& job_id, platform::ChildProcess* updater)
{
    if (updater != nullptr) {
        const bornelle::testing::ProcessPlace place = bornelle::testing::process_place(updater->id());
        std::printf("updater pid=%lld job_id=%s\n", static_cast<long long>(updater->id()), job_id.c_str());
        std::printf("exe=%s\n", platform::path_text(place.image).c_str());
        std::printf("cwd=%s\n", platform::path_text(place.working_dir).c_str());
    }
    return wait_for_updater_ready(job, job_id, updater);
}

int repair(const fs::path& install)
{
    HealthCheckUi ui;
    const auto show = [](const std::string& title, const std::string& text) {
        std::printf("%s: %s\n", title.c_str(), text.c_str());
    };
    ui.ask_yes_no = [&](const std::string& title, const std::string& text) {
        show(title, text);
        return true;
    };
    ui.show_error = show;
    ui.show_information = show;
    ui.request_quit = [] {};
    HealthCheckContext context;
    context.root = install;
    context.resources = install / INTERNAL_DIR;
    context.app_pid = static_cast<std::int64_t>(platform::current_process_id());
    context.wait_ready = note_and_wait;
    return check_and_handle_broken_install(ui, context) ? 1 : 0;
}

int update(const fs::path& install, const std::string& version, const std::string& sha256)
{
    bornelle::online::UpdateInfo info;
    info.version = version;
    // Never fetched: the installer is in the cache.
    info.url = "https://updates.invalid/files/Bornelle_Setup_" + version + ".exe";
    info.sha256 = sha256;
    info.auto_update = true;
    info.notes = "Corrections";
    PipelineOptions options;
    options.install_dir = install;
    options.wait_ready = note_and_wait;
    try {
        prepare_and_launch_update(info, "1.3.3", options);
    } catch (const std::exception& e) {
        std::printf("pipeline: %s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (args.size() == 2 && args[0] == "repair") {
        return repair(platform::path_from_text(args[1]));
    }
    if (args.size() == 4 && args[0] == "update") {
        return update(platform::path_from_text(args[1]), args[2], args[3]);
    }
    std::fputs("usage: handover_app repair INSTALL_DIR | update INSTALL_DIR VERSION SHA256\n", stderr);
    return 2;
}
