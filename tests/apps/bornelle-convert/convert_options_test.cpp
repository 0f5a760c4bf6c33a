/*
 * Tests the converter's command line from the arguments to the exit code. Parsed options are
 * passed straight to resolve_cadastre, so those tests cover both steps together. The file
 * collection tests build small trees in a temporary folder and compare whole lists, order
 * included. Usage errors and companion folders are driven by tables, where a new rule needs only a
 * new row.
 */
#include "apps/bornelle-convert/convert_options.h"
#include "apps/bornelle-convert/convert_output.h"
#include "apps/bornelle-convert/report_files.h"

#include "tests/support/case_names.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include <ostream>
#include <sstream>

namespace fs = std::filesystem;
using namespace bornelle::convert;
using bornelle::models::CadastreInfo;
using bornelle::models::DeterminationType;
using bornelle::services::BatchItemResult;
using bornelle::testing::TempDir;
using bornelle::testing::UserFolder;
using bornelle::testing::write_file;

namespace {

using bornelle::testing::PrintTo;

// Mixes the two spellings of an option, "--workers 5" and "--sd-numero=7". The lone "--" ends the
// options, so "--b.html" after it is an input file and not an unknown option.
TEST(ParseConvertArgs, EveryOption)
{
    const ConvertOptions o =
        parse_convert_args({"--determination", "2ème détermination", "--out=/tmp/pdf", "--workers", "5",
                            "--requisition", "12/3", "--sd-numero=7", "a.html", "--", "--b.html"});
    EXPECT_FALSE(o.help);
    EXPECT_EQ(o.determination, DeterminationType::DETERMINATION_2);
    EXPECT_EQ(o.out_dir, fs::path("/tmp/pdf"));
    EXPECT_EQ(o.workers, 5);
    // An assertion that stops the test, since the lines below index the vector. The fields keep
    // the order of the command line.
    ASSERT_EQ(o.cadastre_fields.size(), 2u);
    // The first half of each pair is a pointer to a member of CadastreInfo, so the test can tell
    // which field an option sets without having an object.
    EXPECT_EQ(o.cadastre_fields[0].first, &CadastreInfo::requisition);
    EXPECT_EQ(o.cadastre_fields[0].second, "12/3");
    EXPECT_EQ(o.cadastre_fields[1].first, &CadastreInfo::sd_numero);
    EXPECT_EQ(o.inputs, (std::vector<fs::path>{"a.html", "--b.html"}));
}

// An option left out stays absent instead of taking a value: no determination is chosen and no
// cadastre file is named. Only the output folder and the number of workers have defaults of their
// own.
TEST(ParseConvertArgs, Defaults)
{
    const ConvertOptions o = parse_convert_args({"r.htm"});
    EXPECT_EQ(o.determination, std::nullopt);
    EXPECT_EQ(o.cadastre_file, std::nullopt);
    EXPECT_EQ(o.out_dir, fs::path("."));
    EXPECT_EQ(o.workers, default_workers());
}

TEST(ParseConvertArgs, DefaultWorkersAreTheCoresUpToEight)
{
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the number is unknown, and one worker is then
    // expected. Otherwise 4 cores give 4 and 16 give 8.
    EXPECT_EQ(default_workers(), cores == 0 ? 1 : static_cast<int>(std::min(cores, 8u)));
    // The line break and the indentation belong to the searched text, so wrapping the usage text
    // differently fails this test.
    EXPECT_NE(usage_text().find("(défaut : nombre de\n                      cœurs, au plus 8)"), std::string::npos);
}

// Asking for help lifts the rule that at least one input is needed: "--help" alone parses, whereas
// an empty command line is a usage error in the table below.
TEST(ParseConvertArgs, HelpNeedsNoFile)
{
    EXPECT_TRUE(parse_convert_args({"--help"}).help);
    EXPECT_TRUE(parse_convert_args({"-h", "x.html"}).help);
    EXPECT_NE(usage_text().find("Utilisation : bornelle-convert"), std::string::npos);
}

// One refused command line. The message is matched by a part of it, so the wording around that
// part may change without touching the table.
struct UsageCase {
    const char* rule;
    std::vector<std::string> args;
    const char* message_part;
};

class ConvertUsageError : public ::testing::TestWithParam<UsageCase> {};

TEST_P(ConvertUsageError, Refused)
{
    try {
        (void)parse_convert_args(GetParam().args);
        // FAIL records the failure and returns from the test. An exception of another type is not
        // caught below, and GoogleTest reports it as a failure.
        FAIL() << "accepted";
    } catch (const UsageError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().message_part), std::string::npos) << error.what();
    }
}

// Pairs of near misses mark the limits: "--out" as the last argument has no value at all, while
// "--out=" has an empty one, and each gets its own message. "3x" is refused as a whole instead of
// being read as 3, and 0 is a number but not an accepted count.
INSTANTIATE_TEST_SUITE_P(
    Table, ConvertUsageError,
    ::testing::Values(UsageCase{"no_input", {}, "aucun fichier ni dossier"},
                      UsageCase{"unknown_option", {"--vite", "a.html"}, "option inconnue « --vite »"},
                      UsageCase{"missing_value", {"a.html", "--out"}, "l'option --out attend une valeur"},
                      UsageCase{"unknown_determination",
                                {"--determination", "1ere DETERMINATION", "a.html"},
                                "détermination inconnue « 1ere DETERMINATION »"},
                      UsageCase{"zero_workers", {"--workers", "0", "a.html"}, "--workers attend"},
                      UsageCase{"workers_not_a_number", {"--workers=3x", "a.html"}, "pas « 3x »"},
                      UsageCase{"empty_out", {"--out=", "a.html"}, "--out attend un dossier"}),
    bornelle::testing::RuleName());

// The two sources are merged field by field. The file gives F1, T-F and S; the command line
// replaces T-F with T-CLI and adds Rabat, and the fields it does not name keep the file's values.
TEST(ResolveCadastre, FieldsReplaceFileValues)
{
    TempDir dir;
    write_file(dir / "ref.json", R"({"requisition": "F1", "titre": "T-F", "sd": "S"})");
    const CadastreInfo c = resolve_cadastre(parse_convert_args(
        {"--cadastre", (dir / "ref.json").string(), "--titre", "T-CLI", "--service", "Rabat", "x.html"}));
    EXPECT_EQ(c.requisition, "F1");
    EXPECT_EQ(c.titre, "T-CLI");
    EXPECT_EQ(c.sd, "S");
    EXPECT_EQ(c.service_cadastre, "Rabat");
}

// Without --cadastre the reference comes from Bornelle/cadastre.json in the user folder, so the
// file has to be in place before the call.
TEST(ResolveCadastre, RememberedReferenceByDefault)
{
    UserFolder dir;
    write_file(dir / "Bornelle" / "cadastre.json", R"({"requisition": "MEM"})");
    EXPECT_EQ(resolve_cadastre(parse_convert_args({"x.html"})).requisition, "MEM");
}

// The first file is valid JSON but holds an array where an object is needed; the second does not
// exist. A file named explicitly is never skipped in silence: both cases end as usage errors.
TEST(ResolveCadastre, UnreadableFileIsUsageError)
{
    TempDir dir;
    write_file(dir / "bad.json", "[1, 2]");
    EXPECT_THROW(resolve_cadastre(parse_convert_args({"--cadastre", (dir / "bad.json").string(), "x.html"})),
                 UsageError);
    EXPECT_THROW(resolve_cadastre(parse_convert_args({"--cadastre", (dir / "none.json").string(), "x.html"})),
                 UsageError);
}

// Inputs keep the order in which they were given, and a folder is replaced by its pages,
// subfolders included. Sorting tells upper from lower case, so "S.Html" comes before "c.htm",
// while the extension matches in any case. "b.html", named again after its folder, is not
// repeated.
TEST(CollectReportFiles, FoldersGiveTheirPagesInNameOrder)
{
    TempDir dir;
    for (const char* name : {"b.html", "a.HTM", "notes.txt", "sub/c.htm", "sub/S.Html"}) {
        write_file(dir / "in" / name, "x");
    }
    write_file(dir / "lone.pdf", "x");
    // Only the contents of folders are filtered by extension. A file named directly stays in the
    // list even as a PDF, and so does a missing one.
    const std::vector<fs::path> files =
        collect_report_files({dir / "lone.pdf", dir / "in", dir / "in" / "b.html", dir / "missing.html"});
    EXPECT_EQ(files, (std::vector<fs::path>{dir / "lone.pdf", dir / "in" / "a.HTM", dir / "in" / "b.html",
                                            dir / "in" / "sub" / "S.Html", dir / "in" / "sub" / "c.htm",
                                            dir / "missing.html"}));
}

// One small tree with the inputs given and the files expected from it, all relative to the
// temporary folder. The order of `converted` counts, because the lists are compared element by
// element.
struct CompanionCase {
    const char* rule;
    std::vector<const char*> entries; // made under a fresh folder; a trailing "/" makes a folder
    std::vector<const char*> inputs;
    std::vector<const char*> converted;
};

class CompanionFolders : public ::testing::TestWithParam<CompanionCase> {};

TEST_P(CompanionFolders, AreSearchedOnlyWithoutTheirPage)
{
    const CompanionCase& c = GetParam();
    TempDir dir;
    // The copy into a std::string is what makes ends_with available on the table's plain character
    // pointers.
    for (const std::string name : c.entries) {
        if (name.ends_with('/')) {
            fs::create_directories(dir / name);
        } else {
            write_file(dir / name, "x");
        }
    }
    std::vector<fs::path> inputs;
    for (const char* name : c.inputs) {
        // Joining keeps a trailing "/", so "q.htm_files/" reaches the function as a path whose
        // last component is empty.
        inputs.push_back(dir / name);
    }
    std::vector<fs::path> expected;
    for (const char* name : c.converted) {
        expected.push_back(dir / name);
    }
    EXPECT_EQ(collect_report_files(inputs), expected);
}

// A folder "X_files" is passed over when a page stands beside it whose stem or whole name is X:
// "r.html" claims "r_files", "q.htm" claims "q.htm_files". This holds even when the folder is
// named directly, and the result may then be empty. A text file or a folder called "client.html"
// is no page and claims nothing, so "client_files" is searched like an ordinary folder.
INSTANTIATE_TEST_SUITE_P(
    Table, CompanionFolders,
    ::testing::Values(
        CompanionCase{
            "StemFolderBesideItsPageIsPassedOver", {"in/r.html", "in/r_files/LoopsItem.html"}, {"in"}, {"in/r.html"}},
        CompanionCase{
            "WholeNameFolderBesideItsPageIsPassedOver", {"in/q.htm", "in/q.htm_files/Main.html"}, {"in"}, {"in/q.htm"}},
        CompanionCase{
            "PageExtensionInAnyCase", {"in/sub/S.Html", "in/sub/S_files/Main.html"}, {"in"}, {"in/sub/S.Html"}},
        CompanionCase{"FilesEndingInAnyCase", {"in/r.html", "in/r_FILES/Main.html"}, {"in"}, {"in/r.html"}},
        CompanionCase{
            "NamedBesideItsPageIsPassedOver", {"r.html", "r_files/LoopsItem.html"}, {"r.html", "r_files"}, {"r.html"}},
        CompanionCase{
            "NamedWithATrailingSeparatorIsPassedOver", {"q.htm", "q.htm_files/Main.html"}, {"q.htm_files/"}, {}},
        CompanionCase{
            "WithoutAnyPageIsSearched", {"in/client_files/inside.html"}, {"in"}, {"in/client_files/inside.html"}},
        CompanionCase{"NamedWithoutAnyPageIsSearched",
                      {"client_files/inside.html"},
                      {"client_files"},
                      {"client_files/inside.html"}},
        CompanionCase{"PageOfAnotherStemDoesNotClaimIt",
                      {"in/autre.html", "in/client_files/inside.html"},
                      {"in"},
                      {"in/autre.html", "in/client_files/inside.html"}},
        CompanionCase{"FileOfTheStemThatIsNoPageDoesNotClaimIt",
                      {"in/client.txt", "in/client_files/inside.html"},
                      {"in"},
                      {"in/client_files/inside.html"}},
        CompanionCase{"FolderOfThePageNameDoesNotClaimIt",
                      {"in/client.html/", "in/client_files/inside.html"},
                      {"in"},
                      {"in/client_files/inside.html"}},
        CompanionCase{"NamedBesideAFolderOfThePageNameIsSearched",
                      {"client.html/", "client_files/inside.html"},
                      {"client_files"},
                      {"client_files/inside.html"}}),
    bornelle::testing::RuleName());

// Duplicates are recognised by the file itself, not by the spelling of its path: a "..", a folder
// scan, links and a relative path all lead to one entry. The entry keeps the first spelling given,
// which is why `report` comes first in the inputs.
TEST(CollectReportFiles, OneFileNamedByManyPathsIsListedOnce)
{
    TempDir dir;
    const fs::path report = dir / "in" / "rapport.html";
    write_file(report, "x");
    fs::create_directories(dir / "in" / "sub");
    std::vector<fs::path> inputs = {report, dir / "in" / "sub" / ".." / "rapport.html", dir / "in"};
    std::error_code ec;
    // Creating links can fail, for example on Windows without the needed privilege. The error code
    // overload then leaves that path out instead of failing the test.
    fs::create_symlink(report, dir / "lien.html", ec);
    if (!ec) {
        inputs.push_back(dir / "lien.html");
    }
    fs::create_hard_link(report, dir / "second_nom.html", ec);
    if (!ec) {
        inputs.push_back(dir / "second_nom.html");
    }
    // The current folder belongs to the whole process. It is changed only for the relative input
    // and put back before the check, so later tests start from the usual place.
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    inputs.push_back(fs::path("in") / "rapport.html");
    const std::vector<fs::path> files = collect_report_files(inputs);
    fs::current_path(before);
    EXPECT_EQ(files, std::vector<fs::path>{report});
}

// With no file on disk there is no identity to compare, so the two inputs can only be matched by
// their paths. The folder "x" does not exist either, and its ".." still has to cancel it.
TEST(CollectReportFiles, MissingFileNamedTwiceIsListedOnce)
{
    TempDir dir;
    const std::vector<fs::path> files = collect_report_files({dir / "absent.html", dir / "x" / ".." / "absent.html"});
    EXPECT_EQ(files, std::vector<fs::path>{dir / "absent.html"});
}

BatchItemResult success(const char* html, const char* pdf)
{
    BatchItemResult r;
    r.html_path = html;
    r.pdf_path = fs::path(pdf);
    r.engine = "Qt";
    return r;
}

// Builds a result without a PDF path or an engine. A cancelled file carries an error text as well,
// so the flag is what tells it from a failure.
BatchItemResult failure(const char* html, const char* message, bool cancelled = false)
{
    BatchItemResult r;
    r.html_path = html;
    r.error = message;
    r.cancelled = cancelled;
    return r;
}

TEST(ConvertOutput, ResultLinesAndSummary)
{
    const std::vector<BatchItemResult> results = {success("/in/a.html", "/out/A.pdf"),
                                                  failure("/in/t.html", "Rapports TBC non supportés pour le moment."),
                                                  failure("/in/c.html", "Annulé", true)};
    // Each label is padded to eight characters so that the paths line up. The cancelled line
    // leaves out its error text, since the label already says it.
    EXPECT_EQ(result_line(results[0]), "OK      /in/a.html -> /out/A.pdf (Qt)");
    EXPECT_EQ(result_line(results[1]), "ÉCHEC   /in/t.html : Rapports TBC non supportés pour le moment.");
    EXPECT_EQ(result_line(results[2]), "ANNULÉ  /in/c.html");
    // Only the converted count changes its ending: "1 converti", "2 convertis". A count of zero is
    // still printed.
    EXPECT_EQ(summary_line(results), "3 fichiers : 1 converti, 1 en échec, 1 annulé");
    // One failure and one cancellation among three files give 1; a run where every file was
    // converted gives 0.
    EXPECT_EQ(exit_code(results), 1);
    EXPECT_EQ(summary_line({results[0], results[0]}), "2 fichiers : 2 convertis, 0 en échec, 0 annulé");
    EXPECT_EQ(exit_code({results[0]}), 0);
}

// Without a terminal each step is a full line, fit for a log. The second cancelling() adds
// nothing, so the notice appears once, and files already begun go on being reported after it.
// finish() has no open line to end here.
TEST(ConvertOutput, PlainProgressLinesWithoutTerminal)
{
    std::ostringstream out;
    ProgressDisplay progress(out, false);
    progress.update(1, 2, "a.html");
    progress.cancelling();
    progress.cancelling();
    progress.update(2, 2, "b.html");
    progress.finish();
    EXPECT_EQ(out.str(), "[1/2] a.html\n"
                         "Annulation : les fichiers commencés se terminent, les autres sont annulés.\n"
                         "[2/2] b.html\n");
}

// The carriage return goes back to the start of the line, and the escape sequence clears what
// remains of a longer earlier text. The bar is 30 characters wide: 1 of 3 fills 10 and 3 of 3
// fills 30. Only finish() writes the line break, so that later output starts on a new line.
TEST(ConvertOutput, BarRedrawnInPlaceOnTerminal)
{
    std::ostringstream out;
    ProgressDisplay progress(out, true);
    progress.update(1, 3, "a.html");
    progress.update(3, 3, "c.html");
    progress.finish();
    EXPECT_EQ(out.str(), "\r[##########--------------------] 1/3 a.html\x1b[K"
                         "\r[##############################] 3/3 c.html\x1b[K\n");
}

} // namespace
