#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bornelle::testing {

// A per-user settings override for the life of the object: the JSON text is
// written as settings.override.json in the per-user folder that LOCALAPPDATA
// names when the object is made (a UserFolder of the test, usually), and the
// settings cache is cleared so that the next read takes it. When the object
// goes, the file goes too (a file that was there before is put back) and the
// cache is cleared again.
class SettingsOverride {
public:
    // No override yet; write() makes one.
    SettingsOverride();
    explicit SettingsOverride(std::string_view json);
    ~SettingsOverride();
    SettingsOverride(const SettingsOverride&) = delete;
    SettingsOverride& operator=(const SettingsOverride&) = delete;

    // Writes (or replaces) the override; the next read of a setting takes it.
    void write(std::string_view json);

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
    std::optional<std::string> m_before;
};

} // namespace bornelle::testing
