/*
 * Gives Windows error codes their own category, whose conditions come from errc_of_win32, so that
 * codes made with it can be compared with std::errc.
 */
#include "platform/system_errors.h"

#include <string>

namespace platform {

namespace {

class Win32Category final : public std::error_category {
public:
    const char* name() const noexcept override { return "win32"; }

    std::string message(int code) const override { return "Windows error " + std::to_string(code); }

    std::error_condition default_error_condition(int code) const noexcept override
    {
        if (const std::optional<std::errc> errc = errc_of_win32(code)) {
            return std::make_error_condition(*errc);
        }
        // A code without an errc keeps its number here, so it is never mistaken for an errno
        // value.
        return {code, *this};
    }
};

} // namespace

const std::error_category& win32_category()
{
    // Categories compare by address, so all callers must get this one object.
    static const Win32Category instance;
    return instance;
}

std::error_condition error_condition_of(const std::error_code& code)
{
    return code.default_error_condition();
}

} // namespace platform
