#include "tests/trellin/trellin_support.h"

#include "platform/sha256.h"

namespace trellin::testing {

std::string sha256_of(const std::string& bytes)
{
    return platform::sha256_hex(bytes);
}

} // namespace trellin::testing
