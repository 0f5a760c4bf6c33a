/*
 * Ignores SIGPIPE process-wide, so such a write returns EPIPE instead.
 */
#include "tests/support/broken_pipes.h"

#include <csignal>

namespace bornelle::testing {

void ignore_broken_pipes()
{
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace bornelle::testing
