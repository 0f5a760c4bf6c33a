#include "platform/file_copy.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using bornelle::testing::read_file;
using bornelle::testing::TempDir;
using bornelle::testing::write_file;
using platform::copy_file_replacing;

TEST(CopyFileReplacing, TheTargetEndsAsTheSourceWhateverWasThere)
{
    const struct {
        const char* rule;
        const char* before; // the target's content first, or nullptr for none
    } cases[] = {
        {"no target yet", nullptr},
        {"a target with the same bytes", "programme"},
        {"a longer target", "un autre programme, plus long"},
        {"a shorter target", "court"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        TempDir dir;
        write_file(dir / "source.exe", "programme");
        if (c.before != nullptr) {
            write_file(dir / "copie" / "target.exe", c.before);
        }
        fs::create_directories(dir / "copie");
        EXPECT_NO_THROW(copy_file_replacing(dir / "source.exe", dir / "copie" / "target.exe"));
        EXPECT_EQ(read_file(dir / "copie" / "target.exe"), "programme");
        EXPECT_EQ(read_file(dir / "source.exe"), "programme");
    }
}

TEST(CopyFileReplacing, WhatCannotBeCopiedThrowsAndLeavesTheTarget)
{
    TempDir dir;
    write_file(dir / "target.exe", "ancien");
    EXPECT_THROW(copy_file_replacing(dir / "absent.exe", dir / "target.exe"), fs::filesystem_error);
    EXPECT_EQ(read_file(dir / "target.exe"), "ancien");

    write_file(dir / "source.exe", "programme");
    fs::create_directory(dir / "folder");
    EXPECT_THROW(copy_file_replacing(dir / "source.exe", dir / "folder"), fs::filesystem_error);
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
}

} // namespace
