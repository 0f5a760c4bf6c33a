#pragma once

#include "base/models/errors.h"

#include <string>
#include <string_view>

// The settings as the application reads them: one typed reader per key of
// the index, with no JSON in sight (the merged object and its conversions
// are in settings_json.h, for the settings code and its tests).
namespace bornelle::services {

// The base settings file is missing, unreadable or not valid JSON; the
// program cannot start without it. what() names the file and the fault.
class SettingsError : public models::BornelleError {
public:
    using models::BornelleError::BornelleError;
};

// Reads and merges the two settings files unless already done, once per
// process also when the first calls come from several threads at once.
// Throws SettingsError.
void ensure_settings_loaded();

// The next read of a setting reads the files again.
void clear_settings_cache();

// ---- The index of settings keys, in its order. ----
// Each reader takes the current settings (loading them on first use, so it
// may throw SettingsError) and converts the key's value by its type: a whole
// number is a JSON number (a fraction cut toward zero) or a text of digits;
// a text is a text or a JSON number as its decimal text; a boolean follows
// JSON truth. A value of a type that cannot be converted, or a nested
// object that is not an object, gives the default and one WARNING naming
// the key.

// decimal_places: whole number.
inline constexpr long long DEFAULT_DECIMAL_PLACES = 2;
long long decimal_places();

// boucle_separator: text; two U+2014 EM DASH.
inline constexpr std::string_view DEFAULT_BOUCLE_SEPARATOR = "\u2014\u2014";
std::string boucle_separator();

// rows_per_page: whole number.
inline constexpr long long DEFAULT_ROWS_PER_PAGE = 15;
long long rows_per_page();

// coordonnees_rows_per_page: whole number.
inline constexpr long long DEFAULT_COORDONNEES_ROWS_PER_PAGE = 26;
long long coordonnees_rows_per_page();

// pdf_filename_pattern: text; the default also when empty.
inline constexpr std::string_view DEFAULT_PDF_FILENAME_PATTERN = "{requisition}_{determination}.pdf";
std::string pdf_filename_pattern();

// online_api: object, empty when absent, holding the three keys below.

// online_api.base_url: text; empty (the service off) by default.
std::string online_api_base_url();

// online_api.enabled: boolean.
inline constexpr bool DEFAULT_ONLINE_API_ENABLED = true;
bool online_api_enabled();

// online_api.timeout_seconds: whole number; the default also when null or 0.
inline constexpr long long DEFAULT_ONLINE_API_TIMEOUT_SECONDS = 8;
long long online_api_timeout_seconds();

// vendor_contact: object, empty when absent, holding the three keys below.

// vendor_contact.name: text.
inline constexpr std::string_view DEFAULT_VENDOR_CONTACT_NAME = "Support Bornelle";
std::string vendor_contact_name();

// vendor_contact.email: text, empty by default.
std::string vendor_contact_email();

// vendor_contact.phone: text, empty by default.
std::string vendor_contact_phone();

} // namespace bornelle::services
