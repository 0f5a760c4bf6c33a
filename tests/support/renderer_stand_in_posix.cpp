/*
 * Leaves standard input untouched and dies by SIGKILL, which no handler catches.
 */
#include "tests/support/renderer_stand_in.h"

#include <csignal>
#include <cstdlib>

namespace bornelle::testing {

void binary_standard_input() {}

void end_abnormally()
{
    std::raise(SIGKILL);
    std::abort();
}

} // namespace bornelle::testing
