/*
 * Picks the start-up options out of the raw arguments and looks for the application icon on disk,
 * using only the standard library.
 */
#include "apps/bornelle/early_args.h"

#include <string_view>

namespace bornelle {

EarlyOptions _parse_early_args(const std::vector<std::string>& argv)
{
    constexpr std::string_view VERSION = "--version";
    constexpr std::string_view SMOKE = "--update-smoke-test";
    constexpr std::string_view EXPECT = "--expect-version";
    constexpr std::string_view EXPECT_JOINED = "--expect-version=";

    EarlyOptions options;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        if (arg == VERSION) {
            options.version_requested = true;
        } else if (arg == SMOKE) {
            options.smoke_requested = true;
        } else if (arg == EXPECT) {
            if (i + 1 < argv.size()) {
                // The value is consumed here, so "--expect-version --version" expects "--version"
                // and does not request the version.
                options.expected_version = argv[++i];
            }
        } else if (arg.starts_with(EXPECT_JOINED)) {
            // With nothing after the "=", the value is set but empty, which differs from not set.
            options.expected_version = arg.substr(EXPECT_JOINED.size());
        }
    }
    return options;
}

std::optional<std::filesystem::path> find_app_icon(const std::filesystem::path& resources)
{
    const std::filesystem::path assets = resources / "app" / "ui" / "assets";
    for (const char* name : {"bornelle.ico", "bornelle.png"}) {
        std::error_code ec;
        // With ec, a path that cannot be examined counts as absent instead of throwing.
        if (std::filesystem::exists(assets / name, ec)) {
            return assets / name;
        }
    }
    return std::nullopt;
}

} // namespace bornelle
