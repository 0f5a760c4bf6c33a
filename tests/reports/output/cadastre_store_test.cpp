/*
 * Checks how the cadastre reference is kept as JSON between runs: the exact text written, what is
 * read back, and which of two places is read. The fixture points the per-user and home folders
 * into a temporary folder, so calls without a path go through the real path lookup yet touch only
 * test files. Table tests then feed single files to the reader directly, and the last tests check
 * the two default paths without any file.
 */
#include "platform/path_text.h"
#include "platform/user_folders.h"
#include "reports/output/cadastre_store.h"

#include "tests/support/cadastre_reference.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include "tests/support/case_names.h"
#include "tests/support/hostile_json.h"

#include <gtest/gtest.h>

#include <ostream>

namespace fs = std::filesystem;
using namespace bornelle::services;
using bornelle::models::CadastreInfo;
using bornelle::testing::read_file;
using bornelle::testing::ScopedEnv;
using bornelle::testing::ScopedHome;
using bornelle::testing::TempDir;
using bornelle::testing::write_file;

namespace {

using bornelle::testing::PrintTo;

// Every field filled, with accents, another script, a slash and quotes that
// the file must keep.
CadastreInfo full_reference()
{
    // The remaining fields keep the values of the shared helper, which the exact text expected
    // below spells out as "Antananarivo", "SD" and "42".
    return bornelle::testing::cadastre_reference({{&CadastreInfo::nature_affaire, "Délimitation"},
                                                  {&CadastreInfo::propriete_dite, "ملك الزيتون"},
                                                  {&CadastreInfo::requisition, "123/45"},
                                                  {&CadastreInfo::titre, "T \"7\""}});
}

// The per-user folder and the home folder both point into a folder of the test.
class CadastreStore : public ::testing::Test {
protected:
    fs::path current() const { return m_dir / "local" / "Bornelle" / "cadastre.json"; }
    fs::path legacy() const { return m_dir / "home" / ".bornelle" / "cadastre.json"; }

    // Declared first because the two overrides below build their values from it; it is also
    // destroyed last, after they are gone.
    TempDir m_dir;
    // Neither "local" nor "home" is created here, so a save has to make its own folders.
    ScopedEnv m_local{"LOCALAPPDATA", platform::path_text(m_dir / "local")};
    ScopedHome m_home{m_dir / "home"};
};

// Pins the format byte for byte: two-space indent, fixed member order, no newline at the end.
// Accents and Arabic stay as UTF-8 and the slash stays bare; only the quotes are escaped.
TEST_F(CadastreStore, FileHoldsExactText)
{
    save_cadastre(full_reference());
    EXPECT_EQ(read_file(current()), "{\n"
                                    "  \"service_cadastre\": \"Antananarivo\",\n"
                                    "  \"nature_affaire\": \"Délimitation\",\n"
                                    "  \"propriete_dite\": \"ملك الزيتون\",\n"
                                    "  \"requisition\": \"123/45\",\n"
                                    "  \"titre\": \"T \\\"7\\\"\",\n"
                                    "  \"sd\": \"SD\",\n"
                                    "  \"sd_numero\": \"42\"\n"
                                    "}");
}

TEST_F(CadastreStore, SaveThenLoadGivesSameReference)
{
    save_cadastre(full_reference());
    EXPECT_EQ(load_cadastre(), full_reference());
}

// A missing file is a normal first run, not an error.
TEST_F(CadastreStore, NoFileGivesEmptyReference)
{
    EXPECT_EQ(load_cadastre(), CadastreInfo{});
}

TEST_F(CadastreStore, LegacyFileReadUntilFirstSave)
{
    write_file(legacy(), R"({"requisition": "old", "titre": "T1"})");
    // There is no current file yet, so the load falls through to the legacy one.
    CadastreInfo loaded = load_cadastre();
    EXPECT_EQ(loaded.requisition, "old");
    EXPECT_EQ(loaded.titre, "T1");

    loaded.requisition = "new";
    save_cadastre(loaded);
    EXPECT_TRUE(fs::exists(current()));
    // Saving goes to the current place only; the legacy file keeps its old bytes.
    EXPECT_EQ(read_file(legacy()), R"({"requisition": "old", "titre": "T1"})");

    // Once a current file exists the legacy one is no longer consulted, so a later change there
    // has no effect.
    write_file(legacy(), R"({"requisition": "changed later"})");
    EXPECT_EQ(load_cadastre().requisition, "new");
}

// The presence of the current file decides, not whether it can be parsed. Falling back here would
// bring back "old" although a newer file had been written since.
TEST_F(CadastreStore, DamagedCurrentFileHidesLegacy)
{
    write_file(legacy(), R"({"requisition": "old"})");
    write_file(current(), R"({"requisition": )");
    EXPECT_EQ(load_cadastre(), CadastreInfo{});
}

TEST_F(CadastreStore, SaveReplacesDamagedFileAndLeavesNoTemporary)
{
    // Writing over this text without truncating it would leave its tail behind the JSON and make
    // the file unreadable.
    write_file(current(), "garbage that is much longer than what the save will write, to catch leftovers");
    save_cadastre(full_reference());
    EXPECT_EQ(load_cadastre(), full_reference());
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(current().parent_path())) {
        entries.push_back(entry.path().filename());
    }
    // The folder must hold the one final name; a temporary file left by the save would show up as
    // a second entry.
    EXPECT_EQ(entries, std::vector<fs::path>{"cadastre.json"});
}

TEST_F(CadastreStore, SaveFailureThrowsAndLeavesNoTemporary)
{
    save_cadastre(full_reference());
    // A folder in place of the file: the rename cannot replace it.
    const fs::path blocked = m_dir / "blocked" / "cadastre.json";
    // The inner folder makes the obstacle non-empty, and its survival shows that the failed save
    // removed nothing.
    fs::create_directories(blocked / "inside");
    EXPECT_THROW(save_cadastre(CadastreInfo{}, blocked), fs::filesystem_error);
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
    // One entry means only the blocking folder is there: the temporary file was removed although
    // the rename failed.
    EXPECT_EQ(std::distance(fs::directory_iterator(blocked.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(CadastreStore, FolderThatCannotBeCreatedThrows)
{
    // A regular file takes the place of a parent folder, so the failure comes before anything can
    // be written.
    write_file(m_dir / "local", "a file where the per-user folder should be");
    EXPECT_THROW(save_cadastre(full_reference()), fs::filesystem_error);
}

// One row of the reader table: `rule` names the case, `text` is the whole content of the file.
struct ReadCase {
    const char* rule;
    const char* text;
    CadastreInfo expected;
};

class ReadCadastreFile : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadCadastreFile, ReadsMembers)
{
    TempDir dir;
    write_file(dir / "c.json", GetParam().text);
    // A damaged file gives no value, which value_or folds into an empty reference. The table
    // therefore does not tell "damaged" from "read, but empty"; the hostile value test below
    // checks the missing value itself.
    EXPECT_EQ(read_cadastre_file(dir / "c.json").value_or(CadastreInfo{}), GetParam().expected);
}

// Fields not given stay empty, as the reader leaves members that the file lacks.
CadastreInfo with_requisition(std::string requisition, std::string titre = {})
{
    CadastreInfo c;
    c.requisition = std::move(requisition);
    c.titre = std::move(titre);
    return c;
}

// Scalars become their text, so 1.5 reads as "1.5", and null counts as empty. An array or object
// under a known member voids the whole reference: in object_is_no_text the valid titre "T" is lost
// too, while the same kind of value under an unknown member is ignored. In the UTF-8 case, byte C3
// announces a two-byte character but 28 cannot continue one.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadCadastreFile,
    ::testing::Values(
        ReadCase{"missing_members_empty", R"({"titre": "T"})", with_requisition("", "T")},
        ReadCase{"unknown_members_ignored", R"({"requisition": "1", "other": 5})", with_requisition("1")},
        ReadCase{"number_as_its_text", R"({"requisition": 12345, "titre": 1.5})", with_requisition("12345", "1.5")},
        ReadCase{"boolean_as_its_text", R"({"requisition": true})", with_requisition("true")},
        ReadCase{"null_is_empty", R"({"requisition": null, "titre": "T"})", with_requisition("", "T")},
        ReadCase{"array_is_no_text", R"({"requisition": [1, "é"]})", CadastreInfo{}},
        ReadCase{"object_is_no_text", R"({"titre": "T", "sd": {"a": 1}})", CadastreInfo{}},
        ReadCase{"array_under_unknown_member_ignored", R"({"titre": "T", "other": [[1]]})", with_requisition("", "T")},
        ReadCase{"top_level_array_is_empty", R"([{"requisition": "1"}])", CadastreInfo{}},
        ReadCase{"byte_order_mark_is_not_json", "\xEF\xBB\xBF{\"requisition\": \"1\"}", CadastreInfo{}},
        ReadCase{"invalid_utf8_is_damaged", "{\"requisition\": \"\xC3\x28\"}", CadastreInfo{}},
        ReadCase{"empty_file_is_damaged", "", CadastreInfo{}}),
    bornelle::testing::RuleName());

class HostileCadastreFile : public ::testing::TestWithParam<bornelle::testing::HostileValue> {};

// The remembered file and the one given to the converter: nothing is built
// from it, the reference reads as damaged.
TEST_P(HostileCadastreFile, ReadsAsDamaged)
{
    TempDir dir;
    const nlohmann::ordered_json good{{"titre", "T"}};
    // The raw value is spliced into an otherwise good document, so it alone can be the reason for
    // the refusal.
    write_file(dir / "c.json", bornelle::testing::with_raw_value(good, "requisition", GetParam().raw));
    EXPECT_FALSE(read_cadastre_file(dir / "c.json"));
    // The legacy path names a file that does not exist; the result is the empty reference and no
    // exception.
    EXPECT_EQ(load_cadastre(dir / "c.json", dir / "legacy.json"), CadastreInfo{});
}

INSTANTIATE_TEST_SUITE_P(Table, HostileCadastreFile, ::testing::ValuesIn(bornelle::testing::hostile_values()),
                         bornelle::testing::RuleName());

TEST(CadastrePaths, CurrentUnderLocalAppDataLegacyUnderHome)
{
    // These folders need not exist, because only the path computation is tested.
    ScopedEnv local("LOCALAPPDATA", "/x/local");
    ScopedHome home("/x/home");
    EXPECT_EQ(cadastre_path(), fs::path("/x/local/Bornelle/cadastre.json"));
    EXPECT_EQ(legacy_cadastre_path(), fs::path("/x/home/.bornelle/cadastre.json"));
}

TEST(CadastrePaths, EmptyLocalAppDataMeansHomeAppDataLocal)
{
    // A variable that is set but empty must count as unset; used as it stands it would give the
    // relative path Bornelle/cadastre.json.
    ScopedEnv local("LOCALAPPDATA", "");
    ScopedHome home("/x/home");
    // The system's own per-user local folder: under the home folder on POSIX,
    // the shell's known folder on Windows.
    EXPECT_EQ(cadastre_path(), platform::system_local_app_data() / "Bornelle" / "cadastre.json");
}

} // namespace
