#include "platform/desktop.h"

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>

using bornelle::testing::ScopedEnv;
using bornelle::testing::TempDir;

namespace {

namespace fs = std::filesystem;

// A stand-in for xdg-open on PATH that writes its arguments, one a line,
// to a file named by the test.
class DesktopPosix : public ::testing::Test {
protected:
    // The members are built before this runs, so PATH already names the bin folder that is created
    // here.
    void SetUp() override
    {
        fs::create_directory(m_dir / "bin");
        // The script writes a .part file and renames it when done, so received never reads a
        // half-written log.
        bornelle::testing::write_file(
            m_dir / "bin" / "xdg-open",
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$OPEN_LOG.part\"\n"
            "mv \"$OPEN_LOG.part\" \"$OPEN_LOG\"\n");
        fs::permissions(m_dir / "bin" / "xdg-open", fs::perms::owner_all);
    }

    // What the stand-in received, once it has run (it runs detached).
    std::string received() const
    {
        // Polls for at most 10 seconds. If no log appears, the text returned matches no expected
        // argument, so a comparison fails with a readable message instead of hanging.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!fs::exists(m_log) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return fs::exists(m_log) ? bornelle::testing::read_file(m_log) : "(xdg-open did not run)";
    }

    // The order of these members matters: each later one is initialised from those above it. They
    // are destroyed in reverse, so the environment settings go before the folder they point into.
    TempDir m_dir;
    fs::path m_log = m_dir / "received.txt";
    // The system folders stay on PATH because the script needs mv.
    ScopedEnv m_path{"PATH", (m_dir / "bin").string() + ":/usr/bin:/bin"};
    ScopedEnv m_log_env{"OPEN_LOG", m_log.string()};
};

TEST_F(DesktopPosix, OpensAPathAsOneArgumentWithoutAShell)
{
    // Blanks, quotes and shell syntax in a name reach xdg-open untouched.
    const fs::path pdf = m_dir / "Rapport $(touch pwned); 'a' \"b\".pdf";
    // The result is an error code, which is false when there was no error.
    EXPECT_FALSE(platform::system_desktop().open_path(pdf));
    EXPECT_EQ(received(), pdf.string() + "\n");
    // A shell would have run the touch and left this file in the current folder.
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

TEST_F(DesktopPosix, GivesARelativePathAbsoluteSoItIsNeverAnOption)
{
    EXPECT_FALSE(platform::system_desktop().open_path("--help"));
    // An absolute path starts with a slash, so xdg-open cannot take it for an option.
    EXPECT_EQ(received(), (fs::current_path() / "--help").string() + "\n");
}

TEST_F(DesktopPosix, OpensAWebAddress)
{
    EXPECT_FALSE(platform::system_desktop().open_url("https://example.org/Bornelle-1.4.0.exe?x=1&y=2"));
    EXPECT_EQ(received(), "https://example.org/Bornelle-1.4.0.exe?x=1&y=2\n");
}

TEST_F(DesktopPosix, RefusesAnAddressThatIsNotWebWithoutStartingAnything)
{
    EXPECT_EQ(platform::system_desktop().open_url("file:///etc/passwd"), std::errc::invalid_argument);
    // A script started by mistake would run detached and might log late, so it gets a moment
    // before the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(m_log));
}

TEST_F(DesktopPosix, LeavesNoChildToReap)
{
    ASSERT_FALSE(platform::system_desktop().open_path(m_dir.path()));
    // Called only to wait until the script has done its work; the text is not needed.
    received();
    int status = 0;
    errno = 0;
    // -1 with ECHILD means that this process has no children at all. 0 would mean one is still
    // running, and a positive value one that had ended but was not reaped.
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(DesktopPosix, ReportsTheSystemReasonWhenXdgOpenIsMissing)
{
    ScopedEnv no_program("PATH", (m_dir / "nothing-here").string());
    const std::error_code error = platform::system_desktop().open_path(m_dir.path());
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    EXPECT_TRUE(platform::is_missing_opener(error)) << "the folder is there; the program to open it is not";
}

TEST_F(DesktopPosix, ReportsTheSystemReasonWhenXdgOpenCannotBeStarted)
{
    // Executable but not a program: exec fails in the child, and its errno
    // comes back to the caller.
    bornelle::testing::write_file(m_dir / "bin" / "xdg-open", "not a program");
    fs::permissions(m_dir / "bin" / "xdg-open", fs::perms::owner_all);
    const std::error_code error = platform::system_desktop().open_path(m_dir.path());
    EXPECT_EQ(error, std::errc::executable_format_error);
    EXPECT_FALSE(platform::is_missing_opener(error));
}

} // namespace
