#include "platform/machine_identity.h"

#include <gtest/gtest.h>

namespace {

// The identity comes from the system (the registry's MachineGuid, or
// /etc/machine-id); a machine may lack it, and then callers use their own.
TEST(MachineIdentity, TrimmedAndStableWhenPresent)
{
    const auto first = platform::machine_identity();
    if (!first) {
        GTEST_SKIP() << "this machine has no identity of its own";
    }
    EXPECT_FALSE(first->empty());
    EXPECT_EQ(first->find_first_of(" \t\r\n"), std::string::npos);
    EXPECT_EQ(platform::machine_identity(), first);
}

} // namespace
