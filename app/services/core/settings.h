#pragma once

#include "app/models/errors.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace bornelle::services {

// Keys keep the order in which they were met: base file first, then the
// keys only the override adds.
using Settings = nlohmann::ordered_json;

// The base settings file is missing, unreadable or not valid JSON; the
// program cannot start without it. what() names the file and the fault.
class SettingsError : public models::BornelleError {
public:
    using models::BornelleError::BornelleError;
};

// The merged settings, read once per process (also when the first calls come
// from several threads at once) and then only shared. Throws SettingsError.
std::shared_ptr<const Settings> load_settings();

// The next load_settings() reads the files again.
void clear_settings_cache();

// Reads and merges the two files without touching the cache. A bad override
// (unreadable, BOM, not JSON, not an object) is ignored without a word.
Settings load_settings_files(const std::filesystem::path& base, const std::filesystem::path& override_file);

// Override's keys over a copy of base, in the override's order; two objects
// merge recursively, anything else replaces.
Settings deep_merge(const Settings& base, const Settings& override_value);

// Value of a top-level key of the current settings, or the default.
Settings get_setting(std::string_view key, const Settings& default_value = nullptr);

// The value conversions of the settings index, for any JSON value (the
// online service's answers follow the same rules). A whole number is a JSON
// number (a fraction cut toward zero) or a text of digits; absent otherwise.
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
