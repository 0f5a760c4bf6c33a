// Responsiveness of the window, on the offscreen platform: the longest gap
// of a 5 ms timer on the interface thread while the 300-point sample is
// imported and while a 30-file batch runs; a drop of 1,000 files; the
// preview of a 15,000-point report; the batch from the window against the
// headless converter on the same files. Prints one line per figure.
#include "base/core/logging.h"
#include "base/core/settings.h"
#include "base/qt/offscreen_platform.h"
#include "platform/environment.h"
#include "platform/path_text.h"
#include "reports/determinations/registry.h"
#include "tests/ui/window_widgets.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bornelle::models::DeterminationType;
using Clock = std::chrono::steady_clock;

// Records the longest interval between two ticks of a 5 ms timer.
class GapProbe {
public:
    // A tick can only run when the interface thread is back in its event loop, so any work that
    // holds the thread shows up as a long interval. The precise timer type matters because Qt's
    // default one may shift ticks to save wake-ups. The lambda keeps a pointer to this probe, and
    // the connection ends with m_timer, its sender and a member of the same object.
    GapProbe()
    {
        m_timer.setInterval(5);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    // Resets both values, so one probe can serve many runs: the first gap counts from this call,
    // not from the last tick of the run before.
    void start()
    {
        m_last = Clock::now();
        m_longest = {};
        m_timer.start();
    }
    // Ticks at 5, 10, 52 and 57 ms after start() give 42, the stretch from 10 to 52.
    double stop_ms()
    {
        m_timer.stop();
        return std::chrono::duration<double, std::milli>(m_longest).count();
    }

private:
    QTimer m_timer;
    Clock::time_point m_last;
    Clock::duration m_longest{};
};

// Drives the event loop by hand, on the thread whose gaps are measured. The 5 ms limit only stops
// new events from being taken up; a handler already running is not cut short. Nothing bounds the
// wait, so `done` must become true through the events processed here.
void run_until(const std::function<bool()>& done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

fs::path sample(const char* name)
{
    return fs::path(BORNELLE_SAMPLES_DIR) / name;
}

// Copies `source` n times as r0, r1 and so on, keeping its extension; the returned paths are in
// that order.
std::vector<fs::path> copies(const fs::path& dir, const fs::path& source, int n)
{
    fs::create_directories(dir);
    std::vector<fs::path> out;
    for (int i = 0; i < n; ++i) {
        out.push_back(dir / ("r" + std::to_string(i) + source.extension().string()));
        fs::copy_file(source, out.back(), fs::copy_options::overwrite_existing);
    }
    return out;
}

// Takes its own copy, so sorting leaves the caller's order alone. Five values give index 2 and
// seven give index 3, the true middle; an even count would give the upper of the two middle
// values. The list must not be empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Milliseconds `act` takes with the layout and paint it causes, in a fresh
// window each round; `ok` checks the window after the clock stops.
std::optional<double> median_ms_in_fresh_windows(int rounds, const std::function<void(bornelle::ui::MainWindow&)>& act,
                                                 const std::function<bool(bornelle::ui::MainWindow&)>& ok)
{
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        bornelle::ui::MainWindow w;
        w.show();
        // Handles the events of showing the window before the clock starts, so that they are not
        // charged to `act`.
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        act(w);
        QCoreApplication::processEvents(); // laid out and painted
        times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        // One failed check discards the whole measurement, so a median never includes a round that
        // did not do its work.
        if (!ok(w)) {
            return std::nullopt;
        }
    }
    return median(times);
}

} // namespace

// NOLINTNEXTLINE(bugprone-exception-escape): a failure ends the benchmark at once
int main(int argc, char** argv)
{
    const fs::path work = fs::temp_directory_path() / "bornelle-window-bench";
    // Clears what an earlier run left behind, since the failure returns below skip the removal at
    // the end.
    fs::remove_all(work);
    fs::create_directories(work / "local");
    // Set before the settings are loaded, so that code reading this variable finds the benchmark's
    // own folder instead of the user's.
    platform::set_env("LOCALAPPDATA", platform::path_text(work / "local"));
    // Must come before the QApplication, whose constructor loads the platform plugin.
    bornelle::services::use_offscreen_platform_by_default();
    bornelle::services::configure_logging(false);
    QApplication app(argc, argv);
    bornelle::services::ensure_settings_loaded();
    bornelle::determinations::init_registry();
    // Every question is answered at once, as a user who says yes.
    bornelle::ui::set_dialog_runner([](QDialog&) { return int(QDialog::Accepted); });

    // Declared after the QApplication so that its timer is destroyed first.
    GapProbe probe;
    const fs::path big = sample("ajustement_reseau_regional.html");

    {
        std::vector<double> gaps;
        for (int round = 0; round < 5; ++round) {
            bornelle::ui::MainWindow w;
            const bornelle::testing::WindowWidgets ui(w);
            w.show();
            ui.determination_combo->setCurrentIndex(
                ui.determination_combo->findText(QStringLiteral("Coordonnées définitives")));
            QCoreApplication::processEvents();
            // Started before the drop, so that work done inside the call itself also counts: the
            // next tick is compared with this moment.
            probe.start();
            w._on_html_paths_dropped({big});
            run_until([&] { return !w.busy(); });
            gaps.push_back(probe.stop_ms());
            // The window stops being busy after a failed import too, so the report is what tells
            // success.
            if (!w.report()) {
                std::fprintf(stderr, "import failed\n");
                return 1;
            }
        }
        std::printf("import of %s: longest 5 ms timer gap %.1f ms (median of 5 runs), worst %.1f ms\n",
                    big.filename().c_str(), median(gaps), *std::max_element(gaps.begin(), gaps.end()));
    }

    const auto batch_files = copies(work / "batch", sample("ajustement_lotissement_sud.html"), 30);
    // Counts the PDFs while deleting them. Called after each program's run, it gives the next one
    // a folder without PDFs, and each count covers one program only.
    auto clear_pdfs = [&] {
        int n = 0;
        for (const auto& e : fs::directory_iterator(work / "batch")) {
            if (e.path().extension() == ".pdf") {
                ++n;
                fs::remove(e.path());
            }
        }
        return n;
    };
    // Alternated runs, medians: the machine's load moves both the same way.
    std::vector<double> window_ms, convert_ms, gaps;
    // Overwritten at each round, so the printed counts and exit code are those of the seventh.
    int window_pdfs = 0, convert_pdfs = 0, convert_exit = 0;
    for (int round = 0; round < 7; ++round) {
        {
            bornelle::ui::MainWindow w;
            const bornelle::testing::WindowWidgets ui(w);
            w.show();
            // The files are listed before the clock starts; only the batch itself is timed.
            w._add_jobs(batch_files, DeterminationType::COORDONNEES_DEFINITIVES);
            QCoreApplication::processEvents();
            probe.start();
            QElapsedTimer clock;
            clock.start();
            // click() calls the connected slots before it returns, so busy() is first asked after
            // they have run.
            ui.btn_batch->click();
            run_until([&] { return !w.busy(); });
            window_ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            gaps.push_back(probe.stop_ms());
        }
        window_pdfs = clear_pdfs();
        // Started before the process is, so the converter's time includes its launch, while the
        // window above was already built and shown when its clock started.
        QElapsedTimer clock;
        clock.start();
        QStringList args{QStringLiteral("--determination"), QStringLiteral("coordonnees_definitives"),
                         QStringLiteral("--out"), QString::fromStdString((work / "batch").string())};
        for (const auto& f : batch_files) {
            args << QString::fromStdString(f.string());
        }
        QProcess convert;
        convert.start(QString::fromStdString((fs::path(BORNELLE_BIN_DIR) / "bornelle-convert").string()), args);
        // Waits up to ten minutes; the default limit of 30 seconds could cut a slow run short.
        convert.waitForFinished(600000);
        convert_ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        convert_exit = convert.exitCode();
        convert_pdfs = clear_pdfs();
    }
    std::printf("batch of 30 files: longest 5 ms timer gap %.1f ms (median of 7), worst %.1f ms\n", median(gaps),
                *std::max_element(gaps.begin(), gaps.end()));
    // A ratio above 1 means the window is slower: 1500 ms against 1000 ms prints 1.50.
    std::printf("same 30 files: window batch %.0f ms (%d PDF), bornelle-convert %.0f ms (%d PDF, exit %d), "
                "ratio %.2f (medians of 7)\n",
                median(window_ms), window_pdfs, median(convert_ms), convert_pdfs, convert_exit,
                median(window_ms) / median(convert_ms));

    {
        const auto many = copies(work / "many", sample("fermeture_parcelle_ouest.html"), 1000);
        const auto ms = median_ms_in_fresh_windows(
            5, [&](bornelle::ui::MainWindow& w) { w._on_html_paths_dropped(many); },
            [](bornelle::ui::MainWindow& w) {
                // Confirms that every dropped file was listed by the time the clock stopped.
                if (w.jobs().size() == 1000) {
                    return true;
                }
                std::fprintf(stderr, "drop listed %zu files\n", w.jobs().size());
                return false;
            });
        if (!ms) {
            return 1;
        }
        std::printf("drop of 1,000 files listed in %.0f ms (median of 5)\n", *ms);
    }

    {
        bornelle::models::CoordonneesReport report;
        report.determination = "COORDONNEES DEFINITIVES";
        // Each row has its own name and coordinates: the last is P14999 with x = 364999.123. The
        // dx and dy values are text with a decimal comma, while the others are numbers.
        for (int i = 0; i < 15000; ++i) {
            bornelle::models::CoordonneesRow row;
            row.point_nouveau = "P" + std::to_string(i);
            row.x = 350000.123 + i;
            row.y = 280000.456 + i;
            row.dx = "0,01";
            row.dy = "0,02";
            row.z = 120.5;
            row.dz = 0.03;
            report.rows.push_back(row);
        }
        // Fills the table directly, so no import is timed. The check always passes, which is why
        // the result is used below without a test.
        const auto ms = median_ms_in_fresh_windows(
            5, [&](bornelle::ui::MainWindow& w) { w._fill_table(report); },
            [](bornelle::ui::MainWindow&) { return true; });
        std::printf("preview of 15,000 points filled and laid out in %.0f ms (median of 5)\n", *ms);
    }
    fs::remove_all(work);
    return 0;
}
