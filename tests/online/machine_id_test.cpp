#include "online/machine_id.h"
#include "platform/machine_identity.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace bornelle::online {
namespace {

// Also true for an empty string, so the callers check the length too.
bool upper_hex(const std::string& text)
{
    return text.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

TEST(MachineId, IsTheCutUpperCaseHashOfTheIdentity)
{
    // SHA-256("Bornelle:abc") computed independently with sha256sum.
    EXPECT_EQ(machine_identifier_of("abc"), "61FC1DAF1EE4C69F56C5AEEABEA6127A");
}

TEST(MachineId, NeverTheRawIdentity)
{
    testing::TempDir dir;
    const std::string id = machine_identifier(dir / "online" / "machine_id");
    EXPECT_EQ(id.size(), 32u);
    EXPECT_TRUE(upper_hex(id));
    // A computer may report no identity; the test then checks only the form and the repeatability.
    if (auto identity = platform::machine_identity()) {
        EXPECT_EQ(id, machine_identifier_of(*identity));
        EXPECT_EQ(id.find(*identity), std::string::npos);
    }
    EXPECT_EQ(machine_identifier(dir / "online" / "machine_id"), id);
}

TEST(MachineId, WithoutIdentityARandomOneIsStoredOnce)
{
    testing::TempDir dir;
    const auto file = dir / "online" / "machine_id";
    const std::string first = machine_identifier_from(std::nullopt, file);
    const std::string stored = testing::read_file(file);
    EXPECT_EQ(stored.size(), 32u);
    EXPECT_TRUE(upper_hex(stored));
    // The file holds the random text, not the identifier, so the next call must hash it again to
    // give the same result.
    EXPECT_EQ(first, machine_identifier_of(stored));
    EXPECT_EQ(machine_identifier_from(std::nullopt, file), first);
}

TEST(MachineId, DamagedStoredIdentityIsReplaced)
{
    testing::TempDir dir;
    const auto file = dir / "machine_id";
    testing::write_file(file, "not an identity\n");
    const std::string id = machine_identifier_from(std::nullopt, file);
    EXPECT_NE(testing::read_file(file), "not an identity\n");
    EXPECT_EQ(id, machine_identifier_of(testing::read_file(file)));
}

} // namespace
} // namespace bornelle::online
