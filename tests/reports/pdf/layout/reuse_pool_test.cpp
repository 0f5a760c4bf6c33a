#include "reports/pdf/layout/reuse_pool.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace bornelle::services::layout {
namespace {

struct Counted {
    int id;
};

// An object comes back for the next holder; only when every object is lent
// is a new one made.
TEST(ReusePool, LendsIdleObjectsBeforeMakingNewOnes)
{
    ReusePool<Counted> pool;
    int made = 0;
    const auto make = [&] { return std::make_unique<Counted>(Counted{++made}); };
    {
        auto first = pool.take(make);
        auto second = pool.take(make);
        EXPECT_NE(first->id, second->id) << "two holders never share one object";
        EXPECT_EQ(pool.idle(), 0U);
    }
    EXPECT_EQ(pool.idle(), 2U);
    {
        auto again = pool.take(make);
        EXPECT_LE(again->id, 2) << "an idle object, not a new one";
    }
    EXPECT_EQ(made, 2);
}

// A failed make lends nothing and leaves the idle objects as they were.
TEST(ReusePool, AFailedMakeLeavesThePoolAsItWas)
{
    ReusePool<Counted> pool;
    {
        auto kept = pool.take([] { return std::make_unique<Counted>(Counted{1}); });
    }
    auto held = pool.take([] { return std::make_unique<Counted>(Counted{2}); });
    EXPECT_THROW(pool.take([]() -> std::unique_ptr<Counted> { throw std::runtime_error("no memory"); }),
                 std::runtime_error);
    EXPECT_EQ(pool.idle(), 0U);
    EXPECT_EQ(held->id, 1);
}

// Objects lent on threads that end stay in the pool for the others.
TEST(ReusePool, ObjectsOutliveTheThreadsThatHeldThem)
{
    ReusePool<Counted> pool;
    {
        std::jthread a([&] { auto lease = pool.take([] { return std::make_unique<Counted>(Counted{7}); }); });
    }
    EXPECT_EQ(pool.idle(), 1U);
    EXPECT_EQ(pool.take([] { return std::make_unique<Counted>(Counted{8}); })->id, 7);
}

} // namespace
} // namespace bornelle::services::layout
