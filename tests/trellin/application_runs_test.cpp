/*
 * Checks the smoke test and the relaunch of the installed program against fake services, so no
 * real process starts. A test makes an Installed, scripts how the child behaves where the default
 * exit code of 0 will not do, and calls the function. It then reads the recorded child for the
 * start options and waits, and the fake log for the lines written.
 */
#include "trellin/application_runs.h"

#include "tests/trellin/trellin_support.h"

#include "platform/executable_name.h"
#include "platform/path_text.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using bornelle::testing::ScriptedRun;
using bornelle::testing::TempDir;
using bornelle::testing::write_file;

// dir is declared first because exe is built from it; the constructor then creates the file, since
// the functions look for the program on disk.
struct Installed {
    TempDir dir;
    fs::path exe = dir / platform::executable_name("Bornelle");
    trellin::testing::FakeServices fake;
    Installed() { write_file(exe, "app"); }
    void script(ScriptedRun run) { fake.processes.script(exe.filename().string(), std::move(run)); }
    // Valid only after a start: with no child yet, front() would read an empty list. After several
    // starts it is the first one.
    const bornelle::testing::FakeChild& child() const { return *fake.processes.children().front(); }
};

TEST(SmokeTest, PassesOnExitZeroWithItsFourArgumentsInItsFolder)
{
    Installed app;
    EXPECT_TRUE(trellin::run_app_smoke_test(app.fake.services, app.exe, "1.4.0", 90));
    const auto& options = app.child().options;
    EXPECT_EQ(options.argv, (std::vector<std::string>{platform::path_text(app.exe), "--update-smoke-test",
                                                      "--expect-version", "1.4.0"}));
    EXPECT_EQ(options.working_dir, app.dir.path());
    EXPECT_EQ(options.output, platform::Stdio::capture);
    EXPECT_EQ(options.error, platform::Stdio::capture);
    EXPECT_TRUE(options.contain_tree);
    EXPECT_TRUE(options.suppress_crash_dialogs);
    EXPECT_TRUE(app.fake.log.has("[INFO] Smoke exit=0"));
}

TEST(SmokeTest, OtherExitCodeFailsAndShowsInTheLog)
{
    Installed app;
    // In order: the exit code, whether the child hangs, its output, its error output, and the
    // error of the start itself; an empty error lets it start.
    app.script(ScriptedRun{3, false, "", "", {}});
    EXPECT_FALSE(trellin::run_app_smoke_test(app.fake.services, app.exe, "1.4.0", 90));
    EXPECT_TRUE(app.fake.log.has("[INFO] Smoke exit=3"));
}

TEST(SmokeTest, LogKeepsTheFirst500CharactersOfEachStream)
{
    Installed app;
    app.script(ScriptedRun{0, false, std::string(2000, 'o'), std::string(600, 'e'), {}});
    EXPECT_TRUE(trellin::run_app_smoke_test(app.fake.services, app.exe, "1.4.0", 90));
    // The line feed right after the 500th letter proves the cut: a 501st 'o' would break the
    // match.
    EXPECT_TRUE(app.fake.log.has("[INFO] Smoke stdout: " + std::string(500, 'o') + "\n"));
    EXPECT_TRUE(app.fake.log.has("[INFO] Smoke stderr: " + std::string(500, 'e') + "\n"));
}

TEST(SmokeTest, HangingChildIsEndedAtTheTimeOut)
{
    Installed app;
    app.script(ScriptedRun{0, true, "", "", {}});
    EXPECT_FALSE(trellin::run_app_smoke_test(app.fake.services, app.exe, "1.4.0", 90));
    // The 90 seconds become one wait of 90000 ms, after which the child is ended.
    EXPECT_EQ(app.child().waits, (std::vector<std::chrono::milliseconds>{90000ms}));
    EXPECT_TRUE(app.child().terminated);
    EXPECT_TRUE(app.fake.log.has("[ERROR] Smoke timeout (90.0s)"));
}

TEST(SmokeTest, MissingProgramOrFailedStartFails)
{
    Installed app;
    EXPECT_FALSE(trellin::run_app_smoke_test(app.fake.services, app.dir / "gone", "1.4.0", 90));
    EXPECT_TRUE(app.fake.log.has("[ERROR] Smoke : exe introuvable "));
    // The first call started nothing, so this script is for the second, whose start itself fails.
    app.script(ScriptedRun{0, false, "", "", std::make_error_code(std::errc::permission_denied)});
    EXPECT_FALSE(trellin::run_app_smoke_test(app.fake.services, app.exe, "1.4.0", 90));
    EXPECT_TRUE(app.fake.log.has("[ERROR] Smoke OSError : "));
}

TEST(FirstCharacters, NeverCutsACharacter)
{
    // Each é takes two bytes in UTF-8, so the limit of 2 keeps four bytes; counting bytes would
    // give a single é.
    EXPECT_EQ(trellin::first_characters("éééé", 2), "éé");
    EXPECT_EQ(trellin::first_characters("ab", 5), "ab");
}

TEST(Relaunch, StartsTheProgramDetachedInItsFolder)
{
    Installed app;
    EXPECT_TRUE(trellin::relaunch_app(app.fake.services, app.exe));
    const auto& options = app.child().options;
    EXPECT_EQ(options.argv, std::vector<std::string>{platform::path_text(app.exe)});
    EXPECT_EQ(options.working_dir, app.dir.path());
    EXPECT_TRUE(options.detached);
    EXPECT_TRUE(options.new_process_group);
    EXPECT_EQ(options.output, platform::Stdio::null);
    EXPECT_TRUE(app.fake.log.has("[INFO] Relance OK : " + platform::path_text(app.exe)));
}

TEST(Relaunch, GoneProgramFallsBackToBornelleBesideIt)
{
    Installed app;
    // Renamed.exe does not exist, but the folder holds the program under its usual name, and that
    // one is started.
    EXPECT_TRUE(trellin::relaunch_app(app.fake.services, app.dir / "Renamed.exe"));
    EXPECT_EQ(app.child().options.argv.front(), platform::path_text(app.exe));
}

TEST(Relaunch, NothingToStartOrAFailedStartFails)
{
    Installed app;
    // The folder sub does not exist, so the fallback finds nothing beside x either.
    EXPECT_FALSE(trellin::relaunch_app(app.fake.services, app.dir / "sub" / "x"));
    EXPECT_TRUE(app.fake.log.has("[ERROR] Exe introuvable pour relance : "));
    app.script(ScriptedRun{0, false, "", "", std::make_error_code(std::errc::permission_denied)});
    EXPECT_FALSE(trellin::relaunch_app(app.fake.services, app.exe));
    EXPECT_TRUE(app.fake.log.has("[ERROR] Relance echouee : "));
}

} // namespace
