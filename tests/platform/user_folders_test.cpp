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

TEST(UserFolders, HomeFolderWhenUnsetOrEmpty)
{
    ScopedEnv home("HOME", "/home/geometre");
    for (std::optional<std::string> value : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
        ScopedEnv env("LOCALAPPDATA", value);
        EXPECT_EQ(platform::user_data_dir(), std::filesystem::path("/home/geometre/AppData/Local/Bornelle"));
    }
}

}  // namespace
