#include "platform/desktop.h"

#include "platform/ascii_case.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<Desktop*> current{nullptr};

} // namespace

Desktop& desktop()
{
    Desktop* replacement = current.load();
    return replacement != nullptr ? *replacement : system_desktop();
}

Desktop* set_desktop(Desktop* replacement)
{
    return current.exchange(replacement);
}

bool is_web_address(std::string_view url)
{
    for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
        if (starts_with_ascii_nocase(url, scheme)) {
            return url.size() > scheme.size();
        }
    }
    return false;
}

} // namespace platform
