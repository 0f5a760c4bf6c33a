#include "online/online_client.h"
#include "tests/support/hanging_resolver.h"
#include "ui/online_task.h"

#include <gtest/gtest.h>

#include <QObject>

#include <chrono>
#include <memory>
#include <string>

namespace bornelle::ui {
namespace {

using namespace std::chrono_literals;
using testing::RESOLVER_TRY;

// The window closes while its request waits on a name lookup that never
// gets an answer: its tasks let go at once, so the program can end.
TEST(OnlineTaskClose, AnOwnerGoneDuringAHangingLookupWaitsForNoResolver)
{
    const std::string why = testing::with_hanging_resolver([](const testing::SilentNameServer& names) {
        auto window = std::make_unique<QObject>();
        online::ServiceConfig config;
        config.base_url = std::string("https://") + testing::HANGING_HOST;
        config.timeout = 60s;
        OnlineTask::start(*window, [config](const std::atomic<bool>& cancel) {
            online::ServiceConfig bounded = config;
            bounded.cancel = &cancel;
            online::OnlineClient(bounded).fetch_policy();
            return OnlineTask::Delivery{};
        });
        ASSERT_TRUE(names.wait_for_query(RESOLVER_TRY)) << "the name was never looked up";
        window.reset();
        EXPECT_FALSE(names.asked_again()) << "closing waited for the resolver's first try to run out";
    });
    if (!why.empty()) {
        GTEST_SKIP() << "no private namespace for a silent name server (needs root): " << why;
    }
}

} // namespace
} // namespace bornelle::ui
