/*
 * Puts a settings override file in place for a test and restores the earlier state afterwards.
 * Each change to the file is followed by a cache clear, so settings read before it do not linger.
 */
#include "tests/support/settings_override.h"

#include "base/core/app_paths.h"
#include "base/core/settings.h"
#include "tests/support/temp_dir.h"

#include <system_error>

namespace bornelle::testing {

SettingsOverride::SettingsOverride() : m_path(services::settings_override_path())
{
    if (std::filesystem::exists(m_path)) {
        m_before = read_file(m_path);
    }
    services::clear_settings_cache();
}

// The delegated constructor has finished by then, so the destructor still restores the file if
// write() throws.
SettingsOverride::SettingsOverride(std::string_view json) : SettingsOverride()
{
    write(json);
}

SettingsOverride::~SettingsOverride()
{
    try {
        if (m_before) {
            write_file(m_path, *m_before);
        } else {
            std::error_code ec;
            std::filesystem::remove(m_path, ec);
        }
    } catch (const std::exception&) {
        // A folder the test already removed: nothing to put back.
    }
    services::clear_settings_cache();
}

void SettingsOverride::write(std::string_view json)
{
    write_file(m_path, json);
    services::clear_settings_cache();
}

} // namespace bornelle::testing
