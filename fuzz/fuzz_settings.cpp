// Feeds arbitrary bytes to the settings: the first half as settings.json,
// the rest as settings.override.json, merged as at every start. A bad base
// may only be refused with the settings' own error; a bad override is
// ignored. Every reader of the index then runs on the merged object.

#include "base/core/settings_json.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace {

void write(const std::filesystem::path& file, std::string_view bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace bornelle::services;
    static const std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() / ("fuzz_settings_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    write(folder / "settings.json", bytes.substr(0, size / 2));
    write(folder / "settings.override.json", bytes.substr(size / 2));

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
