/*
 * Checks how the vendor contact is read from the settings: fields are trimmed, and a missing,
 * blank or malformed entry gives the default name with an empty email and phone. Each case writes
 * its own settings file into a temporary resources folder, points the environment at it and clears
 * the settings cache before reading.
 */
#include "base/core/vendor_contact.h"

#include "base/core/settings.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

using namespace bornelle::services;
using bornelle::testing::ScopedEnv;
using bornelle::testing::TempDir;
using bornelle::testing::write_file;

namespace {

struct ContactCase {
    const char* rule;
    const char* settings;
    VendorContact expected;
};

class VendorContactRules : public ::testing::TestWithParam<ContactCase> {};

TEST_P(VendorContactRules, TrimsAndDefaults)
{
    TempDir resources;
    // Stays empty, so that no file from the real LOCALAPPDATA folder of the machine can take part.
    TempDir user;
    ScopedEnv res_env("BORNELLE_RESOURCES_DIR", resources.path().string());
    ScopedEnv user_env("LOCALAPPDATA", user.path().string());
    write_file(resources / "app" / "config" / "settings.json", GetParam().settings);
    clear_settings_cache();
    VendorContact contact = get_vendor_contact();
    // Cleared a second time so that later tests in the same process don't get values cached from
    // this temporary folder.
    clear_settings_cache();
    EXPECT_EQ(contact.name, GetParam().expected.name);
    EXPECT_EQ(contact.email, GetParam().expected.email);
    EXPECT_EQ(contact.phone, GetParam().expected.phone);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VendorContactRules,
    ::testing::Values(
        ContactCase{"absent_object", "{}", {"Support Bornelle", "", ""}},
        ContactCase{"blank_name", R"({"vendor_contact": {"name": "   \t"}})", {"Support Bornelle", "", ""}},
        ContactCase{"no_break_spaces_are_blank",
                    "{\"vendor_contact\": {\"name\": \"\u00a0\u2003\"}}",
                    {"Support Bornelle", "", ""}},
        ContactCase{"trimmed_fields",
                    R"({"vendor_contact": {"name": "  Géo Services ", "email": " a@b.fr ", "phone": " 01 23 "}})",
                    {"Géo Services", "a@b.fr", "01 23"}},
        ContactCase{"not_an_object", R"({"vendor_contact": "x"})", {"Support Bornelle", "", ""}}),
    bornelle::testing::RuleName());

} // namespace
