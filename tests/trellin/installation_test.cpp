/*
 * Checks the steps that install an update: holding the installer file, comparing its SHA-256,
 * running it silently, and going back to the previous installer. The order matters, because the
 * hash is taken from the held file and that same held path is then run, so what was checked is
 * what runs. Installer gives each test its own folder and fake services; children are scripted by
 * file name and inspected afterwards through their options, their waits and the log.
 */
#include "trellin/installation.h"

#include "tests/support/case_names.h"
#include "tests/trellin/trellin_support.h"

#include "platform/path_text.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using bornelle::testing::ScriptedRun;
using bornelle::testing::TempDir;
using bornelle::testing::write_file;

// dir comes first, as the two paths are built from it. The text written to setup matters: the hash
// tests compute their expected value from the same "installer bytes".
struct Installer {
    TempDir dir;
    fs::path setup = dir / "setup-1.4.0.exe";
    fs::path pinned_parent = dir / "pinned";
    trellin::testing::FakeServices fake;

    Installer() { write_file(setup, "installer bytes"); }
    // The held installer; nullptr when it could not be held.
    std::unique_ptr<platform::PinnedFile> pin()
    {
        // A failure is dropped here and becomes nullptr, so the test of the failure calls
        // pin_installer itself.
        auto pinned = trellin::pin_installer(fake.services, setup, pinned_parent);
        return pinned ? std::move(pinned).value() : nullptr;
    }
};

TEST(InnoArguments, SilentSwitchesInOrderAndTheFolderAsOneArgument)
{
    // The folder holds a blank, yet it stays one element without quotes; quotes show only in the
    // line that run_inno_silent logs.
    EXPECT_EQ(trellin::inno_arguments("C:\\cache\\setup.exe", "C:\\Program Files\\Bornelle"),
              (std::vector<std::string>{"C:\\cache\\setup.exe", "/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART",
                                        "/CLOSEAPPLICATIONS", "/FORCECLOSEAPPLICATIONS",
                                        "/DIR=C:\\Program Files\\Bornelle"}));
}

TEST(PinInstaller, WhatIsCheckedStaysWhatWillRun)
{
    Installer installer;
    auto pinned = installer.pin();
    ASSERT_NE(pinned, nullptr);
    EXPECT_EQ(bornelle::testing::read_file(pinned->path()), "installer bytes");
    // Swapping the original after the check is refused (Windows holds the
    // file) or changes nothing that will run (POSIX runs a private copy).
    bool swapped = true;
    // Both outcomes are accepted, and swapped only explains a failure; what counts is that the
    // held content is unchanged.
    try {
        write_file(installer.setup, "swapped bytes");
    } catch (const std::exception&) {
        swapped = false;
    }
    EXPECT_EQ(bornelle::testing::read_file(pinned->path()), "installer bytes") << "swapped: " << swapped;
    // Copied before reset(), which destroys the object the path belongs to.
    const fs::path held = pinned->path();
    pinned.reset();
    // Once released, nothing of the pin stays in the way.
    write_file(installer.setup, "new bytes");
    // Either the private copy is gone, or the held path was the installer itself, which has to
    // stay. The write just above would have thrown if the file were still locked.
    EXPECT_TRUE(!fs::exists(held) || held == fs::absolute(installer.setup));
}

// No exception leaves the step: the system's error is its unexpected
// failure, which ends the run with ERR_GENERIC.
TEST(PinInstaller, MissingInstallerIsAnUnexpectedFailure)
{
    Installer installer;
    fs::remove(installer.setup);
    const auto pinned = trellin::pin_installer(installer.fake.services, installer.setup, installer.pinned_parent);
    ASSERT_FALSE(pinned.ok());
    // unexpected separates a system error like this from a verdict such as a wrong hash, which
    // comes back with false.
    EXPECT_TRUE(pinned.failure().unexpected);
    EXPECT_NE(pinned.failure().message.find("cannot open the installer"), std::string::npos)
        << pinned.failure().message;
}

struct HashCase {
    const char* rule;
    std::string expected;
    bool matches;
};
using bornelle::testing::PrintTo;

class VerifySetupSha256 : public ::testing::TestWithParam<HashCase> {};

TEST_P(VerifySetupSha256, ComparesWithoutBlanksAroundAndCase)
{
    Installer installer;
    auto pinned = installer.pin();
    const auto hashed = trellin::verify_setup_sha256(installer.fake.services, *pinned, GetParam().expected);
    EXPECT_EQ(hashed.ok(), GetParam().matches);
    const std::string got = trellin::testing::sha256_of("installer bytes");
    if (!hashed) {
        EXPECT_FALSE(hashed.failure().unexpected);
        EXPECT_TRUE(hashed.failure().message.starts_with("SHA-256 setup incorrect.\nAttendu: "));
        EXPECT_TRUE(hashed.failure().message.ends_with("\nObtenu: " + got));
    } else {
        EXPECT_TRUE(installer.fake.log.has("[INFO] SHA-256 setup OK (" + got.substr(0, 12) + "…)"));
    }
}

std::string upper(std::string text)
{
    for (char& c : text) {
        // toupper() is undefined for negative values other than EOF, which a plain char can have;
        // hence the cast first.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// Has to stand above HASHES, which reads it while the globals are initialised in order.
const std::string GOOD = trellin::testing::sha256_of("installer bytes");
// Blanks are trimmed only at the ends: with one after the tenth digit the text has 65 characters
// and differs. An empty expected hash is a mismatch here, while the rollback takes it as no check.
const HashCase HASHES[] = {
    {"SameHash", GOOD, true},
    {"UpperCaseMatches", upper(GOOD), true},
    {"BlanksAroundMatch", "  " + GOOD + "\t", true},
    {"BlankInsideDiffers", GOOD.substr(0, 10) + " " + GOOD.substr(10), false},
    {"OtherHash", std::string(64, 'a'), false},
    {"EmptyDiffers", "", false},
};

INSTANTIATE_TEST_SUITE_P(Table, VerifySetupSha256, ::testing::ValuesIn(HASHES), bornelle::testing::RuleName());

TEST(RunInnoSilent, GivesTheExitCodeOfAContainedWindowlessRun)
{
    Installer installer;
    // The script matches by name, so the held file must keep the name setup-1.4.0.exe even as a
    // private copy.
    installer.fake.processes.script("setup-1.4.0.exe", ScriptedRun{3, false, "", "", {}});
    auto pinned = installer.pin();
    auto result = trellin::run_inno_silent(installer.fake.services, *pinned, installer.setup, "/opt/B B", 900);
    ASSERT_TRUE(result.ok()) << result.failure().message;
    // A non-zero exit code is still a successful result, left to the caller to judge. A timeout or
    // a failed start, by contrast, is a failure.
    EXPECT_EQ(result.value(), 3u);
    const auto& child = *installer.fake.processes.children().front();
    EXPECT_EQ(child.options.argv.front(), platform::path_text(pinned->path()));
    EXPECT_EQ(child.options.argv.back(), "/DIR=/opt/B B");
    EXPECT_TRUE(child.options.contain_tree);
    EXPECT_TRUE(child.options.no_window);
    EXPECT_EQ(child.waits, (std::vector<std::chrono::milliseconds>{900000ms}));
    // The log names the installer's first path, not the held one in argv, and puts quotes around
    // the argument with the blank.
    EXPECT_TRUE(installer.fake.log.has("[INFO] Inno : " + platform::path_text(installer.setup) +
                                       " /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS "
                                       "/FORCECLOSEAPPLICATIONS \"/DIR=/opt/B B\""));
    EXPECT_TRUE(installer.fake.log.has("[INFO] Inno exit code=3"));
}

TEST(RunInnoSilent, TimeOutEndsTheWholeTree)
{
    Installer installer;
    installer.fake.processes.script("setup-1.4.0.exe", ScriptedRun{0, true, "", "", {}});
    auto pinned = installer.pin();
    auto result = trellin::run_inno_silent(installer.fake.services, *pinned, installer.setup, "/opt/b", 2.5);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.failure().message, "Installation Inno timeout");
    EXPECT_TRUE(installer.fake.processes.children().front()->terminated);
    EXPECT_TRUE(installer.fake.log.has("[ERROR] Inno timeout apres 2.5s"));
}

TEST(RunInnoSilent, StartFailureIsAFailure)
{
    Installer installer;
    installer.fake.processes.script(
        "setup-1.4.0.exe", ScriptedRun{0, false, "", "", std::make_error_code(std::errc::executable_format_error)});
    auto pinned = installer.pin();
    auto result = trellin::run_inno_silent(installer.fake.services, *pinned, installer.setup, "/opt/b", 900);
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.failure().message.starts_with("Lancement impossible : "));
}

// installer_ran is apart from rolled_back because the two can differ: an installer that ends with
// code 2 did run, but the rollback failed.
struct RollbackCase {
    const char* rule;
    bool previous_present;
    std::string previous_hash;
    std::uint32_t installer_code;
    bool rolled_back;
    bool installer_ran;
    const char* log_line;
};

class Rollback : public ::testing::TestWithParam<RollbackCase> {};

TEST_P(Rollback, ReinstallsThePreviousVersionOnlyWhenItIsThere)
{
    const RollbackCase& c = GetParam();
    Installer installer;
    const fs::path previous = installer.dir / "old.exe";
    if (c.previous_present) {
        write_file(previous, "old bytes");
    }
    // Scripted even where the file is absent or the hash is wrong; those rows then prove that no
    // child started.
    installer.fake.processes.script("old.exe", ScriptedRun{c.installer_code, false, "", "", {}});
    const auto rolled_back = trellin::rollback_with_previous(installer.fake.services, previous, "/opt/b",
                                                             c.previous_hash, 900, installer.pinned_parent);
    EXPECT_EQ(rolled_back.ok(), c.rolled_back);
    if (!rolled_back) {
        // The failure is the line the log shows.
        EXPECT_FALSE(rolled_back.failure().unexpected);
        EXPECT_TRUE(installer.fake.log.has("[ERROR] " + rolled_back.failure().message))
            << rolled_back.failure().message;
    }
    EXPECT_EQ(!installer.fake.processes.children().empty(), c.installer_ran);
    EXPECT_TRUE(installer.fake.log.has(c.log_line)) << installer.fake.log.text();
}

// An empty hash and NO_HASH both skip the comparison and the installer runs. Another hash is
// compared before the start, so the row of 64 'c' leaves no child.
const RollbackCase ROLLBACKS[] = {
    {"PreviousInstallerMissing", false, "", 0, false, false, "[ERROR] Rollback : setup precedent absent"},
    {"EmptyHashSkipsTheCheck", true, "", 0, true, true, "[INFO] Rollback Inno OK"},
    {"ZeroHashSkipsTheCheck", true, trellin::NO_HASH, 0, true, true, "[WARNING] ROLLBACK : reinstall "},
    {"MatchingHashRuns", true, trellin::testing::sha256_of("old bytes"), 0, true, true, "[INFO] SHA-256 setup OK"},
    {"OtherHashDoesNotRun", true, std::string(64, 'c'), 0, false, false,
     "[ERROR] Rollback SHA : SHA-256 setup incorrect."},
    {"FailingInstaller", true, "", 2, false, true, "[ERROR] Rollback Inno code=2"},
};

INSTANTIATE_TEST_SUITE_P(Table, Rollback, ::testing::ValuesIn(ROLLBACKS), bornelle::testing::RuleName());

} // namespace
