/*
 * Checks a rename that must never replace what already holds the target name. Each test moves
 * a.tmp to a.pdf in a temporary folder of its own, then looks at both names, because a refusal has
 * to leave the source in place as well as the target. Returning false means the name was taken,
 * while a missing source throws.
 */
#include "platform/file_move.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bornelle::testing::read_file;
using bornelle::testing::TempDir;
using bornelle::testing::write_file;
using platform::rename_no_replace;

TEST(RenameNoReplace, FreeNameReceivesTheFile)
{
    TempDir dir;
    write_file(dir / "a.tmp", "nouveau");
    EXPECT_TRUE(rename_no_replace(dir / "a.tmp", dir / "a.pdf"));
    EXPECT_EQ(read_file(dir / "a.pdf"), "nouveau");
    EXPECT_FALSE(fs::exists(dir / "a.tmp"));
}

TEST(RenameNoReplace, TakenNameIsLeftAsItWas)
{
    struct Case {
        const char* rule;
        void (*occupy)(const fs::path& target);
    };
    const Case cases[] = {
        {"an existing file", [](const fs::path& target) { write_file(target, "ancien"); }},
        {"an existing folder", [](const fs::path& target) { fs::create_directory(target); }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_file(dir / "a.tmp", "nouveau");
        c.occupy(dir / "a.pdf");
        EXPECT_FALSE(rename_no_replace(dir / "a.tmp", dir / "a.pdf")) << c.rule;
        EXPECT_EQ(read_file(dir / "a.tmp"), "nouveau") << c.rule;
        // Only the file case has contents to compare; a folder at a.pdf cannot be read as text.
        if (fs::is_regular_file(dir / "a.pdf")) {
            EXPECT_EQ(read_file(dir / "a.pdf"), "ancien") << c.rule;
        }
    }
}

TEST(RenameNoReplace, DanglingLinkCountsAsTaken)
{
    TempDir dir;
    write_file(dir / "a.tmp", "nouveau");
    std::error_code ec;
    fs::create_symlink(dir / "nulle_part.pdf", dir / "a.pdf", ec);
    if (ec) {
        GTEST_SKIP() << "no symbolic links here";
    }
    EXPECT_FALSE(rename_no_replace(dir / "a.tmp", dir / "a.pdf"));
    // fs::exists follows links and would report this name as free, so the link itself is looked
    // at.
    EXPECT_TRUE(fs::is_symlink(dir / "a.pdf"));
}

TEST(RenameNoReplace, MissingSourceIsTheSystemError)
{
    TempDir dir;
    EXPECT_THROW(rename_no_replace(dir / "absent.tmp", dir / "a.pdf"), fs::filesystem_error);
    EXPECT_FALSE(fs::exists(dir / "a.pdf"));
}

TEST(RenameNoReplace, OfWritersRacingForOneNameExactlyOneWins)
{
    constexpr int WRITERS = 8;
    TempDir dir;
    for (int i = 0; i < WRITERS; ++i) {
        write_file(dir / (std::to_string(i) + ".tmp"), std::to_string(i));
    }
    std::atomic<int> winners{0};
    std::atomic<int> winner{-1};
    {
        // The jthreads join when this block ends, so both counters are final before they are read.
        std::vector<std::jthread> writers;
        for (int i = 0; i < WRITERS; ++i) {
            // i is captured by value, since the loop changes it while the threads run.
            writers.emplace_back([&, i] {
                if (rename_no_replace(dir / (std::to_string(i) + ".tmp"), dir / "a.pdf")) {
                    ++winners;
                    winner = i;
                }
            });
        }
    }
    ASSERT_EQ(winners, 1);
    EXPECT_EQ(read_file(dir / "a.pdf"), std::to_string(winner.load()));
    for (int i = 0; i < WRITERS; ++i) {
        // Only the winner's source is gone; each loser still has its own file.
        EXPECT_EQ(fs::exists(dir / (std::to_string(i) + ".tmp")), i != winner) << i;
    }
}

} // namespace
