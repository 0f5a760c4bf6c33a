#include "update/smoke_test.h"

#include "base/core/logging.h"
#include "base/core/settings.h"
#include "online/version_compare.h"
#include "update/install_layout.h"

#include <exception>
#include <string_view>

namespace bornelle::update {

namespace {

std::string trimmed(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

} // namespace

bool same_version(const std::string& a, const std::string& b)
{
    const std::string x = trimmed(a);
    const std::string y = trimmed(b);
    return !online::is_newer_version(x, y) && !online::is_newer_version(y, x);
}

int run_smoke_test(const std::optional<std::string>& expect_version, const std::string& app_version,
                   const std::filesystem::path& root, const std::filesystem::path& resources)
{
    auto log = services::get_logger("smoke");
    log->info("Smoke-test demarre (version={}, expect={})", app_version, expect_version.value_or("None"));

    if (auto [ok, message] = critical_paths_ok(root, resources); !ok) {
        log->error("Smoke FAIL paths : {}", message);
        return SMOKE_FAIL_PATHS;
    }
    if (expect_version && !trimmed(*expect_version).empty() && !same_version(*expect_version, app_version)) {
        log->error("Smoke FAIL version : got {} expected {}", trimmed(app_version), trimmed(*expect_version));
        return SMOKE_FAIL_VERSION;
    }
    try {
        services::clear_settings_cache();
        services::ensure_settings_loaded();
    } catch (const std::exception& e) {
        log->error("Smoke FAIL import/init : {}", e.what());
        return SMOKE_FAIL_INIT;
    }
    log->info("Smoke-test OK");
    return SMOKE_OK;
}

} // namespace bornelle::update
