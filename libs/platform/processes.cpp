/*
 * Picks the process service at each call: the installed replacement, or the system one while the
 * pointer is null.
 */
#include "platform/process.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<Processes*> g_replacement{nullptr};

} // namespace

Processes& processes()
{
    Processes* replacement = g_replacement.load();
    return replacement != nullptr ? *replacement : system_processes();
}

Processes* set_processes(Processes* replacement)
{
    return g_replacement.exchange(replacement);
}

} // namespace platform
