/*
 * Runs the import, PDF and batch workers on real threads and checks what they report. Each run
 * hands its worker to run_in_thread, connects the signals while the thread is still stopped,
 * starts it, then waits for a report and for both objects to disappear. Slots bound to m_receiver
 * execute on the test's thread and fill an Outcome, so the assertions read it without locking.
 * Cancellation goes through a flag that can be shared with the worker, which lets a test set it
 * from another thread.
 */
#include "ui/workers.h"

#include "base/models/errors.h"
#include "base/qt/qt_text.h"

#include "tests/support/cadastre_reference.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/ui_test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

namespace fs = std::filesystem;
using namespace bornelle;
using bornelle::models::CadastreInfo;
using bornelle::models::DeterminationType;
using bornelle::services::BatchItemResult;
using bornelle::services::BatchJobItem;
using bornelle::testing::fixture;
using bornelle::testing::wait_until;
using bornelle::ui::BatchWorker;
using bornelle::ui::ImportWorker;
using bornelle::ui::PdfWorker;
using bornelle::ui::run_in_thread;

namespace {

CadastreInfo reference()
{
    return bornelle::testing::cadastre_reference();
}

// What one run reported, as the window would see it on its own thread.
template <class Result> struct Outcome {
    // Kept apart from error so that a test can check not only which one was set but also that the
    // other was not.
    std::optional<Result> result;
    std::optional<QString> error;
    // Current count, total and text of each progress signal, in order of arrival.
    std::vector<std::tuple<int, int, QString>> progress;
    // Counts finished and failed together. A counter, unlike a boolean, reveals a worker that
    // reports twice.
    int reports = 0;
    bool done() const { return reports > 0; }
};

class Workers : public bornelle::testing::UiTest {
protected:
    // Starts the worker as the window does and waits for its report; the
    // worker and its thread must both be gone afterwards.
    template <class W, class Result, class Connect>
    void run(std::unique_ptr<W> worker, Outcome<Result>& out, Connect connect_finished)
    {
        // Taken before the move below, which leaves the unique_ptr empty. The guarded pointer
        // becomes null when the worker is deleted, while raw serves for the connections and must
        // not be used after that.
        QPointer<W> guard(worker.get());
        W* raw = worker.get();
        // The thread is returned without having been started, which leaves time to connect every
        // signal before the worker can emit one.
        QPointer<QThread> thread(run_in_thread(std::move(worker)));
        // Supplied by the caller because the finished signal carries different arguments for each
        // worker type.
        connect_finished(raw, out);
        QObject::connect(raw, &W::failed, &m_receiver, [&out](const QString& message) {
            out.error = message;
            ++out.reports;
        });
        thread->start();
        // ASSERT_TRUE needs a function returning void, and it leaves this helper, not the test.
        // Callers therefore check result or error themselves.
        ASSERT_TRUE(wait_until([&] { return out.done(); }));
        ASSERT_TRUE(wait_until([&] { return guard.isNull() && thread.isNull(); }))
            << "the worker and its thread delete themselves after reporting";
        // Delivers whatever is still queued, so that a second report would be counted before the
        // check below.
        QCoreApplication::processEvents();
        EXPECT_EQ(out.reports, 1) << "exactly one of finished and failed";
    }

    // Imports one file and stores the path and report from the signal as a pair.
    Outcome<std::pair<fs::path, models::ParsedReport>> import(const fs::path& path, DeterminationType d)
    {
        Outcome<std::pair<fs::path, models::ParsedReport>> out;
        run(std::make_unique<ImportWorker>(path, d, reference()), out, [this](ImportWorker* w, auto& o) {
            QObject::connect(w, &ImportWorker::finished, &m_receiver,
                             [&o](const fs::path& p, const models::ParsedReport& r) {
                                 o.result.emplace(p, r);
                                 ++o.reports;
                             });
        });
        return out;
    }

    // Runs a batch and records its progress. The optional on_progress is called on the batch's
    // thread, so it must not touch the test's own data without synchronisation.
    Outcome<std::vector<BatchItemResult>> batch(std::unique_ptr<BatchWorker> worker,
                                                const std::function<void(int, BatchWorker&)>& on_progress = {})
    {
        Outcome<std::vector<BatchItemResult>> out;
        // Read before the worker is moved into run(), for use in the connection below.
        BatchWorker* raw = worker.get();
        // Runs on the batch's thread, as the progress callback does.
        QObject::connect(
            raw, &BatchWorker::progress, raw,
            [raw, on_progress](int current, int, const QString&) {
                // An empty std::function throws when called, and most callers pass none.
                if (on_progress) {
                    on_progress(current, *raw);
                }
            },
            Qt::DirectConnection);
        run(std::move(worker), out, [this](BatchWorker* w, auto& o) {
            QObject::connect(w, &BatchWorker::progress, &m_receiver,
                             [&o](int c, int t, const QString& n) { o.progress.emplace_back(c, t, n); });
            QObject::connect(w, &BatchWorker::finished, &m_receiver, [&o](const std::vector<BatchItemResult>& r) {
                o.result = r;
                ++o.reports;
            });
        });
        return out;
    }

    // Makes n files, c0.html onwards, from one fixture, so jobs differ by path alone. Overwriting
    // is allowed because a test may call this repeatedly in the same folder, as the racing test
    // does for each delay.
    std::vector<BatchJobItem> copies(int n)
    {
        std::vector<BatchJobItem> jobs;
        for (int i = 0; i < n; ++i) {
            const fs::path p = m_dir / "in" / ("c" + std::to_string(i) + ".html");
            fs::create_directories(p.parent_path());
            fs::copy_file(fixture("batch/coordonnees.html"), p, fs::copy_options::overwrite_existing);
            jobs.emplace_back(p, DeterminationType::COORDONNEES_DEFINITIVES);
        }
        return jobs;
    }

    // Context object for the connections: it lives on the test's thread, so signals emitted by a
    // worker are queued to that thread.
    QObject m_receiver;
    // Forms the path without creating the folder. The base class's m_dir is already initialised at
    // this point.
    fs::path m_out = m_dir / "out";
};

TEST_F(Workers, ImportGivesThePathAsReceivedAndTheReportWithTheCadastre)
{
    // A path with "." inside: the worker must not normalise it.
    const fs::path path = fixture("batch/./fermeture.html");
    auto out = import(path, DeterminationType::FERMETURE_BOUCLES);
    ASSERT_TRUE(out.result) << out.error.value_or("").toStdString();
    // Paths compare element by element, so a result with the "." removed would not be equal.
    EXPECT_EQ(out.result->first, path);
    // Gives null if the report holds another type, so this also checks which parser handled the
    // file.
    const auto* report = std::get_if<models::FermetureBouclesReport>(&out.result->second);
    ASSERT_NE(report, nullptr);
    EXPECT_FALSE(report->rows.empty());
    EXPECT_EQ(report->cadastre, reference());
}

// The file is never created. Only the start of the message is compared, since what follows depends
// on the temporary folder.
TEST_F(Workers, ImportOfAVanishedFileFailsWithTheReadersMessage)
{
    const fs::path path = m_dir / "parti.html";
    auto out = import(path, DeterminationType::FERMETURE_BOUCLES);
    ASSERT_TRUE(out.error);
    EXPECT_TRUE(out.error->startsWith(QStringLiteral("Fichier HTML introuvable : "))) << out.error->toStdString();
    EXPECT_FALSE(out.result);
}

TEST_F(Workers, ImportAsTheWrongDeterminationFailsWithTheParsersMessage)
{
    auto out = import(fixture("batch/fermeture.html"), DeterminationType::DETERMINATION_3);
    ASSERT_TRUE(out.error);
    EXPECT_FALSE(out.error->isEmpty());
    EXPECT_FALSE(out.result);
}

TEST_F(Workers, PdfWritesTheFileAndNamesItsEngine)
{
    // The PDF worker needs a parsed report, so a real import comes first.
    auto parsed = import(fixture("batch/coordonnees.html"), DeterminationType::COORDONNEES_DEFINITIVES);
    ASSERT_TRUE(parsed.result);
    Outcome<models::PdfResult> out;
    const fs::path target = m_out / "a.pdf";
    run(std::make_unique<PdfWorker>(parsed.result->second, target), out, [this](PdfWorker* w, auto& o) {
        QObject::connect(w, &PdfWorker::finished, &m_receiver, [&o](const models::PdfResult& r) {
            o.result = r;
            ++o.reports;
        });
    });
    ASSERT_TRUE(out.result) << out.error.value_or("").toStdString();
    EXPECT_EQ(out.result->path, target);
    EXPECT_EQ(out.result->engine, "Qt");
    EXPECT_GT(fs::file_size(target), 0u);
}

TEST_F(Workers, PdfIntoAFolderThatCannotBeMadeFails)
{
    auto parsed = import(fixture("batch/coordonnees.html"), DeterminationType::COORDONNEES_DEFINITIVES);
    ASSERT_TRUE(parsed.result);
    bornelle::testing::write_file(m_dir / "blocker", "x"); // a file where the folder should be
    Outcome<models::PdfResult> out;
    run(std::make_unique<PdfWorker>(parsed.result->second, m_dir / "blocker" / "a.pdf"), out,
        [this](PdfWorker* w, auto& o) {
            QObject::connect(w, &PdfWorker::finished, &m_receiver, [&o](const models::PdfResult& r) {
                o.result = r;
                ++o.reports;
            });
        });
    ASSERT_TRUE(out.error);
    EXPECT_FALSE(out.error->isEmpty());
}

TEST_F(Workers, BatchOfZeroJobsStartsAndFinishesEmpty)
{
    auto out = batch(std::make_unique<BatchWorker>(std::vector<BatchJobItem>{}, m_out, reference()));
    ASSERT_TRUE(out.result);
    EXPECT_TRUE(out.result->empty());
    // One start signal and no file signal: 1 + 0, by the same count that gives 41 for forty files
    // below.
    ASSERT_EQ(out.progress.size(), 1u);
    EXPECT_EQ(out.progress[0], std::make_tuple(0, 0, QStringLiteral("Démarrage…")));
}

TEST_F(Workers, BatchCancelledBeforeItsFirstFileListsEveryFileAsCancelled)
{
    auto worker = std::make_unique<BatchWorker>(copies(4), m_out, reference());
    // Set before the thread starts, so this also shows that starting a batch does not clear an
    // earlier cancellation.
    worker->cancel();
    EXPECT_TRUE(worker->cancelled());
    auto out = batch(std::move(worker));
    ASSERT_TRUE(out.result);
    ASSERT_EQ(out.result->size(), 4u);
    for (const BatchItemResult& r : *out.result) {
        EXPECT_TRUE(r.cancelled);
        EXPECT_FALSE(r.ok());
    }
}

// The flag is set when the second file is reported; the single worker may
// by then have finished a few more (reports reach this thread a little
// later), but none it starts afterwards. Forty files leave it far from the
// end whatever the machine's load.
TEST_F(Workers, BatchCancelledAfterTwoFinishesWhatRunsAndReportsEveryFileInOrder)
{
    const auto jobs = copies(40);
    auto flag = std::make_shared<services::CancelFlag>();
    // One worker thread makes the cut clean: files finish one after another, so completed results
    // form an unbroken run at the front.
    auto out = batch(std::make_unique<BatchWorker>(jobs, m_out, reference(), 1, flag), [flag](int current, auto&) {
        if (current == 2) {
            flag->set(); // the window's own handle, never a call into the worker
        }
    });
    ASSERT_TRUE(out.result);
    ASSERT_EQ(out.result->size(), jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        EXPECT_EQ((*out.result)[i].html_path, jobs[i].html_path) << "results in job order";
    }
    // Splits the results in two. If four files finished, the iterator is at index 4: entries 0 to
    // 3 must be ok and 4 to 39 cancelled.
    const auto first_cancelled =
        std::find_if(out.result->begin(), out.result->end(), [](auto& r) { return r.cancelled; });
    EXPECT_GE(first_cancelled - out.result->begin(), 2) << "the two reported files were done";
    EXPECT_TRUE(std::all_of(out.result->begin(), first_cancelled, [](auto& r) { return r.ok(); }));
    EXPECT_TRUE(std::all_of(first_cancelled, out.result->end(), [](auto& r) { return r.cancelled; }))
        << "nothing started once the flag was set";
    // Proves that something was cancelled. Otherwise first_cancelled would be the end, and the
    // check on the cancelled part would pass over an empty range.
    EXPECT_TRUE(out.result->back().cancelled);
    ASSERT_FALSE(out.progress.empty());
    EXPECT_EQ(std::get<0>(out.progress.back()), 40);
    EXPECT_EQ(std::get<1>(out.progress.back()), 40);
    EXPECT_EQ(out.progress.size(), 41u) << "the start, then one per file, withdrawn ones included";
}

// The output folder would lie beneath a regular file, so it cannot be created. The batch then
// fails as a whole, with an error and no list of results.
TEST_F(Workers, BatchIntoAFolderThatCannotBeMadeFails)
{
    bornelle::testing::write_file(m_dir / "blocker", "x");
    auto out = batch(std::make_unique<BatchWorker>(copies(2), m_dir / "blocker" / "out", reference()));
    ASSERT_TRUE(out.error);
    EXPECT_FALSE(out.result);
}

TEST_F(Workers, CancelRacingTheEndOfABatchIsHarmless)
{
    // The window sets the shared flag from its own thread while the batch
    // ends and the worker deletes itself; run under ThreadSanitizer in CI.
    for (int delay_ms : {0, 2, 10, 40}) {
        auto flag = std::make_shared<services::CancelFlag>();
        // A separate output folder for each delay, such as "out10", keeps one round's files away
        // from the next.
        auto worker =
            std::make_unique<BatchWorker>(copies(2), m_dir / ("out" + std::to_string(delay_ms)), reference(), 3, flag);
        // Captures the shared pointer by value, so the flag stays alive for set() even if the
        // worker has already been deleted.
        std::thread canceller([flag, delay_ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
            flag->set();
        });
        auto out = batch(std::move(worker));
        // Joined before the assertion: a failed ASSERT returns at once, and destroying a thread
        // that is still joinable ends the program.
        canceller.join();
        ASSERT_TRUE(out.result);
        // Holds whichever side wins the race, since cancelled files are listed as well as finished
        // ones.
        EXPECT_EQ(out.result->size(), 2u);
    }
}

} // namespace
