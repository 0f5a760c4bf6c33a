/*
 * Swaps environment variables for an object's life; objects nested on one variable must end in
 * reverse order to restore it.
 */
#include "tests/support/scoped_env.h"

#include "platform/environment.h"
#include "platform/path_text.h"

namespace bornelle::testing {

// m_name is declared before m_old, so get_env reads an initialized name.
ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : m_name(std::move(name)), m_old(platform::get_env(m_name))
{
    platform::set_env(m_name, value);
}

ScopedEnv::~ScopedEnv()
{
    platform::set_env(m_name, m_old);
}

ScopedHome::ScopedHome(const std::filesystem::path& folder)
    : m_home("HOME", platform::path_text(folder)), m_profile("USERPROFILE", platform::path_text(folder))
{
}

} // namespace bornelle::testing
