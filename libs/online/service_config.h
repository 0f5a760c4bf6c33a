#pragma once

#include "base/core/settings.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

namespace bornelle::online {

// Time-out used when the setting is absent, 0, null or not a whole number,
// and the longest one allowed.
inline constexpr std::chrono::seconds DEFAULT_TIMEOUT{services::DEFAULT_ONLINE_API_TIMEOUT_SECONDS};
inline constexpr std::chrono::seconds MAX_TIMEOUT{60};

struct ServiceConfig {
    std::string base_url; // trailing "/" removed
    bool enabled = true;
    // Bounds each request as a whole, not only each wait.
    std::chrono::milliseconds timeout = DEFAULT_TIMEOUT;
    // Trusted certificate authorities instead of the system's (tests).
    std::filesystem::path ca_file;
    // Set from another thread to end a request under way.
    const std::atomic<bool>* cancel = nullptr;
};

// The online_api object of the settings, read at each call.
ServiceConfig service_config_from_settings();

// The time-out rule applied to a number of seconds from the settings.
std::chrono::milliseconds clamp_timeout(long long seconds);

// Disabled or without an address: every operation returns at once, silently.
bool service_switched_off(const ServiceConfig& config);

// Why a set base address is refused, or empty when it is usable: not a web
// address, one holding a query or a fragment ("?" or "#"), or plain http to anything but a loopback address (nothing
// goes out in clear text). A refused address also means the service is off.
std::string base_url_refusal(const ServiceConfig& config);

} // namespace bornelle::online
