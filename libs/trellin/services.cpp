#include "trellin/services.h"

#include <cmath>
#include <cstdio>
#include <thread>

namespace trellin {

namespace {

class SystemClock : public Clock {
public:
    std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
    void sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

} // namespace

Clock& system_clock()
{
    static SystemClock clock;
    return clock;
}

void Services::pause(double seconds)
{
    clock.sleep(to_millis(seconds * pause_scale));
}

std::chrono::milliseconds to_millis(double seconds)
{
    if (!(seconds > 0)) {
        return std::chrono::milliseconds(0);
    }
    // Far beyond any time-out the command line would be given.
    const double millis = std::min(std::floor(seconds * 1000.0), 1.0e15);
    return std::chrono::milliseconds(static_cast<std::int64_t>(millis));
}

std::string seconds_text(double seconds)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", seconds);
    std::string text = buffer;
    // Keep at least one decimal, as "120.0" and "0.25".
    while (text.size() > 1 && text.back() == '0' && text[text.size() - 2] != '.') {
        text.pop_back();
    }
    return text;
}

} // namespace trellin
