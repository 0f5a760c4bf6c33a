// The real updater carries out the jobs the application writes: the start-up
// repair and an accepted update. A stand-in application (handover_app) runs
// the application's own code, starts the updater as the application does and
// ends once the updater has taken the job; the fake installer and fake
// application of the updater's tests play the releases.
#include "platform/authenticode.h"
#include "platform/environment.h"
#include "platform/executable_name.h"
#include "platform/path_text.h"
#include "platform/process.h"
#include "platform/publisher_pins.h"
#include "platform/sha256.h"
#include "update/health_check.h"
#include "update/install_layout.h"
#include "update/state_files.h"
#include "update/update_paths.h"
#include "update/updater_launch.h"

#include "tests/support/case_names.h"
#include "tests/support/child_process.h"
#include "tests/support/host_program.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_lines.h"
#include "tests/trellin/programs/release_trailer.h"
#include "tests/update/installation_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bornelle::testing::built_program;
using bornelle::testing::ChildResult;
using bornelle::testing::PrintTo;
using bornelle::testing::read_file;
using bornelle::testing::ScopedEnv;
using bornelle::testing::TempDir;
using bornelle::testing::write_file;
using nlohmann::json;
using namespace bornelle::update;

// What the stand-in application printed about the updater it started.
struct Started {
    platform::ProcessId pid = 0;
    std::string job_id;
    fs::path exe;
    fs::path cwd;
};

std::optional<Started> started_updater(const std::string& out)
{
    const std::string& end = bornelle::testing::TEXT_LINE_END;
    const std::regex pid_line(R"(updater pid=(\d+) job_id=(\S+))" + end + "exe=(.*)" + end + "cwd=(.*)" + end);
    std::smatch m;
    if (!std::regex_search(out, m, pid_line)) {
        return std::nullopt;
    }
    return Started{std::stoll(m[1]), m[2], platform::path_from_text(m[3].str()), platform::path_from_text(m[4].str())};
}

// A file that does not exist yet counts as one without lines, so lines_once can start asking
// before the writing program has created it.
std::vector<std::string> lines_of(const fs::path& file)
{
    std::vector<std::string> lines;
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        return lines;
    }
    std::istringstream in(read_file(file));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The lines of a file that a detached program writes, once there are `count`
// of them (or after 10 s).
std::vector<std::string> lines_once(const fs::path& file, std::size_t count)
{
    // The steady clock keeps the 10 s limit right even if the system time is changed meanwhile.
    // When time runs out, the lines found so far are returned, so the caller's comparison fails
    // and shows them.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<std::string> lines = lines_of(file);
    while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        lines = lines_of(file);
    }
    return lines;
}

// An installation of 1.3.3 with the real updater, the installers of 1.3.3
// and 1.4.0 in the cache, and every folder and guard of its own.
class Handover : public ::testing::Test {
protected:
    Handover()
    {
        write_release(main_exe_in(m_install), "fake_app", {{"version", "1.3.3"}});
        bornelle::testing::write_installation_data(m_install / INTERNAL_DIR);
        fs::create_directories(updater_in(m_install).parent_path());
        fs::copy_file(built_program(platform::executable_name("Trellin")), updater_in(m_install));
        write_release(m_old_setup, "fake_installer",
                      {{"payload", {{"version", "1.3.3"}, {"app", {{"version", "1.3.3"}}}}}});
        write_release(m_new_setup, "fake_installer",
                      {{"payload", {{"version", "1.4.0"}, {"app", {{"version", "1.4.0"}}}}}});
        sign_releases();
    }

    // Where the system checks Authenticode, the updater runs only installers
    // signed by a pinned publisher: both releases are signed with the test
    // certificate (made for the tests in BORNELLE_SIGNED_FILES_DIR), which
    // the installation pins. Elsewhere they stay as they are.
    void sign_releases()
    {
        if (!platform::authenticode_available()) {
            return;
        }
        const std::optional<std::string> dir = platform::get_env("BORNELLE_SIGNED_FILES_DIR");
        if (!dir) {
            ADD_FAILURE() << "BORNELLE_SIGNED_FILES_DIR is not set: no certificate to sign the installers with";
            return;
        }
        const std::string thumbprint = read_file(platform::path_from_text(*dir) / "signer.sha256");
        write_file(platform::publisher_pins_path(m_install),
                   "# the test signing certificate\n" + thumbprint.substr(0, thumbprint.find_first_of("\r\n")) + "\n");
        for (const fs::path& setup : {m_old_setup, m_new_setup}) {
            // The build machine's osslsigncode signs; it is handed the
            // certificate's own path and names relative to the release folder.
            const std::string name = platform::path_text(setup.filename());
            fs::rename(setup, setup.parent_path() / (name + ".unsigned"));
            const ChildResult signing = bornelle::testing::run_host_program(
                {"osslsigncode", "sign", "-certs", *dir + "/signer.pem", "-key", *dir + "/signer.key", "-h", "sha256",
                 "-n", "Bornelle", "-in", name + ".unsigned", "-out", name},
                setup.parent_path());
            ASSERT_EQ(signing.exit_code, 0) << signing.out << signing.err;
            fs::remove(setup.parent_path() / (name + ".unsigned"));
        }
    }

    // The target is written from bytes rather than copied, so it does not inherit the permission
    // to run; it has to be granted here, or on POSIX systems the program could not be started.
    static void write_release(const fs::path& target, const std::string& program, const json& trailer)
    {
        fake_release::write_release(target, read_file(built_program(platform::executable_name(program))), trailer);
        fs::permissions(target, fs::perms::owner_all);
    }

    ChildResult run_application(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{platform::path_text(built_program(platform::executable_name("handover_app")))};
        argv.insert(argv.end(), args.begin(), args.end());
        platform::StartOptions start = bornelle::testing::child_start(std::move(argv));
        // The updater it starts outlives it: a Windows job holding the
        // application's tree would hold the updater too (it allows no
        // breakaway) and end it with the application.
        start.contain_tree = false;
        return bornelle::testing::run_child(std::move(start), {}, std::chrono::seconds(30));
    }

    // Waits until the updater the application started has ended.
    static bool updater_ended(const Started& updater)
    {
        platform::OpenedProcess opened = platform::processes().open(updater.pid);
        // An updater that finished before it could be opened counts as ended. Otherwise it gets 30
        // s; no watch, or a wait that runs out, gives false.
        return opened.state == platform::ProcessState::gone ||
               (opened.watch && opened.watch->wait_for(std::chrono::seconds(30)));
    }

    fs::path updates() const { return m_local / "Bornelle" / "updates"; }
    // Joins the files of the log folder in whatever order the directory lists them, so the tests
    // only look for fragments within it. A missing log folder throws.
    std::string updater_log() const
    {
        std::string text;
        for (const auto& entry : fs::directory_iterator(updates() / "logs")) {
            text += read_file(entry.path());
        }
        return text;
    }

    // The updater started is this job's copy, in its own folder, and has
    // taken the job.
    void expect_started_from_its_copy(const Started& updater)
    {
        // The temporary folder may itself be reached through a link, so the existing part of the
        // path is resolved before it is compared with what the updater's process reported.
        const fs::path copy =
            fs::weakly_canonical(updates()) / "updater" / updater.job_id / platform::executable_name("Trellin");
        EXPECT_EQ(updater.exe, copy);
        EXPECT_EQ(updater.cwd, copy.parent_path());
        // The marker must name this very job; its mere presence would not show which job was
        // taken.
        auto ready = read_json(updates() / READY_MARKER_FILE);
        ASSERT_TRUE(ready);
        EXPECT_EQ(text_field(*ready, "job_id"), updater.job_id);
    }

    // The installer ran once, silently, into the installation.
    void expect_installer_ran_into_the_installation()
    {
        const std::vector<std::string> calls = lines_of(m_root / "installer_calls.log");
        // Fatal, because the next line reads calls[0]. It ends only this helper, and the calling
        // test goes on.
        ASSERT_EQ(calls.size(), 1u);
        // Each recorded line is one installer run, written as a JSON array of its arguments. The
        // search below accepts /DIR at any position.
        const json args = json::parse(calls[0]);
        EXPECT_NE(std::find(args.begin(), args.end(), "/DIR=" + platform::path_text(fs::canonical(m_install))),
                  args.end())
            << calls[0];
    }

    TempDir m_root;
    fs::path m_install = m_root / "Programs" / "Bornelle";
    fs::path m_local = m_root / "local";
    fs::path m_old_setup = m_local / "Bornelle" / "updates" / "cache" / "1.3.3" / "Bornelle_Setup_1.3.3.exe";
    fs::path m_new_setup = m_local / "Bornelle" / "updates" / "cache" / "1.4.0" / "Bornelle_Setup_1.4.0.exe";
    ScopedEnv m_local_env{"LOCALAPPDATA", m_local.string()};
    // The updater's guard, apart from any other run on the machine.
    ScopedEnv m_runtime{"XDG_RUNTIME_DIR", m_root.path().string()};
    ScopedEnv m_pauses{"TRELLIN_TEST_PAUSE_SCALE", "0"};
    // Absolute: the installer runs in another folder, on Windows perhaps on
    // another drive than the build's path without one.
    ScopedEnv m_programs{"FAKE_PROGRAMS_DIR", platform::path_text(fs::absolute(built_program("")))};
    ScopedEnv m_installer_record{"FAKE_INSTALLER_RECORD", (m_root / "installer_calls.log").string()};
    ScopedEnv m_launch_record{"FAKE_APP_RECORD", (m_root / "launches.log").string()};
};

// ---- the start-up repair ----

struct RepairCase {
    // RuleName turns this into the name of the test case.
    const char* rule;
    bool damaged;               // _internal removed
    bool cut_off;               // pending_verify.json left behind
    const char* repair_request; // the request file's content, or nullptr
    bool recorded_hash;         // last_good.json carries the installer's hash
    const char* notes;
};

// Handover is already a gtest Test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class RepairHandover : public Handover, public ::testing::WithParamInterface<RepairCase> {};

// Lays out the state the case describes, lets the application decide on the repair, then follows
// the job through the updater's own files: succeeded job, log, installer record, last good version
// and launch record.
TEST_P(RepairHandover, RealUpdaterReinstallsTheLastGoodVersion)
{
    const RepairCase& c = GetParam();
    const std::string hash = platform::sha256_file(m_old_setup);
    // Without a recorded hash the empty text is stored. The job must then carry skip_sha, and the
    // hash must still be empty after the repair.
    record_last_good("1.3.3", platform::path_text(m_old_setup), c.recorded_hash ? hash : "",
                     platform::path_text(m_install));
    if (c.damaged) {
        fs::remove_all(m_install / INTERNAL_DIR);
    }
    if (c.cut_off) {
        write_json(pending_verify_path(), JsonObject{{"to_version", "1.4.0"}, {"job_id", "cut-off"}});
    }
    if (c.repair_request != nullptr) {
        write_file(repair_request_path(), c.repair_request);
    }

    const ChildResult app = run_application({"repair", platform::path_text(m_install)});
    ASSERT_EQ(app.exit_code, 0) << app.out << app.err;
    EXPECT_NE(app.out.find("Restauration: Restauration de la version precedente en cours."), std::string::npos)
        << app.out;
    const std::optional<Started> updater = started_updater(app.out);
    ASSERT_TRUE(updater) << app.out;
    EXPECT_TRUE(updater->job_id.starts_with("repair-")) << updater->job_id;
    expect_started_from_its_copy(*updater);
    // The updater outlives the application that started it. Reading the result files before it has
    // ended would race with their writing.
    ASSERT_TRUE(updater_ended(*updater));

    // The job as the health check wrote it, carried out and recorded.
    auto done = read_json(updates() / "pending_job.succeeded.json");
    ASSERT_TRUE(done) << updater_log();
    EXPECT_EQ(text_field(*done, "job_id"), updater->job_id);
    EXPECT_EQ(done->value("rollback_only", false), true);
    EXPECT_EQ(done->value("skip_sha", false), !c.recorded_hash);
    EXPECT_EQ(text_field(*done, "notes"), c.notes);
    EXPECT_EQ(text_field(*done, "setup_path"), platform::path_text(m_old_setup));
    const std::string log = updater_log();
    // The two blanks before the arrow are intended: a repair job has no from_version, so the log
    // shows nothing in its place.
    EXPECT_NE(log.find("Job OK " + updater->job_id + " :  -> 1.3.3"), std::string::npos) << log;
    EXPECT_NE(log.find("rollback_only=True"), std::string::npos) << log;

    expect_installer_ran_into_the_installation();
    auto last_good = get_last_good();
    ASSERT_TRUE(last_good);
    EXPECT_EQ(text_field(*last_good, "version"), "1.3.3");
    EXPECT_EQ(text_field(*last_good, "sha256"), c.recorded_hash ? hash : "");
    // The relaunched application is a process of its own and may write its line after the updater
    // has ended, hence the waiting read.
    EXPECT_EQ(lines_once(m_root / "launches.log", 1), std::vector<std::string>{"1.3.3"}) << log;
    // A finished job leaves neither file behind.
    EXPECT_FALSE(fs::exists(pending_job_path()));
    EXPECT_FALSE(fs::exists(updates() / IN_PROGRESS_FILE));
}

// The notes show which trigger won. In the first case the reason "support" from the request
// becomes "rollback:support". In the second the installation is damaged as well, yet the
// interrupted update gives the note. The third has only the damage to report.
const RepairCase REPAIR_CASES[] = {
    {"RepairRequestWithTheRecordedHash", false, false, R"({"reason": "support"})", true, "rollback:support"},
    {"CutOffUpdateOnADamagedInstallationWithoutHash", true, true, nullptr, false, "rollback:pending_verify_broken"},
    {"DamagedInstallationTheUserRestores", true, false, nullptr, true, "rollback:boot_critical_paths"},
};
INSTANTIATE_TEST_SUITE_P(Rules, RepairHandover, ::testing::ValuesIn(REPAIR_CASES), bornelle::testing::RuleName{});

// ---- an accepted update ----

TEST_F(Handover, RealUpdaterInstallsTheAcceptedUpdateFromTheCache)
{
    // The application receives this hash with the version; it must come back unchanged in the job
    // and in the last good record.
    const std::string hash = platform::sha256_file(m_new_setup);
    const ChildResult app = run_application({"update", platform::path_text(m_install), "1.4.0", hash});
    ASSERT_EQ(app.exit_code, 0) << app.out << app.err;
    const std::optional<Started> updater = started_updater(app.out);
    ASSERT_TRUE(updater) << app.out;
    expect_started_from_its_copy(*updater);
    ASSERT_TRUE(updater_ended(*updater));

    auto done = read_json(updates() / "pending_job.succeeded.json");
    ASSERT_TRUE(done) << updater_log();
    EXPECT_EQ(text_field(*done, "job_id"), updater->job_id);
    // The version was not among the arguments; it belongs to the installation being replaced.
    EXPECT_EQ(text_field(*done, "from_version"), "1.3.3");
    EXPECT_EQ(text_field(*done, "to_version"), "1.4.0");
    EXPECT_EQ(text_field(*done, "sha256"), hash);
    const std::string log = updater_log();
    EXPECT_NE(log.find("Job OK " + updater->job_id + " : 1.3.3 -> 1.4.0"), std::string::npos) << log;
    // The cached installer of 1.3.3 must have been found as the previous release, under its
    // resolved path.
    EXPECT_NE(log.find("prev=" + platform::path_text(fs::canonical(m_old_setup))), std::string::npos) << log;

    expect_installer_ran_into_the_installation();
    auto last_good = get_last_good();
    ASSERT_TRUE(last_good);
    // The record moves from nothing to the new release, as this test stored no last good version
    // beforehand.
    EXPECT_EQ(text_field(*last_good, "version"), "1.4.0");
    EXPECT_EQ(text_field(*last_good, "sha256"), hash);
    EXPECT_EQ(lines_once(m_root / "launches.log", 1), std::vector<std::string>{"1.4.0"}) << log;
}

} // namespace
