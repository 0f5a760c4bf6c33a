/*
 * Reads the base settings file and its optional override, merges them into one ordered JSON object
 * and shares it as a read-only snapshot. The typed readers take that snapshot from load_settings,
 * look up their key in it or in a nested object, and convert the value or fall back to a default.
 * A reader that holds the snapshot keeps it alive even if clear_settings_cache drops it meanwhile.
 * Type warnings are remembered per key until that same call.
 */
#include "base/core/settings_json.h"

#include "base/core/app_paths.h"
#include "base/core/logging.h"
#include "platform/bounded_json.h"
#include "platform/path_text.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <set>

namespace bornelle::services {

namespace {

// Guards the pointer below, which is empty until a load succeeds.
std::mutex g_settings_mutex;
std::shared_ptr<const Settings> g_settings;

// Keys already warned about since the settings were loaded: a value read on
// every PDF must not fill the log.
std::mutex g_warned_mutex;
// Holds full names such as "online_api.timeout_seconds", so equal keys in different objects are
// warned about separately.
std::set<std::string> g_warned;

constexpr std::string_view ONLINE_API = "online_api";
constexpr std::string_view VENDOR_CONTACT = "vendor_contact";

// Both files are small; the merge copies and walks them recursively, so a
// file nested deeper than this is refused before it is parsed.
constexpr platform::JsonBounds SETTINGS_BOUNDS{.max_bytes = 1024 * 1024, .max_depth = 64};

// Refuses (std::runtime_error) a file that cannot be read, is too long, opens
// with a BOM (not valid JSON for this reader), nests too deep or is not JSON.
Settings read_settings_file(const std::filesystem::path& path)
{
    // Both kinds of failure become a plain message without the path; load_settings_files adds the
    // path for the base file.
    try {
        return platform::read_bounded_json<Settings>(path, SETTINGS_BOUNDS);
    } catch (const std::filesystem::filesystem_error&) {
        throw std::runtime_error("fichier illisible ou introuvable");
    } catch (const platform::JsonReadError& e) {
        throw std::runtime_error(e.what());
    }
}

std::string key_name(std::string_view where, std::string_view key)
{
    if (where.empty()) {
        return std::string(key);
    }
    return std::string(where) + "." + std::string(key);
}

void warn_bad_type(std::string_view where, std::string_view key, const Settings& value)
{
    std::string name = key_name(where, key);
    {
        // Testing and recording are one step, so two threads cannot both warn about a key. The
        // lock ends before the log is written, so slow output does not hold up other readers.
        std::lock_guard lock(g_warned_mutex);
        if (!g_warned.insert(name).second) {
            return;
        }
    }
    get_logger("settings")
        ->warn("Valeur de type inattendu pour le réglage {} ({}), valeur par défaut utilisée", name, value.type_name());
}

// The pointer leads into holder and is good only while holder lives. A key present with the value
// null gives a pointer to that null, not nullptr, so callers can tell it from an absent key.
const Settings* find_key(const Settings& holder, std::string_view key)
{
    if (!holder.is_object()) {
        return nullptr;
    }
    auto it = holder.find(std::string(key));
    return it == holder.end() ? nullptr : &*it;
}

// The nested object under the key, or an empty one (with the type warning
// when the value is not an object); no copy.
const Settings& nested_object(const Settings& holder, std::string_view key, std::string_view where = {})
{
    // Static, because the function returns a reference that must outlive the call.
    static const Settings empty = Settings::object();
    const Settings* value = find_key(holder, key);
    if (value == nullptr) {
        return empty;
    }
    if (value->is_object()) {
        return *value;
    }
    warn_bad_type(where, key, *value);
    return empty;
}

// Needed before std::stoll, which would skip leading blanks and stop at the first other character,
// taking "15abc" as 15. "15" passes; "-15", " 15" and "1.5" do not.
bool is_digit_text(const std::string& text)
{
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

} // namespace

// Both arguments should be objects. With {"online_api": {"enabled": true, "timeout_seconds": 8}}
// as base and {"online_api": {"timeout_seconds": 20}} over it, enabled stays true and the timeout
// becomes 20. Arrays are replaced whole, and a null replaces the value rather than removing the
// key.
Settings deep_merge(const Settings& base, const Settings& override_value)
{
    Settings result = base;
    for (auto it = override_value.begin(); it != override_value.end(); ++it) {
        // Searched again for each key: ordered_json keeps its members in a vector, so adding one
        // may move the others and invalidate earlier iterators.
        auto current = result.find(it.key());
        if (current != result.end() && current->is_object() && it->is_object()) {
            *current = deep_merge(*current, *it);
        } else {
            result[it.key()] = *it;
        }
    }
    return result;
}

Settings load_settings_files(const std::filesystem::path& base, const std::filesystem::path& override_file)
{
    Settings settings;
    try {
        settings = read_settings_file(base);
    } catch (const std::exception& e) {
        throw SettingsError("Fichier de configuration invalide " + platform::path_text(base) + " : " + e.what());
    }
    // Valid JSON that is not an object counts as empty settings, so the readers give their
    // defaults.
    if (!settings.is_object()) {
        settings = Settings::object();
    }

    std::error_code ec;
    // With the error code this check does not throw; an override that is absent or whose status
    // cannot be read is skipped.
    if (std::filesystem::is_regular_file(override_file, ec)) {
        try {
            Settings over = read_settings_file(override_file);
            if (over.is_object()) {
                settings = deep_merge(settings, over);
            }
        } catch (const std::exception&) {
            // A broken override must never keep the program from starting.
        }
    }
    return settings;
}

std::shared_ptr<const Settings> load_settings()
{
    // Held during the file reads, so threads arriving meanwhile wait and then share the result. If
    // loading throws, the pointer stays empty and the next call reads the files again.
    std::lock_guard lock(g_settings_mutex);
    if (!g_settings) {
        g_settings = std::make_shared<const Settings>(load_settings_files(settings_path(), settings_override_path()));
    }
    return g_settings;
}

void ensure_settings_loaded()
{
    load_settings();
}

void clear_settings_cache()
{
    {
        // Released before the second mutex is taken, so the two are not held together here.
        std::lock_guard lock(g_settings_mutex);
        g_settings.reset();
    }
    std::lock_guard lock(g_warned_mutex);
    g_warned.clear();
}

// Returns a copy, which stays usable after the snapshot is gone. A key set to null gives null, not
// the default.
Settings get_setting(std::string_view key, const Settings& default_value)
{
    auto settings = load_settings();
    const Settings* value = find_key(*settings, key);
    return value ? *value : default_value;
}

// 7.9 gives 7, -7.9 gives -7 and "015" gives 15; a boolean or null gives nothing.
std::optional<long long> whole_number_value(const Settings& value)
{
    if (value.is_number_integer()) {
        // is_number_integer is also true for unsigned values. One above the long long maximum is
        // refused here because the conversion would turn it negative.
        if (value.is_number_unsigned() &&
            value.get<unsigned long long>() > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
            return std::nullopt;
        }
        return value.get<long long>();
    }
    if (value.is_number_float()) {
        double d = std::trunc(value.get<double>());
        // The bound lies just under 2^63 (about 9.22e18), beyond which the cast is undefined. A
        // NaN fails the comparison and is refused too.
        if (std::fabs(d) < 9.0e18) {
            return static_cast<long long>(d);
        }
    } else if (value.is_string() && is_digit_text(value.get<std::string>())) {
        // The text is known to be digits, so the failure left to handle is a number too long for
        // long long.
        try {
            return std::stoll(value.get<std::string>());
        } catch (const std::out_of_range&) {
        }
    }
    return std::nullopt;
}

// The number 15 becomes "15" and 1.50 becomes "1.5".
std::optional<std::string> text_value(const Settings& value)
{
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_number()) {
        return value.dump();
    }
    return std::nullopt;
}

// A non-empty string is true whatever it says, "false" and "0" included.
bool json_truth(const Settings& value)
{
    switch (value.type()) {
    case Settings::value_t::null:
        return false;
    case Settings::value_t::boolean:
        return value.get<bool>();
    case Settings::value_t::number_integer:
    case Settings::value_t::number_unsigned:
    case Settings::value_t::number_float:
        return value.get<double>() != 0.0;
    case Settings::value_t::string:
        return !value.get_ref<const std::string&>().empty();
    case Settings::value_t::array:
    case Settings::value_t::object:
    case Settings::value_t::binary:
        return !value.empty();
    case Settings::value_t::discarded:
        break;
    }
    return false;
}

// An absent key gives the default silently; a null is present but not convertible, so it also
// warns.
long long setting_whole_number(const Settings& holder, std::string_view key, long long default_value,
                               std::string_view where)
{
    const Settings* value = find_key(holder, key);
    if (value == nullptr) {
        return default_value;
    }
    if (auto number = whole_number_value(*value)) {
        return *number;
    }
    warn_bad_type(where, key, *value);
    return default_value;
}

// An empty string is a valid text and is returned as it is, not replaced by the default.
std::string setting_text(const Settings& holder, std::string_view key, const std::string& default_value,
                         std::string_view where)
{
    const Settings* value = find_key(holder, key);
    if (value == nullptr) {
        return default_value;
    }
    if (auto text = text_value(*value)) {
        return *text;
    }
    warn_bad_type(where, key, *value);
    return default_value;
}

// There is no warning and no `where`, since each JSON value has a truth. A null gives false, not
// the default.
bool setting_bool(const Settings& holder, std::string_view key, bool default_value)
{
    const Settings* value = find_key(holder, key);
    if (value == nullptr) {
        return default_value;
    }
    return json_truth(*value);
}

// Copies the nested object, so the result may outlive holder.
Settings setting_object(const Settings& holder, std::string_view key, std::string_view where)
{
    return nested_object(holder, key, where);
}

long long decimal_places()
{
    // The temporary pointer lives to the end of the full expression, long enough for the reader to
    // return its own value.
    return setting_whole_number(*load_settings(), "decimal_places", DEFAULT_DECIMAL_PLACES);
}

std::string boucle_separator()
{
    return setting_text(*load_settings(), "boucle_separator", std::string(DEFAULT_BOUCLE_SEPARATOR));
}

long long rows_per_page()
{
    return setting_whole_number(*load_settings(), "rows_per_page", DEFAULT_ROWS_PER_PAGE);
}

long long coordonnees_rows_per_page()
{
    return setting_whole_number(*load_settings(), "coordonnees_rows_per_page", DEFAULT_COORDONNEES_ROWS_PER_PAGE);
}

std::string pdf_filename_pattern()
{
    const std::string default_pattern(DEFAULT_PDF_FILENAME_PATTERN);
    std::string pattern = setting_text(*load_settings(), "pdf_filename_pattern", default_pattern);
    // Only a truly empty text is replaced; a pattern made of blanks is kept.
    return pattern.empty() ? default_pattern : pattern;
}

std::string online_api_base_url()
{
    const auto settings = load_settings();
    return setting_text(nested_object(*settings, ONLINE_API), "base_url", "", ONLINE_API);
}

bool online_api_enabled()
{
    const auto settings = load_settings();
    return setting_bool(nested_object(*settings, ONLINE_API), "enabled", DEFAULT_ONLINE_API_ENABLED);
}

long long online_api_timeout_seconds()
{
    // Kept in a variable because api below refers into the snapshot over several statements, and
    // another thread may clear the cache in between.
    const auto settings = load_settings();
    const Settings& api = nested_object(*settings, ONLINE_API);
    constexpr std::string_view key = "timeout_seconds";
    // null stands for "not set" here, without the type warning.
    if (const Settings* value = find_key(api, key); value == nullptr || value->is_null()) {
        return DEFAULT_ONLINE_API_TIMEOUT_SECONDS;
    }
    const long long seconds = setting_whole_number(api, key, DEFAULT_ONLINE_API_TIMEOUT_SECONDS, ONLINE_API);
    // Tested after the conversion, so 0.4, cut to 0, also gives 8.
    return seconds == 0 ? DEFAULT_ONLINE_API_TIMEOUT_SECONDS : seconds;
}

// May return an empty or blank name when the file holds one; get_vendor_contact puts the default
// in its place.
std::string vendor_contact_name()
{
    const auto settings = load_settings();
    return setting_text(nested_object(*settings, VENDOR_CONTACT), "name", std::string(DEFAULT_VENDOR_CONTACT_NAME),
                        VENDOR_CONTACT);
}

std::string vendor_contact_email()
{
    const auto settings = load_settings();
    return setting_text(nested_object(*settings, VENDOR_CONTACT), "email", "", VENDOR_CONTACT);
}

// A phone written as a JSON number is accepted and comes back as its digits.
std::string vendor_contact_phone()
{
    const auto settings = load_settings();
    return setting_text(nested_object(*settings, VENDOR_CONTACT), "phone", "", VENDOR_CONTACT);
}

} // namespace bornelle::services
