#pragma once

#include <string_view>

namespace trellin {

// Test builds only (TRELLIN_TEST_HOOKS): when TRELLIN_TEST_KILL_AT names
// `step`, the process ends on the spot, without unwinding or flushing
// anything, as a kill -9 would leave it. Release builds compile this to
// nothing.
void kill_point(std::string_view step);

// Test builds only: TRELLIN_TEST_PAUSE_SCALE multiplies the flow's fixed
// pauses (0 removes them). 1 in release builds.
double pause_scale();

} // namespace trellin
