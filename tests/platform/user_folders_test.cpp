#include "platform/user_folders.h"

#include "platform/executable_name.h"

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

TEST(UserFolders, SystemFolderWhenUnsetOrEmpty)
{
    for (const std::optional<std::string>& value : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
        ScopedEnv env("LOCALAPPDATA", value);
        const std::filesystem::path system = platform::system_local_app_data();
        EXPECT_TRUE(system.is_absolute()) << system;
        EXPECT_EQ(system.filename(), "Local");
        EXPECT_EQ(system.parent_path().filename(), "AppData");
        EXPECT_EQ(platform::user_data_dir(), system / "Bornelle");
    }
}

TEST(UserFolders, SystemFolderIsUnderTheHomeFolderWithoutAShell)
{
    if (platform::executable_name("x") != "x") {
        GTEST_SKIP() << "Windows: the shell's known folder";
    }
    ScopedEnv home("HOME", "/home/geometre");
    ScopedEnv env("LOCALAPPDATA", std::nullopt);
    EXPECT_EQ(platform::user_data_dir(), std::filesystem::path("/home/geometre/AppData/Local/Bornelle"));
}

} // namespace
