/*
 * Holds the replaceable desktop and the error code for a missing opener. Callers get the
 * replacement if one is set, otherwise the system's desktop.
 */
#include "platform/desktop.h"

#include <atomic>
#include <string>

namespace platform {

namespace {

std::atomic<Desktop*> current{nullptr};

class OpenerCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "desktop"; }
    std::string message(int) const override { return "no program found to open with"; }
    std::error_condition default_error_condition(int) const noexcept override
    {
        return std::errc::no_such_file_or_directory;
    }
};

const OpenerCategory& opener_category()
{
    // One shared instance, because error categories compare by address.
    static const OpenerCategory category;
    return category;
}

} // namespace

std::error_code missing_opener_error()
{
    // The value must not be 0, or the code would test as success.
    return {1, opener_category()};
}

bool is_missing_opener(const std::error_code& error)
{
    return error.category() == opener_category();
}

Desktop& desktop()
{
    Desktop* replacement = current.load();
    return replacement != nullptr ? *replacement : system_desktop();
}

Desktop* set_desktop(Desktop* replacement)
{
    // The replacement is not owned here, so it must outlive its use.
    return current.exchange(replacement);
}

} // namespace platform
