/*
 * Checks where the updater keeps its files: the folders under the per-user data folder, the state
 * files in them and the installer cache. The folder functions create what they return, while the
 * state file functions just name a path. Cached installers are filed by version, with version and
 * file name made fit for use as path parts, and find_cached_setup looks in that same layout. The
 * tests work in temporary folders, so no real user data is touched.
 */
#include "platform/path_text.h"
#include "platform/user_folders.h"
#include "update/update_paths.h"

#include "tests/support/case_names.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_folder.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using bornelle::testing::ScopedEnv;
using bornelle::testing::TempDir;
using bornelle::testing::UserFolder;
using namespace bornelle::update;

TEST(UpdatePaths, FoldersUnderLocalAppDataAreCreated)
{
    UserFolder dir;
    const fs::path root = dir / "Bornelle";
    EXPECT_EQ(app_data_root(), root);
    EXPECT_EQ(updates_dir(), root / "updates");
    EXPECT_EQ(update_cache_dir(), root / "updates" / "cache");
    EXPECT_EQ(update_logs_dir(), root / "updates" / "logs");
    // The calls above must have created these as a side effect, since the test makes none of them
    // itself.
    for (const fs::path& folder : {root, root / "updates", root / "updates" / "cache", root / "updates" / "logs"}) {
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
    }
    // A second call finds the folders there: no error.
    EXPECT_EQ(update_cache_dir(), root / "updates" / "cache");
}

TEST(UpdatePaths, StateFilesAreNamedButNotCreated)
{
    UserFolder dir;
    const fs::path updates = dir / "Bornelle" / "updates";
    EXPECT_EQ(pending_job_path(), updates / "pending_job.json");
    EXPECT_EQ(last_good_path(), updates / "last_good.json");
    EXPECT_EQ(pending_verify_path(), updates / "pending_verify.json");
    EXPECT_EQ(repair_request_path(), updates / "repair_request.json");
    // Asking for a file's path does create the folder that will hold it.
    EXPECT_TRUE(fs::is_directory(updates));
    EXPECT_FALSE(fs::exists(updates / "pending_job.json"));
}

// The system's own per-user folder: the shell's on Windows, AppData/Local
// under the home folder elsewhere.
TEST(UpdatePaths, SystemFolderWhenLocalAppDataIsUnsetOrEmpty)
{
    TempDir dir;
    // Where the system folder is derived from the home folder, this keeps the folders that
    // updates_dir creates inside the temporary one.
    ScopedEnv home("HOME", platform::path_text(dir.path()));
    // The first value removes the variable and the second sets it to empty text; both must lead to
    // the system's folder.
    for (const std::optional<std::string>& value : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
        ScopedEnv env("LOCALAPPDATA", value);
        EXPECT_EQ(updates_dir(), platform::system_local_app_data() / "Bornelle" / "updates");
    }
}

// One release as the server names it, and the cache folder and file name it must get.
struct CacheCase {
    const char* rule;
    const char* version;
    const char* filename;
    const char* folder; // under the cache
    const char* name;
};

class CachedSetupPath : public ::testing::TestWithParam<CacheCase> {};

TEST_P(CachedSetupPath, KeepsEachReleaseInAFolderOfItsOwn)
{
    const CacheCase& c = GetParam();
    UserFolder dir;
    const fs::path cache = dir / "Bornelle" / "updates" / "cache";
    EXPECT_EQ(cached_setup_path(c.version, c.filename), cache / c.folder / c.name);
}

// Version and file name come from outside, so neither may lead out of the cache folder. Characters
// that do not fit become underscores, one per character and not per byte: each accented letter of
// "2.0-été" takes two bytes in UTF-8 and gives one underscore, hence "2.0-_t_". On Windows a colon
// would open a named stream of a file. A file name with nothing left after its separators falls
// back to the default, which is built from the cleaned version.
const CacheCase CACHE_CASES[] = {
    {"default_name_uses_the_safe_version", "1.4.0 beta/2", "", "1.4.0_beta_2", "Bornelle_Setup_1.4.0_beta_2.exe"},
    {"surrounding_blanks_are_dropped", "  2.1.0\t", "", "2.1.0", "Bornelle_Setup_2.1.0.exe"},
    {"given_name_kept_unchanged", "2.0", "Setup%20v2.EXE", "2.0", "Setup%20v2.EXE"},
    {"backslash_parents_are_dropped", "2.0", "..\\..\\x.exe", "2.0", "x.exe"},
    {"slash_parents_are_dropped", "2.0", "../../x.exe", "2.0", "x.exe"},
    {"drive_prefix_is_dropped", "2.0", "C:x.exe", "2.0", "x.exe"},
    {"forbidden_characters_replaced", "2.0", "a*b?.exe", "2.0", "a_b_.exe"},
    {"colon_in_a_version_makes_no_stream", "2.0:evil", "", "2.0_evil", "Bornelle_Setup_2.0_evil.exe"},
    {"one_underscore_per_character", "2.0-\u00e9t\u00e9", "", "2.0-_t_", "Bornelle_Setup_2.0-_t_.exe"},
    {"dot_dot_version_stays_inside", "..", "", "__", "Bornelle_Setup___.exe"},
    {"empty_version_stays_inside", "", "", "_", "Bornelle_Setup__.exe"},
    {"name_of_only_separators_falls_back", "3.0", "..\\", "3.0", "Bornelle_Setup_3.0.exe"},
    {"trailing_dot_dropped_as_windows_does", "3.0", "x.exe.", "3.0", "x.exe"},
};

INSTANTIATE_TEST_SUITE_P(Table, CachedSetupPath, ::testing::ValuesIn(CACHE_CASES), bornelle::testing::RuleName());

TEST(UpdatePaths, TwoReleasesServedUnderOneNameStayApart)
{
    UserFolder dir;
    // Without a folder per version, the second download would replace the installer kept for a
    // rollback.
    EXPECT_NE(cached_setup_path("1.3.3", "setup.exe"), cached_setup_path("1.4.0", "setup.exe"));
}

TEST(FindCachedSetup, PrefersTheDefaultNameThenAnyInstallerOfThatVersion)
{
    UserFolder dir;
    EXPECT_FALSE(find_cached_setup("1.3.3")) << "nothing cached";
    const fs::path folder = dir / "Bornelle" / "updates" / "cache" / "1.3.3";
    bornelle::testing::write_file(folder / "notes.txt", "x");
    // A folder whose name ends like an installer's: matching the extension is not enough, it must
    // be a file.
    fs::create_directories(folder / "sub.exe");
    EXPECT_FALSE(find_cached_setup("1.3.3")) << "neither a file that is no installer nor a folder";
    // The extension is in capitals, so it has to match whatever the case.
    bornelle::testing::write_file(folder / "Setup%20v2.EXE", "x");
    EXPECT_EQ(find_cached_setup("1.3.3"), folder / "Setup%20v2.EXE");
    // The other installer is still there, so this shows that the default name wins over it.
    bornelle::testing::write_file(folder / "Bornelle_Setup_1.3.3.exe", "x");
    EXPECT_EQ(find_cached_setup("1.3.3"), folder / "Bornelle_Setup_1.3.3.exe");
    EXPECT_FALSE(find_cached_setup("1.4.0")) << "another version's installer is never taken";
}

} // namespace
