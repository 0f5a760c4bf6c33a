#include "online/online_client.h"
#include "tests/support/case_names.h"
#include "tests/support/hanging_resolver.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace bornelle::online {
namespace {

using namespace std::chrono_literals;
using testing::HANGING_HOST;
using testing::LogCapture;
using testing::PrintTo;
using testing::RESOLVER_TRY;
using testing::SilentNameServer;

struct HangCase {
    const char* rule;
    // Set from another thread once the resolver has sent its query.
    bool cancel;
    // A piece of the one INFO line.
    const char* failure;
};

class HangingNameLookup : public ::testing::TestWithParam<HangCase> {};

// The request ends at its deadline or its cancel, while the resolver still
// waits for its first try: nothing waits for the lookup to give up.
TEST_P(HangingNameLookup, EndsTheRequestBeforeTheResolverGivesUp)
{
    const HangCase& c = GetParam();
    const std::string why = testing::with_hanging_resolver([&](const SilentNameServer& names) {
        std::atomic<bool> cancel{false};
        ServiceConfig config;
        config.base_url = std::string("https://") + HANGING_HOST;
        config.timeout = c.cancel ? 60s : 500ms;
        config.cancel = &cancel;
        std::thread canceller;
        if (c.cancel) {
            canceller = std::thread([&] {
                names.wait_for_query(RESOLVER_TRY);
                cancel = true;
            });
        }
        LogCapture log("online");
        EXPECT_FALSE(OnlineClient(config).fetch_policy());
        const bool asked_again = names.asked_again();
        if (canceller.joinable()) {
            canceller.join();
        }
        EXPECT_FALSE(asked_again) << "the request waited for the resolver's first try to run out";
        EXPECT_TRUE(names.wait_for_query(RESOLVER_TRY)) << "the name was never looked up";
        const auto lines = log.at(spdlog::level::info);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text.rfind("Policy ignorée : ", 0), 0u) << lines[0].text;
        EXPECT_NE(lines[0].text.find(c.failure), std::string::npos) << lines[0].text;
    });
    if (!why.empty()) {
        GTEST_SKIP() << "no private namespace for a silent name server (needs root): " << why;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HangingNameLookup,
                         ::testing::Values(HangCase{"Deadline", false, "délai dépassé (500 ms)"},
                                           HangCase{"Cancel", true, "requête interrompue"}),
                         testing::RuleName());

} // namespace
} // namespace bornelle::online
