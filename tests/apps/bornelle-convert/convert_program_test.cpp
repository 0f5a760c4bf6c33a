/*
 * Runs the built converter as a child process and judges it by its exit code, its output lines,
 * its log and the PDFs it leaves on disk. A shared fixture gives each test fresh folders, derives
 * the child's environment from them and puts the program's path in front of the arguments. Checks
 * then follow the result lines: the PDF path is cut out of an "OK" line and that PDF is inspected.
 * The expected codes are 0 for a complete run, 1 for a failed or cancelled file or broken
 * settings, and 2 for wrong usage.
 */
#include "platform/path_text.h"
#include "tests/support/case_names.h"
#include "tests/support/child_process.h"
#include "tests/support/pdf_inspect.h"
#include "tests/support/report_pages.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_lines.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using bornelle::testing::built_program;
using bornelle::testing::ChildEnv;
using bornelle::testing::ChildResult;
using bornelle::testing::fixture;
using bornelle::testing::read_file;
using bornelle::testing::run_child;
using bornelle::testing::sample;
using bornelle::testing::TempDir;
using bornelle::testing::write_file;

namespace {

using bornelle::testing::PrintTo;

// Limits one child process, not a whole test: a test that starts several children grants each of
// them the full minute.
constexpr std::chrono::seconds CONVERT_TIMEOUT{60};

// A path as the converter names it: its argument with the system's separators.
std::string shown(const fs::path& path)
{
    // make_preferred changes the path it is called on, hence the copy of the const argument.
    return platform::path_text(fs::path(path).make_preferred());
}

// The PDF path of an "OK" result line.
fs::path pdf_of(const std::string& line)
{
    // The first arrow and the last " (" bound the path, so a PDF name may itself hold parentheses,
    // but the input path must not hold " -> ". In "OK      a.html -> out/R1.pdf (Qt)" the arrow is
    // at 14 and the engine at 28, so 28 - 14 - 4 = 10 characters are taken from 18: "out/R1.pdf".
    // Both marks must be present, so check for an "OK" line first.
    const std::size_t arrow = line.find(" -> ");
    const std::size_t engine = line.rfind(" (");
    return platform::path_from_text(line.substr(arrow + 4, engine - arrow - 4));
}

// Runs the converter with its own per-user folder and, unless asked, no
// weasyprint on PATH, so that loop closures go through the fast layout engine.
class ConvertProgram : public ::testing::Test {
protected:
    // The arguments come by value because the program's path is inserted in front of them, as the
    // child's argv[0].
    ChildResult convert(std::vector<std::string> args)
    {
        args.insert(args.begin(), built_program("bornelle-convert").string());
        return run_child(args, child_env(m_empty_bin.path().string()), CONVERT_TIMEOUT);
    }

    // A shell that starts the converter itself, to interrupt it.
    ChildResult convert_through_shell(const std::vector<std::string>& args)
    {
        // The script needs grep and sleep, hence the system folders after the empty one. The
        // converter inherits this PATH and could find a weasyprint there, so a test going through
        // here should not count on the engine's name.
        return run_child(args, child_env(m_empty_bin.path().string() + ":/usr/bin:/bin"), CONVERT_TIMEOUT);
    }

    // The "local" folder set here is where tests look for the log and where they plant remembered
    // values, under "Bornelle". Only PATH differs between callers.
    ChildEnv child_env(const std::string& path) const
    {
        return {{"LOCALAPPDATA", (m_dir / "local").string()}, {"PATH", path}};
    }

    TempDir m_dir;
    TempDir m_empty_bin;
    // Built from m_dir, so it must stay declared after it. The folder is not created here, which
    // lets a test check that a run stopped before making it.
    fs::path m_out = m_dir / "out";
};

TEST_F(ConvertProgram, SamplesConvertedWithExitZero)
{
    // Every entry of samples/, as the shell expands samples/*: the companion
    // folder of a frameset report is passed over.
    std::vector<std::string> args = {"--out", m_out.string(), "--requisition", "R 9"};
    // Directory iteration has no fixed order; the set sorts the entries, so the arguments come in
    // the same order on each run.
    std::set<fs::path> entries;
    std::size_t reports = 0;
    for (const auto& entry : fs::directory_iterator(sample(""))) {
        entries.insert(entry.path());
        reports += entry.path().extension() == ".html";
    }
    // Two reports at least, because the summary line below is written with plural forms,
    // "fichiers" and "convertis".
    ASSERT_GE(reports, 2u);
    for (const fs::path& entry : entries) {
        args.push_back(entry.string());
    }
    const ChildResult r = convert(args);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::vector<std::string> lines = bornelle::testing::text_lines(r.out);
    // One line per report plus the summary. A warning line under any sample would also break this
    // count.
    ASSERT_EQ(lines.size(), reports + 1) << r.out;
    for (std::size_t i = 0; i < reports; ++i) {
        SCOPED_TRACE(lines[i]);
        // Fatal, since pdf_of needs the marks of an "OK" line.
        ASSERT_TRUE(lines[i].starts_with("OK      "));
        EXPECT_TRUE(lines[i].ends_with(" (Qt)"));
        const fs::path pdf = pdf_of(lines[i]);
        EXPECT_EQ(pdf.parent_path(), m_out);
        // The space of the reference "R 9" becomes an underscore in the file name.
        EXPECT_TRUE(pdf.filename().string().starts_with("R_9_"));
        EXPECT_GE(bornelle::testing::pdf_info(pdf).pages, 1);
    }
    const std::string n = std::to_string(reports);
    EXPECT_EQ(lines[reports], n + " fichiers : " + n + " convertis, 0 en échec, 0 annulé");
    // The companion folder's pages are not reports of their own.
    EXPECT_EQ(r.out.find("_files"), std::string::npos);
    // Progress goes to standard error, apart from the results; the counter must reach its end,
    // such as "[2/2] " for two reports.
    EXPECT_NE(r.err.find("[" + n + "/" + n + "] "), std::string::npos) << r.err;
}

TEST_F(ConvertProgram, AnyFailureGivesExitOneAndLogsToFileOnly)
{
    // One good report, one of an unsupported kind and one absent file: the failures must not stop
    // the good one, and the result lines must keep the order of the arguments.
    const ChildResult r = convert({"--out", m_out.string(), fixture("batch/coordonnees.html").string(),
                                   fixture("batch/tbc.html").string(), (m_dir / "absent.html").string()});
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    const std::vector<std::string> lines = bornelle::testing::text_lines(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_TRUE(lines[0].starts_with("OK      " + shown(fixture("batch/coordonnees.html")) + " -> ")) << lines[0];
    EXPECT_EQ(bornelle::testing::pdf_info(pdf_of(lines[0])).title, "COORDONNEES DEFINITIVES");
    EXPECT_EQ(lines[1],
              "ÉCHEC   " + shown(fixture("batch/tbc.html")) + " : Rapports TBC non supportés pour le moment.");
    EXPECT_TRUE(lines[2].starts_with("ÉCHEC   " + shown(m_dir / "absent.html") + " : ")) << lines[2];
    EXPECT_EQ(lines[3], "3 fichiers : 1 converti, 2 en échec, 0 annulé");
    const std::string log = read_file(m_dir / "local" / "Bornelle" / "logs" / "bornelle.log");
    EXPECT_NE(log.find("[ERROR] batch: Échec batch pour absent.html (automatique)"), std::string::npos) << log;
    EXPECT_EQ(r.out.find("[ERROR]"), std::string::npos);
}

// A report stating more loops than it holds is still converted, with a
// warning line under its result; the log says it too.
TEST_F(ConvertProgram, StatedLoopCountOtherThanReadGivesAWarningLine)
{
    const fs::path report = fixture("parsers/loop_closure_count_short.html");
    const ChildResult r = convert({"--out", m_out.string(), report.string()});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::vector<std::string> lines = bornelle::testing::text_lines(r.out);
    // Result, warning and summary. The warning counts neither as a failure in the summary nor in
    // the exit code.
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_TRUE(lines[0].starts_with("OK      " + shown(report) + " -> ")) << lines[0];
    EXPECT_GE(bornelle::testing::pdf_info(pdf_of(lines[0])).pages, 1);
    EXPECT_EQ(lines[1], "ATTENTION " + shown(report) + " : 4 boucles annoncées, 3 lues");
    EXPECT_EQ(lines[2], "1 fichier : 1 converti, 0 en échec, 0 annulé");
    const std::string log = read_file(m_dir / "local" / "Bornelle" / "logs" / "bornelle.log");
    EXPECT_NE(log.find("[WARNING] fermeture_boucles: Nombre de boucles différent de celui du rapport : 4 boucles "
                       "annoncées, 3 lues (loop_closure_count_short.html)"),
              std::string::npos)
        << log;
}

TEST_F(ConvertProgram, BrokenSettingsStopBeforeAnyFile)
{
    TempDir resources;
    write_file(resources / "app" / "config" / "settings.json", "{ broken");
    // convert() builds its environment itself, so a test that needs one more variable starts the
    // child directly.
    ChildEnv env = child_env(m_empty_bin.path().string());
    env["BORNELLE_RESOURCES_DIR"] = resources.path().string();
    const ChildResult r = run_child({built_program("bornelle-convert").string(), "--out", m_out.string(),
                                     fixture("batch/coordonnees.html").string()},
                                    env, CONVERT_TIMEOUT);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("bornelle-convert : Fichier de configuration invalide " +
                         (resources / "app" / "config" / "settings.json").string()),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    // Even the output folder must not have been made, which shows that the settings are read
    // before any output is prepared.
    EXPECT_FALSE(fs::exists(m_out));
}

TEST_F(ConvertProgram, TwoConvertersIntoOneFolderNeverReplaceEachOther)
{
    // Both find the plain name free at about the same moment; the one that
    // puts its PDF in place second must take the next name of the rule.
    constexpr int ROUNDS = 10;
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // A new folder each round; in a shared one the plain name would already be taken after the
        // first round.
        const fs::path out = m_dir / ("out" + std::to_string(round));
        ChildResult results[2];
        {
            // The threads join when this block ends, so both results are complete before they are
            // read below. Each thread writes only its own result, and convert() only reads the
            // fixture's members.
            std::vector<std::jthread> runs;
            for (ChildResult& result : results) {
                runs.emplace_back([&] {
                    result = convert(
                        {"--out", out.string(), "--requisition", "R1", fixture("batch/coordonnees.html").string()});
                });
            }
        }
        std::set<fs::path> pdfs;
        for (const ChildResult& r : results) {
            ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
            const std::vector<std::string> lines = bornelle::testing::text_lines(r.out);
            ASSERT_FALSE(lines.empty());
            ASSERT_TRUE(lines[0].starts_with("OK      ")) << lines[0];
            pdfs.insert(pdf_of(lines[0]));
        }
        // A set, because either run may win. The loser adds the source file's stem, "coordonnees",
        // to the plain name; had both reported the same path, the set would hold one entry.
        EXPECT_EQ(pdfs, (std::set<fs::path>{out / "R1_COORDONNEES_DEFINITIVES.pdf",
                                            out / "R1_COORDONNEES_DEFINITIVES_coordonnees.pdf"}));
        std::set<fs::path> entries;
        for (const auto& entry : fs::directory_iterator(out)) {
            entries.insert(entry.path());
        }
        EXPECT_EQ(entries, pdfs) << "both PDFs, nothing else";
        for (const fs::path& pdf : pdfs) {
            EXPECT_EQ(bornelle::testing::pdf_info(pdf).title, "COORDONNEES DEFINITIVES") << pdf;
        }
    }
}

TEST_F(ConvertProgram, DeeplyNestedLoopPageGivesEveryLoopOrAnError)
{
    constexpr int LOOPS = 400;
    write_file(m_dir / "boucles.html", bornelle::testing::unclosed_loop_items_page(LOOPS));
    const ChildResult r = convert({"--out", m_out.string(), (m_dir / "boucles.html").string()});
    const std::vector<std::string> lines = bornelle::testing::text_lines(r.out);
    ASSERT_FALSE(lines.empty()) << r.err;
    // Two outcomes are accepted: a reported failure with exit code 1, or a PDF holding all the
    // loops. An "OK" with some loops lost is what this test rules out.
    if (!lines[0].starts_with("OK      ")) {
        EXPECT_EQ(r.exit_code, 1) << "a report not converted whole is a failure";
        return;
    }
    std::string text;
    for (const auto& page : bornelle::testing::pdf_pages(pdf_of(lines[0]))) {
        // The added newline also ends a label that is the last text of its page, so the search
        // below can find it.
        text += page.text() + "\n";
    }
    int printed = 0;
    for (int n = 1; n <= LOOPS; ++n) {
        const std::string loop = "A" + std::to_string(n) + "——B" + std::to_string(n);
        // A label counts only when a space or newline follows; otherwise "A1——B1" would be found
        // inside "A1——B10" and a missing loop would pass. Each loop adds at most one, however
        // often it is printed.
        printed += text.find(loop + " ") != std::string::npos || text.find(loop + "\n") != std::string::npos;
    }
    EXPECT_EQ(printed, LOOPS);
}

TEST_F(ConvertProgram, RememberedReferenceAndDeterminationOption)
{
    // Must be in place before the run. As no --requisition is given, the remembered "MEM1" starts
    // the file name, and the chosen determination takes the place of the report's title.
    write_file(m_dir / "local" / "Bornelle" / "cadastre.json", R"({"requisition": "MEM1"})");
    const ChildResult r = convert(
        {"--out", m_out.string(), "--determination", "determination_2", fixture("batch/coordonnees.html").string()});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(fs::exists(m_out / "MEM1_2EME_DETERMINATION.pdf")) << r.out;
}

TEST_F(ConvertProgram, InterruptFinishesStartedFileAndCancelsTheRest)
{
    // One worker, so files start in input order; the interrupt comes once
    // the first file is reported, long before the last one could be.
    const std::string report = read_file(fixture("batch/coordonnees.html"));
    constexpr std::size_t FILES = 100;
    for (std::size_t i = 0; i < FILES; ++i) {
        // Counting from 1000 keeps the numbers at four digits, c1000 to c1099, so sorting by name
        // is also sorting by number; with c2 and c10 it would not be.
        write_file(m_dir / "in" / ("c" + std::to_string(1000 + i) + ".html"), report);
    }
    // $1 is the converter, $2 the output folder, $3 the input folder and $4 the folder for its
    // captured output. The kill -0 test leaves the loop if the converter dies before reporting a
    // file, instead of waiting for the time-out. A shell without job control starts background
    // commands with SIGINT ignored, so the converter must install its own handler for the
    // interrupt to count.
    const std::string script = R"(
        "$1" --workers 1 --out "$2" "$3" >"$4/stdout" 2>"$4/stderr" &
        pid=$!
        until grep -q '^\[1/' "$4/stderr" 2>/dev/null; do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.01
        done
        kill -INT "$pid"
        wait "$pid"
        echo "$?"
    )";
    const ChildResult r =
        convert_through_shell({"/bin/sh", "-c", script, "sh", built_program("bornelle-convert").string(),
                               m_out.string(), (m_dir / "in").string(), m_dir.path().string()});
    // This is the shell's own code; the converter's is what the script echoes, checked next.
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "1\n");
    EXPECT_NE(read_file(m_dir / "stderr")
                  .find("Annulation : les fichiers commencés se terminent, les autres sont annulés.\n"),
              std::string::npos);

    const std::vector<std::string> lines = bornelle::testing::text_lines(read_file(m_dir / "stdout"));
    ASSERT_EQ(lines.size(), FILES + 1);
    std::size_t converted = 0;
    for (std::size_t i = 0; i < FILES; ++i) {
        SCOPED_TRACE(lines[i]);
        const std::string html = shown(m_dir / "in" / ("c" + std::to_string(1000 + i) + ".html"));
        if (lines[i].starts_with("OK      ")) {
            EXPECT_EQ(converted, i) << "a file converted after a cancelled one";
            ++converted;
            EXPECT_GE(bornelle::testing::pdf_info(pdf_of(lines[i])).pages, 1);
        } else {
            EXPECT_EQ(lines[i], "ANNULÉ  " + html);
        }
    }
    EXPECT_GE(converted, 1u);
    EXPECT_LT(converted, FILES);
    // With 3 files converted this reads "100 fichiers : 3 convertis, 0 en échec, 97 annulés".
    EXPECT_EQ(lines[FILES], std::to_string(FILES) + " fichiers : " + std::to_string(converted) +
                                (converted > 1 ? " convertis" : " converti") + ", 0 en échec, " +
                                std::to_string(FILES - converted) + " annulés");
    // Only complete PDFs are left, one per converted file.
    std::size_t on_disk = 0;
    for (const auto& entry : fs::directory_iterator(m_out)) {
        ++on_disk;
        EXPECT_EQ(entry.path().extension(), ".pdf") << entry.path();
    }
    EXPECT_EQ(on_disk, converted);
}

TEST_F(ConvertProgram, HelpGivesExitZero)
{
    const ChildResult r = convert({"--help"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.out.starts_with("Utilisation : bornelle-convert")) << r.out;
}

TEST_F(ConvertProgram, VersionGivesNameAndVersion)
{
    const ChildResult r = convert({"--version"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "bornelle-convert 1.3.3" + bornelle::testing::TEXT_LINE_END);
}

// Help and a wrong option are answered before Qt starts: a platform plugin
// that does not exist, which would stop Qt at once, changes nothing.
TEST_F(ConvertProgram, HelpAndWrongOptionsNeedNoQt)
{
    const struct {
        const char* rule;
        std::vector<std::string> args;
        int exit_code;
    } cases[] = {
        {"help", {"--help"}, 0},
        {"version", {"--version"}, 0},
        {"unknown option", {"--force", "x.html"}, 2},
        {"bad workers", {"--workers=0", "x.html"}, 2},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // Started without convert(), which has no way to add the platform variable.
        args.insert(args.begin(), built_program("bornelle-convert").string());
        ChildEnv env = child_env(m_empty_bin.path().string());
        env["QT_QPA_PLATFORM"] = "no-such-platform";
        const ChildResult r = run_child(args, env, CONVERT_TIMEOUT);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.rule << ": " << r.err;
        EXPECT_EQ(r.err.find("platform plugin"), std::string::npos) << c.rule << ": " << r.err;
    }
}

// One wrong command line. rule labels the case, and message_part is how the message must begin
// after the program's name.
struct UsageCase {
    const char* rule;
    std::vector<std::string> args;
    const char* message_part;
};

// WithParamInterface rather than TestWithParam, as ConvertProgram already derives from Test and a
// second Test base would be ambiguous.
class ConvertProgramUsage : public ConvertProgram, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(ConvertProgramUsage, ExitTwo)
{
    fs::create_directories(m_dir / "empty");
    std::vector<std::string> args = GetParam().args;
    for (std::string& arg : args) {
        // The table is built before any fixture exists, so it cannot name a temporary folder;
        // "EMPTY" is swapped for the real path here.
        if (arg == "EMPTY") {
            arg = (m_dir / "empty").string();
        }
    }
    const ChildResult r = convert(args);
    EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_TRUE(r.err.starts_with(std::string("bornelle-convert : ") + GetParam().message_part)) << r.err;
    EXPECT_NE(r.err.find("bornelle-convert --help"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, ConvertProgramUsage,
                         ::testing::Values(UsageCase{"no_arguments", {}, "aucun fichier ni dossier"},
                                           UsageCase{"unknown_option", {"--force", "x.html"}, "option inconnue"},
                                           UsageCase{"bad_workers", {"--workers", "0", "x.html"}, "--workers attend"},
                                           UsageCase{"folder_without_reports", {"EMPTY"}, "aucune page .htm ou .html"}),
                         bornelle::testing::RuleName());

} // namespace
