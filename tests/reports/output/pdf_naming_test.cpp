/*
 * Checks how a PDF gets its name and place, from the smallest step to the largest. Single parts
 * are cleaned, a determination title becomes an upper-case part, and a pattern joins the parts
 * into a file name. That name is then either made unique in a folder or joined to the folder
 * chosen for an HTML input. Most rules are tables whose `rule` text names the case; the pattern
 * setting, links, missing folders and existing files have tests of their own.
 */
#include "reports/output/pdf_naming.h"

#include "tests/support/cadastre_reference.h"
#include "tests/support/settings_override.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_folder.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <ostream>

#include <set>

namespace fs = std::filesystem;
using namespace bornelle::services;
using bornelle::models::CadastreInfo;
using bornelle::models::CoordonneesReport;
using bornelle::models::FermetureBouclesReport;
using bornelle::models::ParsedReport;
using bornelle::testing::TempDir;
using bornelle::testing::write_file;

namespace {

using bornelle::testing::PrintTo;

// `fallback` is what the caller wants when nothing usable is left of `value`.
struct SanitizeCase {
    const char* rule;
    const char* value;
    const char* fallback;
    const char* expected;
};

class SanitizeFilenamePart : public ::testing::TestWithParam<SanitizeCase> {};

TEST_P(SanitizeFilenamePart, CleansOnePart)
{
    EXPECT_EQ(sanitize_filename_part(GetParam().value, GetParam().fallback), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, SanitizeFilenamePart,
                         ::testing::Values(SanitizeCase{"slash_becomes_underscore", "123/45", "rapport", "123_45"},
                                           SanitizeCase{"dots_and_blanks_stripped_at_ends", "  ../x  ", "rapport", "x"},
                                           SanitizeCase{"nothing_left_gives_fallback", "???", "rapport", "rapport"},
                                           SanitizeCase{"fallback_is_the_callers", "???", "X", "X"},
                                           SanitizeCase{"empty_gives_fallback", "", "rapport", "rapport"},
                                           SanitizeCase{"blanks_only_give_fallback", " \t ", "rapport", "rapport"},
                                           SanitizeCase{"every_refused_character", "a<>:\"/\\|?*b", "rapport", "a_b"},
                                           SanitizeCase{"control_characters",
                                                        "a\x01\x1f"
                                                        "b",
                                                        "rapport", "a_b"},
                                           SanitizeCase{"inner_spaces_collapse", "a   b", "rapport", "a_b"},
                                           SanitizeCase{"underscore_runs_collapse", "a___b", "rapport", "a_b"},
                                           SanitizeCase{"mixed_edges", "._ a . _", "rapport", "a"},
                                           SanitizeCase{"inner_dots_kept", "x.y", "rapport", "x.y"},
                                           SanitizeCase{"accents_and_case_kept", "Propriété Dite", "rapport",
                                                        "Propriété_Dite"},
                                           SanitizeCase{"arabic_kept", "ملك 12", "rapport", "ملك_12"},
                                           SanitizeCase{"unicode_blanks_trimmed", "\u00a0abc\u2003", "rapport", "abc"}),
                         bornelle::testing::RuleName());

struct SlugCase {
    const char* rule;
    const char* title;
    const char* expected;
};

// A slug is a cleaned part in upper case, with "DETERMINATION" as its fallback.
class DeterminationSlug : public ::testing::TestWithParam<SlugCase> {};

TEST_P(DeterminationSlug, UpperCaseNamePart)
{
    EXPECT_EQ(determination_slug(GetParam().title), GetParam().expected);
}

// Upper-casing has to go beyond ASCII: "é" becomes "É". Cleaning applies as well, so "a/b" gives
// "A_B", and a title of dots alone ends up at the fallback just like an empty one.
INSTANTIATE_TEST_SUITE_P(
    Table, DeterminationSlug,
    ::testing::Values(SlugCase{"loop_closure_label", "Fermeture des boucles", "FERMETURE_DES_BOUCLES"},
                      SlugCase{"first_determination", "1ere DETERMINATION", "1ERE_DETERMINATION"},
                      SlugCase{"final_coordinates", "COORDONNEES DEFINITIVES", "COORDONNEES_DEFINITIVES"},
                      SlugCase{"accents_upper_cased", "Coordonnées définitives", "COORDONNÉES_DÉFINITIVES"},
                      SlugCase{"separator_cleaned", "a/b", "A_B"},
                      SlugCase{"empty_gives_fallback", "", "DETERMINATION"},
                      SlugCase{"dots_give_fallback", "...", "DETERMINATION"}),
    bornelle::testing::RuleName());

// The first three values go into the reference, `determination` is passed beside it, and `pattern`
// says how they are joined.
struct FilenameCase {
    const char* rule;
    const char* requisition;
    const char* titre;
    const char* nature;
    const char* determination;
    const char* pattern; // "" uses the setting
    const char* expected;
};

class BuildPdfFilename : public ::testing::TestWithParam<FilenameCase> {};

TEST_P(BuildPdfFilename, FillsPattern)
{
    const FilenameCase& c = GetParam();
    // The three fields are set even when empty, so the helper's own defaults cannot hide the
    // missing-value cases.
    const CadastreInfo cadastre = bornelle::testing::cadastre_reference({{&CadastreInfo::requisition, c.requisition},
                                                                         {&CadastreInfo::titre, c.titre},
                                                                         {&CadastreInfo::nature_affaire, c.nature}});
    EXPECT_EQ(build_pdf_filename(cadastre, c.determination, c.pattern), c.expected);
}

// An empty field has its own word, such as "sans_requisition", while one that cleans to nothing
// gives "rapport". In "{{{requisition}}}" the outer pairs are literal braces, so 7 gives "{7}" and
// ".pdf" is added. Separators written in the pattern itself are replaced too: "../a\b:" becomes
// ".._a_b_". Windows reserves device names whatever follows the first dot, so "nul.tar" becomes
// "nul_.tar.pdf"; the superscript digits 1 to 3 count as port numbers, whereas COM10 does not
// match.
INSTANTIATE_TEST_SUITE_P(
    Table, BuildPdfFilename,
    ::testing::Values(
        FilenameCase{"default_pattern", "123/45", "", "", "1ere DETERMINATION", "", "123_45_1ERE_DETERMINATION.pdf"},
        FilenameCase{"empty_requisition", "", "", "", "Fermeture des boucles", "",
                     "sans_requisition_FERMETURE_DES_BOUCLES.pdf"},
        FilenameCase{"requisition_of_spaces_cleans_to_fallback", "   ", "", "", "1ere DETERMINATION", "",
                     "rapport_1ERE_DETERMINATION.pdf"},
        FilenameCase{"requisition_of_dots_cleans_to_fallback", "...", "", "", "1ere DETERMINATION", "",
                     "rapport_1ERE_DETERMINATION.pdf"},
        FilenameCase{"pdf_appended", "", "", "", "x", "{titre}-{nature}", "sans_titre-affaire.pdf"},
        FilenameCase{"upper_case_ending_kept", "7", "", "", "x", "{requisition}.PDF", "7.PDF"},
        FilenameCase{"all_four_fields", "R 1", "T/2", "Bornage", "COORDONNEES DEFINITIVES",
                     "{nature}-{titre}-{requisition}-{determination}.pdf",
                     "Bornage-T_2-R_1-COORDONNEES_DEFINITIVES.pdf"},
        FilenameCase{"doubled_braces_are_literal", "7", "", "", "x", "{{{requisition}}}", "{7}.pdf"},
        FilenameCase{"literal_separators_cannot_leave_folder", "7", "", "", "x", "../a\\b:{requisition}",
                     ".._a_b_7.pdf"},
        FilenameCase{"device_name_gets_underscore", "CON", "", "", "x", "{requisition}.pdf", "CON_.pdf"},
        FilenameCase{"device_name_any_case", "lpt9", "", "", "x", "{requisition}", "lpt9_.pdf"},
        FilenameCase{"device_name_before_first_dot", "nul.tar", "", "", "x", "{requisition}", "nul_.tar.pdf"},
        FilenameCase{"longer_name_is_no_device", "COM10", "", "", "x", "{requisition}", "COM10.pdf"},
        FilenameCase{"console_is_no_device", "CONSOLE", "", "", "x", "{requisition}", "CONSOLE.pdf"},
        FilenameCase{"console_input_is_a_device", "CONIN$", "", "", "x", "{requisition}", "CONIN$_.pdf"},
        FilenameCase{"console_output_is_a_device_any_case", "conout$", "", "", "x", "{requisition}.x",
                     "conout$_.x.pdf"},
        FilenameCase{"superscript_one_port", "COM¹", "", "", "x", "{requisition}", "COM¹_.pdf"},
        FilenameCase{"superscript_two_port", "lpt²", "", "", "x", "{requisition}", "lpt²_.pdf"},
        FilenameCase{"superscript_three_port", "LPT³", "", "", "x", "{requisition}", "LPT³_.pdf"},
        FilenameCase{"superscript_four_is_no_port", "COM⁴", "", "", "x", "{requisition}", "COM⁴.pdf"},
        FilenameCase{"port_zero_is_no_device", "COM0", "", "", "x", "{requisition}", "COM0.pdf"}),
    bornelle::testing::RuleName());

// `message_part` is the piece of the message that tells this mistake from the others.
struct BadPatternCase {
    const char* rule;
    const char* pattern;
    const char* message_part;
};

class BadFilenamePattern : public ::testing::TestWithParam<BadPatternCase> {};

TEST_P(BadFilenamePattern, ThrowsFrenchError)
{
    // The exception is caught by hand because its text is checked, which EXPECT_THROW does not
    // allow.
    try {
        (void)build_pdf_filename(CadastreInfo{}, "x", GetParam().pattern);
        // Reached only when no exception was thrown.
        FAIL() << "no error for " << GetParam().pattern;
    } catch (const FilenamePatternError& error) {
        const std::string message = error.what();
        // The message must quote the whole pattern, so that users can find the faulty setting.
        EXPECT_NE(message.find(std::string("« ") + GetParam().pattern + " »"), std::string::npos) << message;
        EXPECT_NE(message.find(GetParam().message_part), std::string::npos) << message;
    }
}

// A field name may not contain a brace: in "{req{titre}}.pdf" the second "{" comes before any "}",
// so the first one is reported as unclosed. An empty "{}" is treated as an unknown field, not as
// literal text.
INSTANTIATE_TEST_SUITE_P(
    Table, BadFilenamePattern,
    ::testing::Values(BadPatternCase{"unknown_field", "{requisition}_{date}.pdf", "champ inconnu « {date} »"},
                      BadPatternCase{"empty_field", "{}.pdf", "champ inconnu « {} »"},
                      BadPatternCase{"unclosed_brace", "{requisition.pdf", "accolade « { » sans « } »"},
                      BadPatternCase{"brace_inside_field", "{req{titre}}.pdf", "accolade « { » sans « } »"},
                      BadPatternCase{"lone_closing_brace", "requisition}.pdf", "accolade « } » isolée"}),
    bornelle::testing::RuleName());

// Code that catches the general PDF error also gets pattern errors, without knowing the narrower
// type.
TEST(BuildPdfFilename, PatternErrorIsAPdfGenerationError)
{
    EXPECT_THROW((void)build_pdf_filename(CadastreInfo{}, "x", "{x}"), bornelle::models::PdfGenerationError);
}

// The setting is read through an override in a per-user folder of our own.
class PatternSetting : public ::testing::Test {
protected:
    // Declared before the override so that the folder is set up first and outlives it.
    bornelle::testing::UserFolder m_user;
    bornelle::testing::SettingsOverride m_settings;
};

TEST_F(PatternSetting, SettingGivesThePattern)
{
    m_settings.write(R"({"pdf_filename_pattern": "{titre}_{determination}"})");
    // The determination is left at the report's default, which is where "1ERE_DETERMINATION" in
    // the expected name comes from.
    CoordonneesReport report;
    report.cadastre.titre = "T9";
    EXPECT_EQ(build_pdf_filename(report), "T9_1ERE_DETERMINATION.pdf");
}

TEST_F(PatternSetting, ArgumentWinsOverSetting)
{
    m_settings.write(R"({"pdf_filename_pattern": "{titre}"})");
    // The pattern passed in replaces the setting entirely. The report has no nature, so that field
    // gives its missing-value word "affaire".
    EXPECT_EQ(build_pdf_filename(FermetureBouclesReport{}, "{nature}"), "affaire.pdf");
}

TEST_F(PatternSetting, EmptySettingGivesDefault)
{
    // An empty string in the settings means "not set" and leads to the default pattern,
    // requisition then determination, instead of a nameless ".pdf".
    m_settings.write(R"({"pdf_filename_pattern": ""})");
    FermetureBouclesReport report;
    report.cadastre.requisition = "55";
    // Passing a ParsedReport takes the route for a report of either kind; a loop closure report
    // brings its fixed label as the determination.
    EXPECT_EQ(build_pdf_filename(ParsedReport{report}), "55_FERMETURE_DES_BOUCLES.pdf");
}

// A name can be refused for three separate reasons: a file, a folder, or a claim that has left no
// trace on disk yet.
struct UniqueCase {
    const char* rule;
    std::vector<const char*> taken;   // files already there
    std::vector<const char*> folders; // folders already there
    std::vector<const char*> claimed; // promised to another writer
    const char* disambiguator;
    const char* expected;
};

class UniquePdfPath : public ::testing::TestWithParam<UniqueCase> {};

TEST_P(UniquePdfPath, FirstFreeName)
{
    const UniqueCase& c = GetParam();
    TempDir dir;
    for (const char* name : c.taken) {
        write_file(dir / name, "x");
    }
    for (const char* name : c.folders) {
        fs::create_directories(dir / name);
    }
    // Claims are compared as full paths, the form in which the predicate receives each candidate.
    std::set<fs::path> claimed;
    for (const char* name : c.claimed) {
        claimed.insert(dir / name);
    }
    // The predicate stands for a run with several writers: a name given to another one must be
    // skipped before that writer has created its file.
    const fs::path result = unique_pdf_path(dir.path(), "A_1ERE_DETERMINATION.pdf", c.disambiguator,
                                            [&](const fs::path& p) { return claimed.count(p) > 0; });
    EXPECT_EQ(result, dir / c.expected);
    // The function only picks the name; creating the file is left to the caller.
    EXPECT_FALSE(fs::exists(result));
}

// Candidates are tried in order: the plain name, then the name with the cleaned disambiguator,
// then that name with a counter from 2 up. With "x" and the first two claimed, the result ends in
// "_x_2". Without a disambiguator the counter follows the plain name directly. A disambiguator of
// dots cleans to nothing and becomes "rapport", it is not dropped.
INSTANTIATE_TEST_SUITE_P(
    Table, UniquePdfPath,
    ::testing::Values(
        UniqueCase{"free_name_itself", {}, {}, {}, "chantier nord", "A_1ERE_DETERMINATION.pdf"},
        UniqueCase{
            "counter_without_disambiguator", {"A_1ERE_DETERMINATION.pdf"}, {}, {}, "", "A_1ERE_DETERMINATION_2.pdf"},
        UniqueCase{"counter_goes_on",
                   {"A_1ERE_DETERMINATION.pdf", "A_1ERE_DETERMINATION_2.pdf"},
                   {},
                   {},
                   "",
                   "A_1ERE_DETERMINATION_3.pdf"},
        UniqueCase{"disambiguator_cleaned",
                   {"A_1ERE_DETERMINATION.pdf"},
                   {},
                   {},
                   "chantier nord",
                   "A_1ERE_DETERMINATION_chantier_nord.pdf"},
        UniqueCase{"counter_after_disambiguator",
                   {"A_1ERE_DETERMINATION.pdf", "A_1ERE_DETERMINATION_chantier_nord.pdf"},
                   {},
                   {},
                   "chantier nord",
                   "A_1ERE_DETERMINATION_chantier_nord_2.pdf"},
        UniqueCase{
            "disambiguator_of_dots", {"A_1ERE_DETERMINATION.pdf"}, {}, {}, "...", "A_1ERE_DETERMINATION_rapport.pdf"},
        UniqueCase{"folder_counts_as_taken", {}, {"A_1ERE_DETERMINATION.pdf"}, {}, "", "A_1ERE_DETERMINATION_2.pdf"},
        UniqueCase{"claim_counts_as_taken",
                   {},
                   {},
                   {"A_1ERE_DETERMINATION.pdf", "A_1ERE_DETERMINATION_x.pdf"},
                   "x",
                   "A_1ERE_DETERMINATION_x_2.pdf"}),
    bornelle::testing::RuleName());

TEST(UniquePdfPath, DanglingLinkCountsAsTaken)
{
    TempDir dir;
    // The link's target does not exist, so fs::exists, which follows links, reports the name as
    // free. The entry itself has to be looked at, otherwise a writer could end up creating the
    // target through the link.
    fs::create_symlink(dir / "nowhere", dir / "r.pdf");
    EXPECT_EQ(unique_pdf_path(dir.path(), "r.pdf"), dir / "r_2.pdf");
}

// The counter normally goes before the extension; without one it goes at the end.
TEST(UniquePdfPath, NameWithoutExtension)
{
    TempDir dir;
    write_file(dir / "r", "x");
    EXPECT_EQ(unique_pdf_path(dir.path(), "r"), dir / "r_2");
}

TEST(UniquePdfPath, CreatesMissingFolders)
{
    TempDir dir;
    const fs::path target = dir / "a" / "b";
    // Asking for a name creates the folder with all its parents, so the caller can write to the
    // result at once.
    EXPECT_EQ(unique_pdf_path(target, "r.pdf"), target / "r.pdf");
    EXPECT_TRUE(fs::is_directory(target));
}

TEST(UniquePdfPath, FolderThatCannotBeCreatedThrows)
{
    TempDir dir;
    // A regular file stands where a parent folder is needed, and the error reaches the caller
    // instead of a path that could not be written.
    write_file(dir / "file", "x");
    EXPECT_THROW((void)unique_pdf_path(dir / "file" / "sub", "r.pdf"), fs::filesystem_error);
}

// The two inputs that compete for the folder, and which one should win.
struct ResolveCase {
    const char* rule;
    bool give_output_dir;
    bool same_directory;
    bool expect_output_dir;
};

class ResolveOutputPath : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveOutputPath, ChoosesFolder)
{
    TempDir dir;
    const fs::path html = dir / "in" / "rapport.html";
    write_file(html, "x");
    // Two levels that do not exist yet; when this folder is chosen the call has to create both.
    const fs::path out = dir / "out" / "deep";
    CoordonneesReport report;
    report.cadastre.requisition = "9";
    report.determination = "COORDONNEES DEFINITIVES";
    const std::optional<fs::path> output_dir = GetParam().give_output_dir ? std::optional(out) : std::nullopt;
    // No pattern or disambiguator is given, so the file name is the same in each case and only the
    // folder varies.
    const fs::path result = resolve_output_path(html, output_dir, report, GetParam().same_directory);
    const fs::path folder = GetParam().expect_output_dir ? out : html.parent_path();
    EXPECT_EQ(result, folder / "9_COORDONNEES_DEFINITIVES.pdf");
    EXPECT_TRUE(fs::is_directory(folder));
}

// same_directory beats an output folder that was given as well. With neither, the PDF also goes
// beside the HTML file.
INSTANTIATE_TEST_SUITE_P(Table, ResolveOutputPath,
                         ::testing::Values(ResolveCase{"same_directory_wins", true, true, false},
                                           ResolveCase{"no_output_dir_means_html_folder", false, false, false},
                                           ResolveCase{"output_dir_created", true, false, true}),
                         bornelle::testing::RuleName());

// Unlike unique_pdf_path, this function does not look for a free name: the path of the old PDF is
// returned as it is. A caller that must keep existing files has to combine the two.
TEST(ResolveOutputPath, ExistingFileIsNotAvoided)
{
    TempDir dir;
    write_file(dir / "r.html", "x");
    write_file(dir / "sans_requisition_FERMETURE_DES_BOUCLES.pdf", "old");
    EXPECT_EQ(resolve_output_path(dir / "r.html", std::nullopt, ParsedReport{FermetureBouclesReport{}}),
              dir / "sans_requisition_FERMETURE_DES_BOUCLES.pdf");
}

} // namespace
