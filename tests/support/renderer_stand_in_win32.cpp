#include "tests/support/renderer_stand_in.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace bornelle::testing {

void binary_standard_input()
{
    _setmode(_fileno(stdin), _O_BINARY);
}

void end_abnormally()
{
    // The code a failed security check ends a program with; parents read
    // codes of this range as a crash.
    TerminateProcess(GetCurrentProcess(), 0xC0000409);
    std::abort();
}

} // namespace bornelle::testing
