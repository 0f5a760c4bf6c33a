/*
 * Checks how a report's family is recognised and which determination follows from it. Detection
 * works on text first, then on a file: the head of the page is searched for markers, and if it
 * says nothing, the loops page in its companion folder is tried, and that page's own companion in
 * turn. Temporary folders build the cases that depend on sizes, links or unreadable entries. The
 * remaining tests cover the tables that turn a family into a value, a label, a suggestion and a
 * compatibility rule. An empty page and a failed read are errors, not an unknown family.
 */
#include "base/models/errors.h"
#include "reports/import/html_family.h"

#include "reports/import/html_reader.h"

#include "tests/support/temp_dir.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <string>

using namespace bornelle::services;
using bornelle::models::ALL_DETERMINATIONS;
using bornelle::models::DeterminationType;
using bornelle::testing::fixture;
using bornelle::testing::TempDir;
using bornelle::testing::write_file;
namespace fs = std::filesystem;

namespace {

struct TextCase {
    const char* rule;
    std::string text;
    HtmlFamily family;
};

class DetectHtmlFamily : public ::testing::TestWithParam<TextCase> {};

TEST_P(DetectHtmlFamily, TriesTheMarkerGroupsInOrder)
{
    EXPECT_EQ(detect_html_family(GetParam().text), GetParam().family);
}

// The order of the groups decides, not the place in the text: TBC, then loop closure, then table
// 4.4. With the table 4.4 title first and "Loop Closure Count" after it, the result is still
// FERMETURE. Case is ignored, but the blank inside a marker has to be a blank, so a line break
// there hides it.
INSTANTIATE_TEST_SUITE_P(
    Markers, DetectHtmlFamily,
    ::testing::Values(
        TextCase{"trimble_business_center", "Trimble Business Center", HtmlFamily::TBC},
        TextCase{"tbc_report", "<title>TBC Report</title>", HtmlFamily::TBC},
        TextCase{"trimble_navigation", "(c) TRIMBLE NAVIGATION Ltd", HtmlFamily::TBC},
        TextCase{"tbc_before_loop_closure", "Loop Closure Report ... Trimble Navigation", HtmlFamily::TBC},
        TextCase{"loop_closure_report", "<h1>Loop Closure Report</h1>", HtmlFamily::FERMETURE},
        TextCase{"loop_closure_count", "loop closure count: 4", HtmlFamily::FERMETURE},
        TextCase{"loop_closure_before_table_44",
                 "Adjusted Grid Coordinates and Height in Local System / Loop Closure Count", HtmlFamily::FERMETURE},
        TextCase{"table_44", "4.4 ADJUSTED GRID COORDINATES AND HEIGHT IN LOCAL SYSTEM", HtmlFamily::COORDONNEES},
        TextCase{"loops_page_link_is_no_marker", "<frame src=\"LoopsItem.html\">", HtmlFamily::UNKNOWN},
        TextCase{"marker_split_by_a_line_break", "Loop Closure\nReport", HtmlFamily::UNKNOWN},
        TextCase{"accented_text_around_a_marker", "R\u00e9sum\u00e9 : loop closure count \u00e9",
                 HtmlFamily::FERMETURE},
        TextCase{"empty", "", HtmlFamily::UNKNOWN}),
    bornelle::testing::RuleName());

struct PathCase {
    const char* rule;
    const char* file;
    HtmlFamily family;
};

class DetectHtmlPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(DetectHtmlPath, ReadsThePageThenItsCompanionFolder)
{
    EXPECT_EQ(detect_html_path(fixture(std::string("family/") + GetParam().file)), GetParam().family);
}

// A companion folder is named after the page without its extension (rapport_files) or with it
// (rapport.html_files); both forms must be found.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, DetectHtmlPath,
    ::testing::Values(PathCase{"tbc_first", "tbc_with_loops.html", HtmlFamily::TBC},
                      PathCase{"tbc_title", "tbc_report.html", HtmlFamily::TBC},
                      PathCase{"loops_before_table_44", "loops_and_44.html", HtmlFamily::FERMETURE},
                      PathCase{"stem_companion_loops_page", "stem_companion/rapport.html", HtmlFamily::FERMETURE},
                      PathCase{"name_companion_loops_page", "name_companion/rapport.html", HtmlFamily::FERMETURE},
                      PathCase{"adjustment_frameset_not_followed", "adjustment_frameset/rapport.html",
                               HtmlFamily::UNKNOWN},
                      PathCase{"unknown_page", "unknown.html", HtmlFamily::UNKNOWN}),
    bornelle::testing::RuleName());

TEST(DetectHtmlPath, LooksOnlyAtTheFirstBytes)
{
    TempDir dir;
    const std::string marker = "Loop Closure Count";
    std::string filler(DETECTION_BYTE_LIMIT, ' ');
    write_file(dir / "late.html", filler + marker);
    // The filler gives up as many blanks as the marker has letters, so the marker ends exactly on
    // the limit. In late.html it begins just after the limit.
    write_file(dir / "last.html", filler.substr(marker.size()) + marker);
    // The part that is read holds only blanks, yet the file goes on, so this is an unknown page
    // and not an empty one.
    EXPECT_EQ(detect_html_path(dir / "late.html"), HtmlFamily::UNKNOWN);
    EXPECT_EQ(detect_html_path(dir / "last.html"), HtmlFamily::FERMETURE);
    // One byte less cuts the final "t", and an incomplete marker does not count.
    EXPECT_EQ(detect_html_path(dir / "last.html", DETECTION_BYTE_LIMIT - 1), HtmlFamily::UNKNOWN);
}

TEST(DetectHtmlPath, MarkerCutAtTheLimitInsideAMultibyteTextIsStillFound)
{
    TempDir dir;
    // The limit falls inside the two bytes of "é": the head is no longer UTF-8.
    std::string page = "loop closure count \u00e9";
    write_file(dir / "page.html", page);
    // The page has 21 bytes, 19 before the "é" and 2 for it; reading 20 leaves half of that
    // letter. The marker in front must be found all the same.
    EXPECT_EQ(detect_html_path(dir / "page.html", page.size() - 1), HtmlFamily::FERMETURE);
}

TEST(DetectHtmlPath, StemCompanionComesFirstEvenWhenItSaysNothing)
{
    TempDir dir;
    write_file(dir / "rapport.html", "<html></html>");
    write_file(dir / "rapport_files/LoopsItem.html", "<html>nothing</html>");
    write_file(dir / "rapport.html_files/LoopsItem.html", "Loop Closure Report");
    // The first existing companion settles the answer: rapport.html_files does hold a marker, but
    // it is not tried once rapport_files has a loops page.
    EXPECT_EQ(detect_html_path(dir / "rapport.html"), HtmlFamily::UNKNOWN);
}

TEST(DetectHtmlPath, CompanionPageKeepsTheByteLimit)
{
    TempDir dir;
    write_file(dir / "rapport.html", "<html></html>");
    write_file(dir / "rapport_files/LoopsItem.html", "0123456789 Loop Closure Report");
    // The loops page has 30 bytes with the marker from byte 11 on. A limit of 20 stops at "Loop
    // Clos", while 40 covers it whole, so the caller's limit has to be handed down to the
    // companion.
    EXPECT_EQ(detect_html_path(dir / "rapport.html", 20), HtmlFamily::UNKNOWN);
    EXPECT_EQ(detect_html_path(dir / "rapport.html", 40), HtmlFamily::FERMETURE);
}

TEST(DetectHtmlPath, NestedCompanionFoldersAreFollowed)
{
    TempDir dir;
    write_file(dir / "rapport.html", "<html></html>");
    write_file(dir / "rapport_files/LoopsItem.html", "<html></html>");
    write_file(dir / "rapport_files/LoopsItem_files/LoopsItem.html", "loop closure count");
    // The marker sits two levels down, and the silent loops page in between must not end the
    // search.
    EXPECT_EQ(detect_html_path(dir / "rapport.html"), HtmlFamily::FERMETURE);
}

TEST(DetectHtmlPath, FolderLinksThatLoopBackEndTheDescent)
{
    TempDir dir;
    write_file(dir / "rapport.html", "<html></html>");
    write_file(dir / "rapport_files/LoopsItem.html", "<html></html>");
    // The loops page's own companion folder is its folder again.
    fs::create_directory_symlink(dir / "rapport_files", dir / "rapport_files/LoopsItem_files");
    EXPECT_EQ(detect_html_path(dir / "rapport.html"), HtmlFamily::UNKNOWN);

    // Two folders that lead to each other.
    write_file(dir / "a/LoopsItem.html", "<html></html>");
    write_file(dir / "b/LoopsItem.html", "<html></html>");
    fs::create_directory_symlink(dir / "b", dir / "a/LoopsItem_files");
    fs::create_directory_symlink(dir / "a", dir / "b/LoopsItem_files");
    // The descent goes from a to b and back to a. It has to notice the return and give up with
    // UNKNOWN, not follow the links until the system refuses the path.
    EXPECT_EQ(detect_html_path(dir / "a/LoopsItem.html"), HtmlFamily::UNKNOWN);
}

TEST(DetectHtmlPath, ReadFailuresAreTheSystemErrors)
{
    TempDir dir;
    EXPECT_THROW(detect_html_path(dir / "absent.html"), fs::filesystem_error);
    EXPECT_THROW(detect_html_path(dir.path()), fs::filesystem_error);
    write_file(dir / "rapport.html", "<html></html>");
    // Creates a folder with the name of the loops page, so the companion exists but cannot be read
    // as a file. That must surface as an error and not be taken for a page without markers.
    fs::create_directories(dir / "rapport_files/LoopsItem.html");
    EXPECT_THROW(detect_html_path(dir / "rapport.html"), fs::filesystem_error);
}

TEST(DetectDocumentFamily, LooksAtTheContentPage)
{
    auto document = read_html(fixture("reader/frameset/rapport.html"));
    // The document comes from a frameset, so the family has to be taken from the page that holds
    // the content, not from the outer one.
    EXPECT_EQ(detect_document_family(document), HtmlFamily::FERMETURE);
    EXPECT_EQ(detect_document_family(read_html(fixture("reader/adjustment_44.html"))), HtmlFamily::COORDONNEES);
}

TEST(MatchDetermination, SuggestsFromTheFileContent)
{
    EXPECT_EQ(match_determination(fixture("reader/loop_closure.html")), DeterminationType::FERMETURE_BOUCLES);
    // The markers do not tell which numbered determination a table 4.4 page holds, so the final
    // coordinates are suggested for it.
    EXPECT_EQ(match_determination(fixture("reader/adjustment_44.html")), DeterminationType::COORDONNEES_DEFINITIVES);
    // TBC is a recognised family but has no determination to suggest, so the caller gets the same
    // empty result as for an unknown page.
    EXPECT_EQ(match_determination(fixture("family/tbc_report.html")), std::nullopt);
    EXPECT_EQ(match_determination(fixture("family/unknown.html")), std::nullopt);
}

struct FamilyCase {
    HtmlFamily family;
    const char* value;
    const char* label;
    // Empty when the family leads to no determination; the caller then has nothing to preselect.
    std::optional<DeterminationType> suggested;
};

TEST(HtmlFamilyTable, ValuesLabelsAndSuggestions)
{
    const FamilyCase cases[] = {
        {HtmlFamily::FERMETURE, "fermeture", "Fermeture des boucles (CHC)", DeterminationType::FERMETURE_BOUCLES},
        {HtmlFamily::COORDONNEES, "coordonnees", "D\u00e9termination / Coordonn\u00e9es (CHC 4.4)",
         DeterminationType::COORDONNEES_DEFINITIVES},
        {HtmlFamily::TBC, "tbc", "TBC (non support\u00e9 pour l'instant)", std::nullopt},
        {HtmlFamily::UNKNOWN, "unknown", "Format inconnu", std::nullopt},
    };
    for (const FamilyCase& c : cases) {
        EXPECT_EQ(family_value(c.family), c.value);
        EXPECT_EQ(family_label(c.family), c.label);
        EXPECT_EQ(suggested_determination(c.family), c.suggested) << c.value;
    }
}

TEST(DeterminationMatchesFamily, FollowsTheFamilyRule)
{
    // Runs over every determination, so a new one must fit the rule: loop closure goes with
    // FERMETURE alone, the others with COORDONNEES. TBC accepts none, while UNKNOWN accepts all,
    // since an unrecognised page gives no ground to rule one out.
    for (DeterminationType d : ALL_DETERMINATIONS) {
        bool loops = d == DeterminationType::FERMETURE_BOUCLES;
        EXPECT_EQ(determination_matches_family(d, HtmlFamily::FERMETURE), loops);
        EXPECT_EQ(determination_matches_family(d, HtmlFamily::COORDONNEES), !loops);
        EXPECT_FALSE(determination_matches_family(d, HtmlFamily::TBC));
        EXPECT_TRUE(determination_matches_family(d, HtmlFamily::UNKNOWN));
    }
}

} // namespace

// An empty page is refused as empty before anything asks which family it
// is; a companion folder that would say more is not looked at.
TEST(DetectHtmlPath, EmptyPageIsRefusedAsEmpty)
{
    // Blank means more than spaces here: tabs, carriage returns, form feeds and vertical tabs
    // alone also make an empty page.
    const struct {
        const char* rule;
        const char* bytes;
        bool loop_companion;
    } cases[] = {
        {"no_bytes", "", false},
        {"blank_lines", "\n \t\r\n\f\v\n", false},
        {"blank_with_a_loop_companion", "  \n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        TempDir dir;
        write_file(dir / "rapport.html", c.bytes);
        if (c.loop_companion) {
            write_file(dir / "rapport_files" / "LoopsItem.html", "Loop Closure Count");
        }
        try {
            detect_html_path(dir / "rapport.html");
            ADD_FAILURE() << "no error";
        } catch (const bornelle::models::HtmlReadError& error) {
            // The message gives the resolved path, so the expected text is resolved too; otherwise
            // the test would fail where the temporary folder is reached through a link.
            EXPECT_EQ(std::string(error.what()),
                      "Fichier HTML vide : " + std::filesystem::weakly_canonical(dir / "rapport.html").string());
        }
    }
}
