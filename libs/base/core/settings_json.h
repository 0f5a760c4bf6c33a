#pragma once

#include "base/core/settings.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The merged settings object and the value conversions of the index, for
// the settings code, its tests, and readers of other JSON that follows the
// same conversions (the online service's answers). Everything else reads a
// setting through its reader in settings.h.
namespace bornelle::services {

// Keys keep the order in which they were met: base file first, then the
// keys only the override adds.
using Settings = nlohmann::ordered_json;

// The merged settings, read once per process (also when the first calls come
// from several threads at once) and then only shared. Throws SettingsError.
std::shared_ptr<const Settings> load_settings();

// Reads and merges the two files without touching the cache. A bad override
// (unreadable, too long, BOM, nested too deep, not JSON, not an object) is
// ignored without a word.
Settings load_settings_files(const std::filesystem::path& base, const std::filesystem::path& override_file);

// Override's keys over a copy of base, in the override's order; two objects
// merge recursively, anything else replaces.
Settings deep_merge(const Settings& base, const Settings& override_value);

// Value of a top-level key of the current settings, or the default.
Settings get_setting(std::string_view key, const Settings& default_value = nullptr);

// The value conversions of the settings index, for any JSON value. A whole
// number is a JSON number (a fraction cut toward zero) or a text of digits;
// absent otherwise.
std::optional<long long> whole_number_value(const Settings& value);
// A text, or a JSON number as its decimal text; absent otherwise.
std::optional<std::string> text_value(const Settings& value);
// JSON truth: false, null, 0, "" and empty arrays and objects are false.
bool json_truth(const Settings& value);

// Conversions of the settings index. `holder` is the object that holds the
// key (the settings or a nested object); `where` names that object in the
// warning ("" for the top level). A value of a type that cannot be converted
// gives the default and one WARNING naming the key.
long long setting_whole_number(const Settings& holder, std::string_view key, long long default_value,
                               std::string_view where = {});
std::string setting_text(const Settings& holder, std::string_view key, const std::string& default_value,
                         std::string_view where = {});
bool setting_bool(const Settings& holder, std::string_view key, bool default_value);
// The nested object under the key; an empty object when absent or of another type.
Settings setting_object(const Settings& holder, std::string_view key, std::string_view where = {});

} // namespace bornelle::services
