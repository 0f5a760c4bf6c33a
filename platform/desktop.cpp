/*
 * Keeps one process-wide replacement pointer, swapped atomically; while it is null, callers get
 * the system's desktop. The replacement is not owned.
 */
#include "platform/desktop.h"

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

} // namespace platform
