/*
 * Runs Trellin from its arguments to its exit code against fake processes and a fake clock, then
 * judges it by what it leaves: the job file's name, the state files, the log and the children it
 * started. World begins as a job that succeeds, and a test or table row changes what it needs
 * before run() saves the job and starts the flow. The Flow table covers the endings, FlowSteps
 * looks at the order and arguments of single steps, and ElevatedOwnInstallation checks which
 * installation an elevated instance accepts jobs for. Children are scripted by executable name, so
 * no real installer or application is started.
 */
#include "trellin/updater.h"

#include "trellin/exit_codes.h"

#include "tests/support/case_names.h"
#include "tests/support/scoped_env.h"
#include "tests/trellin/trellin_support.h"

#include "platform/executable_name.h"
#include "platform/path_text.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

namespace fs = std::filesystem;
using bornelle::testing::FakeProcess;
using bornelle::testing::ScriptedRun;
using bornelle::testing::TempDir;
using bornelle::testing::write_file;
using Json = nlohmann::ordered_json;
namespace codes = trellin::exit_codes;

const ScriptedRun EXITS_0{0, false, "", "", {}};
// A child that starts and ends by itself with the given code. The second field makes a child hang
// instead, and the last one makes its start fail.
ScriptedRun exits(std::uint32_t code)
{
    return ScriptedRun{code, false, "", "", {}};
}
const ScriptedRun HANGS{0, true, "", "", {}};
const ScriptedRun CANNOT_START{0, false, "", "", std::make_error_code(std::errc::permission_denied)};

// An installation of 1.3.3, an update folder with the installers of 1.4.0
// and 1.3.3 in its cache, and a job from one to the other.
struct World : trellin::testing::UpdaterWorld {
    fs::path setup = updates / "cache" / "1.4.0" / "setup-new.exe";
    fs::path previous = updates / "cache" / "1.3.3" / "setup-old.exe";
    // Answers the probe of the installation folder. Set to false, it sends the flow down the
    // elevation path.
    bool writable = true;
    // The copy the application starts, in the user's own update folder.
    fs::path self_exe = user_updater("job-42");
    // No signature system unless a test gives one.
    platform::TrustVerifier trust{false, {}};

    World() : UpdaterWorld("app 1.3.3")
    {
        // These bytes must stay equal to the ones given to job_between below, since the job's
        // hashes are computed from those. With a difference, runs would end at the hash check.
        write_file(setup, "installer 1.4.0");
        write_file(previous, "installer 1.3.3");
        job = job_between(setup, "installer 1.4.0", previous, "installer 1.3.3");
        job["job_id"] = "job-42";
        job["created_at"] = "2025-03-05T14:07:09Z";
        job["package_type"] = "innosetup";
        job["relaunch"] = true;
        job["mandatory"] = false;
        job["notes"] = "";
        job["run_smoke_test"] = true;
    }

    int run(const std::vector<std::string>& extra = {})
    {
        // The lambda reads the member when the probe is made, so a test may change writable at any
        // time before the run. The full pause scale costs no real time, because the fake clock
        // merely adds the pauses up.
        return run_trellin(
            self_exe, extra, 1.0, [this](const fs::path&) { return writable; }, trust);
    }

    std::string record() const
    {
        // Trellin renames the job file to tell how it ended, for instance
        // pending_job.rolled_back.json. A renamed file is looked for first, then the untouched
        // one, and an empty string means that neither is there.
        for (const auto& entry : fs::directory_iterator(job_path.parent_path())) {
            std::string name = entry.path().filename().string();
            if (name.starts_with("pending_job.") && name != "pending_job.json") {
                return name;
            }
        }
        return fs::exists(job_path) ? "pending_job.json" : "";
    }

    std::string last_good_version(const fs::path& folder) const
    {
        // Asks for a regular file because one row of the table puts a folder under this name to
        // make the write fail. That has to read as "nothing recorded" and not throw.
        if (!fs::is_regular_file(folder / "last_good.json")) {
            return "";
        }
        return Json::parse(bornelle::testing::read_file(folder / "last_good.json")).value("version", "?");
    }
    std::string last_good_version() const { return last_good_version(updates); }

    bool relaunched() const
    {
        for (const auto& child : processes.children()) {
            // The relaunch is the application's path and nothing else, while the smoke test has
            // four arguments and the installer has options. The pid test leaves out a child whose
            // start failed, as in RelaunchThatFails.
            if (child->options.detached && child->options.argv.size() == 1 && child->pid != 0) {
                return true;
            }
        }
        return false;
    }
};

// One ending of the flow. The row's arrange function changes a World that would otherwise succeed,
// so it holds just what differs from the plain case; the fields after it are what must be found
// when the run is over.
struct FlowCase {
    const char* rule;
    std::function<void(World&)> arrange;
    int exit_code;
    const char* record; // the job file's name afterwards
    // The version in last_good.json, or an empty string when nothing may have been recorded: 1.4.0
    // after a success, 1.3.3 after a rollback.
    const char* last_good;
    bool relaunched;
    // Searched for in the log as a whole and not line by line, so it may span a line break, as the
    // row with the wrong hash does.
    const char* log_line;
};
using bornelle::testing::PrintTo;

class Flow : public ::testing::TestWithParam<FlowCase> {};

TEST_P(Flow, EndsWithItsCodeRecordAndRelaunch)
{
    const FlowCase& c = GetParam();
    World world;
    // Must come before run(), which writes the job file and reads the scripts.
    c.arrange(world);
    EXPECT_EQ(world.run(), c.exit_code) << world.log_text();
    EXPECT_EQ(world.record(), c.record);
    EXPECT_EQ(world.last_good_version(), c.last_good);
    EXPECT_EQ(world.relaunched(), c.relaunched);
    EXPECT_NE(world.log_text().find(c.log_line), std::string::npos) << world.log_text();
    // Whatever the ending, no marker of a running test is left, nor of a
    // running installation once its outcome is recorded; an unexpected
    // failure leaves the latter for the next start to see.
    EXPECT_FALSE(fs::exists(world.updates / "pending_verify.json"));
    // Expected to exist for the ERR_GENERIC rows and to be gone for the others. In the row where
    // the marker cannot be written, what exists is the folder that the row itself put under that
    // name.
    EXPECT_EQ(fs::exists(world.updates / "update_in_progress.json"), c.exit_code == codes::ERR_GENERIC);
    // The guard against a second instance has to be given back on failures as well, or the next
    // start would be turned away.
    EXPECT_TRUE(world.processes.held_guards.empty());
}

void nothing(World&) {}

// The order of the fields is that of FlowCase. Two things are easy to misread: a rollback that
// works ends with OK although the update failed, and the old application is started again after
// most failures, so a relaunch says nothing about success.
const FlowCase FLOWS[] = {
    {"Success", nothing, codes::OK, "pending_job.succeeded.json", "1.4.0", true,
     "[INFO] Installation reussie 1.3.3 -> 1.4.0"},
    {"SuccessWithoutRelaunch", [](World& w) { w.job["relaunch"] = false; }, codes::OK, "pending_job.succeeded.json",
     "1.4.0", false, "[INFO] last_good enregistre : 1.4.0"},
    {"NullRelaunchMeansNoRelaunch", [](World& w) { w.job["relaunch"] = nullptr; }, codes::OK,
     "pending_job.succeeded.json", "1.4.0", false, "[INFO] Job marque : pending_job.succeeded.json"},
    {"SuccessWithoutSmokeTest", [](World& w) { w.job["run_smoke_test"] = false; }, codes::OK,
     "pending_job.succeeded.json", "1.4.0", true, "[INFO] Relance OK : "},
    {"InvalidJobIsLeftPending", [](World& w) { w.job.erase("to_version"); }, codes::ERR_JOB, "pending_job.json", "",
     false, "[ERROR] Job : to_version manquant."},
    {"WrongHashRelaunchesTheOldVersion", [](World& w) { w.job["sha256"] = std::string(64, 'f'); }, codes::ERR_SETUP,
     "pending_job.failed_sha.json", "", true, "[ERROR] SHA-256 setup incorrect.\nAttendu: fff"},
    {"ApplicationThatDoesNotQuit",
     [](World& w) {
         // This row and the next differ only in the second value of FakeProcess: with -1 the wait
         // ends in its timeout, with 0 the process is seen to finish and the job goes on.
         w.job["app_pid"] = 777;
         w.processes.processes[777] = FakeProcess{platform::ProcessState::alive, -1, {}};
     },
     codes::ERR_WAIT_APP, "pending_job.failed_wait.json", "", false, "[ERROR] Timeout attente PID 777"},
    {"ApplicationThatQuits",
     [](World& w) {
         w.job["app_pid"] = 777;
         w.processes.processes[777] = FakeProcess{platform::ProcessState::alive, 0, {}};
     },
     codes::OK, "pending_job.succeeded.json", "1.4.0", true, "[INFO] PID 777 termine"},
    {"InstallerFailsWithoutPreviousInstaller",
     [](World& w) {
         // Without a previous installer there is nothing to go back to, so the result is the
         // installer's own failure and not a rollback.
         w.job["previous_setup_path"] = "";
         w.processes.script("setup-new.exe", exits(1));
     },
     codes::ERR_INNO, "pending_job.failed_inno.json", "", true, "[ERROR] Inno a echoue (code 1)"},
    {"InstallerFailsAndIsRolledBack", [](World& w) { w.processes.script("setup-new.exe", exits(5)); }, codes::OK,
     "pending_job.rolled_back.json", "1.3.3", true, "[WARNING] Update annulee — restaure 1.3.3"},
    {"InstallerFailsAndSoDoesTheRollback",
     [](World& w) {
         // Both installers fail, so neither version can be vouched for and last_good stays empty.
         // The record names the two steps that failed, and the application is still started again.
         w.processes.script("setup-new.exe", exits(2));
         w.processes.script("setup-old.exe", exits(2));
     },
     codes::ERR_ROLLBACK, "pending_job.failed_inno_rollback.json", "", true, "[ERROR] Rollback Inno code=2"},
    {"HangingInstallerIsEndedThenRolledBack", [](World& w) { w.processes.script("setup-new.exe", HANGS); }, codes::OK,
     "pending_job.rolled_back.json", "1.3.3", true, "[ERROR] Inno exception : Installation Inno timeout"},
    {"RepairJobFailingIsNotRolledBack",
     [](World& w) {
         // The previous installer is present and valid here, so it is this flag alone that keeps
         // the rollback from running. Without it the row would end as rolled back with OK.
         w.job["rollback_only"] = true;
         w.processes.script("setup-new.exe", exits(3));
     },
     codes::ERR_INNO, "pending_job.failed_inno.json", "", true, "[ERROR] Inno a echoue (code 3)"},
    {"SmokeFailsAndIsRolledBack", [](World& w) { w.processes.script(w.app.filename().string(), exits(3)); }, codes::OK,
     "pending_job.rolled_back.json", "1.3.3", true, "[ERROR] Smoke-test echoue pour 1.4.0"},
    {"SmokeHangsAndIsRolledBack", [](World& w) { w.processes.script(w.app.filename().string(), HANGS); }, codes::OK,
     "pending_job.rolled_back.json", "1.3.3", true, "[ERROR] Smoke timeout (90.0s)"},
    {"SmokeFailsOnARepairJob",
     [](World& w) {
         // The same rule one step later: the installer succeeded, the smoke test fails, and a
         // repair job reports that failure without a rollback.
         w.job["rollback_only"] = true;
         w.processes.script(w.app.filename().string(), exits(2));
     },
     codes::ERR_SMOKE, "pending_job.failed_smoke.json", "", true, "[INFO] Smoke exit=2"},
    {"SmokeFailsAndSoDoesTheRollback",
     [](World& w) {
         w.processes.script(w.app.filename().string(), exits(5));
         w.processes.script("setup-old.exe", exits(1));
     },
     codes::ERR_ROLLBACK, "pending_job.failed_smoke_rollback.json", "", true, "[ERROR] Rollback Inno code=1"},
    {"RollbackRefusesAnInstallerWithAnotherHash",
     [](World& w) {
         // The update has to fail first, because the previous installer's hash is only of interest
         // once a rollback begins. The installer is then refused for its hash, which counts as a
         // failed rollback.
         w.job["previous_sha256"] = std::string(64, 'e');
         w.processes.script("setup-new.exe", exits(1));
     },
     codes::ERR_ROLLBACK, "pending_job.failed_inno_rollback.json", "", true, "[ERROR] Rollback SHA : "},
    {"RelaunchThatFails",
     [](World& w) {
         // With the smoke test on, the application's first start would be that test, and its
         // failure would lead to a rollback. Turned off, the start that fails is the relaunch. By
         // then the installation is complete, so the job is still recorded as succeeded with
         // 1.4.0.
         w.job["run_smoke_test"] = false;
         w.processes.script(w.app.filename().string(), CANNOT_START);
     },
     codes::ERR_RELAUNCH, "pending_job.succeeded.json", "1.4.0", false, "[ERROR] Relance echouee : "},
    {"ElevationDeclined",
     [](World& w) {
         w.writable = false;
         // The system category keeps the number as it is, so the log line can be expected to show
         // err=1223.
         w.processes.elevation_error = std::error_code(1223, std::system_category());
     },
     codes::ERR_UAC, "pending_job.failed_uac.json", "", true, "[ERROR] UAC refuse ou ShellExecuteEx echec (err=1223)"},
    {"ElevatedInstanceDoesTheJobAndThisOneRelaunches",
     [](World& w) {
         w.writable = false;
         // The fake elevated child ends with 0 but does none of the work, so the job file keeps
         // its name and no last_good appears. What this row shows is the part of the first
         // instance: wait, then relaunch.
         w.processes.script(platform::executable_name("Trellin"), exits(0));
     },
     codes::OK, "pending_job.json", "", true, "[INFO] Instance elevee terminee (code 0)"},
    {"ElevatedInstanceFailureIsHandedBack",
     [](World& w) {
         w.writable = false;
         // The child's code becomes the code of the first instance: 6 comes back as ERR_INNO. The
         // application is relaunched because the job was taken on and failed.
         w.processes.script(platform::executable_name("Trellin"), exits(6));
     },
     codes::ERR_INNO, "pending_job.json", "", true, "[INFO] Processus eleve lance"},
    {"ElevatedInstanceRefusingTheJobMeansNoRelaunch",
     [](World& w) {
         w.writable = false;
         // A 2 comes back as ERR_JOB. Unlike the row above, the elevated instance refused the job
         // itself, so the application named in it must not be started.
         w.processes.script(platform::executable_name("Trellin"), exits(2));
     },
     codes::ERR_JOB, "pending_job.json", "", false, "[INFO] Elevation requise pour "},
    {"LastGoodThatCannotBeWrittenIsAnUnexpectedFailure",
     [](World& w) { fs::create_directories(w.updates / "last_good.json" / "blocked"); }, codes::ERR_GENERIC,
     "pending_job.succeeded.json", "", true, "[ERROR] Echec updater : "},
    // Before the installer: the job stays pending, the old version runs on.
    {"InProgressMarkerThatCannotBeWrittenIsAnUnexpectedFailure",
     [](World& w) { fs::create_directories(w.updates / "update_in_progress.json" / "blocked"); }, codes::ERR_GENERIC,
     "pending_job.json", "", true, "[ERROR] Echec updater : "},
};

INSTANTIATE_TEST_SUITE_P(Table, Flow, ::testing::ValuesIn(FLOWS), bornelle::testing::RuleName());

TEST(FlowSteps, SuccessRunsInstallerSmokeTestAndRelaunchInOrder)
{
    World world;
    ASSERT_EQ(world.run(), codes::OK);
    const auto& children = world.processes.children();
    // Stops the test on another count, since the children are addressed by index below: installer,
    // smoke test, relaunch.
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(fs::path(children[0]->options.argv.front()).filename(), "setup-new.exe");
    // The target folder comes last on the installer's command line and is the job's install_dir.
    EXPECT_EQ(children[0]->options.argv.back(), "/DIR=" + platform::path_text(world.install));
    EXPECT_EQ(
        children[1]->options.argv,
        (std::vector<std::string>{platform::path_text(world.app), "--update-smoke-test", "--expect-version", "1.4.0"}));
    EXPECT_EQ(children[2]->options.argv, std::vector<std::string>{platform::path_text(world.app)});
    // The fixed pauses: 1.0 s after the application, 1.0 s before the test,
    // 1.5 s before the relaunch.
    EXPECT_EQ(world.clock.elapsed(), std::chrono::milliseconds(3500));
    const Json last_good = Json::parse(bornelle::testing::read_file(world.updates / "last_good.json"));
    EXPECT_EQ(last_good["sha256"], trellin::testing::sha256_of("installer 1.4.0"));
    // The recorded path is the resolved one, so the expected value is made canonical too; a
    // temporary folder reached through a link would otherwise compare unequal. It names the
    // installer in the cache.
    EXPECT_EQ(last_good["setup_path"], platform::path_text(fs::canonical(world.setup)));
    const Json ready = Json::parse(bornelle::testing::read_file(world.updates / "trellin_ready.json"));
    EXPECT_EQ(ready["job_id"], "job-42");
    const std::string log = world.log_text();
    EXPECT_NE(log.find("[INFO] Log file: "), std::string::npos);
    EXPECT_NE(log.find("[INFO] Trellin demarre (admin=False, elevated_flag=False)"), std::string::npos);
    EXPECT_NE(log.find("[INFO] argv="), std::string::npos);
}

TEST(FlowSteps, CopiesLeftByAKilledRunAreRemoved)
{
    World world;
    // Stands for a run that was ended before it could tidy up. The next run has to clear such
    // folders although it did not make them.
    write_file(world.updates / "pinned" / "pinned-old" / "setup-new.exe", "left by a killed run");
    ASSERT_EQ(world.run(), codes::OK);
    EXPECT_FALSE(fs::exists(world.updates / "pinned" / "pinned-old"));
}

TEST(FlowSteps, SkipShaRecordsNoHash)
{
    World world;
    world.job["job_id"] = "repair-77";
    world.job["rollback_only"] = true;
    // The hash set below does not belong to the installer. Without this flag the run would stop at
    // the hash check, as in WrongHashRelaunchesTheOldVersion.
    world.job["skip_sha"] = true;
    world.job["sha256"] = std::string(64, '0');
    ASSERT_EQ(world.run(), codes::OK);
    const Json last_good = Json::parse(bornelle::testing::read_file(world.updates / "last_good.json"));
    // An unchecked hash must not be passed on as if it were known, so the field is left empty and
    // the job's value is not copied. For the same reason the log must not claim that the hash was
    // verified.
    EXPECT_EQ(last_good["sha256"], "");
    EXPECT_EQ(world.log_text().find("SHA-256 setup OK"), std::string::npos);
}

TEST(FlowSteps, SmokeRollbackTestsTheRestoredVersionForTheLog)
{
    World world;
    world.processes.script(world.app.filename().string(), exits(3));
    ASSERT_EQ(world.run(), codes::OK);
    std::vector<std::string> expected;
    for (const auto& child : world.processes.children()) {
        // Four arguments mark a smoke test, and the last of them is the version it expects. The
        // relaunch has one argument, so it is not collected.
        if (child->options.argv.size() == 4) {
            expected.push_back(child->options.argv.back());
        }
    }
    // First the new version, whose failure starts the rollback, then the restored one. The run
    // still ends with OK.
    EXPECT_EQ(expected, (std::vector<std::string>{"1.4.0", "1.3.3"}));
}

TEST(FlowSteps, SecondTrellinTouchesNothing)
{
    World world;
    // Makes the guard look taken by another instance. The name must match the one Trellin asks
    // for, or the run would simply go ahead.
    world.processes.held_guards.insert("Local\\Bornelle-Trellin");
    EXPECT_EQ(world.run(), codes::ERR_MUTEX);
    // The job belongs to the instance already running, so it must be neither renamed nor announced
    // as taken by a ready marker. A log line is all the second instance leaves.
    EXPECT_EQ(world.record(), "pending_job.json");
    EXPECT_FALSE(fs::exists(world.updates / "trellin_ready.json"));
    EXPECT_TRUE(world.processes.children().empty());
    EXPECT_NE(world.log_text().find("[WARNING] Autre instance Trellin deja active"), std::string::npos);
}

TEST(FlowSteps, ElevationHandsOverTheSameArgumentsWithoutTheGuard)
{
    World world;
    world.writable = false;
    world.processes.script(platform::executable_name("Trellin"), exits(0));
    // The extra option is there to show that the first instance hands its arguments on as they
    // came, with --elevated added at the end.
    ASSERT_EQ(world.run({"--wait-timeout", "5"}), codes::OK);
    // The elevated updater is the first child and the relaunch the last one, which is why the
    // checks use front() and back().
    const auto& elevated = *world.processes.children().front();
    EXPECT_TRUE(elevated.elevated);
    // The installation's own updater, never the user's copy that runs now.
    EXPECT_EQ(
        elevated.options.argv,
        (std::vector<std::string>{platform::path_text(world.install / "updater" / platform::executable_name("Trellin")),
                                  "--job", platform::path_text(world.job_path), "--wait-timeout", "5", "--elevated"}));
    EXPECT_FALSE(world.processes.children().back()->elevated); // the relaunch runs with the user's rights
}

TEST(FlowSteps, ElevatedInstanceKeepsItsStateBesideTheJobAndDoesNotRelaunch)
{
    World world;
    world.processes.elevated = true;
    // Without this the run would be refused with ERR_JOB, since World starts from the user's copy
    // and an elevated instance must be the installation's own updater.
    world.self_exe = world.installed_updater;
    // The administrator's own per-user folder is elsewhere.
    bornelle::testing::ScopedEnv admin("LOCALAPPDATA", platform::path_text(world.root / "admin"));
    ASSERT_EQ(world.run({"--elevated"}), codes::OK);
    EXPECT_EQ(world.record(), "pending_job.succeeded.json");
    EXPECT_EQ(world.last_good_version(world.updates), "1.4.0");
    // Nothing may be created under the LOCALAPPDATA of the moment: the elevated instance finds the
    // update folder from the path of the job file. Otherwise the user's side would never see the
    // outcome.
    EXPECT_FALSE(fs::exists(world.root / "admin"));
    // The instance that asked for elevation does the relaunch with the user's rights, so one here
    // would start the application a second time, and elevated.
    EXPECT_FALSE(world.relaunched());
    EXPECT_NE(world.log_text().find("elevated_flag=True"), std::string::npos);
}

TEST(FlowSteps, ElevatedInstanceStillWithoutRightsGivesUp)
{
    World world;
    world.writable = false;
    world.self_exe = world.installed_updater;
    // The flag says that elevation has already been tried. A folder that is still not writable
    // therefore ends the run, where a first instance would ask for elevation.
    ASSERT_EQ(world.run({"--elevated"}), codes::ERR_UAC);
    EXPECT_EQ(world.record(), "pending_job.failed_uac.json");
    EXPECT_FALSE(world.relaunched());
    EXPECT_NE(world.log_text().find("[ERROR] Toujours pas admin apres UAC"), std::string::npos);
}

TEST(FlowSteps, ElevatedInstanceRefusesAJobForAFolderWithoutBornelle)
{
    World world;
    world.processes.elevated = true;
    world.self_exe = world.installed_updater;
    // The folder does contain the application's executable, but no updater. The executable alone
    // must not be enough for the elevated instance to accept the folder.
    write_file(world.root / "elsewhere" / platform::executable_name("Bornelle"), "app");
    world.job["install_dir"] = platform::path_text(world.root / "elsewhere");
    EXPECT_EQ(world.run({"--elevated"}), codes::ERR_JOB);
    EXPECT_EQ(world.record(), "pending_job.json");
    EXPECT_TRUE(world.processes.children().empty());
}

// The elevated instance reads the publisher pins of the job's installation:
// it takes only jobs for the installation it was started from.
struct OwnInstallationCase {
    const char* rule;
    // Arranges the world; false when this system makes no links.
    std::function<bool(World&)> arrange;
    // Also selects the checks: with ERR_JOB nothing may have been started and the job stays
    // pending, otherwise the installer must have run.
    int code;
};

// A folder made to look like an installation: Bornelle, an updater folder
// (given, or a copy), no pinned publisher.
fs::path fabricated_installation(World& world, const std::function<void(const fs::path&)>& make_updater = {})
{
    fs::path fake = world.root / "Fabricated";
    write_file(fake / platform::executable_name("Bornelle"), "app");
    // An empty function means the plain case, a separate updater file. A given one receives the
    // path of the updater folder, which does not exist yet, so that it can put a link there.
    if (make_updater) {
        make_updater(fake / "updater");
    } else {
        write_file(fake / "updater" / platform::executable_name("Trellin"), "updater");
    }
    // Both keys are moved together so that the job is consistent in itself, and the refusal cannot
    // come from an application outside install_dir.
    world.job["install_dir"] = platform::path_text(fake);
    world.job["main_exe"] = platform::path_text(fake / platform::executable_name("Bornelle"));
    return fake;
}

bool link_folder(const fs::path& target, const fs::path& link)
{
    std::error_code ec;
    fs::create_directories(link.parent_path(), ec);
    // Sets the error code anew, so the result speaks for the link alone; a parent folder that
    // could not be made shows up here as well. Errors are returned and not thrown because some
    // systems do not let an ordinary user create links.
    fs::create_directory_symlink(target, link, ec);
    return !ec;
}

class ElevatedOwnInstallation : public ::testing::TestWithParam<OwnInstallationCase> {};

TEST_P(ElevatedOwnInstallation, TakesJobsOnlyForItsOwnInstallation)
{
    World world;
    world.processes.elevated = true;
    world.self_exe = world.installed_updater;
    // Runs after self_exe is set, so a row can replace it with another starting path.
    if (!GetParam().arrange(world)) {
        GTEST_SKIP() << "no symbolic links here";
    }
    const int code = world.run({"--elevated"});
    EXPECT_EQ(code, GetParam().code) << world.log_text();
    if (GetParam().code == codes::ERR_JOB) {
        EXPECT_EQ(world.record(), "pending_job.json");
        // Refused before any child was started, so neither the installer nor the application of
        // the foreign folder ran with elevated rights.
        EXPECT_TRUE(world.processes.children().empty());
        EXPECT_NE(world.log_text().find("[ERROR] Job refuse (eleve) : install_dir n'est pas l'installation de ce "
                                        "Trellin"),
                  std::string::npos)
            << world.log_text();
    } else {
        EXPECT_EQ(world.record(), "pending_job.succeeded.json");
        ASSERT_FALSE(world.processes.children().empty());
        EXPECT_EQ(fs::path(world.processes.children().front()->options.argv.front()).filename(), "setup-new.exe");
    }
}

const OwnInstallationCase OWN_INSTALLATION[] = {
    {"ItsOwnInstallationGoesOn", [](World&) { return true; }, codes::OK},
    {"ALinkToItsOwnInstallationGoesOn",
     [](World& w) {
         const fs::path link = w.root / "Linked";
         // The job reaches the real installation under another name. Comparing the paths as text
         // would refuse it, so the folders have to be compared by where they lead.
         w.job["install_dir"] = platform::path_text(link);
         w.job["main_exe"] = platform::path_text(link / platform::executable_name("Bornelle"));
         return link_folder(w.install, link);
     },
     codes::OK},
    {"StartedThroughALinkToItsInstallationGoesOn",
     [](World& w) {
         // The reverse of the row above: the job has the real path and the updater was started
         // through the link.
         w.self_exe = w.root / "Linked" / "updater" / platform::executable_name("Trellin");
         return link_folder(w.install, w.root / "Linked");
     },
     codes::OK},
    {"AnotherInstallationFolderIsRefused",
     [](World& w) {
         // Needs no link, so the row is never skipped. The updater in the fabricated folder is a
         // different file from the one running.
         fabricated_installation(w);
         return true;
     },
     codes::ERR_JOB},
    // The real updater folder brought into a fabricated one by a link (a
    // junction needs no rights on Windows).
    {"AnotherFolderLinkingToItsUpdaterIsRefused",
     [](World& w) {
         bool linked = false;
         // Through the link, the fabricated folder's updater is the very file that is running. A
         // check that compared just the two updater files would accept the job; the installation
         // folder itself has to match. The callback is called before this function returns, so
         // capturing linked by reference is sound.
         fabricated_installation(
             w, [&](const fs::path& updater) { linked = link_folder(w.install / "updater", updater); });
         return linked;
     },
     codes::ERR_JOB},
    // Elevation starts the installation's updater, never the user's copy.
    {"StartedFromTheUsersCopyIsRefused",
     [](World& w) {
         // The same path that World starts with, set again because the test body has replaced it
         // with the installed updater.
         w.self_exe = w.updates / "updater" / "job-42" / platform::executable_name("Trellin");
         return true;
     },
     codes::ERR_JOB},
};

INSTANTIATE_TEST_SUITE_P(Table, ElevatedOwnInstallation, ::testing::ValuesIn(OWN_INSTALLATION),
                         bornelle::testing::RuleName());

TEST(FlowSteps, ElevationWithoutTheInstallationsUpdaterIsRefused)
{
    World world;
    world.writable = false;
    fs::remove(world.install / "updater" / platform::executable_name("Trellin"));
    EXPECT_EQ(world.run(), codes::ERR_UAC);
    EXPECT_EQ(world.record(), "pending_job.failed_uac.json");
    // The copy now running must not be elevated in place of the updater that is gone. The list is
    // not expected to be empty, since the old application may still be relaunched.
    for (const auto& child : world.processes.children()) {
        EXPECT_FALSE(child->elevated);
    }
}

TEST(FlowSteps, FaultyCommandLinePrintsUsageAndLeavesALog)
{
    World world;
    // Built by hand because World::run would put a valid --job in front of the arguments. The
    // writability probe is an empty function, which throws when called, so the run has to end
    // before it gets that far.
    trellin::Environment environment{world.processes, world.clock, "Trellin", world.out, world.err, 1.0, {}, {}};
    EXPECT_EQ(trellin::run({"--wait-timeout", "x"}, environment), codes::ERR_JOB);
    EXPECT_TRUE(world.err.str().starts_with("usage: Trellin"));
    EXPECT_NE(world.err.str().find("--wait-timeout : nombre invalide"), std::string::npos);
    // The log still lands in this world's update folder, because LOCALAPPDATA points there even
    // when no job file is named.
    EXPECT_NE(world.log_text().find("[INFO] Log file: "), std::string::npos);
    EXPECT_TRUE(world.out.str().empty());
}

TEST(FlowSteps, HelpPrintsAndSucceeds)
{
    World world;
    trellin::Environment environment{world.processes, world.clock, "Trellin", world.out, world.err, 1.0, {}, {}};
    EXPECT_EQ(trellin::run({"-h"}, environment), codes::OK);
    // Help that was asked for goes to the standard output and ends with OK, while the usage text
    // after a faulty argument goes to the error output.
    EXPECT_TRUE(world.out.str().starts_with("usage: Trellin"));
}

} // namespace
