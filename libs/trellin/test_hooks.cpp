#include "trellin/test_hooks.h"

#ifdef TRELLIN_TEST_HOOKS
#include "platform/environment.h"

#include <cstdlib>
#include <string>
#endif

namespace trellin {

#ifdef TRELLIN_TEST_HOOKS

void kill_point(std::string_view step)
{
    if (auto target = platform::get_env("TRELLIN_TEST_KILL_AT"); target && *target == step) {
        std::_Exit(137);
    }
}

double pause_scale()
{
    if (auto value = platform::get_env("TRELLIN_TEST_PAUSE_SCALE")) {
        char* end = nullptr;
        const double scale = std::strtod(value->c_str(), &end);
        if (end != value->c_str() && scale >= 0) {
            return scale;
        }
    }
    return 1.0;
}

#else

void kill_point(std::string_view) {}

double pause_scale()
{
    return 1.0;
}

#endif

} // namespace trellin
