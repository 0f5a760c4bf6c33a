/*
 * Swaps an environment variable's value for a scope, reading the old one before the new one is
 * set.
 */
#include "tests/support/scoped_env.h"

#include "platform/environment.h"

namespace bornelle::testing {

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value)
    : m_name(std::move(name)), m_old(platform::get_env(m_name))
{
    platform::set_env(m_name, value);
}

ScopedEnv::~ScopedEnv()
{
    platform::set_env(m_name, m_old);
}

} // namespace bornelle::testing
