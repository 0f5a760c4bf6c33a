#pragma once
// With BORNELLE_PAINT_CLOCK set, a first-paint program prints the wall
// clock of its first paint ("first paint at MICROSECONDS" since the epoch):
// a script that notes the clock before the start gets the time from start
// to first paint, without the process's exit, which under Wine takes far
// longer than the start.
#include <QtGlobal>

#include <chrono>
#include <cstdio>

inline void print_first_paint_clock()
{
    if (!qEnvironmentVariableIsSet("BORNELLE_PAINT_CLOCK")) {
        return;
    }
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::printf("first paint at %lld\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
    std::fflush(stdout);
}
