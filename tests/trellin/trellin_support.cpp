/*
 * Builds the temporary installation and update folder of UpdaterWorld, runs Trellin on a job in
 * them and gathers its logs. A test first puts the installers and the job in place, then calls
 * run_trellin, which saves the job and enters the program's own run(), and reads the logs last.
 */
#include "tests/trellin/trellin_support.h"

#include "trellin/updater.h"

#include "platform/executable_name.h"
#include "platform/path_text.h"
#include "platform/sha256.h"

namespace trellin::testing {

namespace fs = std::filesystem;
using bornelle::testing::write_file;

std::string sha256_of(const std::string& bytes)
{
    return platform::sha256_hex(bytes);
}

UpdaterWorld::UpdaterWorld(const std::string& app_bytes)
{
    // The paths come from the member initialisers, which have run by now. The job is still null
    // here.
    write_file(app, app_bytes);
    write_file(installed_updater, "updater");
}

fs::path UpdaterWorld::user_updater(const std::string& job_id) const
{
    return updates / "updater" / job_id / platform::executable_name("Trellin");
}

nlohmann::ordered_json UpdaterWorld::job_between(const fs::path& setup, const std::string& setup_bytes,
                                                 const fs::path& previous, const std::string& previous_bytes) const
{
    // The hashes come from the bytes passed in, not from the files, so a test must write the same
    // bytes to both paths or the job will not match.
    return nlohmann::ordered_json{{"schema_version", 2},
                                  {"from_version", "1.3.3"},
                                  {"to_version", "1.4.0"},
                                  {"setup_path", platform::path_text(setup)},
                                  {"sha256", sha256_of(setup_bytes)},
                                  {"app_pid", 0},
                                  {"install_dir", platform::path_text(install)},
                                  {"main_exe", platform::path_text(app)},
                                  {"previous_setup_path", platform::path_text(previous)},
                                  {"previous_sha256", sha256_of(previous_bytes)}};
}

int UpdaterWorld::run_trellin(const fs::path& self_exe, const std::vector<std::string>& extra, double pause_scale,
                              std::function<bool(const fs::path&)> writable, platform::TrustVerifier trust)
{
    // Saved at each run, so changes to job count up to this call and not after it.
    write_file(job_path, job.dump(2));
    std::vector<std::string> args{"--job", platform::path_text(job_path)};
    args.insert(args.end(), extra.begin(), extra.end());
    Environment environment{processes, clock, self_exe, out, err, pause_scale, std::move(writable), std::move(trust)};
    return run(args, environment);
}

std::string UpdaterWorld::log_text() const
{
    std::string text;
    // Throws when the logs folder does not exist, so a run must have come first.
    for (const auto& entry : fs::directory_iterator(updates / "logs")) {
        text += bornelle::testing::read_file(entry.path());
    }
    return text;
}

} // namespace trellin::testing
