/*
 * Sends system-category codes through errc_of_win32 and leaves codes of other categories to their
 * own default mapping.
 */
#include "platform/system_errors.h"

namespace platform {

const std::error_category& win32_category()
{
    return std::system_category();
}

std::error_condition error_condition_of(const std::error_code& code)
{
    if (code.category() == std::system_category()) {
        if (const std::optional<std::errc> errc = errc_of_win32(code.value())) {
            return std::make_error_condition(*errc);
        }
        // An unmapped code stays in the system category, so it matches no std::errc by its number.
        return {code.value(), std::system_category()};
    }
    return code.default_error_condition();
}

} // namespace platform
