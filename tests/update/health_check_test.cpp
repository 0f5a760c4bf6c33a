/*
 * Builds a small installation on disk, damages it or leaves update state files beside it, and
 * checks how the program judges and repairs it. The smoke test and the path check come first, then
 * the launch of the updater from a copy, then the start-up check that ties them together. The
 * Installation fixture supplies the folders and a fake process layer that records children instead
 * of starting them. HealthCheck adds recorded dialogs and an answer for the updater, so a test
 * writes its state files, calls check() and then compares the dialogs, the recorded children and
 * the files left behind. The state files must be written before that call, since they are its
 * input.
 */
#include "base/core/settings.h"
#include "base/models/errors.h"
#include "platform/executable_name.h"
#include "platform/path_text.h"
#include "platform/publisher_pins.h"
#include "platform/sha256.h"
#include "update/health_check.h"
#include "update/install_layout.h"
#include "update/smoke_test.h"
#include "update/state_files.h"
#include "update/update_job.h"
#include "update/update_outcome.h"
#include "update/update_paths.h"
#include "update/updater_launch.h"

#include "tests/support/case_names.h"
#include "tests/support/fake_processes.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/update/installation_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bornelle::testing::FakeProcesses;
using bornelle::testing::read_file;
using bornelle::testing::ScopedEnv;
using bornelle::testing::TempDir;
using bornelle::testing::write_file;
using namespace bornelle::update;
using bornelle::testing::Installation;
using bornelle::testing::PrintTo;

// ---- smoke test ----

struct SmokeCase {
    const char* rule;
    // The version the caller expects to find installed. Both nullopt and an empty text mean that
    // no version is compared.
    std::optional<std::string> expect;
    const char* app_version;
    const char* remove; // a path of the installation removed first, or ""
    // Text that replaces settings.json, or nullptr to keep the file the fixture wrote.
    const char* settings;
    int code;
};

class SmokeCodes : public Installation, public ::testing::WithParamInterface<SmokeCase> {};

TEST_P(SmokeCodes, ExitCode)
{
    const SmokeCase& c = GetParam();
    // "exe" is a keyword here and not a path, because the executable's name depends on the
    // platform.
    if (std::string(c.remove) == "exe") {
        fs::remove(main_exe_in(root()));
    } else if (*c.remove != '\0') {
        fs::remove_all(root() / c.remove);
    }
    // Written only where the config folder still stands, so that a case which removes the folder
    // does not get it back through write_file.
    if (c.settings != nullptr && fs::exists(internal() / "app" / "config")) {
        write_file(internal() / "app" / "config" / "settings.json", c.settings);
    }
    EXPECT_EQ(run_smoke_test(c.expect, c.app_version, root(), internal()), c.code);
}

// Versions must be equal once blanks are trimmed and missing parts count as zero: "1.4" matches
// "1.4.0", but 1.3.2 and 9.9 both fail against 1.3.3. Paths are judged before the version, so a
// missing _internal with a wrong version gives the path code. The settings file is not one of the
// critical paths; without it the result is the init code.
const SmokeCase SMOKE_CASES[] = {
    {"SoundInstallationOfTheExpectedVersion", "1.3.3", "1.3.3", "", nullptr, SMOKE_OK},
    {"NoExpectedVersionComparesNothing", std::nullopt, "1.3.3", "", nullptr, SMOKE_OK},
    {"EmptyExpectedVersionComparesNothing", "", "1.3.3", "", nullptr, SMOKE_OK},
    {"BlanksAroundTheVersionDoNotCount", " 1.3.3 ", "1.3.3", "", nullptr, SMOKE_OK},
    {"ShortFormEqualsTheLongOne", "1.4", "1.4.0", "", nullptr, SMOKE_OK},
    {"LongFormEqualsTheShortOne", "1.4.0", "1.4", "", nullptr, SMOKE_OK},
    {"OtherVersionFails", "9.9", "1.3.3", "", nullptr, SMOKE_FAIL_VERSION},
    {"OlderVersionFails", "1.3.2", "1.3.3", "", nullptr, SMOKE_FAIL_VERSION},
    {"MissingExecutable", "1.3.3", "1.3.3", "exe", nullptr, SMOKE_FAIL_PATHS},
    {"MissingInternalFolder", "1.3.3", "1.3.3", "_internal", nullptr, SMOKE_FAIL_PATHS},
    {"MissingStylesheet", "1.3.3", "1.3.3", "_internal/app/ui/styles/app.qss", nullptr, SMOKE_FAIL_PATHS},
    {"MissingTemplate", "1.3.3", "1.3.3", "_internal/app/templates", nullptr, SMOKE_FAIL_PATHS},
    {"MissingIcons", "1.3.3", "1.3.3", "_internal/app/ui/assets", nullptr, SMOKE_FAIL_PATHS},
    {"PathsComeBeforeTheVersion", "9.9", "1.3.3", "_internal", nullptr, SMOKE_FAIL_PATHS},
    {"MissingSettingsFile", "1.3.3", "1.3.3", "_internal/app/config", nullptr, SMOKE_FAIL_INIT},
    {"InvalidSettingsFile", "1.3.3", "1.3.3", "", "{ broken", SMOKE_FAIL_INIT},
};
INSTANTIATE_TEST_SUITE_P(Rules, SmokeCodes, ::testing::ValuesIn(SMOKE_CASES), bornelle::testing::RuleName{});

TEST_F(Installation, MissingInternalFolderIsNamedWithItsFullPath)
{
    fs::remove_all(internal());
    // The result is a pair: whether the paths are complete, and the message that names what is
    // missing.
    const auto [ok, message] = critical_paths_ok(root(), internal());
    EXPECT_FALSE(ok);
    EXPECT_EQ(message, "Dossier _internal manquant : " + platform::path_text(internal()));
}

TEST_F(Installation, MissingExecutableIsNamedWithThePlatformsName)
{
    fs::remove(main_exe_in(root()));
    EXPECT_EQ(critical_paths_ok(root(), internal()).second,
              "Exe manquant : " + platform::path_text(root() / platform::executable_name("Bornelle")));
}

// The platforms folder is optional, but once it exists it must not be empty. One plugin file is
// enough to turn the same installation from damaged to sound.
TEST_F(Installation, QtPluginFolderMustHoldAPluginWhenThereIsOne)
{
    fs::create_directories(internal() / "platforms");
    EXPECT_FALSE(critical_paths_ok(root(), internal()).first);
    write_file(internal() / "platforms" / "libqxcb.so", "plugin");
    EXPECT_TRUE(critical_paths_ok(root(), internal()).first);
}

// ---- the updater inside the installation ----

TEST_F(Installation, UpdaterIsFoundInsideTheInstallation)
{
    auto found = resolve_updater_exe(root());
    ASSERT_TRUE(found);
    // The found path comes back resolved, so the expected one is resolved too. Otherwise a
    // temporary folder that itself lies behind a link would make equal files look different.
    EXPECT_EQ(*found, fs::weakly_canonical(updater_in(root())));
}

TEST_F(Installation, UpdaterBehindALinkLeadingOutIsRefused)
{
    TempDir elsewhere;
    // A file with the right name does exist behind the link, so the refusal can come only from
    // where it lies and not from its absence.
    write_file(elsewhere / platform::executable_name("Trellin"), "outside");
    fs::remove_all(root() / "updater");
    std::error_code ec;
    fs::create_directory_symlink(elsewhere.path(), root() / "updater", ec);
    // Without the link the last check would pass for the wrong reason, as a missing updater is
    // absent too. So the test stops here if it cannot be made.
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_FALSE(resolve_updater_exe(root()));
}

TEST_F(Installation, MissingUpdaterIsAbsent)
{
    fs::remove_all(root() / "updater");
    EXPECT_FALSE(resolve_updater_exe(root()));
}

TEST_F(Installation, LaunchStartsAVerifiedCopyDetachedOutsideTheInstallation)
{
    write_file(updates() / "pending_job.json", "{}");
    auto child = launch_updater(updater_in(root()), updates() / "pending_job.json", "job-1");
    ASSERT_EQ(m_processes.children().size(), 1u);
    const platform::StartOptions& o = m_processes.children()[0]->options;
    // Each job gets a folder of its own under updates(), named after its id. The process runs from
    // there, so the updater's file inside the installation is not in use while the installation is
    // replaced.
    const fs::path copy = updates() / "updater" / "job-1" / platform::executable_name("Trellin");
    ASSERT_EQ(o.argv.size(), 3u);
    EXPECT_EQ(platform::path_from_text(o.argv[0]), fs::weakly_canonical(copy));
    EXPECT_EQ(o.argv[1], "--job");
    EXPECT_EQ(platform::path_from_text(o.argv[2]), fs::weakly_canonical(updates() / "pending_job.json"));
    // The bytes are those of the fixture's updater, which shows that the program started is a true
    // copy of it.
    EXPECT_EQ(read_file(copy), "trellin program bytes");
    EXPECT_EQ(o.working_dir, copy.parent_path());
    // The updater has to outlive the application that starts it, so it leaves the parent's process
    // group and job and shows no window.
    EXPECT_TRUE(o.detached && o.new_process_group && o.no_window && o.leave_parent_job);
    EXPECT_EQ(o.input, platform::Stdio::null);
    EXPECT_EQ(o.output, platform::Stdio::null);
    EXPECT_EQ(o.error, platform::Stdio::null);
}

struct EarlierCopiesCase {
    const char* rule;
    bool updater_running;
};

class EarlierCopies : public Installation, public ::testing::WithParamInterface<EarlierCopiesCase> {};

TEST_P(EarlierCopies, GoOnlyWhileNoUpdaterRuns)
{
    const fs::path copies = updates() / "updater";
    write_file(copies / "6f1c2f0e" / platform::executable_name("Trellin"), "an earlier update's copy");
    write_file(copies / "repair-4242" / platform::executable_name("Trellin"), "an earlier repair's copy");
    write_file(updates() / "pending_job.json", "{}");
    if (GetParam().updater_running) {
        // Makes the fake process layer report the guard as held, as it would be with an updater at
        // work.
        m_processes.held_guards.insert(UPDATER_GUARD_NAME);
    }
    launch_updater(updater_in(root()), updates() / "pending_job.json", "job-1");
    // The new job's copy is made in both cases. Only the clearing of earlier copies depends on the
    // guard, since a running updater may be using one of them.
    EXPECT_EQ(read_file(copies / "job-1" / platform::executable_name("Trellin")), "trellin program bytes");
    EXPECT_EQ(fs::exists(copies / "6f1c2f0e"), GetParam().updater_running);
    EXPECT_EQ(fs::exists(copies / "repair-4242"), GetParam().updater_running);
}

const EarlierCopiesCase EARLIER_COPIES[] = {
    {"RemovedWhenNoUpdaterRuns", false},
    {"KeptWhileAnUpdaterHoldsItsGuard", true},
};
INSTANTIATE_TEST_SUITE_P(Rules, EarlierCopies, ::testing::ValuesIn(EARLIER_COPIES), bornelle::testing::RuleName{});

TEST_F(Installation, LaunchRefusesMissingFiles)
{
    // First the updater is missing, then the job file. Both must be noticed before a process is
    // started, which the empty list of children confirms.
    EXPECT_THROW(launch_updater(root() / "none", root() / "exe", "j"), bornelle::models::UpdateError);
    EXPECT_THROW(launch_updater(updater_in(root()), updates() / "none.json", "j"), bornelle::models::UpdateError);
    EXPECT_TRUE(m_processes.children().empty());
}

TEST_F(Installation, ReadyMarkerOfAnotherJobIsNotTaken)
{
    write_file(updates() / "pending_job.json", "{}");
    write_file(updates() / READY_MARKER_FILE, R"({"job_id": "other"})");
    // There is no child to watch here, so a marker with another id leaves nothing but the time
    // limit to end the wait. It is cut to 50 ms to keep the test short.
    EXPECT_FALSE(
        wait_for_updater_ready(updates() / "pending_job.json", "mine", nullptr, std::chrono::milliseconds(50)));
    write_file(updates() / READY_MARKER_FILE, R"({"job_id": "mine"})");
    EXPECT_TRUE(wait_for_updater_ready(updates() / "pending_job.json", "mine", nullptr, std::chrono::milliseconds(50)));
}

// ---- the health check ----

// The repair's installer is then taken unchecked, as where the system has
// no Authenticode; the signature rules have tests of their own.
const platform::TrustVerifier NO_AUTHENTICODE{false, {}};

// The dialogs expected in the tables, spelled as ui() records them: Q and E carry the title for a
// damaged installation, RI and RE the title for a restore.
const std::string Q = std::string(DAMAGED_TITLE) + "|question";
const std::string E = std::string(DAMAGED_TITLE) + "|error";
const std::string RI = std::string(RESTORE_TITLE) + "|information";
const std::string RE = std::string(RESTORE_TITLE) + "|error";

// The start-up check on the fixture's installation. Its dialogs are
// recorded as "title|kind" in order, its questions answered with m_answer,
// and the updater it starts takes its job when m_updater_ready.
class HealthCheck : public Installation {
protected:
    // The repair's installer taken unchecked and no smoke test of the
    // running installation; a test sets a field of its own where it needs.
    HealthCheckContext context(std::int64_t app_pid = 7)
    {
        // The values are given by position, so their order must follow the fields of
        // HealthCheckContext: root, resources, process id, wait for the updater, signature check
        // and smoke test.
        return {root(),
                internal(),
                app_pid,
                [this](const fs::path&, const std::string& job_id, platform::ChildProcess*) {
                    // Stands in for the wait on the ready marker. It answers at once with
                    // m_updater_ready, so no test has to wait for an updater that is not really
                    // running.
                    m_waited_jobs.push_back(job_id);
                    return m_updater_ready;
                },
                NO_AUTHENTICODE,
                {}};
    }

    HealthCheckUi ui()
    {
        return {[this](const std::string& title, const std::string&) {
                    m_dialogs.push_back(title + "|question");
                    return m_answer;
                },
                [this](const std::string& title, const std::string& text) {
                    m_dialogs.push_back(title + "|error");
                    m_error_texts.push_back(text);
                },
                [this](const std::string& title, const std::string&) {
                    // Shown before the updater starts.
                    EXPECT_TRUE(m_processes.children().empty());
                    m_dialogs.push_back(title + "|information");
                },
                [this] { m_quit = true; }};
    }

    // True means that the start goes on. False means that the application must stop, whether a
    // repair took over, the user declined it or none was possible.
    bool check(const HealthCheckContext& with) { return check_and_handle_broken_install(ui(), with); }
    bool check() { return check(context()); }

    // An installer kept in the update cache.
    fs::path cached_setup(const std::string& version, const std::string& bytes) const
    {
        // Same folder layout as the real cache, version folder first and then the installer named
        // after the version. The file is created at once, so a record that points to it is valid.
        fs::path setup = updates() / "cache" / version / ("Bornelle_Setup_" + version + ".exe");
        write_file(setup, bytes);
        return setup;
    }

    // The update of this installation from 1.3.3 to 1.4.2.
    NewJob update_to_1_4_2(const fs::path& setup, const std::string& sha256) const
    {
        NewJob update;
        update.from_version = "1.3.3";
        update.to_version = "1.4.2";
        update.setup_path = setup;
        update.sha256 = sha256;
        update.install_dir = root();
        update.main_exe = main_exe_in(root());
        return update;
    }

    bool m_answer = true;
    bool m_updater_ready = true;
    bool m_quit = false;
    std::vector<std::string> m_dialogs;
    std::vector<std::string> m_error_texts;
    std::vector<std::string> m_waited_jobs;
};

// How usable the record of the last good version is. setup_missing names an installer that was not
// written, and no_version names a real installer but leaves the version empty.
enum class LastGood { none, ok, setup_missing, no_version };

// What a case leaves behind before the start, then what the start does.
// The dialogs come last and every case names them.
struct HealthCase {
    const char* rule;
    // The defaults describe a sound installation with a good record and nothing pending, so a row
    // names only what differs from that.
    bool pending_verify = false;
    bool in_progress = false;
    bool damaged = false;
    LastGood last_good = LastGood::ok;
    const char* repair_request = nullptr; // content, or nullptr
    bool guard_held = false;
    bool answer = true; // to the question
    bool updater_ready = true;
    bool goes_on = true;
    // The repair job's reason with its "rollback:" prefix. Leaving it null also says that no
    // updater may be started, which the test checks.
    const char* notes = nullptr;      // of the repair job handed over, or nullptr for none
    std::vector<std::string> dialogs; // "title|kind" in order
};

class HealthMatrix : public HealthCheck, public ::testing::WithParamInterface<HealthCase> {};

TEST_P(HealthMatrix, Outcome)
{
    const HealthCase& c = GetParam();
    const fs::path setup = cached_setup("1.3.3", "installer");
    if (c.pending_verify) {
        write_file(updates() / "pending_verify.json", R"({"to_version": "1.4.0"})");
    }
    if (c.in_progress) {
        // Cut off during the smoke test: the installer itself had finished.
        write_file(updates() / IN_PROGRESS_FILE, R"({"job_id": "j", "phase": "smoke"})");
    }
    if (c.damaged) {
        // The damage is the same in every row: without _internal the critical paths fail.
        fs::remove_all(internal());
    }
    switch (c.last_good) {
    case LastGood::none:
        break;
    case LastGood::ok:
        // The record holds an empty hash and this installation's folder. The setup file was
        // written above, so the repair has an installer to run.
        record_last_good("1.3.3", platform::path_text(setup), "", platform::path_text(root()));
        break;
    case LastGood::setup_missing:
        record_last_good("1.3.3", platform::path_text(root() / "gone.exe"));
        break;
    case LastGood::no_version:
        record_last_good("", platform::path_text(setup));
        break;
    }
    if (c.repair_request != nullptr) {
        write_file(updates() / "repair_request.json", c.repair_request);
    }
    if (c.guard_held) {
        m_processes.held_guards.insert(UPDATER_GUARD_NAME);
    }
    m_answer = c.answer;
    m_updater_ready = c.updater_ready;

    // The process id passed here comes back in the repair's job id, which is why the test expects
    // "repair-4242" below.
    EXPECT_EQ(check(context(4242)), c.goes_on);
    EXPECT_EQ(m_dialogs, c.dialogs);
    if (c.notes != nullptr) {
        ASSERT_EQ(m_processes.children().size(), 1u);
        EXPECT_EQ(m_waited_jobs, std::vector<std::string>{"repair-4242"});
        auto job = read_json(updates() / "pending_job.json");
        ASSERT_TRUE(job);
        EXPECT_EQ(text_field(*job, "notes"), c.notes);
        EXPECT_FALSE(fs::exists(updates() / "repair_request.json")) << "one repair answers a waiting request too";
        // The application quits only when the updater took the job. Otherwise the child is ended,
        // so that it cannot begin replacing files under an application that goes on running.
        EXPECT_EQ(m_quit, c.updater_ready);
        EXPECT_EQ(m_processes.children()[0]->terminated, !c.updater_ready);
    } else {
        EXPECT_TRUE(m_processes.children().empty());
        EXPECT_FALSE(m_quit);
    }
    // With no updater running the start clears both markers, even where no repair was possible.
    // With the guard held they belong to the running updater and must stay.
    if (!c.guard_held) {
        EXPECT_FALSE(fs::exists(updates() / "pending_verify.json"));
        EXPECT_FALSE(fs::exists(updates() / IN_PROGRESS_FILE));
    } else {
        EXPECT_EQ(fs::exists(updates() / "pending_verify.json"), c.pending_verify) << "left to the updater";
    }
}

// A damaged installation with a marker is repaired without a question, while damage alone asks
// first. A repair that cannot be done stops the start when damage alone was found, but after a
// marker or a request it is told and the start goes on. Where damage and a request meet, the
// damage gives the reason and the request is used up with it. A held guard comes before all of
// this and shows no dialog.
const HealthCase HEALTH_CASES[] = {
    {.rule = "NothingToDo", .dialogs = {}},
    {.rule = "PendingVerifyOnASoundInstallationIsCleared", .pending_verify = true, .dialogs = {}},
    {.rule = "PendingVerifyOnADamagedInstallationRepairs",
     .pending_verify = true,
     .damaged = true,
     .goes_on = false,
     .notes = "rollback:pending_verify_broken",
     .dialogs = {RI}},
    {.rule = "InProgressMarkerCountsLikePendingVerify",
     .in_progress = true,
     .damaged = true,
     .goes_on = false,
     .notes = "rollback:pending_verify_broken",
     .dialogs = {RI}},
    {.rule = "InProgressMarkerOnASoundInstallationIsCleared", .in_progress = true, .dialogs = {}},
    {.rule = "CutOffUpdateWithoutLastGoodIsToldAndGoesOn",
     .pending_verify = true,
     .damaged = true,
     .last_good = LastGood::none,
     .dialogs = {RE}},
    {.rule = "DamagedWithInstallerAskedYesRepairs",
     .damaged = true,
     .goes_on = false,
     .notes = "rollback:boot_critical_paths",
     .dialogs = {Q, RI}},
    {.rule = "DamagedWithInstallerAskedNoStops", .damaged = true, .answer = false, .goes_on = false, .dialogs = {Q}},
    {.rule = "DamagedWithoutInstallerStopsWithAnError",
     .damaged = true,
     .last_good = LastGood::setup_missing,
     .goes_on = false,
     .dialogs = {E}},
    {.rule = "DamagedWithoutLastGoodStopsWithAnError",
     .damaged = true,
     .last_good = LastGood::none,
     .goes_on = false,
     .dialogs = {E}},
    {.rule = "RepairRequestWithReason",
     .repair_request = R"({"reason": "support"})",
     .goes_on = false,
     .notes = "rollback:support",
     .dialogs = {RI}},
    {.rule = "RepairRequestWithEmptyReason",
     .repair_request = R"({"reason": ""})",
     .goes_on = false,
     .notes = "rollback:repair_request",
     .dialogs = {RI}},
    {.rule = "EmptyRepairRequestDoesNothing", .repair_request = "{}", .dialogs = {}},
    {.rule = "RepairRequestWithoutLastGoodIsToldAndGoesOn",
     .last_good = LastGood::none,
     .repair_request = R"({"reason": "x"})",
     .dialogs = {RE}},
    {.rule = "RepairRequestWithoutVersionIsToldAndGoesOn",
     .last_good = LastGood::no_version,
     .repair_request = R"({"reason": "x"})",
     .dialogs = {RE}},
    {.rule = "RepairRequestWithMissingInstallerIsToldAndGoesOn",
     .last_good = LastGood::setup_missing,
     .repair_request = R"({"reason": "x"})",
     .dialogs = {RE}},
    {.rule = "UpdaterThatNeverTakesTheJobIsEndedAndTheStartGoesOn",
     .repair_request = R"({"reason": "x"})",
     .updater_ready = false,
     .notes = "rollback:x",
     .dialogs = {RI, RE}},
    {.rule = "DamagedWithARepairRequestRepairsOnce",
     .damaged = true,
     .repair_request = R"({"reason": "support"})",
     .goes_on = false,
     .notes = "rollback:boot_critical_paths",
     .dialogs = {Q, RI}},
    {.rule = "GuardHeldStartsNoRepair",
     .pending_verify = true,
     .in_progress = true,
     .damaged = true,
     .repair_request = R"({"reason": "x"})",
     .guard_held = true,
     .dialogs = {}},
};
INSTANTIATE_TEST_SUITE_P(Rules, HealthMatrix, ::testing::ValuesIn(HEALTH_CASES), bornelle::testing::RuleName{});

// Files of two versions mixed pass the critical paths; only the marker
// tells that the installer (or a rollback's) never finished.
struct CutOffPhaseCase {
    const char* rule;
    const char* phase;
    // Whether the phase alone is enough for a repair. The installation is left sound in each row,
    // so nothing else could cause one.
    bool repairs;
};

class InstallerCutOff : public HealthCheck, public ::testing::WithParamInterface<CutOffPhaseCase> {};

TEST_P(InstallerCutOff, RepairsEvenASoundInstallation)
{
    const CutOffPhaseCase& c = GetParam();
    const fs::path setup = cached_setup("1.3.3", "installer");
    record_last_good("1.3.3", platform::path_text(setup), "", platform::path_text(root()));
    write_pending_job(new_job(update_to_1_4_2(setup, std::string(64, 'a'))));
    // The id is made when the job is created, so it is read back from the file for use in the
    // marker and in the comparisons below.
    const std::string cut_job = read_pending_job()->job_id;
    write_file(updates() / IN_PROGRESS_FILE,
               std::string(R"({"job_id": ")") + cut_job + R"(", "phase": ")" + c.phase + "\"}");

    // A repair stops the start, so the result is the opposite of repairs. The marker is gone in
    // both cases, which keeps the next start from judging the same event again.
    EXPECT_EQ(check(), !c.repairs);
    EXPECT_FALSE(fs::exists(updates() / IN_PROGRESS_FILE));
    // A repaired cut-off job is kept as a failure: 1.4.2 is not offered
    // again by itself. After a cut-off smoke test 1.4.2 stays installed.
    auto cut = read_pending_job(updates() / "pending_job.interrupted.json");
    EXPECT_EQ(cut.has_value(), c.repairs);
    EXPECT_EQ(last_attempt_failed("1.4.2"), c.repairs);
    // After a repair this file holds the new repair job, because the cut-off one was moved aside
    // first. Without a repair it still holds the cut-off job.
    auto job = read_json(updates() / "pending_job.json");
    ASSERT_TRUE(job);
    if (c.repairs) {
        ASSERT_TRUE(cut);
        EXPECT_EQ(cut->job_id, cut_job);
        EXPECT_EQ(text_field(*job, "notes"), "rollback:update_interrupted");
        EXPECT_EQ(m_dialogs, std::vector<std::string>{RI});
    } else {
        EXPECT_EQ(text_field(*job, "job_id"), cut_job) << "left for the next job to replace";
        EXPECT_TRUE(m_dialogs.empty());
    }
}

// "install" and "rollback" mean that files were being replaced. With "smoke" they were complete,
// and as this context has no smoke test to run, the start simply goes on.
const CutOffPhaseCase CUT_OFF_PHASES[] = {
    {"DuringTheInstaller", "install", true},
    {"DuringARollback", "rollback", true},
    {"DuringTheSmokeTestOnlyWithItsOwnTest", "smoke", false},
};
INSTANTIATE_TEST_SUITE_P(Rules, InstallerCutOff, ::testing::ValuesIn(CUT_OFF_PHASES), bornelle::testing::RuleName{});

// Cut off during its smoke test, the updater never learnt the result: the
// next start runs the test of the version being installed. A failure puts
// the last good version back; a pass ends the job as the updater would have.
enum class LeftBehind { marker, pending_verify_only, marker_of_another_installation };

struct CutOffSmokeCase {
    const char* rule;
    LeftBehind left;
    int smoke_code;
    // Whether the cut-off job was allowed to run without a hash check. It decides what is recorded
    // as the last good hash after a pass.
    bool skip_sha;
    bool repairs;
    // Whether the smoke test is run at all. A marker that names another installation must not
    // cause it.
    bool tested;
};

class CutOffSmokeTest : public HealthCheck, public ::testing::WithParamInterface<CutOffSmokeCase> {};

TEST_P(CutOffSmokeTest, IsRunAgainAtTheNextStart)
{
    const CutOffSmokeCase& c = GetParam();
    const fs::path old_setup = cached_setup("1.3.3", "installer 1.3.3");
    const fs::path new_setup = cached_setup("1.4.2", "installer 1.4.2");
    TempDir elsewhere;
    record_last_good("1.3.3", platform::path_text(old_setup), "", platform::path_text(root()));
    // The job is turned into its JSON form before it is written, so that skip_sha can be set in it
    // directly.
    JsonObject pending = new_job(update_to_1_4_2(new_setup, std::string(64, 'c'))).to_dict();
    if (c.skip_sha) {
        pending["skip_sha"] = true;
    }
    write_json(pending_job_path(), pending);
    const std::string cut_job = text_field(pending, "job_id");
    JsonObject marker;
    marker["job_id"] = cut_job;
    marker["to_version"] = "1.4.2";
    // For the other installation the marker names an empty temporary folder, while the job file
    // still names root().
    marker["install_dir"] =
        platform::path_text(c.left == LeftBehind::marker_of_another_installation ? elsewhere.path() : root());
    marker["phase"] = "smoke";
    // The same content goes into one file or the other, so the cases show that either of them is
    // enough to find the cut-off job.
    write_json(updates() / (c.left == LeftBehind::pending_verify_only ? "pending_verify.json" : IN_PROGRESS_FILE),
               marker);

    std::vector<std::string> tested;
    HealthCheckContext with_smoke_test = context();
    with_smoke_test.smoke_test = [&](const std::string& expect) {
        // Records the version asked for, which shows both that the test ran once and that it
        // expected 1.4.2, the version being installed, and not the last good 1.3.3.
        tested.push_back(expect);
        return c.smoke_code;
    };
    EXPECT_EQ(check(with_smoke_test), !c.repairs);
    EXPECT_EQ(tested, c.tested ? std::vector<std::string>{"1.4.2"} : std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(updates() / IN_PROGRESS_FILE));
    EXPECT_FALSE(fs::exists(updates() / "pending_verify.json"));
    const auto last_good = get_last_good();
    ASSERT_TRUE(last_good);
    const auto job = read_json(pending_job_path());
    if (c.repairs) {
        auto cut = read_pending_job(updates() / "pending_job.interrupted.json");
        ASSERT_TRUE(cut);
        // The cut-off job is kept under another name with its id. That record is what makes
        // last_attempt_failed() true for 1.4.2, while the new job leads back to 1.3.3.
        EXPECT_EQ(cut->job_id, cut_job);
        ASSERT_TRUE(job);
        EXPECT_EQ(text_field(*job, "notes"), "rollback:pending_verify_broken");
        EXPECT_EQ(text_field(*job, "to_version"), "1.3.3");
        EXPECT_EQ(m_dialogs, std::vector<std::string>{RI});
        EXPECT_TRUE(last_attempt_failed("1.4.2"));
    } else if (c.tested) {
        // A pass moves the job to the succeeded file and makes 1.4.2 the last good version, with
        // its own installer, so that a later repair would start from it.
        EXPECT_FALSE(job) << "the job is done";
        auto done = read_pending_job(updates() / "pending_job.succeeded.json");
        ASSERT_TRUE(done);
        EXPECT_EQ(done->job_id, cut_job);
        EXPECT_EQ(text_field(*last_good, "version"), "1.4.2");
        EXPECT_EQ(text_field(*last_good, "setup_path"), platform::path_text(new_setup));
        // The job's hash was not checked when skip_sha was set, so it is left empty in the record
        // instead of being passed on as if it had been.
        EXPECT_EQ(text_field(*last_good, "sha256"), c.skip_sha ? "" : std::string(64, 'c'));
        EXPECT_EQ(text_field(*last_good, "install_dir"), platform::path_text(root()));
        auto outcome = latest_outcome();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->status, "succeeded");
        EXPECT_TRUE(m_dialogs.empty());
    } else {
        // Nothing was tested, so nothing is concluded: the job file and the record of 1.3.3 stay
        // as they were, though both markers are cleared.
        ASSERT_TRUE(job);
        EXPECT_EQ(text_field(*job, "job_id"), cut_job) << "left for the next job to replace";
        EXPECT_EQ(text_field(*last_good, "version"), "1.3.3");
        EXPECT_TRUE(m_dialogs.empty());
    }
}

// Either failing code leads to the repair, whichever file was left behind. In the last row the
// code is a failing one on purpose: it would cause a repair if the test were run.
const CutOffSmokeCase CUT_OFF_SMOKE_CASES[] = {
    {"MarkerAndSettingsUnreadableRepairs", LeftBehind::marker, SMOKE_FAIL_INIT, false, true, true},
    {"PendingVerifyOnlyAndOtherVersionRepairs", LeftBehind::pending_verify_only, SMOKE_FAIL_VERSION, false, true, true},
    {"MarkerAndPassingTestEndsTheJob", LeftBehind::marker, SMOKE_OK, false, false, true},
    {"PendingVerifyOnlyAndPassingTestEndsTheJob", LeftBehind::pending_verify_only, SMOKE_OK, false, false, true},
    {"MarkerOfAJobWithoutHashAndPassingTestEndsTheJob", LeftBehind::marker, SMOKE_OK, true, false, true},
    {"MarkerOfAnotherInstallationIsNotTested", LeftBehind::marker_of_another_installation, SMOKE_FAIL_INIT, false,
     false, false},
};
INSTANTIATE_TEST_SUITE_P(Rules, CutOffSmokeTest, ::testing::ValuesIn(CUT_OFF_SMOKE_CASES),
                         bornelle::testing::RuleName{});

TEST_F(HealthCheck, RepairRequestFileIsDeletedOnlyWhenItHoldsAKey)
{
    write_file(updates() / "repair_request.json", "{}");
    EXPECT_TRUE(check());
    EXPECT_TRUE(fs::exists(updates() / "repair_request.json"));
    write_file(updates() / "repair_request.json", R"({"reason": "support"})");
    // The request is used up even though no repair can be made. Otherwise the same message would
    // come back at each start.
    EXPECT_TRUE(check()) << "no last good: told, goes on";
    EXPECT_FALSE(fs::exists(updates() / "repair_request.json"));
}

TEST_F(HealthCheck, RepairJobHasTheExactContent)
{
    JsonObject last_good;
    last_good["version"] = "1.4.0";
    last_good["setup_path"] = "/cache/1.4.0/Bornelle_Setup_1.4.0.exe";
    // Written with blanks around it and in capitals. The job must hold the bare 64 characters in
    // lower case.
    last_good["sha256"] = "  " + std::string(64, 'A') + " ";
    last_good["install_dir"] = "/opt/Bornelle";
    // 777 appears twice in the result, as app_pid and in the job id. The folder comes from the
    // record, which differs from the root() in the context.
    const JsonObject job = repair_job(last_good, "support", context(777));
    // The folder is kept in the system's own separators, as JSON strings.
    const fs::path install = platform::path_from_text("/opt/Bornelle");
    // dump() adds the quotes and escapes backslashes, so the expected text also holds where the
    // system's separator is a backslash.
    const std::string dir = JsonObject(platform::path_text(install)).dump();
    const std::string exe = JsonObject(platform::path_text(install / platform::executable_name("Bornelle"))).dump();
    // The text is compared as a whole, so a change in the order of the keys, the indentation or a
    // default value fails here too.
    EXPECT_EQ(state_file_text(job), R"({
  "schema_version": 2,
  "job_id": "repair-777",
  "created_at": "",
  "from_version": "",
  "to_version": "1.4.0",
  "setup_path": "/cache/1.4.0/Bornelle_Setup_1.4.0.exe",
  "sha256": ")" + std::string(64, 'a') + R"(",
  "package_type": "innosetup",
  "app_pid": 777,
  "install_dir": )" + dir + R"(,
  "main_exe": )" + exe + R"(,
  "relaunch": true,
  "mandatory": true,
  "notes": "rollback:support",
  "previous_setup_path": "",
  "previous_sha256": "",
  "run_smoke_test": true,
  "rollback_only": true,
  "skip_sha": false
})");
}

TEST_F(HealthCheck, RepairJobWithoutAUsableHashSkipsTheCheck)
{
    // No folder is recorded here, so the job takes root() from the context. In the test above the
    // recorded folder was used instead.
    JsonObject last_good;
    last_good["version"] = "1.4.0";
    last_good["setup_path"] = "/s.exe";
    last_good["sha256"] = "";
    const JsonObject job = repair_job(last_good, "r", context());
    EXPECT_EQ(text_field(job, "sha256"), std::string(64, '0'));
    EXPECT_EQ(job["skip_sha"], true);
    EXPECT_EQ(text_field(job, "install_dir"), platform::path_text(root())) << "the running installation";
}

// last_good.json's hash is trimmed by the same rule as the job file's and
// the service's: Unicode blanks too, not only the C library's.
TEST_F(HealthCheck, RepairJobTrimsUnicodeBlanksAroundTheHash)
{
    JsonObject last_good;
    last_good["version"] = "1.4.0";
    last_good["setup_path"] = "/s.exe";
    // A no-break space in front, and an ideographic space and a control character behind. Once
    // these are trimmed 64 hex digits remain, so the hash is usable and skip_sha stays false.
    last_good["sha256"] = "\u00a0" + std::string(64, 'B') + "\u3000\x1f";
    const JsonObject job = repair_job(last_good, "r", context());
    EXPECT_EQ(text_field(job, "sha256"), std::string(64, 'b'));
    EXPECT_EQ(job["skip_sha"], false);
}

// A last_good.json planted beside a repair request (or a marker of a cut-off
// installer) names any program with an empty hash: the start hands it to
// the updater only when this installation's pinned publisher signed it.
const std::string PIN(64, 'a');

struct PlantedCase {
    const char* rule;
    std::string program;
    const char* trigger; // the file written beside last_good.json
    bool handed_over;
};

class PlantedRollbackTarget : public HealthCheck, public ::testing::WithParamInterface<PlantedCase> {};

// A signature system that reads the signer from the file: "signed by
// {thumbprint}", anything else unsigned.
platform::TrustVerifier signer_from_content()
{
    // The first value says that this system can check signatures, unlike NO_AUTHENTICODE, where
    // the installer is taken unchecked.
    return {true, [](const fs::path& path) {
                const std::string bytes = read_file(path);
                using Kind = platform::TrustVerdict::Kind;
                if (bytes.starts_with("signed by ")) {
                    // "signed by " is 10 characters long, so the 64 from position 10 on are the
                    // thumbprint.
                    return platform::TrustVerdict{Kind::Answered, 0, {}, bytes.substr(10, 64)};
                }
                return platform::TrustVerdict{Kind::Answered, 0x800B0100u, {}, std::nullopt};
            }};
}

TEST_P(PlantedRollbackTarget, IsHandedOverOnlyWhenThePublisherSignedIt)
{
    const PlantedCase& c = GetParam();
    write_file(platform::publisher_pins_path(root()), PIN + "\n");
    // The file lies outside both the installation and the update cache, and the record names it
    // with an empty hash, so its signature is what is left to judge it by.
    const fs::path planted = m_user / "planted" / "tool.exe";
    write_file(planted, c.program);
    write_file(updates() / "last_good.json",
               JsonObject{{"version", "1.3.3"}, {"setup_path", platform::path_text(planted)}, {"sha256", ""}}.dump());
    // One content serves both files: a repair request is read for its reason, and a marker for its
    // phase, where "install" alone calls for a repair.
    write_file(updates() / c.trigger, R"({"reason": "support", "job_id": "x", "phase": "install"})");
    HealthCheckContext checked = context();
    checked.trust = signer_from_content();
    // A refusal lets the start go on, as the installation itself is sound, but it writes no job
    // file and shows one error that says so.
    EXPECT_EQ(check(checked), !c.handed_over);
    EXPECT_EQ(fs::exists(pending_job_path()), c.handed_over);
    if (!c.handed_over) {
        ASSERT_EQ(m_error_texts.size(), 1u);
        EXPECT_NE(m_error_texts[0].find("refuse"), std::string::npos) << m_error_texts[0];
    }
}

// The second row is signed, but by 64 times b where the pin is 64 times a, so a signature alone is
// not enough. The last row matches the pin and shows that the rule does not block the publisher's
// own installer.
const PlantedCase PLANTED_CASES[] = {
    {"UnsignedBesideARepairRequest", "MZ any program", "repair_request.json", false},
    {"OtherSignerBesideARepairRequest", "signed by " + std::string(64, 'b'), "repair_request.json", false},
    {"UnsignedBesideACutOffInstaller", "MZ any program", IN_PROGRESS_FILE, false},
    {"PublishersInstallerBesideARepairRequest", "signed by " + PIN, "repair_request.json", true},
};
INSTANTIATE_TEST_SUITE_P(Rules, PlantedRollbackTarget, ::testing::ValuesIn(PLANTED_CASES),
                         bornelle::testing::RuleName{});

} // namespace
