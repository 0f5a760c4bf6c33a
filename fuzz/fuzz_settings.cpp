// Feeds arbitrary bytes to the settings: the first half as settings.json,
// the rest as settings.override.json, merged as at every start. A bad base
// may only be refused with the settings' own error; a bad override is
// ignored. Every reader of the index then runs on the merged object.

#include "base/core/settings_json.h"
#include "fuzz/input_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace bornelle::services;
    using bornelle::fuzz::write_input;
    const std::filesystem::path& folder = bornelle::fuzz::scratch_folder();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    write_input(folder / "settings.json", bytes.substr(0, size / 2));
    write_input(folder / "settings.override.json", bytes.substr(size / 2));

    Settings settings;
    try {
        settings = load_settings_files(folder / "settings.json", folder / "settings.override.json");
    } catch (const SettingsError&) {
        return 0;
    }
    if (!settings.is_object()) {
        std::abort();
    }
    for (const char* key : {"decimal_places", "rows_per_page", "coordonnees_rows_per_page"}) {
        (void)setting_whole_number(settings, key, 0);
    }
    (void)setting_text(settings, "boucle_separator", "");
    (void)setting_text(settings, "pdf_filename_pattern", "");
    const Settings api = setting_object(settings, "online_api", "online_api");
    (void)setting_text(api, "base_url", "", "online_api");
    (void)setting_bool(api, "enabled", true);
    (void)setting_whole_number(api, "timeout_seconds", 8, "online_api");
    const Settings contact = setting_object(settings, "vendor_contact", "vendor_contact");
    for (const char* key : {"name", "email", "phone"}) {
        (void)setting_text(contact, key, "", "vendor_contact");
    }
    // The merge over itself changes nothing.
    if (deep_merge(settings, settings) != settings) {
        std::abort();
    }
    return 0;
}
