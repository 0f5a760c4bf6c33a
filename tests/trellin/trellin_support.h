#pragma once

#include "trellin/services.h"
#include "trellin/updater_log.h"

#include "tests/support/fake_processes.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include "platform/executable_name.h"
#include "platform/path_text.h"
#include "platform/signature_check.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace trellin::testing {

// A clock that only moves when the flow sleeps; every sleep is recorded.
class FakeClock : public Clock {
public:
    std::chrono::steady_clock::time_point now() override { return m_now; }
    void sleep(std::chrono::milliseconds duration) override
    {
        sleeps.push_back(duration);
        m_now += duration;
    }
    std::chrono::milliseconds elapsed() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(m_now - std::chrono::steady_clock::time_point{});
    }
    std::vector<std::chrono::milliseconds> sleeps;

private:
    std::chrono::steady_clock::time_point m_now{};
};

// A log in a temporary folder whose lines a test can read back.
class LogFile {
public:
    LogFile() { log.open(dir.path(), std::time(nullptr)); }
    std::string text() const { return bornelle::testing::read_file(log.file()); }
    bool has(const std::string& part) const { return text().find(part) != std::string::npos; }

    bornelle::testing::TempDir dir;
    Log log;
};

// The processes, clock and log a step works through, all fakes.
struct FakeServices {
    bornelle::testing::FakeProcesses processes;
    FakeClock clock;
    LogFile log;
    // No signature system: the tests of the signature check give their own.
    // No folder of its own either: no step here looks at it.
    Services services{processes, clock, log.log, 1.0, {}, platform::TrustVerifier{false, {}}, {}};
};

// The 64 zeros, and the SHA-256 of a text.
std::string sha256_of(const std::string& bytes);

// What the whole program runs in: a user's update folder (LOCALAPPDATA
// points into a temporary folder), an installation of Bornelle with its own
// updater, fake processes and a fake clock, and a job that the test fills
// in and Trellin is run on.
struct UpdaterWorld {
    explicit UpdaterWorld(const std::string& app_bytes);

    // The copy of Trellin that the application starts for a job, in the
    // user's own update folder.
    std::filesystem::path user_updater(const std::string& job_id) const;

    // The keys of a job from 1.3.3 to 1.4.0 for this installation: the
    // installers with the hashes of their bytes, no application to wait for.
    nlohmann::ordered_json job_between(const std::filesystem::path& setup, const std::string& setup_bytes,
                                       const std::filesystem::path& previous, const std::string& previous_bytes) const;

    // Writes the job and runs Trellin on it ("--job <file>", then `extra`)
    // as `self_exe`; `writable` answers the elevation probe.
    int run_trellin(const std::filesystem::path& self_exe, const std::vector<std::string>& extra, double pause_scale,
                    std::function<bool(const std::filesystem::path&)> writable, platform::TrustVerifier trust);

    // Every line of the update folder's logs.
    std::string log_text() const;

    bornelle::testing::TempDir root;
    std::filesystem::path local = root / "local";
    std::filesystem::path updates = local / "Bornelle" / "updates";
    std::filesystem::path install = root / "Programs" / "Bornelle";
    std::filesystem::path app = install / platform::executable_name("Bornelle");
    // The one elevation starts: the installation's own.
    std::filesystem::path installed_updater = install / "updater" / platform::executable_name("Trellin");
    std::filesystem::path job_path = updates / "pending_job.json";
    bornelle::testing::ScopedEnv env{"LOCALAPPDATA", platform::path_text(local)};
    bornelle::testing::FakeProcesses processes;
    FakeClock clock;
    std::ostringstream out;
    std::ostringstream err;
    nlohmann::ordered_json job;
};

} // namespace trellin::testing
