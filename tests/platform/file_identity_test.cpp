/*
 * Checks that file_identity recognises a file whatever path leads to it. Several routes to one
 * report must give equal identities, two files with the same bytes must give different ones, and a
 * missing path gives none. The results are optionals, so tests first make sure that a value is
 * there before relying on comparisons.
 */
#include "platform/file_identity.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;
using bornelle::testing::TempDir;
using bornelle::testing::write_file;
using platform::file_identity;

TEST(FileIdentity, OneFileReachedByAnyPathHasOneIdentity)
{
    TempDir dir;
    const fs::path report = dir / "rapports" / "rapport.html";
    write_file(report, "<html></html>");
    const auto identity = file_identity(report);
    // Two empty results would compare equal, so without this the checks below could pass with no
    // identity at all.
    ASSERT_TRUE(identity);

    EXPECT_EQ(file_identity(dir / "rapports" / ".." / "rapports" / "rapport.html"), identity) << "dots in the path";
    const fs::path before = fs::current_path();
    // The current folder belongs to the whole process. It is set back before the result is checked
    // and before the temporary folder is removed.
    fs::current_path(dir.path());
    const auto relative = file_identity(fs::path("rapports") / "rapport.html");
    fs::current_path(before);
    EXPECT_EQ(relative, identity) << "relative path";

    std::error_code ec;
    fs::create_hard_link(report, dir / "lien_dur.html", ec);
    // Creating a link can fail, for example where the file system has no hard links or Windows
    // withholds the right to make symbolic ones; the check is then left out.
    if (!ec) {
        EXPECT_EQ(file_identity(dir / "lien_dur.html"), identity) << "hard link";
    }
    fs::create_symlink(report, dir / "lien.html", ec);
    if (!ec) {
        EXPECT_EQ(file_identity(dir / "lien.html"), identity) << "symbolic link";
    }
}

TEST(FileIdentity, DistinctFilesDiffer)
{
    TempDir dir;
    write_file(dir / "a.html", "same bytes");
    write_file(dir / "b.html", "same bytes");
    const auto a = file_identity(dir / "a.html");
    const auto b = file_identity(dir / "b.html");
    // Both must hold a value before they are dereferenced below.
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_NE(file_identity(dir.path()), a) << "the folder is not its file";
}

TEST(FileIdentity, NothingThereHasNoIdentity)
{
    TempDir dir;
    EXPECT_FALSE(file_identity(dir / "absent.html"));
}

} // namespace
