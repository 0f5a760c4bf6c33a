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
    std::optional<std::string> expect;
    const char* app_version;
    const char* remove; // a path of the installation removed first, or ""
    const char* settings;
    int code;
};

class SmokeCodes : public Installation, public ::testing::WithParamInterface<SmokeCase> {};

TEST_P(SmokeCodes, ExitCode)
{
    const SmokeCase& c = GetParam();
    if (std::string(c.remove) == "exe") {
        fs::remove(main_exe_in(root()));
    } else if (*c.remove != '\0') {
        fs::remove_all(root() / c.remove);
    }
    if (c.settings != nullptr && fs::exists(internal() / "app" / "config")) {
        write_file(internal() / "app" / "config" / "settings.json", c.settings);
    }
    EXPECT_EQ(run_smoke_test(c.expect, c.app_version, root(), internal()), c.code);
}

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
    EXPECT_EQ(*found, fs::weakly_canonical(updater_in(root())));
}

TEST_F(Installation, UpdaterBehindALinkLeadingOutIsRefused)
{
    TempDir elsewhere;
    write_file(elsewhere / platform::executable_name("Trellin"), "outside");
    fs::remove_all(root() / "updater");
    std::error_code ec;
    fs::create_directory_symlink(elsewhere.path(), root() / "updater", ec);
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
    const fs::path copy = updates() / "updater" / "job-1" / platform::executable_name("Trellin");
    ASSERT_EQ(o.argv.size(), 3u);
    EXPECT_EQ(platform::path_from_text(o.argv[0]), fs::weakly_canonical(copy));
    EXPECT_EQ(o.argv[1], "--job");
    EXPECT_EQ(platform::path_from_text(o.argv[2]), fs::weakly_canonical(updates() / "pending_job.json"));
    EXPECT_EQ(read_file(copy), "trellin program bytes");
    EXPECT_EQ(o.working_dir, copy.parent_path());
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
        m_processes.held_guards.insert(UPDATER_GUARD_NAME);
    }
    launch_updater(updater_in(root()), updates() / "pending_job.json", "job-1");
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
    EXPECT_THROW(launch_updater(root() / "none", root() / "exe", "j"), bornelle::models::UpdateError);
    EXPECT_THROW(launch_updater(updater_in(root()), updates() / "none.json", "j"), bornelle::models::UpdateError);
    EXPECT_TRUE(m_processes.children().empty());
}

TEST_F(Installation, ReadyMarkerOfAnotherJobIsNotTaken)
{
    write_file(updates() / "pending_job.json", "{}");
    write_file(updates() / READY_MARKER_FILE, R"({"job_id": "other"})");
    EXPECT_FALSE(
        wait_for_updater_ready(updates() / "pending_job.json", "mine", nullptr, std::chrono::milliseconds(50)));
    write_file(updates() / READY_MARKER_FILE, R"({"job_id": "mine"})");
    EXPECT_TRUE(wait_for_updater_ready(updates() / "pending_job.json", "mine", nullptr, std::chrono::milliseconds(50)));
}

// ---- the health check ----

// The repair's installer is then taken unchecked, as where the system has
// no Authenticode; the signature rules have tests of their own.
const platform::TrustVerifier NO_AUTHENTICODE{false, {}};

enum class LastGood { none, ok, setup_missing, no_version };

struct HealthCase {
    const char* rule;
    bool pending_verify;
    bool in_progress;
    bool damaged;
    LastGood last_good;
    const char* repair_request; // content, or nullptr
    bool guard_held;
    bool answer; // to the question
    bool updater_ready;
    bool goes_on;                     // the result
    const char* notes;                // of the repair job handed over, or nullptr for none
    std::vector<std::string> dialogs; // "title|kind" in order
};

class HealthMatrix : public Installation, public ::testing::WithParamInterface<HealthCase> {};

TEST_P(HealthMatrix, Outcome)
{
    const HealthCase& c = GetParam();
    const fs::path setup = updates() / "cache" / "1.3.3" / "Bornelle_Setup_1.3.3.exe";
    write_file(setup, "installer");
    if (c.pending_verify) {
        write_file(updates() / "pending_verify.json", R"({"to_version": "1.4.0"})");
    }
    if (c.in_progress) {
        // Cut off during the smoke test: the installer itself had finished.
        write_file(updates() / IN_PROGRESS_FILE, R"({"job_id": "j", "phase": "smoke"})");
    }
    if (c.damaged) {
        fs::remove_all(internal());
    }
    switch (c.last_good) {
    case LastGood::none:
        break;
    case LastGood::ok:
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

    std::vector<std::string> dialogs;
    bool quit = false;
    HealthCheckUi ui;
    ui.ask_yes_no = [&](const std::string& title, const std::string&) {
        dialogs.push_back(title + "|question");
        return c.answer;
    };
    ui.show_error = [&](const std::string& title, const std::string&) { dialogs.push_back(title + "|error"); };
    ui.show_information = [&](const std::string& title, const std::string&) {
        // Shown before the updater starts.
        EXPECT_TRUE(m_processes.children().empty());
        dialogs.push_back(title + "|information");
    };
    ui.request_quit = [&] { quit = true; };
    HealthCheckContext context{root(),
                               internal(),
                               4242,
                               [&](const fs::path&, const std::string& id, auto*) {
                                   EXPECT_EQ(id, "repair-4242");
                                   return c.updater_ready;
                               },
                               NO_AUTHENTICODE,
                               {}};

    EXPECT_EQ(check_and_handle_broken_install(ui, context), c.goes_on);
    EXPECT_EQ(dialogs, c.dialogs);
    if (c.notes != nullptr) {
        ASSERT_EQ(m_processes.children().size(), 1u);
        auto job = read_json(updates() / "pending_job.json");
        ASSERT_TRUE(job);
        EXPECT_EQ(text_field(*job, "notes"), c.notes);
        EXPECT_FALSE(fs::exists(updates() / "repair_request.json")) << "one repair answers a waiting request too";
        EXPECT_EQ(quit, c.updater_ready);
        EXPECT_EQ(m_processes.children()[0]->terminated, !c.updater_ready);
    } else {
        EXPECT_TRUE(m_processes.children().empty());
        EXPECT_FALSE(quit);
    }
    if (!c.guard_held) {
        EXPECT_FALSE(fs::exists(updates() / "pending_verify.json"));
        EXPECT_FALSE(fs::exists(updates() / IN_PROGRESS_FILE));
    } else {
        EXPECT_EQ(fs::exists(updates() / "pending_verify.json"), c.pending_verify) << "left to the updater";
    }
}

const std::string Q = std::string(DAMAGED_TITLE) + "|question";
const std::string E = std::string(DAMAGED_TITLE) + "|error";
const std::string RI = std::string(RESTORE_TITLE) + "|information";
const std::string RE = std::string(RESTORE_TITLE) + "|error";

const HealthCase HEALTH_CASES[] = {
    {"NothingToDo", false, false, false, LastGood::ok, nullptr, false, true, true, true, nullptr, {}},
    {"PendingVerifyOnASoundInstallationIsCleared",
     true,
     false,
     false,
     LastGood::ok,
     nullptr,
     false,
     true,
     true,
     true,
     nullptr,
     {}},
    {"PendingVerifyOnADamagedInstallationRepairs",
     true,
     false,
     true,
     LastGood::ok,
     nullptr,
     false,
     true,
     true,
     false,
     "rollback:pending_verify_broken",
     {RI}},
    {"InProgressMarkerCountsLikePendingVerify",
     false,
     true,
     true,
     LastGood::ok,
     nullptr,
     false,
     true,
     true,
     false,
     "rollback:pending_verify_broken",
     {RI}},
    {"InProgressMarkerOnASoundInstallationIsCleared",
     false,
     true,
     false,
     LastGood::ok,
     nullptr,
     false,
     true,
     true,
     true,
     nullptr,
     {}},
    {"CutOffUpdateWithoutLastGoodIsToldAndGoesOn",
     true,
     false,
     true,
     LastGood::none,
     nullptr,
     false,
     true,
     true,
     true,
     nullptr,
     {RE}},
    {"DamagedWithInstallerAskedYesRepairs",
     false,
     false,
     true,
     LastGood::ok,
     nullptr,
     false,
     true,
     true,
     false,
     "rollback:boot_critical_paths",
     {Q, RI}},
    {"DamagedWithInstallerAskedNoStops",
     false,
     false,
     true,
     LastGood::ok,
     nullptr,
     false,
     false,
     true,
     false,
     nullptr,
     {Q}},
    {"DamagedWithoutInstallerStopsWithAnError",
     false,
     false,
     true,
     LastGood::setup_missing,
     nullptr,
     false,
     true,
     true,
     false,
     nullptr,
     {E}},
    {"DamagedWithoutLastGoodStopsWithAnError",
     false,
     false,
     true,
     LastGood::none,
     nullptr,
     false,
     true,
     true,
     false,
     nullptr,
     {E}},
    {"RepairRequestWithReason",
     false,
     false,
     false,
     LastGood::ok,
     R"({"reason": "support"})",
     false,
     true,
     true,
     false,
     "rollback:support",
     {RI}},
    {"RepairRequestWithEmptyReason",
     false,
     false,
     false,
     LastGood::ok,
     R"({"reason": ""})",
     false,
     true,
     true,
     false,
     "rollback:repair_request",
     {RI}},
    {"EmptyRepairRequestDoesNothing", false, false, false, LastGood::ok, "{}", false, true, true, true, nullptr, {}},
    {"RepairRequestWithoutLastGoodIsToldAndGoesOn",
     false,
     false,
     false,
     LastGood::none,
     R"({"reason": "x"})",
     false,
     true,
     true,
     true,
     nullptr,
     {RE}},
    {"RepairRequestWithoutVersionIsToldAndGoesOn",
     false,
     false,
     false,
     LastGood::no_version,
     R"({"reason": "x"})",
     false,
     true,
     true,
     true,
     nullptr,
     {RE}},
    {"RepairRequestWithMissingInstallerIsToldAndGoesOn",
     false,
     false,
     false,
     LastGood::setup_missing,
     R"({"reason": "x"})",
     false,
     true,
     true,
     true,
     nullptr,
     {RE}},
    {"UpdaterThatNeverTakesTheJobIsEndedAndTheStartGoesOn",
     false,
     false,
     false,
     LastGood::ok,
     R"({"reason": "x"})",
     false,
     true,
     false,
     true,
     "rollback:x",
     {RI, RE}},
    {"DamagedWithARepairRequestRepairsOnce",
     false,
     false,
     true,
     LastGood::ok,
     R"({"reason": "support"})",
     false,
     true,
     true,
     false,
     "rollback:boot_critical_paths",
     {Q, RI}},
    {"GuardHeldStartsNoRepair",
     true,
     true,
     true,
     LastGood::ok,
     R"({"reason": "x"})",
     true,
     true,
     true,
     true,
     nullptr,
     {}},
};
INSTANTIATE_TEST_SUITE_P(Rules, HealthMatrix, ::testing::ValuesIn(HEALTH_CASES), bornelle::testing::RuleName{});

TEST_F(Installation, InstallerCutOffRepairsEvenASoundInstallation)
{
    // Files of two versions mixed pass the critical paths; only the marker
    // tells that the installer (or a rollback's) never finished.
    const struct {
        const char* phase;
        bool repairs;
    } cases[] = {{"install", true}, {"rollback", true}, {"smoke", false}};
    const fs::path setup = updates() / "cache" / "1.3.3" / "Bornelle_Setup_1.3.3.exe";
    write_file(setup, "installer");
    record_last_good("1.3.3", platform::path_text(setup), "", platform::path_text(root()));
    NewJob update;
    update.from_version = "1.3.3";
    update.to_version = "1.4.2";
    update.setup_path = setup;
    update.sha256 = std::string(64, 'a');
    update.install_dir = root();
    update.main_exe = main_exe_in(root());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phase);
        clear_path(updates() / "pending_job.interrupted.json");
        write_pending_job(new_job(update));
        const std::string cut_job = read_pending_job()->job_id;
        write_file(updates() / IN_PROGRESS_FILE,
                   std::string(R"({"job_id": ")") + cut_job + R"(", "phase": ")" + c.phase + "\"}");
        std::vector<std::string> titles;
        HealthCheckUi ui{[](auto&, auto&) { return true; }, [&](auto& t, auto&) { titles.push_back(t + "|error"); },
                         [&](auto& t, auto&) { titles.push_back(t + "|information"); }, [] {}};
        HealthCheckContext context{root(),          internal(), 7, [](auto&, auto&, auto*) { return true; },
                                   NO_AUTHENTICODE, {}};
        EXPECT_EQ(check_and_handle_broken_install(ui, context), !c.repairs);
        EXPECT_FALSE(fs::exists(updates() / IN_PROGRESS_FILE));
        // A repaired cut-off job is kept as a failure: 1.4.2 is not offered
        // again by itself. After a cut-off smoke test 1.4.2 stays installed.
        auto cut = read_pending_job(updates() / "pending_job.interrupted.json");
        EXPECT_EQ(cut.has_value(), c.repairs);
        EXPECT_EQ(last_attempt_failed("1.4.2"), c.repairs);
        auto job = read_json(updates() / "pending_job.json");
        ASSERT_TRUE(job);
        if (c.repairs) {
            ASSERT_TRUE(cut);
            EXPECT_EQ(cut->job_id, cut_job);
            EXPECT_EQ(text_field(*job, "notes"), "rollback:update_interrupted");
            EXPECT_EQ(titles, std::vector<std::string>{RI});
        } else {
            EXPECT_EQ(text_field(*job, "job_id"), cut_job) << "left for the next job to replace";
            EXPECT_TRUE(titles.empty());
        }
    }
}

// Cut off during its smoke test, the updater never learnt the result: the
// next start runs the test of the version being installed. A failure puts
// the last good version back; a pass ends the job as the updater would have.
TEST_F(Installation, CutOffSmokeTestIsRunAgainAtTheNextStart)
{
    const struct {
        const char* name;
        const char* left; // "marker", "verify" (pending_verify.json only) or "other_dir" (a marker elsewhere)
        int smoke_code;
        bool skip_sha;
        bool repairs;
        bool tested;
    } cases[] = {
        {"marker, settings unreadable", "marker", SMOKE_FAIL_INIT, false, true, true},
        {"pending_verify only, other version", "verify", SMOKE_FAIL_VERSION, false, true, true},
        {"marker, test passes", "marker", SMOKE_OK, false, false, true},
        {"pending_verify only, test passes", "verify", SMOKE_OK, false, false, true},
        {"marker, job without hash, test passes", "marker", SMOKE_OK, true, false, true},
        {"marker of another installation", "other_dir", SMOKE_FAIL_INIT, false, false, false},
    };
    const fs::path old_setup = updates() / "cache" / "1.3.3" / "Bornelle_Setup_1.3.3.exe";
    const fs::path new_setup = updates() / "cache" / "1.4.2" / "Bornelle_Setup_1.4.2.exe";
    write_file(old_setup, "installer 1.3.3");
    write_file(new_setup, "installer 1.4.2");
    TempDir elsewhere;
    NewJob update;
    update.from_version = "1.3.3";
    update.to_version = "1.4.2";
    update.setup_path = new_setup;
    update.sha256 = std::string(64, 'c');
    update.install_dir = root();
    update.main_exe = main_exe_in(root());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* record : {"interrupted", "succeeded"}) {
            clear_path(updates() / (std::string("pending_job.") + record + ".json"));
        }
        record_last_good("1.3.3", platform::path_text(old_setup), "", platform::path_text(root()));
        JsonObject pending = new_job(update).to_dict();
        if (c.skip_sha) {
            pending["skip_sha"] = true;
        }
        write_json(pending_job_path(), pending);
        const std::string cut_job = text_field(pending, "job_id");
        JsonObject marker;
        marker["job_id"] = cut_job;
        marker["to_version"] = "1.4.2";
        marker["install_dir"] = platform::path_text(std::string(c.left) == "other_dir" ? elsewhere.path() : root());
        marker["phase"] = "smoke";
        write_json(updates() / (std::string(c.left) == "verify" ? "pending_verify.json" : IN_PROGRESS_FILE), marker);

        std::vector<std::string> titles;
        std::vector<std::string> tested;
        HealthCheckUi ui{[](auto&, auto&) { return true; }, [&](auto& t, auto&) { titles.push_back(t + "|error"); },
                         [&](auto& t, auto&) { titles.push_back(t + "|information"); }, [] {}};
        HealthCheckContext context{root(),
                                   internal(),
                                   7,
                                   [](auto&, auto&, auto*) { return true; },
                                   NO_AUTHENTICODE,
                                   [&](const std::string& expect) {
                                       tested.push_back(expect);
                                       return c.smoke_code;
                                   }};
        EXPECT_EQ(check_and_handle_broken_install(ui, context), !c.repairs);
        EXPECT_EQ(tested, c.tested ? std::vector<std::string>{"1.4.2"} : std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(updates() / IN_PROGRESS_FILE));
        EXPECT_FALSE(fs::exists(updates() / "pending_verify.json"));
        const auto last_good = get_last_good();
        ASSERT_TRUE(last_good);
        const auto job = read_json(pending_job_path());
        if (c.repairs) {
            auto cut = read_pending_job(updates() / "pending_job.interrupted.json");
            ASSERT_TRUE(cut);
            EXPECT_EQ(cut->job_id, cut_job);
            ASSERT_TRUE(job);
            EXPECT_EQ(text_field(*job, "notes"), "rollback:pending_verify_broken");
            EXPECT_EQ(text_field(*job, "to_version"), "1.3.3");
            EXPECT_EQ(titles, std::vector<std::string>{RI});
            EXPECT_TRUE(last_attempt_failed("1.4.2"));
        } else if (c.tested) {
            EXPECT_FALSE(job) << "the job is done";
            auto done = read_pending_job(updates() / "pending_job.succeeded.json");
            ASSERT_TRUE(done);
            EXPECT_EQ(done->job_id, cut_job);
            EXPECT_EQ(text_field(*last_good, "version"), "1.4.2");
            EXPECT_EQ(text_field(*last_good, "setup_path"), platform::path_text(new_setup));
            EXPECT_EQ(text_field(*last_good, "sha256"), c.skip_sha ? "" : std::string(64, 'c'));
            EXPECT_EQ(text_field(*last_good, "install_dir"), platform::path_text(root()));
            auto outcome = latest_outcome();
            ASSERT_TRUE(outcome);
            EXPECT_EQ(outcome->status, "succeeded");
            EXPECT_TRUE(titles.empty());
        } else {
            ASSERT_TRUE(job);
            EXPECT_EQ(text_field(*job, "job_id"), cut_job) << "left for the next job to replace";
            EXPECT_EQ(text_field(*last_good, "version"), "1.3.3");
            EXPECT_TRUE(titles.empty());
        }
    }
}

TEST_F(Installation, RepairRequestFileIsDeletedOnlyWhenItHoldsAKey)
{
    HealthCheckUi ui{[](auto&, auto&) { return true; }, [](auto&, auto&) {}, [](auto&, auto&) {}, [] {}};
    HealthCheckContext context{root(), internal(), 1, [](auto&, auto&, auto*) { return true; }, {}, {}};
    write_file(updates() / "repair_request.json", "{}");
    EXPECT_TRUE(check_and_handle_broken_install(ui, context));
    EXPECT_TRUE(fs::exists(updates() / "repair_request.json"));
    write_file(updates() / "repair_request.json", R"({"reason": "support"})");
    EXPECT_TRUE(check_and_handle_broken_install(ui, context)) << "no last good: told, goes on";
    EXPECT_FALSE(fs::exists(updates() / "repair_request.json"));
}

TEST_F(Installation, RepairJobHasTheExactContent)
{
    JsonObject last_good;
    last_good["version"] = "1.4.0";
    last_good["setup_path"] = "/cache/1.4.0/Bornelle_Setup_1.4.0.exe";
    last_good["sha256"] = "  " + std::string(64, 'A') + " ";
    last_good["install_dir"] = "/opt/Bornelle";
    HealthCheckContext context{root(), internal(), 777, {}, {}, {}};
    const JsonObject job = repair_job(last_good, "support", context);
    // The folder is kept in the system's own separators, as JSON strings.
    const fs::path install = platform::path_from_text("/opt/Bornelle");
    const std::string dir = JsonObject(platform::path_text(install)).dump();
    const std::string exe = JsonObject(platform::path_text(install / platform::executable_name("Bornelle"))).dump();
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

TEST_F(Installation, RepairJobWithoutAUsableHashSkipsTheCheck)
{
    JsonObject last_good;
    last_good["version"] = "1.4.0";
    last_good["setup_path"] = "/s.exe";
    last_good["sha256"] = "";
    HealthCheckContext context{root(), internal(), 1, {}, {}, {}};
    const JsonObject job = repair_job(last_good, "r", context);
    EXPECT_EQ(text_field(job, "sha256"), std::string(64, '0'));
    EXPECT_EQ(job["skip_sha"], true);
    EXPECT_EQ(text_field(job, "install_dir"), platform::path_text(root())) << "the running installation";
}

// last_good.json's hash is trimmed by the same rule as the job file's and
// the service's: Unicode blanks too, not only the C library's.
TEST_F(Installation, RepairJobTrimsUnicodeBlanksAroundTheHash)
{
    JsonObject last_good;
    last_good["version"] = "1.4.0";
    last_good["setup_path"] = "/s.exe";
    last_good["sha256"] = "\u00a0" + std::string(64, 'B') + "\u3000\x1f";
    HealthCheckContext context{root(), internal(), 1, {}, {}, {}};
    const JsonObject job = repair_job(last_good, "r", context);
    EXPECT_EQ(text_field(job, "sha256"), std::string(64, 'b'));
    EXPECT_EQ(job["skip_sha"], false);
}

} // namespace

namespace {

// A signature system that reads the signer from the file: "signed by
// {thumbprint}", anything else unsigned.
platform::TrustVerifier signer_from_content()
{
    return {true, [](const fs::path& path) {
                const std::string bytes = read_file(path);
                using Kind = platform::TrustVerdict::Kind;
                if (bytes.starts_with("signed by ")) {
                    return platform::TrustVerdict{Kind::Answered, 0, {}, bytes.substr(10, 64)};
                }
                return platform::TrustVerdict{Kind::Answered, 0x800B0100u, {}, std::nullopt};
            }};
}

} // namespace

// A last_good.json planted beside a repair request (or a marker of a cut-off
// installer) names any program with an empty hash: the start hands it to
// the updater only when this installation's pinned publisher signed it.
TEST_F(Installation, PlantedRollbackTargetIsHandedOverOnlyWhenThePublisherSignedIt)
{
    const std::string pin(64, 'a');
    write_file(platform::publisher_pins_path(root()), pin + "\n");
    struct Case {
        const char* name;
        std::string program;
        const char* trigger; // the file written beside last_good.json
        bool handed_over;
    };
    const Case cases[] = {
        {"unsigned, repair request", "MZ any program", "repair_request.json", false},
        {"other signer, repair request", "signed by " + std::string(64, 'b'), "repair_request.json", false},
        {"unsigned, cut-off installer", "MZ any program", IN_PROGRESS_FILE, false},
        {"publisher's installer, repair request", "signed by " + pin, "repair_request.json", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_path(pending_job_path());
        const fs::path planted = m_user / "planted" / "tool.exe";
        write_file(planted, c.program);
        write_file(
            updates() / "last_good.json",
            JsonObject{{"version", "1.3.3"}, {"setup_path", platform::path_text(planted)}, {"sha256", ""}}.dump());
        write_file(updates() / c.trigger, R"({"reason": "support", "job_id": "x", "phase": "install"})");
        std::vector<std::string> errors;
        HealthCheckUi ui{[](auto&, auto&) { return true; }, [&](auto&, auto& text) { errors.push_back(text); },
                         [](auto&, auto&) {}, [] {}};
        HealthCheckContext context{
            root(), internal(), 7, [](auto&, auto&, auto*) { return true; }, signer_from_content(), {}};
        EXPECT_EQ(check_and_handle_broken_install(ui, context), !c.handed_over);
        EXPECT_EQ(fs::exists(pending_job_path()), c.handed_over);
        if (!c.handed_over) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find("refuse"), std::string::npos) << errors[0];
        }
    }
}
