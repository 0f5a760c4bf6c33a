#pragma once

#include "trellin/updater_log.h"

#include "platform/process.h"
#include "platform/signature_check.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace trellin {

// Time as the flow sees it, so that tests run its waits without waiting.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::steady_clock::time_point now() = 0;
    virtual void sleep(std::chrono::milliseconds duration) = 0;
};

// The monotonic clock and a real sleep.
Clock& system_clock();

// What every step of the run works through.
struct Services {
    platform::Processes& processes;
    Clock& clock;
    Log& log;
    // The fixed pauses of the flow (1.0 s, 0.4 s, 1.5 s) are multiplied by
    // this; 1 except in tests.
    double pause_scale = 1.0;
    // Whether a folder can be written (the elevation probe); tests running
    // as an administrator replace it.
    std::function<bool(const std::filesystem::path&)> folder_is_writable;
    // Who judges an installer's signature; tests put a fake in its place.
    platform::TrustVerifier trust;
    // The folder of this program: an elevated run takes jobs only for the
    // installation whose updater folder this is.
    std::filesystem::path executable_dir;

    void pause(double seconds);
};

// Milliseconds of a time-out in seconds, rounded down, never negative.
std::chrono::milliseconds to_millis(double seconds);

// A number of seconds as the log writes it: "120.0", "0.2".
std::string seconds_text(double seconds);

} // namespace trellin
