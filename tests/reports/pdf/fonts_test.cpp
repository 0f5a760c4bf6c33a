/*
 * Checks which font faces the PDF writer ends up with. Copies of the Liberation files under
 * Windows names go through build_font_roles with complete, incomplete and damaged sets, while the
 * search for replacement families runs on folders filled with fixture faces and Type 1 files. The
 * last tests cover the caches, one built by hand and the process-wide one. Tests based on the
 * Fonts fixture need the Liberation package and are skipped without it; the FallbackFamilies tests
 * bring their own files.
 */
#include "platform/font_folder.h"
#include "reports/pdf/fonts.h"

#include "tests/reports/pdf/pdf_test_support.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace bornelle::services {
namespace {

using testing::TempDir;

// Where Debian's fonts-liberation2 package puts its files.
const std::filesystem::path LIBERATION = "/usr/share/fonts/truetype/liberation2";

// The values index the path array in FontFolder::file, so both must keep the same order.
enum FontFile { SERIF, SERIF_BOLD, SERIF_ITALIC, SERIF_BOLD_ITALIC, SANS, SANS_BOLD };

// The Windows file names, filled with the metric-compatible Liberation faces.
class FontFolder {
public:
    // Source and target are matched role by role, so each Windows name holds the face of the same
    // style. A test then removes or damages single files to get its case.
    FontFolder()
    {
        const FontSources from = FontSources::liberation_files(LIBERATION);
        const FontSources to = sources();
        copy(from.serif, to.serif);
        copy(from.serif_bold, to.serif_bold);
        copy(from.serif_italic, to.serif_italic);
        copy(from.serif_bold_italic, to.serif_bold_italic);
        copy(from.sans, to.sans);
        copy(from.sans_bold, to.sans_bold);
    }

    // A side without its files prints with the fixture faces.
    FontSources sources() const
    {
        // Only paths are put together here, on every call; whether the files exist shows when the
        // roles are built.
        FontSources all = FontSources::windows_files(m_dir.path());
        all.fallback = pdf_test::fixture_fallback_search();
        return all;
    }

    std::filesystem::path file(FontFile which) const
    {
        const FontSources all = sources();
        // Listed in the order of FontFile.
        const std::filesystem::path paths[] = {all.serif, all.serif_bold, all.serif_italic, all.serif_bold_italic,
                                               all.sans,  all.sans_bold};
        return paths[which];
    }
    void remove(FontFile which) const { std::filesystem::remove(file(which)); }
    // The file stays in place with useless content, which is a different case from a missing file.
    void damage(FontFile which) const { testing::write_file(file(which), "not a TrueType font"); }

private:
    static void copy(const std::filesystem::path& from, const std::filesystem::path& to)
    {
        std::filesystem::copy_file(from, to);
    }

    // Qt keeps reading a registered font file for the rest of the process,
    // so the copies must outlive the test that registered them.
    static TempDir& kept_folder()
    {
        // The vector holds pointers, so its growth moves those and not the folders: references
        // handed out earlier stay valid.
        static std::vector<std::unique_ptr<TempDir>> folders;
        return *folders.emplace_back(std::make_unique<TempDir>());
    }

    // A reference, not an owned folder: destroying a FontFolder leaves its files on disk.
    TempDir& m_dir = kept_folder();
};

class Fonts : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One face stands for the whole package. Skipping in SetUp keeps the test body from
        // running.
        if (!std::filesystem::exists(LIBERATION / "LiberationSerif-Regular.ttf")) {
            GTEST_SKIP() << "fonts-liberation2 is not installed";
        }
    }
};

// A face carries two names: the one it is registered under, such as "BornelleSerif-Bold", and the
// family read from the file, here a Liberation one. Both are checked, since the first shows which
// role was filled and the second which file filled it.
TEST_F(Fonts, AllFilesGiveTheRegisteredFaces)
{
    FontFolder folder;
    FontRegistry registry;
    const FontRoles roles = build_font_roles(folder.sources(), registry);
    EXPECT_EQ(roles.regular.name, "BornelleSerif");
    EXPECT_EQ(roles.bold.name, "BornelleSerif-Bold");
    EXPECT_EQ(roles.italic.name, "BornelleSerif-Italic");
    EXPECT_EQ(roles.serif_bold_italic.name, "BornelleSerif-BoldItalic");
    EXPECT_EQ(roles.sans.name, "BornelleSans");
    EXPECT_EQ(roles.sans_bold.name, "BornelleSans-Bold");
    EXPECT_EQ(roles.regular.family, "Liberation Serif");
    EXPECT_EQ(roles.sans.family, "Liberation Sans");
    EXPECT_TRUE(roles.italic.italic);
    EXPECT_EQ(roles.bold.weight, QFont::Bold);
    // The arguments are bold, then italic. Only the serif side has a face for both together.
    EXPECT_EQ(roles.serif_face(true, true), roles.serif_bold_italic);
    EXPECT_EQ(roles.sans_face(false, true), roles.sans) << "the sans family has no slanted face";
    EXPECT_EQ(roles.sans_face(true, true), roles.sans_bold);
}

// `expected` lists the registered names in role order, a standard font name marking a side that
// fell back.
struct MissingCase {
    const char* rule;
    std::vector<FontFile> missing;
    std::vector<std::string> expected; // regular, bold, italic, bold italic, sans, sans_bold
};

TEST_F(Fonts, MissingFilesFallBackSidewise)
{
    // Each side stands or falls on its own. The serif side needs regular, bold and italic, and
    // losing one sends all four roles to the Times names, so that faces of two designs are never
    // mixed. Bold italic is optional and is replaced by bold. The sans side needs both of its
    // faces.
    const MissingCase cases[] = {
        {"no serif files: the standard Times faces, sans unaffected",
         {SERIF, SERIF_BOLD, SERIF_ITALIC, SERIF_BOLD_ITALIC},
         {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic", "BornelleSans", "BornelleSans-Bold"}},
        {"italic missing: the whole serif side falls back",
         {SERIF_ITALIC},
         {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic", "BornelleSans", "BornelleSans-Bold"}},
        {"bold italic missing: a bold italic request gets the bold face",
         {SERIF_BOLD_ITALIC},
         {"BornelleSerif", "BornelleSerif-Bold", "BornelleSerif-Italic", "BornelleSerif-Bold", "BornelleSans",
          "BornelleSans-Bold"}},
        {"sans bold missing: both sans roles fall back",
         {SANS_BOLD},
         {"BornelleSerif", "BornelleSerif-Bold", "BornelleSerif-Italic", "BornelleSerif-BoldItalic", "Helvetica",
          "Helvetica-Bold"}},
        {"nothing at all: every role on the standard fonts",
         {SERIF, SERIF_BOLD, SERIF_ITALIC, SERIF_BOLD_ITALIC, SANS, SANS_BOLD},
         {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic", "Helvetica", "Helvetica-Bold"}},
    };
    for (const MissingCase& c : cases) {
        FontFolder folder;
        for (FontFile file : c.missing) {
            folder.remove(file);
        }
        // A new registry for each case; faces registered by an earlier one would otherwise hide
        // the missing files.
        FontRegistry registry;
        const FontRoles roles = build_font_roles(folder.sources(), registry);
        // The bold italic is asked for through serif_face, because the replacement by the bold
        // face is part of that answer.
        const std::vector<std::string> names = {roles.regular.name, roles.bold.name,
                                                roles.italic.name,  roles.serif_face(true, true).name,
                                                roles.sans.name,    roles.sans_bold.name};
        EXPECT_EQ(names, c.expected) << c.rule;
        // The standard name alone does not show what is drawn: on a side that fell back, the
        // family must be that of the fixture face.
        EXPECT_EQ(roles.regular.family, names[0] == "Times-Roman" ? pdf_test::FIXTURE_SERIF : "Liberation Serif")
            << c.rule;
        EXPECT_EQ(roles.sans_bold.family, names[5] == "Helvetica-Bold" ? pdf_test::FIXTURE_SANS : "Liberation Sans")
            << c.rule;
        // With only the italic missing, for example, the bold file is present and readable, yet
        // its name must stay unknown to the registry.
        if (names[0] == "Times-Roman") {
            EXPECT_FALSE(registry.find("BornelleSerif-Bold").has_value())
                << c.rule << ": the present files of an incomplete set are not registered";
        }
    }
}

// A Type 1 file, as fonts-urw-base35 installs beside its OpenType files:
// the PDF writer cannot embed it, whatever its name says.
void write_type1_face(const std::filesystem::path& file, const std::string& family)
{
    // Only the opening lines of such a font are written: enough to recognise the format and the
    // family, with no glyphs behind them.
    testing::write_file(file, "%!PS-AdobeFont-1.0: " + family + " 1.0\n%%Title: " + family +
                                  "\n/FontName /NimbusRoman-Regular def\n/FamilyName (" + family +
                                  ") def\ncurrentfile eexec\n");
}

// A copy of a fixture face that declares another OS/2 weight class, as a
// family's light face does beside its regular one.
void write_reweighted_copy(const std::filesystem::path& from, const std::filesystem::path& to, int weight)
{
    std::string bytes = testing::read_file(from);
    // Font files store numbers with the high byte first. The casts to unsigned char keep bytes
    // from 0x80 up from turning negative.
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::size_t>((static_cast<unsigned char>(bytes[at]) << 8) |
                                        static_cast<unsigned char>(bytes[at + 1]));
    };
    // The table count is at byte 4 of the file header.
    const std::size_t tables = u16(4);
    for (std::size_t i = 0; i < tables; ++i) {
        // The header takes 12 bytes and each directory entry 16, so entry 2 starts at byte 44.
        const std::size_t entry = 12 + 16 * i;
        if (bytes.compare(entry, 4, "OS/2") == 0) {
            // The table's position is a 32-bit number at byte 8 of the entry, joined here from two
            // 16-bit halves.
            const std::size_t offset = (u16(entry + 8) << 16) | u16(entry + 10);
            // The weight class takes bytes 4 and 5 of the OS/2 table, high byte first: 500 is
            // stored as 01 F4.
            bytes[offset + 4] = static_cast<char>(weight >> 8);
            bytes[offset + 5] = static_cast<char>(weight & 0xFF);
        }
    }
    testing::write_file(to, bytes);
}

// Only the serif request varies between cases; the sans request is the fixture family throughout.
struct SearchCase {
    const char* rule;
    std::vector<std::string> serif_families; // wanted, in order
    std::vector<const char*> type1_files;    // written in the folder, each of family "Nimbus Roman"
    bool with_fixture_faces;                 // the fixture's files copied in too
    const char* serif_found;                 // nullptr: none
};

TEST(FallbackFamilies, OnlyFilesThePdfCanEmbedAreChosen)
{
    // The format is judged by content: Type 1 bytes named .otf or .ttf are refused just like .t1,
    // .pfb and .pfa files. A wanted family without a usable file is passed over for the next one,
    // and family names match whatever their case.
    const SearchCase cases[] = {
        {"type_1_family_first_is_passed_over",
         {"Nimbus Roman", pdf_test::FIXTURE_SERIF},
         {"NimbusRoman-Regular.t1", "NimbusRoman-Bold.pfb", "NimbusRoman-Italic.pfa", "NimbusRoman-Bold.otf"},
         true,
         pdf_test::FIXTURE_SERIF},
        {"type_1_bytes_under_an_opentype_name_are_refused",
         {"Nimbus Roman"},
         {"NimbusRoman-Regular.otf", "NimbusRoman-Bold.ttf", "NimbusRoman-Italic.otf"},
         false,
         nullptr},
        {"first_wanted_family_wins", {pdf_test::FIXTURE_SERIF, "Nimbus Roman"}, {}, true, pdf_test::FIXTURE_SERIF},
        {"family_names_compared_without_case", {"bornelle essai serif"}, {}, true, "bornelle essai serif"},
        {"no_folder_content", {pdf_test::FIXTURE_SERIF}, {}, false, nullptr},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.rule);
        TempDir folder;
        // Created even when no file goes in, so the case without content still searches a folder
        // with an empty subfolder.
        std::filesystem::create_directories(folder / "type1");
        for (const char* name : c.type1_files) {
            write_type1_face(folder / "type1" / name, "Nimbus Roman");
        }
        if (c.with_fixture_faces) {
            std::filesystem::create_directories(folder / "opentype");
            // The faces lie two levels below the folder searched, so they are found only if the
            // search goes down into subfolders.
            std::filesystem::copy(pdf_test::FIXTURE_FONTS, folder / "opentype" / "essai",
                                  std::filesystem::copy_options::recursive);
            // Named to come first; neither is the regular face.
            write_reweighted_copy(pdf_test::FIXTURE_FONTS / "EssaiSerif-Regular.ttf",
                                  folder / "opentype" / "essai" / "EssaiSerif-ExtraLight.ttf", 200);
            // 500 is 100 away from 400 and the copy at 200 is 200 away. A search that took the
            // first upright file, or the lightest, would pick one of them instead of the regular
            // face.
            write_reweighted_copy(pdf_test::FIXTURE_FONTS / "EssaiSerif-Regular.ttf",
                                  folder / "opentype" / "essai" / "EssaiSerif-Medium.ttf", 500);
        }
        FallbackSearch search;
        // The first folder does not exist and must be passed over without ending the search.
        search.folders = {folder.path() / "missing", folder.path()};
        search.serif_families = c.serif_families;
        search.sans_families = {pdf_test::FIXTURE_SANS};
        const FallbackFamilies found = find_fallback_families(search);
        if (c.serif_found == nullptr) {
            EXPECT_FALSE(found.serif.has_value());
            // No serif family was found, so there are no files to compare.
            continue;
        }
        ASSERT_TRUE(found.serif.has_value());
        // The family comes back as the request spelled it, which the lower-case row shows.
        EXPECT_EQ(found.serif->family, c.serif_found);
        const std::filesystem::path essai = folder / "opentype" / "essai";
        EXPECT_EQ(found.serif->regular, essai / "EssaiSerif-Regular.ttf") << "the weight nearest 400";
        EXPECT_EQ(found.serif->bold, essai / "EssaiSerif-Bold.ttf");
        EXPECT_EQ(found.serif->italic, essai / "EssaiSerif-Italic.ttf");
        EXPECT_EQ(found.serif->bold_italic, essai / "EssaiSerif-BoldItalic.ttf");
        ASSERT_TRUE(found.sans.has_value());
        // The sans face is an .otf file, so refusing the disguised Type 1 files must not rule out
        // that extension as such.
        EXPECT_EQ(found.sans->regular, essai / "EssaiSans-Regular.otf") << "CFF outlines are embeddable";
    }
}

// No embeddable face for a side: the roles cannot be built, and the
// message says which families were looked for and what to install.
TEST(FallbackFamilies, NoEmbeddableFaceNamesTheFamiliesAndTheRemedy)
{
    TempDir folder;
    // The family is one of those looked for, so the search meets it and has to refuse it for its
    // format.
    write_type1_face(folder / "NimbusRoman-Regular.t1", "Nimbus Roman");
    FontSources sources = FontSources::windows_files(folder.path());
    // Only the folders are replaced. The default family lists stay, and the message is expected to
    // recite the serif one.
    sources.fallback.folders = {folder.path()};
    FontRegistry registry;
    // The remedy is the system's: Windows ships the report fonts in its own
    // font folder, elsewhere a package brings the Liberation faces.
    const std::string remedy =
        platform::windows_font_folder()
            ? "remettez times.ttf, timesbd.ttf et timesi.ttf dans le dossier des polices de Windows."
            : "installez le paquet fonts-liberation2.";
    try {
        build_font_roles(sources, registry);
        FAIL() << "roles built without any face";
    } catch (const FontRegistrationError& error) {
        // The whole text is compared, since it tells the user what to do: the side without a face,
        // the families in search order, then the remedy.
        EXPECT_EQ(std::string(error.what()),
                  "Aucune police intégrable au PDF pour le texte à empattements (familles cherchées : Liberation "
                  "Serif, Tinos, Times New Roman, Nimbus Roman, TeX Gyre Termes, Nimbus Roman No9 L, FreeSerif, "
                  "DejaVu Serif) : " +
                      remedy);
    }
    // The serif side now finds the fixture face, so building gets past it. The fixture's sans
    // family is not added to the list, which leaves the sans side without a face although its file
    // is in the folder searched.
    sources.fallback.folders.push_back(pdf_test::FIXTURE_FONTS);
    sources.fallback.serif_families.push_back(pdf_test::FIXTURE_SERIF);
    try {
        build_font_roles(sources, registry);
        FAIL() << "roles built without a sans face";
    } catch (const FontRegistrationError& error) {
        // Only the start is compared: it names the other side and the first family looked for.
        EXPECT_TRUE(std::string(error.what())
                        .starts_with("Aucune police intégrable au PDF pour le texte sans "
                                     "empattements (familles cherchées : Liberation Sans, "))
            << error.what();
    }
}

TEST_F(Fonts, DamagedFileIsAnErrorUnlessItsNameIsKnown)
{
    FontFolder folder;
    // A present but unreadable file is an error, where a missing one leads to the fallback: the
    // set looks complete, so the damage is reported and not covered up.
    folder.damage(SERIF_BOLD);
    FontRegistry fresh;
    EXPECT_THROW(build_font_roles(folder.sources(), fresh), FontRegistrationError);

    FontFolder good;
    FontRegistry known;
    // Fills the registry with the good faces under the same names the damaged set will ask for.
    const FontRoles before = build_font_roles(good.sources(), known);
    // The damaged bold file does no harm here, because its name is already registered and that
    // face is used again.
    const FontRoles after = build_font_roles(folder.sources(), known);
    EXPECT_EQ(after.bold, before.bold) << "a face already registered under that name serves";
}

TEST_F(Fonts, CacheKeepsSuccessOnlyAndReadsNoFileAfterwards)
{
    FontFolder folder;
    folder.damage(SANS);
    FontRolesCache cache;
    int builds = 0;
    // Counts how often the cache asks for its sources, which is once per attempt to build.
    auto sources = [&] {
        ++builds;
        return folder.sources();
    };
    // The exception passes through get and must leave the cache empty, or the repaired file would
    // never be tried.
    EXPECT_THROW(cache.get(sources), FontRegistrationError);
    // The damaged file is still there, so the copy has to be allowed to replace it.
    std::filesystem::copy_file(LIBERATION / "LiberationSans-Regular.ttf", folder.file(SANS),
                               std::filesystem::copy_options::overwrite_existing);
    const FontRoles& first = cache.get(sources);
    EXPECT_EQ(first.sans.name, "BornelleSans") << "the failed attempt was not kept";
    // One failed attempt and one that succeeded.
    EXPECT_EQ(builds, 2);

    // Makes a rebuild visible: without this file the serif side would fall back to "Times-Roman",
    // and the last check would fail.
    std::filesystem::remove(folder.file(SERIF));
    // Sized in advance, so that each thread writes its own slot and the vector does not move
    // meanwhile.
    std::vector<const FontRoles*> seen(6);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // `i` is captured by value because the loop variable changes while the threads run.
        threads.emplace_back([&, i] { seen[i] = &cache.get(sources); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Addresses are compared: every thread must get the one cached object, not an equal copy.
    for (const FontRoles* roles : seen) {
        EXPECT_EQ(roles, &first);
    }
    EXPECT_EQ(builds, 2) << "later calls look at no file";
    EXPECT_EQ(first.regular.name, "BornelleSerif");
}

TEST_F(Fonts, ProcessWideRolesUseTheSystemLiberationFaces)
{
    // No sources are passed, so this goes through the default search on the real system. The
    // second call must return the same object, which lets callers keep the reference.
    const FontRoles& roles = register_fonts();
    EXPECT_EQ(&register_fonts(), &roles);
    EXPECT_EQ(roles.regular.name, "BornelleSerif");
    EXPECT_EQ(roles.sans_bold.name, "BornelleSans-Bold");
}

} // namespace
} // namespace bornelle::services
