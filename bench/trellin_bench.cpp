// Trellin's own cost for a successful job, and how soon the wait for the
// application returns once it has ended. Real processes: the fake installer
// and fake application of the tests, which do their work and exit at once;
// the flow's fixed pauses (1.0 s, 1.0 s, 1.5 s) are set to zero, so what is
// timed is Trellin's own work plus the two short child runs.
#include "trellin/services.h"
#include "trellin/updater.h"
#include "trellin/waiting.h"

#include "platform/environment.h"
#include "platform/executable_name.h"
#include "platform/path_text.h"
#include "platform/process.h"
#include "platform/sha256.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path built(const std::string& name)
{
    return fs::path(BORNELLE_BIN_DIR) / platform::executable_name(name);
}

std::string read_all(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The fake release format of tests/trellin/programs: JSON, length, end mark.
void write_release(const fs::path& target, const fs::path& program, const nlohmann::json& trailer)
{
    fs::create_directories(target.parent_path());
    const std::string text = trailer.dump();
    char size[16];
    std::snprintf(size, sizeof size, "%010zu", text.size());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << read_all(program) << text << '\n' << size << " FAKE-RELEASE\n";
    out.close();
    fs::permissions(target, fs::perms::owner_all);
}

void BM_SuccessfulJob(benchmark::State& state)
{
    const fs::path root = fs::temp_directory_path() / ("trellin-bench-" + std::to_string(std::rand()));
    const fs::path updates = root / "local" / "Bornelle" / "updates";
    const fs::path install = root / "Programs" / "Bornelle";
    const fs::path app = install / platform::executable_name("Bornelle");
    const fs::path setup = updates / "cache" / "1.4.0" / "setup.exe";
    write_release(app, built("fake_app"), {{"version", "1.3.3"}});
    write_release(setup, built("fake_installer"),
                  {{"payload", {{"version", "1.4.0"}, {"app", {{"version", "1.4.0"}}}}}});
    platform::set_env("LOCALAPPDATA", platform::path_text(root / "local"));
    platform::set_env("FAKE_PROGRAMS_DIR", BORNELLE_BIN_DIR);
    platform::set_env("FAKE_APP_RECORD", platform::path_text(root / "launches.log"));
    const nlohmann::ordered_json job{{"schema_version", 2},
                                     {"job_id", "bench"},
                                     {"from_version", "1.3.3"},
                                     {"to_version", "1.4.0"},
                                     {"setup_path", platform::path_text(setup)},
                                     {"sha256", platform::sha256_file(setup)},
                                     {"app_pid", 0},
                                     {"install_dir", platform::path_text(install)},
                                     {"main_exe", platform::path_text(app)},
                                     {"relaunch", true},
                                     {"previous_setup_path", ""},
                                     {"run_smoke_test", true}};
    std::ostringstream out;
    std::ostringstream err;
    trellin::Environment environment{
        platform::processes(), trellin::system_clock(), built("Trellin"), out, err, 0.0, {}, {}};
    const std::vector<std::string> args{"--job", platform::path_text(updates / "pending_job.json")};
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(updates / "pending_job.json", std::ios::trunc) << job.dump(2);
        state.ResumeTiming();
        if (trellin::run(args, environment) != 0) {
            state.SkipWithError("the job did not succeed");
            break;
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the last relaunched stand-in
    std::error_code ignored;
    fs::remove_all(root, ignored);
}
BENCHMARK(BM_SuccessfulJob)->Unit(benchmark::kMillisecond)->UseRealTime();

// The application is a child that is ended from another thread at a known
// instant; the time from there to the wait's return is reported.
void BM_WaitReturnsAfterExit(benchmark::State& state)
{
    trellin::Log log; // writes nowhere
    trellin::Services services{platform::processes(), trellin::system_clock(), log, 1.0, {}, {}, {}};
    for (auto _ : state) {
        platform::StartOptions options;
        options.argv = {platform::path_text(built("fake_app")), "--hold-streams", "30"};
        options.contain_tree = true;
        std::error_code error;
        auto child = platform::processes().start(options, error);
        if (!child) {
            state.SkipWithError("cannot start the application stand-in");
            break;
        }
        Clock::time_point ended;
        std::thread killer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ended = Clock::now();
            child->terminate_tree();
        });
        const bool gone = trellin::wait_for_pid(services, child->id(), 10.0).ok();
        const Clock::time_point returned = Clock::now();
        killer.join();
        if (!gone) {
            state.SkipWithError("the wait timed out");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(returned - ended).count());
    }
}
BENCHMARK(BM_WaitReturnsAfterExit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

} // namespace

BENCHMARK_MAIN();
