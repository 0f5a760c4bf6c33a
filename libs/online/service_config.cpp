#include "online/service_config.h"

#include "base/core/settings.h"
#include "online/test_trust.h"
#include "online/web_url.h"
#include "platform/web_address.h"

namespace bornelle::online {

std::chrono::milliseconds clamp_timeout(long long seconds)
{
    if (seconds <= 0) {
        return DEFAULT_TIMEOUT;
    }
    if (seconds > MAX_TIMEOUT.count()) {
        return MAX_TIMEOUT;
    }
    return std::chrono::seconds(seconds);
}

ServiceConfig service_config_from_settings()
{
    ServiceConfig config;
    config.base_url = services::online_api_base_url();
    while (!config.base_url.empty() && config.base_url.back() == '/') {
        config.base_url.pop_back();
    }
    config.enabled = services::online_api_enabled();
    config.timeout = clamp_timeout(services::online_api_timeout_seconds());
    config.ca_file = test_trusted_ca();
    return config;
}

bool service_switched_off(const ServiceConfig& config)
{
    return !config.enabled || config.base_url.empty();
}

std::string base_url_refusal(const ServiceConfig& config)
{
    // The endpoint's path is appended: after a "?" or a "#" it would no
    // longer be a path, and every request would go to the same address.
    if (!platform::is_web_address(config.base_url) || config.base_url.find_first_of("?#") != std::string::npos) {
        return "adresse du service invalide";
    }
    if (!is_https_url(config.base_url) && !is_loopback_url(config.base_url)) {
        return "adresse du service sans https";
    }
    return {};
}

} // namespace bornelle::online
