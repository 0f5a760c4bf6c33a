#include "base/models/errors.h"
#include "platform/path_text.h"
#include "platform/publisher_pins.h"
#include "platform/sha256.h"
#include "update/state_files.h"
#include "update/update_paths.h"
#include "update/update_pipeline.h"
#include "update/updater_launch.h"

#include "tests/support/case_names.h"
#include "tests/support/loopback_server.h"
#include "tests/update/installation_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bornelle::testing::Installation;
using bornelle::testing::LoopbackServer;
using bornelle::testing::PrintTo;
using bornelle::testing::read_file;
using bornelle::testing::TempDir;
using bornelle::testing::write_file;
using namespace bornelle::update;

using Phase = PipelinePhase;

// One progress call. The comparison covers all three fields, so whole sequences can be compared at
// once.
struct Call {
    std::int64_t done;
    std::int64_t total;
    Phase phase;
    bool operator==(const Call&) const = default;
};

// GoogleTest finds this through the namespace of Call, so it has to stay in the same one;
// otherwise a failed comparison would print raw bytes.
void PrintTo(const Call& call, std::ostream* os)
{
    *os << "{" << call.done << ", " << call.total << ", " << phase_name(call.phase) << "}";
}

// The progress calls that follow the installer's arrival in the cache, in order.
const std::vector<Call> CHECKS_AND_HAND_OVER = {
    {0, 1, Phase::sha256}, {1, 1, Phase::sha256}, {0, 1, Phase::authenticode}, {1, 1, Phase::authenticode},
    {0, 1, Phase::job},    {1, 1, Phase::job},    {0, 1, Phase::launch},       {1, 1, Phase::launch},
};

// Goes through a temporary file because sha256_file takes a path.
std::string sha_of(const std::string& bytes)
{
    TempDir dir;
    write_file(dir / "f", bytes);
    return platform::sha256_file(dir / "f");
}

// An installation, a server offering one installer, and the pipeline's
// options recording every progress call.
class Pipeline : public Installation {
protected:
    // The order matters: the route is added before the server starts, and the address is read
    // after the start.
    Pipeline()
    {
        m_server.routes().Get("/files/Bornelle_Setup_1.4.0.exe",
                              [this](const httplib::Request&, httplib::Response& res) {
                                  // The handler runs on the server's side while the test thread
                                  // waits for the download, hence the atomic counter.
                                  ++m_requests;
                                  res.set_content(m_installer, "application/octet-stream");
                              });
        m_server.start();
        m_info.version = "1.4.0";
        m_info.url = m_server.base_url() + "/files/Bornelle_Setup_1.4.0.exe";
        m_info.sha256 = sha_of(m_installer);
        m_info.auto_update = true;
        m_info.notes = "Corrections";
        m_options.install_dir = root();
        m_options.progress = [this](std::int64_t done, std::int64_t total, Phase phase) {
            m_calls.push_back({done, total, phase});
        };
        // Turns the signature check off, as the test installers are not signed. The authenticode
        // phase is still reported.
        m_options.trust.available = false;
        // Answers at once instead of waiting for a real updater. It reads m_ready when called, so
        // a test may change the answer after the fixture is built.
        m_options.wait_ready = [this](const fs::path&, const std::string&, platform::ChildProcess*) { return m_ready; };
    }

    // The names of the phases reported, each once, in order.
    std::vector<std::string> phases() const
    {
        std::vector<std::string> out;
        for (const Call& c : m_calls) {
            // Just neighbours are compared: a phase that came back after another one would be
            // listed twice, and the comparison in the test would fail.
            if (out.empty() || out.back() != phase_name(c.phase)) {
                out.push_back(phase_name(c.phase));
            }
        }
        return out;
    }

    // Declared before the server, as is the counter, so both outlive it: members are destroyed in
    // reverse order, and the server's handler uses them.
    std::string m_installer = std::string(300000, 'I');
    std::atomic<int> m_requests{0};
    LoopbackServer m_server;
    bornelle::online::UpdateInfo m_info;
    PipelineOptions m_options;
    std::vector<Call> m_calls;
    bool m_ready = true;
};

TEST_F(Pipeline, DownloadsVerifiesWritesTheJobAndStartsTheUpdater)
{
    const PrepareResult result = prepare_and_launch_update(m_info, "1.3.3", m_options);

    const std::int64_t size = static_cast<std::int64_t>(m_installer.size());
    ASSERT_GE(m_calls.size(), 4u);
    EXPECT_EQ(m_calls[0], (Call{0, 0, Phase::cache}));
    // The download begins with -1 as its total; the last download call carries the real size in
    // both numbers.
    EXPECT_EQ(m_calls[1], (Call{0, -1, Phase::download}));
    std::vector<Call> tail{{size, size, Phase::download}};
    tail.insert(tail.end(), CHECKS_AND_HAND_OVER.begin(), CHECKS_AND_HAND_OVER.end());
    // How many calls come in the middle depends on how the data arrives, so just the end is
    // compared: the last download call and the eight that follow it, nine in all.
    EXPECT_EQ(std::vector<Call>(m_calls.end() - 9, m_calls.end()), tail);
    EXPECT_EQ(phases(), (std::vector<std::string>{"cache", "download", "sha256", "authenticode", "job", "launch"}));

    EXPECT_EQ(result.setup_path, updates() / "cache" / "1.4.0" / "Bornelle_Setup_1.4.0.exe");
    EXPECT_EQ(read_file(result.setup_path), m_installer);
    // Read back from the disk, because the file is what the updater gets; it must equal the job
    // returned to the caller.
    auto job = read_pending_job(result.job_path);
    ASSERT_TRUE(job);
    EXPECT_EQ(*job, result.job);
    EXPECT_EQ(job->from_version, "1.3.3");
    EXPECT_EQ(job->to_version, "1.4.0");
    EXPECT_EQ(job->sha256, *m_info.sha256);
    EXPECT_EQ(job->notes, "Corrections");
    EXPECT_EQ(job->previous_setup_path, "") << "no installer of 1.3.3 anywhere";
    EXPECT_TRUE(job->run_smoke_test);

    ASSERT_EQ(m_processes.children().size(), 1u);
    EXPECT_EQ(platform::path_from_text(m_processes.children()[0]->options.argv[0]),
              fs::weakly_canonical(result.updater_exe));
    // The program started lies in a folder of its own below updates/updater, not in the
    // installation's updater folder.
    EXPECT_EQ(result.updater_exe.parent_path().parent_path(), updates() / "updater");
}

TEST_F(Pipeline, ValidCachedInstallerSkipsTheDownload)
{
    // Has the content that m_info's hash was taken from, under the name the pipeline would give
    // the download, so the cache test accepts it.
    write_file(updates() / "cache" / "1.4.0" / "Bornelle_Setup_1.4.0.exe", m_installer);
    prepare_and_launch_update(m_info, "1.3.3", m_options);
    ASSERT_GE(m_calls.size(), 2u);
    EXPECT_EQ(m_calls[0], (Call{0, 0, Phase::cache}));
    EXPECT_EQ(m_calls[1], (Call{1, 1, Phase::cache}));
    EXPECT_EQ(phases(), (std::vector<std::string>{"cache", "sha256", "authenticode", "job", "launch"}));
    // The hash check takes the cache test's hash and still reports both steps.
    std::vector<Call> all{{0, 0, Phase::cache}, {1, 1, Phase::cache}};
    all.insert(all.end(), CHECKS_AND_HAND_OVER.begin(), CHECKS_AND_HAND_OVER.end());
    EXPECT_EQ(m_calls, all);
    // The server was never asked, so the installer can only have come from the cache.
    EXPECT_EQ(m_requests.load(), 0);
}

TEST_F(Pipeline, InstallerOfTheRunningVersionBecomesTheFirstLastGoodAndTheRollbackTarget)
{
    // Nothing has been recorded as last good yet, and this installer belongs to the version passed
    // as the running one.
    const fs::path previous = updates() / "cache" / "1.3.3" / "Bornelle_Setup_1.3.3.exe";
    write_file(previous, std::string(2000, 'P'));
    const PrepareResult result = prepare_and_launch_update(m_info, "1.3.3", m_options);
    EXPECT_EQ(result.job.previous_setup_path, platform::path_text(fs::weakly_canonical(previous)));
    // Nobody gave a hash for this installer, so the pipeline has to work it out from the file.
    EXPECT_EQ(result.job.previous_sha256, sha_of(std::string(2000, 'P')));
    auto last_good = get_last_good();
    ASSERT_TRUE(last_good);
    EXPECT_EQ(text_field(*last_good, "version"), "1.3.3");
    EXPECT_EQ(text_field(*last_good, "setup_path"), platform::path_text(previous));
}

TEST_F(Pipeline, ExistingLastGoodIsNeverOverwritten)
{
    const fs::path other = updates() / "cache" / "1.3.3" / "Bornelle_Setup_1.3.3.exe";
    write_file(other, std::string(2000, 'P'));
    // The record names an installer that does not exist, and a usable one lies in the cache. Even
    // so the record must stay as it is, byte for byte.
    record_last_good("1.2.0", platform::path_text(root() / "gone.exe"));
    const std::string before = read_file(updates() / "last_good.json");
    prepare_and_launch_update(m_info, "1.3.3", m_options);
    EXPECT_EQ(read_file(updates() / "last_good.json"), before);
}

// A reason to refuse the update before anything is done, with the full message expected.
struct Refusal {
    const char* rule;
    // A plain function pointer, so the lambdas in the table capture nothing and get the
    // installation's folder as an argument.
    void (*change)(bornelle::online::UpdateInfo&, const fs::path& root);
    const char* message;
};

// A missing hash and an empty one are separate cases with the same message. The last case changes
// the disk instead of the release: it removes the updater from the installation.
const Refusal REFUSALS[] = {
    {"NoHash", [](auto& info, auto&) { info.sha256.reset(); }, "SHA-256 manquant : auto-update impossible."},
    {"EmptyHash", [](auto& info, auto&) { info.sha256 = ""; }, "SHA-256 manquant : auto-update impossible."},
    {"OtherPackageType", [](auto& info, auto&) { info.package_type = "msi"; },
     "package_type non supporté pour auto-update : msi"},
    {"NotEligible", [](auto& info, auto&) { info.auto_update = false; },
     "Release non eligible auto-update (auto_update=false)."},
    {"NoUpdater", [](auto&, const fs::path& root) { fs::remove_all(root / "updater"); },
     "Trellin.exe introuvable dans le dossier updater\\ de l'installation.\nInstallez une build qui inclut "
     "l'updater, ou utilisez le telechargement manuel."},
};

class PipelineRefusals : public Pipeline, public ::testing::WithParamInterface<Refusal> {};

TEST_P(PipelineRefusals, FailWithTheirMessageLeavingNothing)
{
    // Runs after the fixture has set up a release that would pass, so the one change is the reason
    // for the failure.
    GetParam().change(m_info, root());
    try {
        prepare_and_launch_update(m_info, "1.3.3", m_options);
        FAIL() << "no failure";
    } catch (const bornelle::models::UpdateError& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().message);
    }
    // Not even the cache phase was reported: these checks come before all the work.
    EXPECT_TRUE(m_calls.empty());
    EXPECT_EQ(m_requests.load(), 0);
    EXPECT_FALSE(fs::exists(updates() / "pending_job.json"));
    EXPECT_TRUE(m_processes.children().empty());
}
INSTANTIATE_TEST_SUITE_P(Rules, PipelineRefusals, ::testing::ValuesIn(REFUSALS), bornelle::testing::RuleName{});

// The installer offered, and the installer of the running version kept for a
// rollback, run only when the installation's pinned publisher signed them.
TEST_F(Pipeline, OnlyThePinnedPublishersInstallersAreHandedOver)
{
    const std::string pin(64, 'a');
    const std::string other(64, 'b');
    write_file(platform::publisher_pins_path(root()), pin + "\n");
    // Keyed by content and not by path, because the pipeline chooses where the download is stored.
    // The check below holds it by reference, so each later change to the map changes the answers.
    std::map<std::string, std::string> signers; // file content -> signer
    m_options.trust = {true, [&](const fs::path& path) {
                           const auto it = signers.find(read_file(path));
                           using Kind = platform::TrustVerdict::Kind;
                           if (it == signers.end()) {
                               // A content not in the map gets a status other than 0 and no
                               // signer, which stands for an unsigned file.
                               return platform::TrustVerdict{Kind::Answered, 0x800B0100u, {}, std::nullopt};
                           }
                           return platform::TrustVerdict{Kind::Answered, 0, {}, it->second};
                       }};
    const fs::path old_setup = updates() / "cache" / "1.3.3" / "Bornelle_Setup_1.3.3.exe";
    write_file(old_setup, std::string(2000, 'O'));

    // Signed by someone else: refused, with the file and both thumbprints.
    signers[m_installer] = other;
    try {
        prepare_and_launch_update(m_info, "1.3.3", m_options);
        ADD_FAILURE() << "an installer of another publisher was handed over";
    } catch (const bornelle::models::UpdateError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("Editeur non reconnu pour "), std::string::npos) << text;
        EXPECT_NE(text.find("Bornelle_Setup_1.4.0.exe"), std::string::npos) << text;
        // The message shows at least the first 16 characters of each thumbprint, the one found and
        // the one pinned, so the user can compare them.
        EXPECT_NE(text.find(other.substr(0, 16)), std::string::npos) << text;
        EXPECT_NE(text.find(pin.substr(0, 16)), std::string::npos) << text;
    }
    EXPECT_FALSE(fs::exists(pending_job_path()));
    EXPECT_TRUE(m_processes.children().empty());

    // The publisher's: handed over; the unsigned old installer is no
    // rollback target.
    signers[m_installer] = pin;
    // Removes any last good record, so that the rollback installer would have to come from the
    // cache, where the unsigned one lies.
    clear_path(updates() / "last_good.json");
    const PrepareResult result = prepare_and_launch_update(m_info, "1.3.3", m_options);
    EXPECT_EQ(result.job.previous_setup_path, "");

    // Both signed by the publisher: the old one is the rollback target.
    signers[std::string(2000, 'O')] = pin;
    const PrepareResult second = prepare_and_launch_update(m_info, "1.3.3", m_options);
    // The job holds the resolved path as text, so it is turned back into a path and compared with
    // the resolved form.
    EXPECT_EQ(platform::path_from_text(second.job.previous_setup_path), fs::weakly_canonical(old_setup));
}

TEST_F(Pipeline, RunningUpdaterIsNeverGivenASecondJob)
{
    // Makes the updater's guard look held, as it would be while an updater runs.
    m_processes.held_guards.insert(bornelle::update::UPDATER_GUARD_NAME);
    // Lacks most of a job's keys, which does not matter: the test wants these exact bytes
    // untouched afterwards.
    write_file(updates() / "pending_job.json", R"({"job_id": "running"})");
    try {
        prepare_and_launch_update(m_info, "1.3.3", m_options);
        FAIL() << "no failure";
    } catch (const bornelle::models::UpdateError& e) {
        EXPECT_EQ(std::string(e.what()), "Une mise a jour est deja en cours : reessayez quand elle sera terminee.");
    }
    EXPECT_EQ(read_file(updates() / "pending_job.json"), R"({"job_id": "running"})");
    EXPECT_EQ(m_requests.load(), 0);
    EXPECT_TRUE(m_processes.children().empty());
}

TEST_F(Pipeline, WrongHashStopsBeforeTheJobAndASecondTryDownloadsAgain)
{
    // Has the right form but does not match the installer, so the download succeeds and the
    // failure comes in the hash check.
    m_info.sha256 = std::string(64, 'a');
    try {
        prepare_and_launch_update(m_info, "1.3.3", m_options);
        FAIL();
    } catch (const bornelle::models::UpdateError& e) {
        // Searching from position 0 and finding the text at 0 means the message starts with it;
        // what follows is left open.
        EXPECT_EQ(std::string(e.what()).rfind("SHA-256 incorrect.", 0), 0u) << e.what();
    }
    // The phase was begun and never reported as done.
    EXPECT_EQ(m_calls.back(), (Call{0, 1, Phase::sha256}));
    EXPECT_FALSE(fs::exists(updates() / "pending_job.json"));
    EXPECT_THROW(prepare_and_launch_update(m_info, "1.3.3", m_options), bornelle::models::UpdateError);
    // One request per try: the file left by the first try has the wrong hash, so the second cannot
    // take it from the cache.
    EXPECT_EQ(m_requests.load(), 2) << "the cached copy fails the cache test";
}

TEST_F(Pipeline, CancelBeforeTheJobWritesNothing)
{
    std::atomic<bool> cancel{false};
    m_options.cancel = &cancel;
    // Takes the place of the fixture's recorder. Setting the flag during the authenticode phase,
    // the last one before the job, tests the latest moment at which cancelling must still leave
    // nothing behind.
    m_options.progress = [&](std::int64_t, std::int64_t, Phase phase) {
        if (phase == Phase::authenticode) {
            cancel = true;
        }
    };
    EXPECT_THROW(prepare_and_launch_update(m_info, "1.3.3", m_options), bornelle::models::UpdateError);
    EXPECT_FALSE(fs::exists(updates() / "pending_job.json"));
    EXPECT_TRUE(m_processes.children().empty());
}

TEST_F(Pipeline, UpdaterThatNeverTakesTheJobIsEndedAndTheJobStays)
{
    // The process starts, but the wait for its sign of readiness fails.
    m_ready = false;
    try {
        prepare_and_launch_update(m_info, "1.3.3", m_options);
        FAIL();
    } catch (const bornelle::models::UpdateError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Le programme de mise a jour n'a pas demarre : la mise a jour n'a pas ete prise en charge.");
    }
    ASSERT_EQ(m_processes.children().size(), 1u);
    EXPECT_TRUE(m_processes.children()[0]->terminated);
    // Unlike the earlier failures, this one comes after the job was written, and the file is not
    // taken back.
    EXPECT_TRUE(fs::exists(updates() / "pending_job.json"));
    // The launch phase must not be reported as done when the updater did not take the job.
    EXPECT_NE(m_calls.back(), (Call{1, 1, Phase::launch}));
}

// ---- names and the rollback target ----

struct NameCase {
    const char* rule;
    const char* url;
    const char* name;
};
// The name is the last part of the path, without the query, and counts only if it ends in .exe in
// any case. "download?id=3" leaves "download", so the versioned name is used, while
// "B.exe?x=1.exe" leaves "B.exe". Escapes such as %20 stay as they are.
const NameCase NAME_CASES[] = {
    {"PathWithoutExeGivesTheVersionedName", "https://h.example/download?id=3", "Bornelle_Setup_2.0.exe"},
    {"ExeNameKeptUndecoded", "https://h.example/files/Setup%20v2.EXE", "Setup%20v2.EXE"},
    {"QueryIsNotPartOfTheName", "https://h.example/a/B.exe?x=1.exe", "B.exe"},
    {"NoPathGivesTheVersionedName", "https://h.example", "Bornelle_Setup_2.0.exe"},
};
class DownloadName : public ::testing::TestWithParam<NameCase> {};
TEST_P(DownloadName, FromTheAddress)
{
    EXPECT_EQ(_filename_from_url(GetParam().url, "2.0"), GetParam().name);
}
INSTANTIATE_TEST_SUITE_P(Rules, DownloadName, ::testing::ValuesIn(NAME_CASES), bornelle::testing::RuleName{});

// The steps build on each other: the cached installer stays on disk to the end, so each later
// answer of "recorded" shows that a fitting last good record goes before the cache.
TEST_F(Installation, RollbackTargetOrder)
{
    const fs::path cached = updates() / "cache" / "1.3.3" / "Bornelle_Setup_1.3.3.exe";
    const fs::path recorded = root() / "recorded.exe";
    EXPECT_EQ(resolve_previous_setup("1.3.3"), std::make_pair(std::optional<fs::path>{}, std::string()))
        << "nothing anywhere";

    write_file(cached, "cached");
    // An installer from the cache has no recorded hash, so its hash is taken from the file.
    EXPECT_EQ(resolve_previous_setup("1.3.3"), std::make_pair(std::optional<fs::path>{cached}, sha_of("cached")))
        << "the cache of the running version";

    record_last_good("1.3.3", platform::path_text(root() / "gone.exe"), "abc");
    EXPECT_EQ(resolve_previous_setup("1.3.3").first, cached) << "last good naming a missing installer";

    write_file(recorded, "recorded");
    record_last_good("1.2.0", platform::path_text(recorded), "abc");
    EXPECT_EQ(resolve_previous_setup("1.3.3").first, cached) << "last good of another version";
    // With no version asked, the record of 1.2.0 that was passed over just above is good enough.
    EXPECT_EQ(resolve_previous_setup("").first, recorded) << "any version when none is asked";

    record_last_good("1.3.3", platform::path_text(recorded), "abc");
    // "abc" is not the hash of this file: the recorded hash is handed on as it stands and not
    // worked out again.
    EXPECT_EQ(resolve_previous_setup("1.3.3"), std::make_pair(std::optional<fs::path>{recorded}, std::string("abc")));
    // A record without a version fits whichever version is asked for. It has no hash either, and
    // the result then carries an empty one instead of a computed one.
    record_last_good("", platform::path_text(recorded));
    EXPECT_EQ(resolve_previous_setup("1.3.3"), std::make_pair(std::optional<fs::path>{recorded}, std::string()))
        << "a record without version";
}

} // namespace
