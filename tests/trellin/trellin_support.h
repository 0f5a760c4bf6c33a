#pragma once

#include "trellin/services.h"
#include "trellin/updater_log.h"

#include "tests/support/fake_processes.h"
#include "tests/support/temp_dir.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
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

} // namespace trellin::testing
