/*
 * Gives the caller its reason to skip; the body is never run.
 */
#include "tests/support/hanging_resolver.h"

namespace bornelle::testing {

std::string with_hanging_resolver(const std::function<void(const SilentNameServer&)>&)
{
    return "Windows has no mount or network namespaces";
}

} // namespace bornelle::testing
