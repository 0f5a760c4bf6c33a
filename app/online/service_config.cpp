/*
 * Builds the online service's configuration from the "online_api" settings and judges whether it
 * can be used. An empty address counts as switched off, just like enabled set to false.
 * base_url_refusal gives the reason for refusing an address, or an empty text when it has none.
 */
#include "app/online/service_config.h"

#include "app/online/test_trust.h"
#include "app/online/web_url.h"
#include "app/services/core/settings.h"
#include "platform/web_address.h"

namespace bornelle::online {

std::chrono::milliseconds clamp_timeout(long long seconds)
{
    if (seconds <= 0) {
        return DEFAULT_TIMEOUT;
    }
    // Tested before the conversion, so that a huge setting cannot overflow when seconds become
    // milliseconds.
    if (seconds > MAX_TIMEOUT.count()) {
        return MAX_TIMEOUT;
    }
    return std::chrono::seconds(seconds);
}

ServiceConfig service_config_from_settings()
{
    const auto settings = services::load_settings();
    const services::Settings api = services::setting_object(*settings, "online_api");
    ServiceConfig config;
    config.base_url = services::setting_text(api, "base_url", "", "online_api");
    // A path ending in "/api//" becomes "/api"; a value of slashes alone becomes empty.
    while (!config.base_url.empty() && config.base_url.back() == '/') {
        config.base_url.pop_back();
    }
    config.enabled = services::setting_bool(api, "enabled", true);
    long long seconds = 0;
    // An absent or null value leaves 0, which clamp_timeout turns into the default.
    if (auto it = api.find("timeout_seconds"); it != api.end() && !it->is_null()) {
        seconds = services::setting_whole_number(api, "timeout_seconds", 0, "online_api");
    }
    config.timeout = clamp_timeout(seconds);
    config.ca_file = test_trusted_ca();
    return config;
}

bool service_switched_off(const ServiceConfig& config)
{
    return !config.enabled || config.base_url.empty();
}

std::string base_url_refusal(const ServiceConfig& config)
{
    if (!platform::is_web_address(config.base_url)) {
        return "adresse du service invalide";
    }
    if (!is_https_url(config.base_url) && !is_loopback_url(config.base_url)) {
        return "adresse du service sans https";
    }
    return {};
}

} // namespace bornelle::online
