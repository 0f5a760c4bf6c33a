#include "online/service_config.h"
#include "tests/support/case_names.h"
#include "tests/support/settings_override.h"
#include "tests/support/user_folder.h"

#include <gtest/gtest.h>

namespace bornelle::online {
namespace {

using namespace std::chrono_literals;
using testing::PrintTo;

// online_api is raw JSON that the test pastes in as a value, so it must be a complete JSON object
// on its own. The last three fields are what the config must hold after reading it.
struct ConfigCase {
    const char* rule;
    const char* online_api;
    std::string base_url;
    bool enabled;
    std::chrono::milliseconds timeout;
};

class ConfigFromSettings : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigFromSettings, FollowsTheRules)
{
    const ConfigCase& c = GetParam();
    // The folder is set up before the override and, since locals are destroyed in reverse order,
    // goes away after it. The config is read while both are alive.
    const testing::UserFolder user;
    // For TimeoutZeroIsEight the text becomes {"online_api":{"base_url":"","timeout_seconds":0}}.
    const testing::SettingsOverride user_override(std::string(R"({"online_api":)") + c.online_api + "}");
    const ServiceConfig config = service_config_from_settings();
    EXPECT_EQ(config.base_url, c.base_url);
    EXPECT_EQ(config.enabled, c.enabled);
    // The table gives seconds, which convert to milliseconds without loss: 2.9 must arrive as 2000
    // ms, not 2900, and 3600 as 60000 ms.
    EXPECT_EQ(config.timeout, c.timeout);
}

// The installed settings switch the service off; an override that does not
// name "enabled" keeps that.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigFromSettings,
    ::testing::Values(ConfigCase{"TrailingSlashesRemoved",
                                 R"({"base_url":"https://api.example.org///","timeout_seconds":5})",
                                 "https://api.example.org", false, 5s},
                      ConfigCase{"TimeoutZeroIsEight", R"({"base_url":"","timeout_seconds":0})", "", false, 8s},
                      ConfigCase{"TimeoutNullIsEight", R"({"timeout_seconds":null})", "", false, 8s},
                      ConfigCase{"TimeoutOfLettersIsEight", R"({"timeout_seconds":"soon"})", "", false, 8s},
                      ConfigCase{"TimeoutNegativeIsEight", R"({"timeout_seconds":-4})", "", false, 8s},
                      ConfigCase{"TimeoutFractionCut", R"({"timeout_seconds":2.9})", "", false, 2s},
                      ConfigCase{"TimeoutTextOfDigits", R"({"timeout_seconds":"3"})", "", false, 3s},
                      ConfigCase{"TimeoutCappedAtSixty", R"({"timeout_seconds":3600})", "", false, 60s},
                      ConfigCase{"EnabledByJsonTruth", R"({"enabled":"false"})", "", true, 8s},
                      ConfigCase{"DisabledByZero", R"({"enabled":0})", "", false, 8s}),
    testing::RuleName());

// refused is compared only when switched_off is false, so its value in the row "Empty" has no
// effect.
struct BaseCase {
    const char* rule;
    const char* base_url;
    bool switched_off;
    bool refused;
};

class BaseAddress : public ::testing::TestWithParam<BaseCase> {};

TEST_P(BaseAddress, OnlyHttpsOrLoopback)
{
    ServiceConfig config;
    config.base_url = GetParam().base_url;
    EXPECT_EQ(service_switched_off(config), GetParam().switched_off);
    if (!GetParam().switched_off) {
        EXPECT_EQ(!base_url_refusal(config).empty(), GetParam().refused);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BaseAddress,
                         ::testing::Values(BaseCase{"Empty", "", true, false},
                                           BaseCase{"Https", "https://api.example.org", false, false},
                                           BaseCase{"HttpLoopback", "http://127.0.0.1:9", false, false},
                                           BaseCase{"HttpLocalhost", "http://localhost:9", false, false},
                                           BaseCase{"HttpIpv6Loopback", "http://[::1]:9", false, false},
                                           BaseCase{"HttpElsewhere", "http://api.example.org", false, true},
                                           BaseCase{"NotAnAddress", "api", false, true},
                                           BaseCase{"HttpsWithPath", "https://api.example.org/api", false, false},
                                           BaseCase{"Query", "https://api.example.org/api?v=1", false, true},
                                           BaseCase{"Fragment", "https://api.example.org/api/#frag", false, true},
                                           BaseCase{"LoopbackFragment", "http://127.0.0.1:9/#", false, true},
                                           BaseCase{"QueryInHost", "https://api.example.org?", false, true}),
                         testing::RuleName());

} // namespace
} // namespace bornelle::online
