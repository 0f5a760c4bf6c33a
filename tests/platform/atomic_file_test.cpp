/*
 * Checks that write_file_atomically puts the whole new content in place or, when it fails, leaves
 * what was there, with no temporary file left over. Several tests list the folder through entries
 * afterwards, where a leftover would show as an extra name. The last test looks at
 * temporary_sibling alone.
 */
#include "platform/atomic_file.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <set>

using bornelle::testing::read_file;
using bornelle::testing::TempDir;
using bornelle::testing::write_file;

namespace {

namespace fs = std::filesystem;

// Gives bare names without going into subfolders. A set is used because directory_iterator
// promises no order.
std::set<fs::path> entries(const fs::path& folder)
{
    std::set<fs::path> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename());
    }
    return names;
}

TEST(AtomicFile, CreatesTheFile)
{
    TempDir dir;
    platform::write_file_atomically(dir / "state.json", "{\"a\": 1}");
    EXPECT_EQ(read_file(dir / "state.json"), "{\"a\": 1}");
    EXPECT_EQ(entries(dir.path()), std::set<fs::path>{"state.json"});
}

TEST(AtomicFile, ReplacesTheWholeContent)
{
    TempDir dir;
    // The old content is much longer than the new, so writing over it without truncating would
    // leave x's after "new".
    write_file(dir / "state.json", std::string(10000, 'x'));
    platform::write_file_atomically(dir / "state.json", "new");
    EXPECT_EQ(read_file(dir / "state.json"), "new");
    EXPECT_EQ(entries(dir.path()), std::set<fs::path>{"state.json"});
}

TEST(AtomicFile, WritesEmptyAndBinaryContent)
{
    TempDir dir;
    // The explicit length keeps the leading NUL. A text-mode write on Windows would turn "\n" into
    // "\r\n" and change these bytes.
    const std::string bytes("\0\r\n\xff", 4);
    platform::write_file_atomically(dir / "empty", "");
    platform::write_file_atomically(dir / "binary", bytes);
    EXPECT_EQ(read_file(dir / "empty"), "");
    EXPECT_EQ(read_file(dir / "binary"), bytes);
}

TEST(AtomicFile, MissingFolderIsAnErrorNamingTheFile)
{
    TempDir dir;
    try {
        platform::write_file_atomically(dir / "missing" / "state.json", "x");
        FAIL() << "no error";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
        // Only the folder of the reported path is compared, so the error may name the target or a
        // file beside it.
        EXPECT_EQ(error.path1().parent_path(), dir / "missing");
    }
}

TEST(AtomicFile, FailedReplaceKeepsTheOldFileAndLeavesNoTemporary)
{
    // A folder in the target's place cannot be replaced by a file.
    TempDir dir;
    fs::create_directory(dir / "state.json");
    // This file shows afterwards that the folder was neither removed nor emptied to make room.
    write_file(dir / "state.json" / "inside", "kept");
    EXPECT_THROW(platform::write_file_atomically(dir / "state.json", "new"), fs::filesystem_error);
    EXPECT_EQ(read_file(dir / "state.json" / "inside"), "kept");
    EXPECT_EQ(entries(dir.path()), std::set<fs::path>{"state.json"});
}

TEST(AtomicFile, TemporarySiblingsAreUniqueAndBesideTheTarget)
{
    TempDir dir;
    std::set<fs::path> names;
    for (int i = 0; i < 100; ++i) {
        const fs::path sibling = platform::temporary_sibling(dir / "a.pdf");
        // The temporary must share the target's folder, because a rename is atomic only within one
        // file system.
        EXPECT_EQ(sibling.parent_path(), dir.path());
        names.insert(sibling);
    }
    // The set drops duplicates, so 100 calls leave 100 entries only if no name came twice.
    EXPECT_EQ(names.size(), 100u);
}

} // namespace
