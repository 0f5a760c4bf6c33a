// From the user's "Oui" to the updater's first log line, with the installer
// already in the cache. Each round clicks "Installer la mise a jour" in a
// fresh UpdateAvailableDialog (offscreen), or calls prepare_and_launch_update
// itself with --pipeline, and stamps each step: the worker thread's start,
// the offer checks with the updater and rollback-target look-ups, the cache
// test (the SHA-256 of the installer), the SHA-256 check (whose hash a hit
// has already taken), the signature check, the job file, the copy of the
// updater with its two hashes, the process start, and the real Trellin until
// its log file holds its first line; then until its ready marker, when the
// application may quit. The updater is then ended (it would wait for this
// process) and the next round starts clean.
//
//   update_handover_bench [--rounds N] [--installer-mb M] [--pipeline] [--first-update]
//
// With --first-update there is no last_good.json yet, as before the first
// update ever: the rollback target is then the cached installer of the
// running version (of the same size), hashed before it is recorded.
//
// Needs the Trellin of the same build; prints the median, the 10 % and the
// 90 % figures of each step in milliseconds.
#include "online/online_records.h"
#include "platform/environment.h"
#include "platform/executable_name.h"
#include "platform/path_text.h"
#include "platform/process.h"
#include "platform/process_id.h"
#include "platform/sha256.h"
#include "ui/update_dialog.h"
#include "update/install_layout.h"
#include "update/state_files.h"
#include "update/update_paths.h"
#include "update/update_pipeline.h"
#include "update/updater_launch.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QPushButton>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The instants of one round, in the order they happen.
enum Mark : std::size_t {
    CLICK,
    PIPELINE_ENTERED,
    CACHE_START,
    CACHE_DONE,
    SHA_START,
    SHA_DONE,
    SIGN_START,
    SIGN_DONE,
    JOB_START,
    JOB_DONE,
    LAUNCH_START,
    SPAWN_START,
    SPAWN_DONE,
    FIRST_LOG_LINE,
    READY,
    MARK_COUNT
};

struct Step {
    const char* name;
    Mark from;
    Mark to;
};

const Step STEPS[] = {
    {"worker thread start", CLICK, PIPELINE_ENTERED},
    {"offer checks, updater, rollback target", PIPELINE_ENTERED, CACHE_START},
    {"cache test (SHA-256 of the installer)", CACHE_START, CACHE_DONE},
    {"SHA-256 check (the hit's hash)", SHA_START, SHA_DONE},
    {"signature check", SIGN_START, SIGN_DONE},
    {"job file", JOB_START, JOB_DONE},
    {"updater copy + its two hashes", LAUNCH_START, SPAWN_START},
    {"process start (spawn)", SPAWN_START, SPAWN_DONE},
    {"Trellin start to first log line", SPAWN_DONE, FIRST_LOG_LINE},
    {"TOTAL Oui -> first log line", CLICK, FIRST_LOG_LINE},
    {"first log line -> ready marker", FIRST_LOG_LINE, READY},
    {"TOTAL Oui -> ready marker", CLICK, READY},
};

std::array<Clock::time_point, MARK_COUNT> g_marks;

void mark(Mark which)
{
    g_marks[which] = Clock::now();
}

// The system's processes, with the updater's start stamped.
class StampedProcesses : public platform::Processes {
public:
    explicit StampedProcesses(platform::Processes& real) : m_real(real) {}
    std::unique_ptr<platform::ChildProcess> start(const platform::StartOptions& options,
                                                  std::error_code& error) override
    {
        mark(SPAWN_START);
        auto child = m_real.start(options, error);
        mark(SPAWN_DONE);
        return child;
    }
    platform::ProcessState probe(platform::ProcessId pid) override { return m_real.probe(pid); }
    platform::OpenedProcess open(platform::ProcessId pid) override { return m_real.open(pid); }
    bool any_process_named(std::string_view name) override { return m_real.any_process_named(name); }
    bool any_process_with_image(const fs::path& image) override { return m_real.any_process_with_image(image); }
    std::unique_ptr<platform::InstanceGuard> instance_guard(const std::string& name) override
    {
        return m_real.instance_guard(name);
    }
    bool is_elevated() override { return m_real.is_elevated(); }
    std::unique_ptr<platform::ChildProcess> start_elevated(const std::vector<std::string>& argv,
                                                           const fs::path& working_dir, std::error_code& error) override
    {
        return m_real.start_elevated(argv, working_dir, error);
    }

private:
    platform::Processes& m_real;
};

bool log_has_a_line(const fs::path& logs)
{
    std::error_code ec;
    for (fs::directory_iterator it(logs, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->file_size(ec) > 0 && !ec) {
            return true;
        }
    }
    return false;
}

// Stamps the first log line and the ready marker, then ends the updater,
// which would otherwise wait for this process.
bool stamp_and_stop(const fs::path& job, const std::string& job_id, platform::ChildProcess* updater)
{
    const fs::path logs = bornelle::update::update_logs_dir();
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!log_has_a_line(logs) && Clock::now() < deadline) {
        std::this_thread::yield();
    }
    mark(FIRST_LOG_LINE);
    const bool ready = bornelle::update::wait_for_updater_ready(job, job_id, updater);
    mark(READY);
    if (updater != nullptr) {
        updater->terminate_tree();
    }
    return ready;
}

bornelle::update::PipelineOptions options_for(const fs::path& install)
{
    bornelle::update::PipelineOptions options;
    options.install_dir = install;
    options.require_authenticode = true; // as the dialog asks; skipped off Windows
    options.wait_ready = stamp_and_stop;
    return options;
}

void stamp_progress(std::int64_t done, std::int64_t, bornelle::update::PipelinePhase phase)
{
    using bornelle::update::PipelinePhase;
    const bool start = done == 0;
    if (phase == PipelinePhase::cache) {
        mark(start ? CACHE_START : CACHE_DONE);
    } else if (phase == PipelinePhase::sha256) {
        mark(start ? SHA_START : SHA_DONE);
    } else if (phase == PipelinePhase::authenticode) {
        mark(start ? SIGN_START : SIGN_DONE);
    } else if (phase == PipelinePhase::job) {
        mark(start ? JOB_START : JOB_DONE);
    } else if (phase == PipelinePhase::launch && start) {
        mark(LAUNCH_START);
    }
}

void write_random(const fs::path& path, std::size_t bytes)
{
    fs::create_directories(path.parent_path());
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> block(1 << 16);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (std::size_t written = 0; written < bytes;) {
        for (auto& word : block) {
            word = random();
        }
        const std::size_t n = std::min(bytes - written, block.size() * sizeof(std::uint64_t));
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
        written += n;
    }
}

// What a round leaves, but the cache and last_good.json.
void clean_round(const fs::path& updates)
{
    std::error_code ignored;
    fs::remove_all(updates / "updater", ignored);
    fs::remove_all(updates / "logs", ignored);
    fs::remove_all(updates / "pinned", ignored);
    for (const char* name : {"pending_job.json", "trellin_ready.json", "update_in_progress.json"}) {
        fs::remove(updates / name, ignored);
    }
}

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double quantile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(std::lround(q * static_cast<double>(values.size() - 1)));
    return values[at];
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 30;
    std::size_t installer_mb = 40;
    bool through_dialog = true;
    bool first_update = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--installer-mb" && i + 1 < argc) {
            installer_mb = static_cast<std::size_t>(std::max(1, std::atoi(argv[++i])));
        } else if (arg == "--pipeline") {
            through_dialog = false;
        } else if (arg == "--first-update") {
            first_update = true;
        } else {
            std::fprintf(stderr, "usage: update_handover_bench [--rounds N] [--installer-mb M] [--pipeline] "
                                 "[--first-update]\n");
            return 2;
        }
    }
    const fs::path trellin = fs::path(BORNELLE_BIN_DIR) / platform::executable_name("Trellin");
    if (!fs::is_regular_file(trellin)) {
        std::fprintf(stderr, "no Trellin beside the bench: %s\n", platform::path_text(trellin).c_str());
        return 1;
    }

    const fs::path root =
        fs::temp_directory_path() / ("update-handover-bench-" + std::to_string(platform::current_process_id()));
    const fs::path install = root / "Programs" / "Bornelle";
    platform::set_env("LOCALAPPDATA", platform::path_text(root / "local"));
    platform::set_env("XDG_RUNTIME_DIR", platform::path_text(root)); // a guard of its own
    if (!platform::get_env("QT_QPA_PLATFORM")) {
        platform::set_env("QT_QPA_PLATFORM", "offscreen");
    }
    fs::create_directories(install / "updater");
    fs::permissions(root, fs::perms::owner_all); // as a runtime folder must be
    std::ofstream(bornelle::update::main_exe_in(install)) << "application";
    fs::copy_file(trellin, bornelle::update::updater_in(install));

    const fs::path updates = bornelle::update::updates_dir();
    const fs::path setup = bornelle::update::cached_setup_path("1.4.0", "Bornelle_Setup_1.4.0.exe");
    write_random(setup, installer_mb * 1024 * 1024);
    const fs::path previous = bornelle::update::cached_setup_path("1.3.3", "Bornelle_Setup_1.3.3.exe");
    write_random(previous, first_update ? installer_mb * 1024 * 1024 : 4096);
    const auto record_last_good = [&] {
        bornelle::update::record_last_good("1.3.3", platform::path_text(previous), platform::sha256_file(previous),
                                           platform::path_text(install));
    };
    if (!first_update) {
        record_last_good();
    }

    bornelle::online::UpdateInfo info;
    info.version = "1.4.0";
    info.url = "https://updates.invalid/files/Bornelle_Setup_1.4.0.exe";
    info.sha256 = platform::sha256_file(setup);
    info.auto_update = true;
    info.notes = "Corrections";

    StampedProcesses stamped(platform::system_processes());
    platform::set_processes(&stamped);
    QApplication app(argc, argv);
    // The offscreen platform's remarks on window hints would bury the table.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const bornelle::ui::UpdatePipeline pipeline =
        [&](const bornelle::online::UpdateInfo& offer, const std::string& current,
            const bornelle::update::PipelineProgress& progress, const std::atomic<bool>& cancel) {
            mark(PIPELINE_ENTERED);
            bornelle::update::PipelineOptions options = options_for(install);
            options.progress = [&](std::int64_t done, std::int64_t total, bornelle::update::PipelinePhase phase) {
                stamp_progress(done, total, phase);
                progress(done, total, phase);
            };
            options.cancel = &cancel;
            bornelle::update::prepare_and_launch_update(offer, current, options);
        };

    std::vector<std::array<double, std::size(STEPS)>> figures;
    for (int round = 0; round < rounds; ++round) {
        clean_round(updates);
        if (first_update) {
            fs::remove(bornelle::update::last_good_path());
        }
        g_marks = {};
        bool ok = true;
        if (through_dialog) {
            bornelle::ui::UpdateAvailableDialog dialog(nullptr, info, "1.3.3", pipeline);
            dialog.show();
            QApplication::processEvents();
            // The dialog asks the application to quit once the updater has the
            // job, which would end every later event loop at once: wait on a
            // flag instead.
            bool finished = false;
            QObject::connect(&dialog, &QDialog::finished, [&finished] { finished = true; });
            auto* accept = dialog.findChild<QDialogButtonBox*>()->buttons().front();
            for (QAbstractButton* button : dialog.findChild<QDialogButtonBox*>()->buttons()) {
                if (button->text() == QStringLiteral("Installer la mise a jour")) {
                    accept = button;
                }
            }
            mark(CLICK);
            accept->click();
            while (!finished) {
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
            ok = dialog.result() == QDialog::Accepted;
        } else {
            mark(CLICK);
            mark(PIPELINE_ENTERED);
            bornelle::update::PipelineOptions options = options_for(install);
            options.progress = stamp_progress;
            try {
                bornelle::update::prepare_and_launch_update(info, "1.3.3", options);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "round %d: %s\n", round, e.what());
                ok = false;
            }
        }
        if (!ok) {
            std::fprintf(stderr, "round %d: the updater did not take the job\n", round);
            return 1;
        }
        std::array<double, std::size(STEPS)> row{};
        for (std::size_t s = 0; s < std::size(STEPS); ++s) {
            row[s] = ms(g_marks[STEPS[s].to] - g_marks[STEPS[s].from]);
        }
        figures.push_back(row);
    }
    platform::set_processes(nullptr);

    std::printf("%s, installer %zu MiB, %s, %d rounds (ms)\n", through_dialog ? "dialog click" : "pipeline call",
                installer_mb, first_update ? "first update (no last_good.json)" : "last_good.json recorded", rounds);
    std::printf("%-42s %9s %9s %9s\n", "step", "median", "p10", "p90");
    for (std::size_t s = 0; s < std::size(STEPS); ++s) {
        std::vector<double> column;
        for (const auto& row : figures) {
            column.push_back(row[s]);
        }
        std::printf("%-42s %9.2f %9.2f %9.2f\n", STEPS[s].name, quantile(column, 0.5), quantile(column, 0.1),
                    quantile(column, 0.9));
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
