#include "tests/support/broken_pipes.h"

namespace bornelle::testing {

// Windows has no such signal: the failed write is the whole of it.
void ignore_broken_pipes() {}

} // namespace bornelle::testing
