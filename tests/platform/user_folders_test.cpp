/*
 * Sets the environment for the length of one test and checks which data folder results:
 * LOCALAPPDATA first, the home folder's AppData/Local otherwise.
 */
#include "platform/user_folders.h"

#include "tests/support/scoped_env.h"

#include <gtest/gtest.h>

using bornelle::testing::ScopedEnv;

namespace {

TEST(UserFolders, LocalAppDataWhenSet)
{
    ScopedEnv env("LOCALAPPDATA", "/tmp/lad");
    EXPECT_EQ(platform::user_data_dir(), std::filesystem::path("/tmp/lad/Bornelle"));
}

TEST(UserFolders, LocalAppDataIsReadAsUtf8)
{
    ScopedEnv env("LOCALAPPDATA", "/tmp/H\u00e9l\u00e8ne");
    EXPECT_EQ(platform::user_data_dir(), std::filesystem::path(u8"/tmp/H\u00e9l\u00e8ne") / "Bornelle");
}

TEST(UserFolders, HomeFolderWhenUnsetOrEmpty)
{
    // The home folder's variable differs between systems; set both.
    ScopedEnv home("HOME", "/home/geometre");
    ScopedEnv profile("USERPROFILE", "/home/geometre");
    // An empty value must count like an unset one; joined as it stands, it would give the relative
    // path "Bornelle".
    for (std::optional<std::string> value : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
        ScopedEnv env("LOCALAPPDATA", value);
        EXPECT_EQ(platform::user_data_dir(), std::filesystem::path("/home/geometre/AppData/Local/Bornelle"));
    }
}

} // namespace
