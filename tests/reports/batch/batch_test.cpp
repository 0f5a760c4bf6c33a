/*
 * Runs generate_batch on HTML fixtures and on reports written into a temporary folder, then checks
 * the results in input order, the PDF names on disk, the progress calls, cancellation and the log.
 * The Batch fixture owns the folders and environment values that run() uses; tables of cases feed
 * either a loop or a parameterised suite. Where thread timing matters, a test makes one input slow
 * to parse or blocks a worker inside a LogCapture callback, so the order it needs is forced rather
 * than hoped for. A test that calls generate_batch directly has to deal with PATH itself if the
 * engine matters to it.
 */
#include "reports/batch/batch.h"

#include "base/core/logging.h"

#include "tests/support/cadastre_reference.h"
#include "tests/support/log_capture.h"
#include "tests/support/pdf_inspect.h"
#include "tests/support/scoped_env.h"
#include "tests/support/settings_override.h"
#include "tests/support/temp_dir.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string_view>
#include <thread>

namespace fs = std::filesystem;
using namespace bornelle::services;
using bornelle::models::CadastreInfo;
using bornelle::models::DeterminationType;
using bornelle::testing::fixture;
using bornelle::testing::LogCapture;
using bornelle::testing::LogEntry;
using bornelle::testing::read_file;
using bornelle::testing::ScopedEnv;
using bornelle::testing::SettingsOverride;
using bornelle::testing::TempDir;
using bornelle::testing::write_file;

namespace {

using bornelle::testing::PrintTo;

// "R1" starts the PDFs' names.
CadastreInfo reference()
{
    return bornelle::testing::cadastre_reference({{&CadastreInfo::requisition, "R1"}});
}

fs::path batch_fixture(const std::string& name)
{
    return fixture("batch/" + name);
}

// The HTML engine takes seconds per file; without weasyprint on PATH the
// layout engine writes loop-closure PDFs in milliseconds.
class Batch : public ::testing::Test {
protected:
    // Converts into m_out with the "R1" reference. PATH names an empty folder only for the length
    // of this call, so the choice of the layout engine does not depend on what the machine has
    // installed.
    std::vector<BatchItemResult> run(const std::vector<BatchJobItem>& items, const BatchOptions& options = {})
    {
        ScopedEnv path("PATH", m_empty_bin.path().string());
        return generate_batch(items, m_out, reference(), options);
    }

    // Must stay declared before m_out and m_local: members are initialised in declaration order
    // and both of those are built from this path.
    TempDir m_dir;
    TempDir m_empty_bin;
    // Only a path; the fixture does not create the folder. Tests that end with fs::is_empty(m_out)
    // therefore also prove that the batch made it, since is_empty throws on a path that does not
    // exist.
    fs::path m_out = m_dir / "out";
    // Lasts for the whole test, unlike the PATH override in run(), and keeps whatever is looked up
    // under LOCALAPPDATA inside this test's own folder.
    ScopedEnv m_local{"LOCALAPPDATA", (m_dir / "local").string()};
};

// One input of the big batch with what its result must hold. A row with an error expects no PDF
// and an empty engine; a row without one expects both.
struct OutcomeCase {
    const char* rule;
    const char* file;
    // What the caller asks for; nullopt leaves the determination to be detected from the HTML.
    std::optional<DeterminationType> given;
    const char* error; // nullptr: success; a message, or its beginning when it ends with "*"
    // Not simply a copy of given: the TBC row passes DETERMINATION_1 and expects none back, while
    // the row refused by the reader keeps its DETERMINATION_2, and a detected one appears only on
    // success.
    std::optional<DeterminationType> determination;
    const char* engine;
    // Name before any suffix is added to tell files apart. It is null on the failing rows, where
    // it is not read.
    const char* pdf_name;
};

// Has to be defined above OUTCOMES, which stores its c_str(): objects of one source file are
// initialised in order of definition. Being a std::string, it also makes the test's comparison
// with c.file compare text instead of pointers.
const std::string MISSING = "missing.html";

// All rows go through one batch, so rows that succeed can compete for a name, as the two
// loop-closure rows do. The test accepts the plain name or the one with the HTML file's stem, but
// no counter, so further rows with the same pdf_name need stems of their own.
const OutcomeCase OUTCOMES[] = {
    {"coordinates_automatic_are_final_coordinates", "coordonnees.html", std::nullopt, nullptr,
     DeterminationType::COORDONNEES_DEFINITIVES, "Qt", "R1_COORDONNEES_DEFINITIVES.pdf"},
    {"loop_closure_automatic", "fermeture.html", std::nullopt, nullptr, DeterminationType::FERMETURE_BOUCLES, "Qt",
     "R1_FERMETURE_DES_BOUCLES.pdf"},
    {"frameset_followed", "frameset/rapport.html", std::nullopt, nullptr, DeterminationType::FERMETURE_BOUCLES, "Qt",
     "R1_FERMETURE_DES_BOUCLES.pdf"},
    {"chosen_coordinate_determination", "coordonnees.html", DeterminationType::DETERMINATION_4, nullptr,
     DeterminationType::DETERMINATION_4, "Qt", "R1_4EME_DETERMINATION.pdf"},
    {"tbc_refused_whatever_chosen", "tbc.html", DeterminationType::DETERMINATION_1,
     "Rapports TBC non supportés pour le moment.", std::nullopt, "", nullptr},
    {"unknown_family_automatic", "inconnu.html", std::nullopt, "Type HTML non reconnu (Format inconnu).", std::nullopt,
     "", nullptr},
    {"determination_contradicts_family", "fermeture.html", DeterminationType::DETERMINATION_1,
     "Incohérence : HTML détecté comme « Fermeture des boucles (CHC) » mais détermination « determination_1 ».",
     DeterminationType::DETERMINATION_1, "", nullptr},
    {"reader_refusal_keeps_items_determination", "inconnu.html", DeterminationType::DETERMINATION_2,
     "Format HTML CHC non reconnu (fermeture des boucles ou coordonnées ajustées 4.4 attendu) : *",
     DeterminationType::DETERMINATION_2, "", nullptr},
    {"parse_failure_automatic_has_no_determination", "coordonnees_sans_points.html", std::nullopt,
     "Aucun point extrait du tableau 4.4*", std::nullopt, "", nullptr},
    {"empty_file_refused_as_empty_before_its_family", "vide.html", std::nullopt, "Fichier HTML vide : *", std::nullopt,
     "", nullptr},
    {"missing_file_gives_system_error", MISSING.c_str(), std::nullopt,
     "Erreur du système de fichiers (fichier ou dossier introuvable) : *", std::nullopt, "", nullptr},
};

// Takes the pattern by value because it is trimmed here. "Fichier HTML vide : *" loses its last
// character and becomes a required beginning; "*champ inconnu « {date} »*" loses both stars and
// may stand anywhere in the message; a text without stars must match whole.
bool message_matches(const std::string& message, std::string pattern)
{
    // "*" at either end stands for any text there.
    const bool any_before = pattern.starts_with("*");
    const bool any_after = pattern.ends_with("*");
    pattern = pattern.substr(any_before ? 1 : 0);
    // The size is taken after the leading star is gone. For a lone "*", which counts at both ends,
    // the text is already empty and the subtraction wraps to the largest size; substr then still
    // gives an empty string, which find meets in every message.
    pattern = pattern.substr(0, pattern.size() - (any_after ? 1 : 0));
    if (any_before && any_after) {
        return message.find(pattern) != std::string::npos;
    }
    if (any_after) {
        return message.starts_with(pattern);
    }
    return message == pattern;
}

TEST_F(Batch, EachOutcomeInInputOrder)
{
    std::vector<BatchJobItem> items;
    for (const OutcomeCase& c : OUTCOMES) {
        // The missing file is looked for in the temporary folder, where nothing creates it, so the
        // row does not depend on the contents of the fixture folder.
        const fs::path path = c.file == MISSING ? m_dir / MISSING : batch_fixture(c.file);
        items.emplace_back(path, c.given);
    }
    const std::vector<BatchItemResult> results = run(items);
    // Stops the test on a wrong count, because the loop uses one index for results, items and
    // OUTCOMES alike.
    ASSERT_EQ(results.size(), std::size(OUTCOMES));
    // PDF paths met so far. Each result could look right alone while two of them point at the same
    // file; the failed insert reveals that.
    std::set<fs::path> written;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const OutcomeCase& c = OUTCOMES[i];
        const BatchItemResult& r = results[i];
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(r.html_path, items[i].html_path);
        EXPECT_EQ(r.determination, c.determination);
        EXPECT_FALSE(r.cancelled);
        EXPECT_EQ(r.engine, c.engine);
        if (c.error == nullptr) {
            EXPECT_TRUE(r.ok()) << r.error.value_or("");
            ASSERT_TRUE(r.pdf_path);
            // Two files here share a name; either may claim it first.
            const fs::path plain = m_out / c.pdf_name;
            // The name used when the plain one is taken: for frameset/rapport.html this gives
            // R1_FERMETURE_DES_BOUCLES_rapport.pdf.
            fs::path other = plain;
            other.replace_filename(plain.stem().string() + "_" + r.html_path.stem().string() + ".pdf");
            EXPECT_TRUE(*r.pdf_path == plain || *r.pdf_path == other) << *r.pdf_path;
            EXPECT_TRUE(written.insert(*r.pdf_path).second) << "written twice: " << *r.pdf_path;
            // A floor and not an exact size: it catches an empty or barely begun file without
            // tying the test to the engine's output.
            EXPECT_GT(fs::file_size(*r.pdf_path), 1000u);
        } else {
            EXPECT_FALSE(r.ok());
            EXPECT_FALSE(r.pdf_path);
            ASSERT_TRUE(r.error);
            EXPECT_TRUE(message_matches(*r.error, c.error)) << *r.error;
        }
    }
}

TEST_F(Batch, ProgressOnCallingThreadEndsWithTotal)
{
    // Mixes files that convert with one that is refused, one of unknown family and one that does
    // not exist, since a failed item must count towards the progress as much as a converted one.
    const std::vector<BatchJobItem> items = {
        {batch_fixture("coordonnees.html")}, {batch_fixture("tbc.html")}, {batch_fixture("fermeture.html")},
        {batch_fixture("inconnu.html")},     {m_dir / "gone.htm"},
    };
    std::vector<std::size_t> counts;
    // Kept without order, because the test does not fix which file finishes first; a multiset
    // still shows a name reported twice.
    std::multiset<std::string> names;
    std::set<std::thread::id> threads;
    BatchOptions options;
    // Fills plain containers without a lock. That is only correct because the calls come on the
    // thread that called generate_batch, which the set of thread ids checks by holding exactly
    // that one id at the end.
    options.on_progress = [&](std::size_t done, std::size_t total, const std::string& name) {
        EXPECT_EQ(total, items.size());
        counts.push_back(done);
        names.insert(name);
        threads.insert(std::this_thread::get_id());
    };
    run(items, options);
    // The count rises by one at each call, with no gap and no repeat, even though several files
    // may finish close together.
    EXPECT_EQ(counts, (std::vector<std::size_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(names, (std::multiset<std::string>{"coordonnees.html", "tbc.html", "fermeture.html", "inconnu.html",
                                                 "gone.htm"}));
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST_F(Batch, IdenticalReportsGetDistinctPathsInInputOrderWithAnyWorkerCount)
{
    // Same requisition and determination: the first file in input order gets
    // the plain name, the others are told apart by their HTML file's name,
    // and by a counter when those are alike. The first file is much slower to
    // parse than the others, which must still wait for it to name its PDF.
    const std::string report = read_file(batch_fixture("coordonnees.html"));
    std::string slow = report;
    std::string filler;
    for (int i = 0; i < 20000; ++i) {
        filler += "<p>remplissage " + std::to_string(i) + "</p>\n";
    }
    // Put before the last closing body tag, so the report's own content stays as it was and only
    // the parse takes longer.
    slow.insert(slow.rfind("</body>"), filler);
    // The folders only serve to let several inputs share a file name. Three are called nord.html:
    // the first in the list gets the plain name, d/nord.html gets "_nord", and e/nord.html finds
    // that taken too and counts on from 2.
    const std::pair<const char*, const char*> expected[] = {
        {"a/nord.html", "R1_COORDONNEES_DEFINITIVES.pdf"},
        {"b/sud.html", "R1_COORDONNEES_DEFINITIVES_sud.pdf"},
        {"c/est.html", "R1_COORDONNEES_DEFINITIVES_est.pdf"},
        {"d/nord.html", "R1_COORDONNEES_DEFINITIVES_nord.pdf"},
        {"e/nord.html", "R1_COORDONNEES_DEFINITIVES_nord_2.pdf"},
        {"f/ouest.html", "R1_COORDONNEES_DEFINITIVES_ouest.pdf"},
    };
    std::vector<BatchJobItem> items;
    for (const auto& [name, pdf] : expected) {
        // The list is empty only on the first pass, so a/nord.html alone gets the slow page. The
        // file must be written before the item is added, or the condition would already be false.
        write_file(m_dir / "in" / name, items.empty() ? slow : report);
        items.emplace_back(m_dir / "in" / name);
    }
    // One worker takes the files in turn, three must share six files, and six can hold every file
    // at once. The second round gives a dependence on thread timing another chance to show.
    for (const int workers : {1, 3, 6}) {
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(std::to_string(workers) + " workers, round " + std::to_string(round));
            // Without this the PDFs of the previous round would still be there, and since existing
            // files are not replaced every name would move on to a suffix.
            fs::remove_all(m_out);
            BatchOptions options;
            options.max_workers = workers;
            const std::vector<BatchItemResult> results = run(items, options);
            ASSERT_EQ(results.size(), items.size());
            for (std::size_t i = 0; i < results.size(); ++i) {
                ASSERT_TRUE(results[i].ok()) << results[i].error.value_or("");
                EXPECT_EQ(*results[i].pdf_path, m_out / expected[i].second);
                EXPECT_TRUE(fs::exists(*results[i].pdf_path));
            }
            // Counts every entry in the folder, so a temporary file left behind or a PDF written
            // twice fails here although all the results look right.
            EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(m_out), fs::directory_iterator())),
                      items.size());
        }
    }
}

TEST_F(Batch, FailedItemsGiveUpTheirTurnToName)
{
    // An earlier file that fails before naming must not hold the later ones
    // back, nor keep a name: the next file in order gets the plain name. The
    // first file fails only once its long page is parsed, so with several
    // workers the later ones meet its name still provisional and wait for
    // it to be given up.
    std::string filler;
    for (int i = 0; i < 20000; ++i) {
        filler += "<p>remplissage " + std::to_string(i) + "</p>\n";
    }
    // Not an empty page despite its name: it holds the heading text and the filler but no table to
    // take points from, and so fails late. The batch fixture vide.html is the one refused for
    // being empty.
    write_file(m_dir / "in" / "vide.html",
               "<html><body>Adjusted Grid Coordinates and Height in Local System" + filler + "</body></html>");
    const std::string report = read_file(batch_fixture("coordonnees.html"));
    write_file(m_dir / "in" / "premier.html", report);
    write_file(m_dir / "in" / "second.html", report);
    for (const int workers : {1, 3, 6}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        fs::remove_all(m_out);
        BatchOptions options;
        options.max_workers = workers;
        // Two different failures come first: one found after a long parse, and absent.html, which
        // is never written. Both must release the plain name before premier.html can have it.
        const auto results =
            run({BatchJobItem(m_dir / "in" / "vide.html"), BatchJobItem(m_dir / "absent.html"),
                 BatchJobItem(m_dir / "in" / "premier.html"), BatchJobItem(m_dir / "in" / "second.html")},
                options);
        EXPECT_FALSE(results[0].ok());
        EXPECT_FALSE(results[1].ok());
        ASSERT_TRUE(results[2].ok()) << results[2].error.value_or("");
        ASSERT_TRUE(results[3].ok()) << results[3].error.value_or("");
        EXPECT_EQ(*results[2].pdf_path, m_out / "R1_COORDONNEES_DEFINITIVES.pdf");
        // Gets the stem suffix because of premier.html alone; the two failed items leave no trace
        // in the numbering.
        EXPECT_EQ(*results[3].pdf_path, m_out / "R1_COORDONNEES_DEFINITIVES_second.pdf");
    }
}

// Lists the files in dir whose last extension is .tmp, in no particular order. Thanks to the error
// code a folder that cannot be opened gives an empty list instead of an exception, which suits a
// caller that polls.
std::vector<fs::path> temporary_files(const fs::path& dir)
{
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (entry.path().extension() == ".tmp") {
            found.push_back(entry.path());
        }
    }
    return found;
}

struct HeldFirstCase {
    const char* rule;
    bool take_one_away; // a temporary file of a later PDF is removed while it waits for its name
};

// A subclass keeps run() and the folders of Batch while giving the table a suite of its own, so
// the plain Batch tests are not repeated for each row.
class BatchHeldFirst : public Batch, public ::testing::WithParamInterface<HeldFirstCase> {};

TEST_P(BatchHeldFirst, LaterFilesAreWrittenWhileTheFirstOneRuns)
{
    // Two workers. The first file is held once parsed until the three after
    // it are written, each still in its temporary file since its name waits
    // for the first one's: no worker waits for another's name. The names
    // then come in input order, as one worker would have given them.
    const std::string report = read_file(batch_fixture("coordonnees.html"));
    const char* const files[] = {"premier.html", "deux.html", "trois.html", "quatre.html"};
    std::vector<BatchJobItem> items;
    for (const char* file : files) {
        write_file(m_dir / "in" / file, report);
        items.emplace_back(m_dir / "in" / file);
    }
    // Atomic because it is set in the log callback, on the thread that logs, and read by the test
    // thread.
    std::atomic<bool> all_written{false};
    // The callback runs while the entry is being logged, so sleeping in it holds the worker that
    // has just parsed premier.html, before that worker writes anything. The capture must stay
    // alive until run() returns.
    const LogCapture hold("coordonnees_ajustees", [&](const LogEntry& entry) {
        // Entries about the other files return at once; holding them as well would stop the second
        // worker, which has to write all three.
        if (!entry.text.ends_with("premier.html")) {
            return;
        }
        // If workers did wait for one another's names, three temporary files would never be there
        // together. The deadline turns that into a failed expectation instead of a test that
        // hangs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (temporary_files(m_out).size() < 3 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The loop ends at three or more, or at the deadline, so the exact count is checked again.
        // Three is right because premier.html has not reached its own write yet.
        all_written = temporary_files(m_out).size() == 3;
        // Only with the three files present, since front() on an empty list would be undefined.
        if (GetParam().take_one_away && all_written) {
            // Which file goes depends on the folder's listing order. That is why the checks below
            // count one failure without saying which file it belongs to.
            fs::remove(temporary_files(m_out).front());
        }
    });
    BatchOptions options;
    options.max_workers = 2;
    const std::vector<BatchItemResult> results = run(items, options);
    EXPECT_TRUE(all_written);
    ASSERT_EQ(results.size(), items.size());
    ASSERT_TRUE(results[0].ok()) << results[0].error.value_or("");
    EXPECT_EQ(*results[0].pdf_path, m_out / "R1_COORDONNEES_DEFINITIVES.pdf");
    std::size_t failed = 0;
    for (std::size_t i = 1; i < results.size(); ++i) {
        SCOPED_TRACE(files[i]);
        if (!results[i].ok()) {
            ++failed;
            ASSERT_TRUE(results[i].error);
            EXPECT_TRUE(message_matches(*results[i].error, "Erreur du système de fichiers*")) << *results[i].error;
            EXPECT_FALSE(results[i].pdf_path);
            continue;
        }
        // The suffix comes from each file's own stem, so losing one temporary file does not change
        // the names of the other two.
        EXPECT_EQ(*results[i].pdf_path,
                  m_out / ("R1_COORDONNEES_DEFINITIVES_" + items[i].html_path.stem().string() + ".pdf"));
    }
    // Exactly one failure when a file was taken away: the loss must not spread to the items named
    // after it.
    EXPECT_EQ(failed, GetParam().take_one_away ? 1u : 0u);
    EXPECT_TRUE(temporary_files(m_out).empty());
    EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(m_out), fs::directory_iterator())),
              items.size() - failed);
}

const HeldFirstCase HELD_FIRST[] = {
    {"all_named_in_order", false},
    {"lost_temporary_fails_that_file_alone", true},
};
INSTANTIATE_TEST_SUITE_P(Table, BatchHeldFirst, ::testing::ValuesIn(HELD_FIRST), bornelle::testing::RuleName());

TEST_F(Batch, NameOfAFailedWriteIsFreeAgain)
{
    // One worker, so that the files run one after the other. The first claims
    // the plain name and parses; its write then meets a file where the output
    // folder was and fails. Once that failure is logged the folder may come
    // back: the next file takes the name the first one gave up.
    const std::string report = read_file(batch_fixture("coordonnees.html"));
    write_file(m_dir / "in" / "premier.html", report);
    write_file(m_dir / "in" / "second.html", report);
    // Steps in between the parse and the write. fs::remove deletes a folder only when it is empty,
    // which holds here because nothing has been written yet; the text file put in its place then
    // makes the write fail.
    const LogCapture parsed("coordonnees_ajustees", [&](const LogEntry& entry) {
        if (entry.text.ends_with("premier.html")) {
            fs::remove(m_out);
            write_file(m_out, "pas un dossier");
        }
    });
    // Waits for the failure entry before clearing the path. Doing it sooner would let the first
    // write succeed, and not doing it would make second.html fail as well.
    const LogCapture failed("batch", [&](const LogEntry& entry) {
        if (entry.text.starts_with("Échec batch pour premier.html")) {
            fs::remove(m_out);
        }
    });
    BatchOptions options;
    options.max_workers = 1;
    const auto results =
        run({BatchJobItem(m_dir / "in" / "premier.html"), BatchJobItem(m_dir / "in" / "second.html")}, options);
    ASSERT_TRUE(results[0].error);
    EXPECT_FALSE(results[0].pdf_path);
    ASSERT_TRUE(results[1].ok()) << results[1].error.value_or("");
    // No "_second" suffix: the name claimed by premier.html was given back when its write failed.
    EXPECT_EQ(*results[1].pdf_path, m_out / "R1_COORDONNEES_DEFINITIVES.pdf");
}

TEST_F(Batch, ClaimedNamesIgnoreCaseAndKeepTheirOwn)
{
    // "R1" and "r1" name one file where names ignore case (Windows): the later
    // file counts on from its own name, in its own case, rather than taking a
    // name another file of the batch holds.
    const std::string report = read_file(batch_fixture("coordonnees.html"));
    // All three want the plain name. The second takes "_R1"; the third would take "_r1", which is
    // the same name once case is ignored, so it moves on to "_r1_2".
    const std::pair<const char*, const char*> expected[] = {
        {"a/nord.html", "R1_COORDONNEES_DEFINITIVES.pdf"},
        {"b/R1.html", "R1_COORDONNEES_DEFINITIVES_R1.pdf"},
        {"c/r1.html", "R1_COORDONNEES_DEFINITIVES_r1_2.pdf"},
    };
    std::vector<BatchJobItem> items;
    for (const auto& [name, pdf] : expected) {
        write_file(m_dir / "in" / name, report);
        items.emplace_back(m_dir / "in" / name);
    }
    const std::vector<BatchItemResult> results = run(items);
    ASSERT_EQ(results.size(), items.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        ASSERT_TRUE(results[i].ok()) << results[i].error.value_or("");
        EXPECT_EQ(results[i].pdf_path->filename(), fs::path(expected[i].second));
    }
}

TEST_F(Batch, ExistingPdfIsNeverReplaced)
{
    write_file(m_out / "R1_COORDONNEES_DEFINITIVES.pdf", "earlier work");
    // A folder occupies a name just as a file does. With the plain name held by a file and the
    // "_coordonnees" one by this folder, the PDF must end up with "_coordonnees_2".
    fs::create_directories(m_out / "R1_COORDONNEES_DEFINITIVES_coordonnees.pdf");
    const auto results = run({BatchJobItem(batch_fixture("coordonnees.html"))});
    ASSERT_TRUE(results[0].ok()) << results[0].error.value_or("");
    EXPECT_EQ(*results[0].pdf_path, m_out / "R1_COORDONNEES_DEFINITIVES_coordonnees_2.pdf");
    // The content is compared as well, because a PDF written over the old file under the same name
    // would still leave a file there.
    EXPECT_EQ(read_file(m_out / "R1_COORDONNEES_DEFINITIVES.pdf"), "earlier work");
}

TEST_F(Batch, CancelAfterFirstFileCancelsTheRest)
{
    std::vector<BatchJobItem> items;
    for (int i = 0; i < 10; ++i) {
        items.emplace_back(batch_fixture("coordonnees.html"), DeterminationType::DETERMINATION_1);
    }
    // Passed by address in the options, so it has to outlive the run.
    CancelFlag cancel;
    std::atomic<bool> cancel_sent{false};
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    BatchOptions options;
    options.max_workers = 1;
    options.cancel_event = &cancel;
    // The flag is set before cancel_sent, so a worker released by cancel_sent finds the
    // cancellation already in force. Later calls repeat both steps without effect.
    options.on_progress = [&](std::size_t done, std::size_t total, const std::string&) {
        progress.emplace_back(done, total);
        cancel.set();
        cancel_sent = true;
        cancel_sent.notify_all();
    };
    // A second file that got past its cancel checks is held after its parse
    // until the flag is set, so that no later file can start before it.
    int parses = 0;
    const LogCapture hold_second_parse("coordonnees_ajustees", [&](const LogEntry&) {
        if (++parses == 2) {
            // Blocks only while the value is still false, and returns at once if the flag was sent
            // before the second parse ended.
            cancel_sent.wait(false);
        }
    });
    const std::vector<BatchItemResult> results = run(items, options);
    ASSERT_EQ(results.size(), 10u);
    EXPECT_TRUE(results[0].ok());
    // The second file may have started before the flag was set; it then
    // keeps its real outcome.
    EXPECT_TRUE(results[1].ok() || results[1].cancelled);
    std::size_t written = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i].html_path, items[i].html_path);
        if (results[i].ok()) {
            ++written;
            continue;
        }
        // The first file finished before anyone cancelled, so it must never be among the cancelled
        // ones.
        EXPECT_GE(i, 1u);
        EXPECT_TRUE(results[i].cancelled);
        EXPECT_EQ(results[i].error, "Annulé");
        EXPECT_FALSE(results[i].pdf_path);
        EXPECT_EQ(results[i].engine, "");
    }
    EXPECT_LE(written, 2u);
    // Cancelled files are reported too: the count still reaches 10 of 10, so a progress display
    // can end.
    ASSERT_EQ(progress.size(), 10u);
    EXPECT_EQ(progress.back(), std::make_pair(std::size_t{10}, std::size_t{10}));
    std::size_t on_disk = 0;
    for (const auto& entry : fs::directory_iterator(m_out)) {
        ++on_disk;
        EXPECT_EQ(entry.path().extension(), ".pdf") << "a temporary file was left: " << entry.path();
    }
    // Ties the folder to the results: a cancelled item may not leave a PDF, and a successful one
    // must have left exactly one.
    EXPECT_EQ(on_disk, written);
}

TEST_F(Batch, CancelledBeforeStartWritesNothing)
{
    CancelFlag cancel;
    cancel.set();
    BatchOptions options;
    options.cancel_event = &cancel;
    std::size_t last = 0;
    options.on_progress = [&](std::size_t done, std::size_t, const std::string&) { last = done; };
    // The list includes tbc.html, which would otherwise be refused. It must come back as
    // cancelled, so the flag is looked at before the checks on the file.
    const auto results = run({BatchJobItem(batch_fixture("coordonnees.html")), BatchJobItem(batch_fixture("tbc.html")),
                              BatchJobItem(batch_fixture("fermeture.html"), DeterminationType::FERMETURE_BOUCLES)},
                             options);
    for (const BatchItemResult& r : results) {
        EXPECT_TRUE(r.cancelled);
        EXPECT_EQ(r.error, "Annulé");
        EXPECT_FALSE(r.ok());
    }
    // Starts at 0 and ends at 3 only if every cancelled item was reported.
    EXPECT_EQ(last, 3u);
    EXPECT_TRUE(fs::is_empty(m_out));
}

TEST_F(Batch, EmptyBatchCreatesFolderOnly)
{
    bool called = false;
    BatchOptions options;
    options.on_progress = [&](std::size_t, std::size_t, const std::string&) { called = true; };
    // Neither level exists yet, so the batch has to create the parent as well.
    const fs::path nested = m_dir / "a" / "b";
    const auto results = generate_batch(std::vector<BatchJobItem>{}, nested, reference(), options);
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_FALSE(called);
}

// Two ways to be unable to create the folder: a plain file in the place of its parent, and a plain
// file at the output path itself. The second uses an empty list, to show that the folder is dealt
// with even when there is nothing to convert.
TEST_F(Batch, OutputFolderThatCannotBeCreatedFailsWholeBatch)
{
    write_file(m_dir / "file", "not a folder");
    bool called = false;
    BatchOptions options;
    options.on_progress = [&](std::size_t, std::size_t, const std::string&) { called = true; };
    EXPECT_THROW(generate_batch(std::vector<BatchJobItem>{BatchJobItem(batch_fixture("coordonnees.html"))},
                                m_dir / "file" / "out", reference(), options),
                 fs::filesystem_error);
    EXPECT_THROW(generate_batch(std::vector<BatchJobItem>{}, m_dir / "file", reference()), fs::filesystem_error);
    // The exception comes before any item is counted, so the caller sees no progress from a batch
    // that did not run.
    EXPECT_FALSE(called);
}

struct WorkersCase {
    const char* rule;
    int max_workers;
};

class BatchWorkers : public Batch, public ::testing::WithParamInterface<WorkersCase> {};

TEST_P(BatchWorkers, EveryFileConverted)
{
    // Four copies of one item, so every PDF wants the same name and the paths differ only if the
    // naming tells them apart, whatever the number of workers.
    const std::vector<BatchJobItem> items(4, BatchJobItem(batch_fixture("coordonnees.html")));
    BatchOptions options;
    options.max_workers = GetParam().max_workers;
    const auto results = run(items, options);
    ASSERT_EQ(results.size(), 4u);
    std::set<fs::path> paths;
    for (const auto& r : results) {
        ASSERT_TRUE(r.ok()) << r.error.value_or("");
        paths.insert(*r.pdf_path);
    }
    EXPECT_EQ(paths.size(), 4u);
}

// For 0 and -2 the point is that the batch still ends with every file converted; the test does not
// count threads. With 8 there are more workers than the four files.
INSTANTIATE_TEST_SUITE_P(Table, BatchWorkers,
                         ::testing::Values(WorkersCase{"zero_means_one", 0}, WorkersCase{"negative_means_one", -2},
                                           WorkersCase{"more_than_files", 8}),
                         bornelle::testing::RuleName());

TEST_F(Batch, PlainPathsTakeBatchDetermination)
{
    BatchOptions options;
    options.determination = bornelle::models::coerce_determination("3ème détermination");
    // run() takes items, not plain paths, so this test has to hide weasyprint for itself.
    ScopedEnv path("PATH", m_empty_bin.path().string());
    const auto results =
        generate_batch(std::vector<fs::path>{batch_fixture("coordonnees.html")}, m_out, reference(), options);
    ASSERT_TRUE(results[0].ok()) << results[0].error.value_or("");
    // A plain path carries no determination of its own, so the one in the options applies. The
    // accented label has already become DETERMINATION_3 by then.
    EXPECT_EQ(results[0].determination, DeterminationType::DETERMINATION_3);
    EXPECT_EQ(results[0].pdf_path->filename(), "R1_3EME_DETERMINATION.pdf");
}

TEST_F(Batch, PdfCarriesTitleOfDetermination)
{
    // The item is built from the identifier as text. The title inside the PDF is a form of its
    // own, with a space where the file name has an underscore.
    const auto results = run({BatchJobItem(batch_fixture("coordonnees.html"), "determination_3")});
    ASSERT_TRUE(results[0].ok()) << results[0].error.value_or("");
    EXPECT_EQ(bornelle::testing::pdf_info(*results[0].pdf_path).title, "3EME DETERMINATION");
}

struct ItemCase {
    const char* rule;
    const char* text;
    std::optional<DeterminationType> expected;
};

// Text that is not recognised gives nullopt, the same as no text at all, and raises no error.
// Matching takes case into account: "FERMETURE_BOUCLES" is refused although the identifier itself
// would do.
TEST(BatchJobItem, DeterminationNormalised)
{
    const ItemCase cases[] = {
        {"identifier", "determination_1", DeterminationType::DETERMINATION_1},
        {"french_label", "Coordonnées définitives", DeterminationType::COORDONNEES_DEFINITIVES},
        {"pdf_title_is_not_a_determination", "1ere DETERMINATION", std::nullopt},
        {"upper_case_identifier", "FERMETURE_BOUCLES", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const ItemCase& c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(BatchJobItem("r.html", c.text).determination, c.expected);
    }
    EXPECT_EQ(BatchJobItem("r.html", DeterminationType::DETERMINATION_8).determination,
              DeterminationType::DETERMINATION_8);
    EXPECT_EQ(BatchJobItem("r.html").determination, std::nullopt);
}

TEST_F(Batch, BadFilenamePatternFailsEachFile)
{
    // Must stay in scope during run(). The unknown field spoils every name, yet it is reported in
    // each item's result and not thrown at the caller.
    const SettingsOverride user_override(R"({"pdf_filename_pattern": "{date}.pdf"})");
    const auto results = run({BatchJobItem(batch_fixture("coordonnees.html"))});
    ASSERT_TRUE(results[0].error);
    EXPECT_TRUE(message_matches(*results[0].error, "*champ inconnu « {date} »*")) << *results[0].error;
    EXPECT_TRUE(fs::is_empty(m_out));
}

TEST_F(Batch, FailureLoggedWithTrace)
{
    const LogCapture log("batch");
    // Both items fail, but only the first one does so in the reader and is logged; the TBC file is
    // turned away by a check and shows up in its result alone.
    run({BatchJobItem(batch_fixture("inconnu.html"), DeterminationType::DETERMINATION_2),
         BatchJobItem(batch_fixture("tbc.html"))});
    const std::vector<LogEntry> entries = log.entries();
    ASSERT_EQ(entries.size(), 1u); // refusals of the checks are results, not failures
    EXPECT_EQ(entries[0].level, spdlog::level::err);
    // The line break belongs to the expected text: the first line names the file and the
    // determination, and the trace starts below it.
    EXPECT_TRUE(entries[0].text.starts_with("Échec batch pour inconnu.html (determination_2)\n")) << entries[0].text;
    EXPECT_NE(entries[0].text.find("HtmlReadError: Format HTML CHC non reconnu"), std::string::npos) << entries[0].text;
}

// Leaves PATH as it is by not using run(). It therefore needs weasyprint on the machine; without
// it the layout engine would write the PDF and the engine name would differ.
TEST_F(Batch, LoopClosureThroughHtmlEngine)
{
    // The one batch run that lets WeasyPrint write.
    const auto results =
        generate_batch(std::vector<BatchJobItem>{BatchJobItem(batch_fixture("fermeture.html"))}, m_out, reference());
    ASSERT_TRUE(results[0].ok()) << results[0].error.value_or("");
    EXPECT_EQ(results[0].engine, "WeasyPrint");
    EXPECT_EQ(bornelle::testing::pdf_info(*results[0].pdf_path).pages, 1);
}

} // namespace
