// Only installers signed by a pinned certificate run, whatever asks for
// them: an update, its rollback, a repair, from the first instance or the
// elevated one. Natively the signature system is a fake that reads the
// signer from the file; under Wine (BORNELLE_SIGNED_FILES_DIR) the files
// are real programs signed with osslsigncode and WinVerifyTrust judges them.
#include "trellin/installation.h"
#include "trellin/updater.h"

#include "trellin/exit_codes.h"

#include "tests/trellin/trellin_support.h"

#include "platform/environment.h"
#include "platform/executable_name.h"
#include "platform/file_bytes.h"
#include "platform/path_text.h"
#include "platform/publisher_pins.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using bornelle::testing::TempDir;
using bornelle::testing::write_file;
using Json = nlohmann::ordered_json;
namespace codes = trellin::exit_codes;

enum class Signer { pinned, other, none, tampered };

// The installer bytes of each kind of signature, the pinned thumbprint and
// the verifier that judges them.
struct Signatures {
    std::string pin;
    std::string other;
    platform::TrustVerifier verifier;
    std::string bytes[4];

    const std::string& of(Signer signer) const { return bytes[static_cast<int>(signer)]; }
};

Signatures signatures()
{
    const std::optional<std::string> dir = platform::get_env("BORNELLE_SIGNED_FILES_DIR");
    if (platform::authenticode_available() && dir) {
        const fs::path folder = platform::path_from_text(*dir);
        const auto line = [&](const char* name) {
            const std::string text = platform::read_file_bytes(folder / name);
            return text.substr(0, text.find_first_of("\r\n"));
        };
        Signatures real{line("signer.sha256"), line("other.sha256"), {}, {}};
        const char* files[] = {"signed.exe", "other.exe", "unsigned.exe", "tampered.exe"};
        for (int i = 0; i < 4; ++i) {
            real.bytes[i] = platform::read_file_bytes(folder / files[i]);
        }
        return real;
    }
    Signatures fake{std::string(64, 'a'), std::string(64, 'b'), {}, {}};
    fake.verifier = {true, [](const fs::path& path) {
                         const std::string bytes = platform::read_file_bytes(path);
                         using Kind = platform::TrustVerdict::Kind;
                         if (bytes.starts_with("signed by ")) {
                             return platform::TrustVerdict{Kind::Answered, 0, {}, bytes.substr(10, 64)};
                         }
                         if (bytes.starts_with("tampered")) {
                             return platform::TrustVerdict{Kind::Answered, 0x80096010u, {}, std::nullopt};
                         }
                         return platform::TrustVerdict{Kind::Answered, 0x800B0100u, {}, std::nullopt};
                     }};
    fake.bytes[0] = "signed by " + fake.pin;
    fake.bytes[1] = "signed by " + fake.other;
    fake.bytes[2] = "unsigned";
    fake.bytes[3] = "tampered";
    return fake;
}

// An installation pinning one certificate, a user update folder and a job.
struct PinnedWorld : trellin::testing::UpdaterWorld {
    Signatures signs = signatures();
    fs::path setup = updates / "cache" / "setup-new.exe";
    fs::path previous = updates / "cache" / "setup-old.exe";

    PinnedWorld(Signer update, Signer rollback) : UpdaterWorld("app")
    {
        write_file(platform::publisher_pins_path(install), "# test\n" + signs.pin + "\n");
        write_file(setup, signs.of(update));
        write_file(previous, signs.of(rollback));
        job = job_between(setup, signs.of(update), previous, signs.of(rollback));
        job["job_id"] = "job-7";
        job["run_smoke_test"] = false;
    }

    // The application's repair job for the recorded installer, hash unknown.
    void as_repair()
    {
        job["job_id"] = "repair-4242";
        job["sha256"] = std::string(64, '0');
        job["previous_setup_path"] = "";
        job["rollback_only"] = true;
        job["skip_sha"] = true;
    }

    int run(bool elevated)
    {
        processes.elevated = elevated;
        // Elevation starts the installation's own updater; the application
        // starts a copy in the user's update folder.
        return run_trellin(
            elevated ? installed_updater : user_updater("job-7"),
            elevated ? std::vector<std::string>{"--elevated"} : std::vector<std::string>{}, 0.0,
            [](const fs::path&) { return true; }, signs.verifier);
    }

    // The installers that were started, by file name.
    std::vector<std::string> installers_run() const
    {
        std::vector<std::string> names;
        for (const auto& child : processes.children()) {
            const auto& argv = child->options.argv;
            if (argv.size() > 1 && argv[1] == "/VERYSILENT") {
                names.push_back(platform::path_from_text(argv[0]).filename().string());
            }
        }
        return names;
    }
};

struct TrustCase {
    const char* name;
    Signer update;
    Signer rollback;
    bool repair;
    bool installer_fails; // the update's installer exits 1: a rollback follows
    int exit_code;
    std::vector<std::string> run; // installers started, in order
};

void PrintTo(const TrustCase& c, std::ostream* os)
{
    *os << c.name;
}

class Trust : public ::testing::TestWithParam<std::tuple<TrustCase, bool>> {};

TEST_P(Trust, OnlyThePinnedPublishersInstallersRun)
{
    const auto& [c, elevated] = GetParam();
    PinnedWorld world(c.update, c.rollback);
    if (c.repair) {
        world.as_repair();
    }
    if (c.installer_fails) {
        world.processes.script("setup-new.exe", bornelle::testing::ScriptedRun{1, false, "", "", {}});
    }
    EXPECT_EQ(world.run(elevated), c.exit_code) << world.log_text();
    EXPECT_EQ(world.installers_run(), c.run) << world.log_text();
    if (c.exit_code == codes::ERR_SETUP) {
        EXPECT_TRUE(fs::exists(world.updates / "pending_job.failed_signature.json"));
        EXPECT_NE(world.log_text().find("[ERROR] Setup refuse : "), std::string::npos);
    }
}

const TrustCase TRUST_CASES[] = {
    {"UpdatePinned", Signer::pinned, Signer::pinned, false, false, codes::OK, {"setup-new.exe"}},
    {"UpdateOtherSigner", Signer::other, Signer::pinned, false, false, codes::ERR_SETUP, {}},
    {"UpdateUnsigned", Signer::none, Signer::pinned, false, false, codes::ERR_SETUP, {}},
    {"UpdateTampered", Signer::tampered, Signer::pinned, false, false, codes::ERR_SETUP, {}},
    {"RollbackPinned", Signer::pinned, Signer::pinned, false, true, codes::OK, {"setup-new.exe", "setup-old.exe"}},
    {"RollbackOtherSigner", Signer::pinned, Signer::other, false, true, codes::ERR_ROLLBACK, {"setup-new.exe"}},
    {"RollbackUnsigned", Signer::pinned, Signer::none, false, true, codes::ERR_ROLLBACK, {"setup-new.exe"}},
    {"RepairPinned", Signer::pinned, Signer::pinned, true, false, codes::OK, {"setup-new.exe"}},
    {"RepairOtherSigner", Signer::other, Signer::pinned, true, false, codes::ERR_SETUP, {}},
    {"RepairUnsigned", Signer::none, Signer::pinned, true, false, codes::ERR_SETUP, {}},
};

std::string trust_case_name(const ::testing::TestParamInfo<std::tuple<TrustCase, bool>>& info)
{
    return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Elevated" : "User");
}

INSTANTIATE_TEST_SUITE_P(Table, Trust, ::testing::Combine(::testing::ValuesIn(TRUST_CASES), ::testing::Bool()),
                         trust_case_name);

// A job in a folder the caller chose, its installer in that folder's cache,
// the real installation as its target and skip_sha: the elevated instance
// judges the installer by its signer, not by where it lies.
TEST(TrustCases, AnAttackersFolderIsRefusedByTheElevatedInstance)
{
    for (Signer signer : {Signer::other, Signer::none}) {
        PinnedWorld world(Signer::pinned, Signer::pinned);
        const fs::path any = world.root / "ANY";
        world.job_path = any / "pending_job.json";
        write_file(any / "cache" / "evil.exe", world.signs.of(signer));
        world.job["setup_path"] = platform::path_text(any / "cache" / "evil.exe");
        world.job["sha256"] = std::string(64, '0');
        world.job["skip_sha"] = true;
        world.job["previous_setup_path"] = "";
        EXPECT_NE(world.run(true), codes::OK);
        EXPECT_TRUE(world.installers_run().empty()) << world.log_text();
    }
}

// A folder made to look like an installation, pinning nothing, and a job
// for it: the genuine elevated updater would read no pins there and run any
// signed installer. It takes no job for another installation than its own.
TEST(TrustCases, AFabricatedInstallationWithoutPinsIsRefusedByTheElevatedInstance)
{
    PinnedWorld world(Signer::other, Signer::other);
    const fs::path fake = world.root / "Fabricated";
    write_file(fake / platform::executable_name("Bornelle"), "app");
    write_file(fake / "updater" / platform::executable_name("Trellin"), "updater");
    world.job["install_dir"] = platform::path_text(fake);
    world.job["main_exe"] = platform::path_text(fake / platform::executable_name("Bornelle"));
    EXPECT_EQ(world.run(true), codes::ERR_JOB) << world.log_text();
    EXPECT_TRUE(world.installers_run().empty()) << world.log_text();
    EXPECT_NE(world.log_text().find("[ERROR] Job refuse (eleve) : install_dir n'est pas l'installation de ce Trellin"),
              std::string::npos);
}

// A development build pins nothing: the signature rule alone decides, with
// one WARNING line.
TEST(TrustCases, WithoutPinsAnySignedInstallerRunsWithAWarning)
{
    PinnedWorld world(Signer::other, Signer::pinned);
    fs::remove(platform::publisher_pins_path(world.install));
    EXPECT_EQ(world.run(false), codes::OK) << world.log_text();
    EXPECT_EQ(world.installers_run(), std::vector<std::string>{"setup-new.exe"});
    EXPECT_NE(world.log_text().find("[WARNING] Aucune empreinte d'editeur epinglee"), std::string::npos);
}

// A pins file that cannot be read as one trusts nothing.
TEST(TrustCases, AnUnreadablePinsFileRefusesEverything)
{
    PinnedWorld world(Signer::pinned, Signer::pinned);
    write_file(platform::publisher_pins_path(world.install), "not a thumbprint\n");
    EXPECT_EQ(world.run(false), codes::ERR_SETUP);
    EXPECT_TRUE(world.installers_run().empty());
}

// The refusal names the installer as the job does and both thumbprints'
// first characters.
TEST(TrustCases, TheRefusalNamesTheFileAndBothThumbprints)
{
    PinnedWorld world(Signer::other, Signer::pinned);
    EXPECT_EQ(world.run(false), codes::ERR_SETUP);
    const std::string log = world.log_text();
    EXPECT_NE(log.find("Editeur non reconnu pour " + platform::path_text(fs::canonical(world.setup))),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Signe par : " + world.signs.other.substr(0, 16)), std::string::npos) << log;
    EXPECT_NE(log.find("Attendu : " + world.signs.pin.substr(0, 16)), std::string::npos) << log;
}

} // namespace
