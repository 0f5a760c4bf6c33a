/*
 * Checks the settings readers against a table in which a row gives a key, its reader and the text
 * expected when the value is absent, present or of the wrong type. The parameterised tests build a
 * settings file from the row, call the reader and compare; some also count the warnings captured
 * from the "settings" logger. Resources and user folder belong to the fixture, so no real
 * configuration is read. Settings are cached for the process, which is why the fixture clears the
 * cache after writing a base file and again at tear-down.
 */
#include "base/core/settings.h"

#include "tests/support/case_names.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/settings_override.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace bornelle::services {
namespace {

using testing::PrintTo;

// One key of the index, read through its reader, as text.
struct KeyCase {
    const char* rule;
    const char* in; // the object that holds the key, "" for the top level
    const char* key;
    // A plain function pointer, which the captureless lambdas of the table convert to. It returns
    // text so that number, bool and string readers fit in one table.
    std::string (*read)();
    std::string when_absent;
    // Raw JSON, so a text value brings its own quotes: "\"4\"" is the JSON text "4", while "3" is
    // the number 3.
    const char* present_json; // a value of the key's type
    std::string when_present;
    const char* wrong_json; // a value that cannot be converted
    std::string when_wrong;
    // False where any JSON value is accepted; the test then requires that no warning appears.
    bool wrong_warns;
};

// The reader's return type selects the overload. A plain int would be ambiguous, as it converts
// equally well to long long and to bool.
std::string text_of(long long value)
{
    return std::to_string(value);
}

std::string text_of(bool value)
{
    return value ? "true" : "false";
}

// A base settings file in a resources folder of our own, and a user folder
// of our own (no override unless a case writes one).
class SettingsFiles : public ::testing::Test {
protected:
    // Otherwise the next test could be served the settings loaded from this fixture's folder.
    void TearDown() override { clear_settings_cache(); }

    void write_base(const std::string& json)
    {
        testing::write_file(m_resources / "app" / "config" / "settings.json", json);
        clear_settings_cache();
    }

    // Declared before m_resources_env, whose initialiser reads this path; members are built in
    // this order and destroyed in reverse.
    testing::TempDir m_resources;
    testing::ScopedEnv m_resources_env{"BORNELLE_RESOURCES_DIR", m_resources.path().string()};
    testing::UserFolder m_user;
};

// Adds the parameter to SettingsFiles by a second base class, so that the plain TEST_F at the end
// can use the same files without a parameter.
class SettingsIndex : public SettingsFiles, public ::testing::WithParamInterface<KeyCase> {
protected:
    // {"key": value} or {"in": {"key": value}}.
    static std::string with_value(const KeyCase& c, const std::string& value)
    {
        // For "enabled" held in "online_api" with the value false this gives {"online_api":
        // {"enabled": false}}; with an empty holder, {"decimal_places": 3}.
        const std::string entry = "\"" + std::string(c.key) + "\": " + value;
        return *c.in ? "{\"" + std::string(c.in) + "\": {" + entry + "}}" : "{" + entry + "}";
    }
};

TEST_P(SettingsIndex, DefaultWhenAbsent)
{
    write_base("{}");
    EXPECT_EQ(GetParam().read(), GetParam().when_absent);
    // A nested key can be absent in two ways, with its holder missing or with its holder empty,
    // and both must give the default.
    if (*GetParam().in) {
        write_base("{\"" + std::string(GetParam().in) + "\": {}}");
        EXPECT_EQ(GetParam().read(), GetParam().when_absent) << "holding object without the key";
    }
}

TEST_P(SettingsIndex, ValueWhenPresent)
{
    write_base(with_value(GetParam(), GetParam().present_json));
    EXPECT_EQ(GetParam().read(), GetParam().when_present);
}

TEST_P(SettingsIndex, WrongTypeGivesTheDefaultAndOneWarningNamingTheKey)
{
    const KeyCase& c = GetParam();
    write_base(with_value(c, c.wrong_json));
    // Must exist before the first read, since the warning is given once and would otherwise be
    // missed.
    testing::LogCapture log("settings");
    EXPECT_EQ(c.read(), c.when_wrong);
    // The second read must repeat the value but not the warning, which the count below confirms.
    EXPECT_EQ(c.read(), c.when_wrong);
    const auto warnings = log.at(spdlog::level::warn);
    if (!c.wrong_warns) {
        EXPECT_TRUE(warnings.empty());
        return;
    }
    ASSERT_EQ(warnings.size(), 1u) << "once, however often the key is read";
    // Gives "online_api.timeout_seconds" for a nested key and the bare key at the top level. The "
    // (" in the search text keeps a longer name from matching.
    const std::string name = *c.in ? std::string(c.in) + "." + c.key : std::string(c.key);
    EXPECT_NE(warnings[0].text.find("Valeur de type inattendu pour le réglage " + name + " ("), std::string::npos)
        << warnings[0].text;
    EXPECT_NE(warnings[0].text.find("valeur par défaut utilisée"), std::string::npos) << warnings[0].text;
}

// A holding object of another type counts as empty: the default, with one
// warning naming that object (a base file that is not an object, silently).
TEST_P(SettingsIndex, HoldingObjectOfAnotherTypeGivesTheDefault)
{
    const KeyCase& c = GetParam();
    // A nested key has its holder replaced by the text "off". A top-level key has the whole file
    // wrapped in an array, as in [{"decimal_places": 3}], so the valid value inside must not be
    // found.
    write_base(*c.in ? "{\"" + std::string(c.in) + "\": \"off\"}" : "[" + with_value(c, c.present_json) + "]");
    testing::LogCapture log("settings");
    EXPECT_EQ(c.read(), c.when_absent);
    const auto warnings = log.at(spdlog::level::warn);
    if (!*c.in) {
        EXPECT_TRUE(warnings.empty());
        return;
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].text.find("réglage " + std::string(c.in) + " ("), std::string::npos) << warnings[0].text;
}

TEST_P(SettingsIndex, MissingBaseFileIsASettingsError)
{
    // No base file is written here, and the empty cache forces the reader to look for one.
    clear_settings_cache();
    try {
        GetParam().read();
        FAIL() << "expected SettingsError";
    } catch (const models::BornelleError& e) {
        EXPECT_NE(dynamic_cast<const SettingsError*>(&e), nullptr);
        const std::string message = e.what();
        // rfind with position 0 can match only at the start, so this tests a prefix.
        EXPECT_EQ(message.rfind("Fichier de configuration invalide ", 0), 0u) << message;
        EXPECT_NE(message.find("fichier illisible ou introuvable"), std::string::npos) << message;
    }
}

// The override of the user folder wins over the base file, key by key.
TEST_P(SettingsIndex, UserOverrideWinsOverTheBase)
{
    const KeyCase& c = GetParam();
    // The base gets the wrong value on purpose: if the override were not applied, the reader would
    // return when_wrong, which differs from when_present in each row.
    write_base(with_value(c, c.wrong_json));
    testing::SettingsOverride user_override(with_value(c, c.present_json));
    EXPECT_EQ(c.read(), c.when_present);
}

// Has to be defined above the table, whose rows take their expected separator from it.
const std::string EM_DASHES = "\u2014\u2014";

// Some present values also pin a conversion: 30.7 is cut to 30, the text "4" counts as 4 rows, and
// the number 123 becomes the phone text "123". A bool is not taken for a number or a text, so true
// falls back to 15 rows or to the default phone.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsIndex,
    ::testing::Values(
        KeyCase{"decimal_places", "", "decimal_places", [] { return text_of(decimal_places()); }, "2", "3", "3",
                "\"trois\"", "2", true},
        KeyCase{"boucle_separator", "", "boucle_separator", [] { return boucle_separator(); }, EM_DASHES, "\" - \"",
                " - ", "[\"-\"]", EM_DASHES, true},
        KeyCase{"rows_per_page", "", "rows_per_page", [] { return text_of(rows_per_page()); }, "15", "\"4\"", "4",
                "true", "15", true},
        KeyCase{"coordonnees_rows_per_page", "", "coordonnees_rows_per_page",
                [] { return text_of(coordonnees_rows_per_page()); }, "26", "30.7", "30", "{}", "26", true},
        KeyCase{"pdf_filename_pattern", "", "pdf_filename_pattern", [] { return pdf_filename_pattern(); },
                "{requisition}_{determination}.pdf", "\"{titre}.pdf\"", "{titre}.pdf", "null",
                "{requisition}_{determination}.pdf", true},
        KeyCase{"online_api_base_url", "online_api", "base_url", [] { return online_api_base_url(); }, "",
                "\"https://api.example.org/\"", "https://api.example.org/", "false", "", true},
        // Every JSON value has a truth: nothing is of the wrong type.
        KeyCase{"online_api_enabled", "online_api", "enabled", [] { return text_of(online_api_enabled()); }, "true",
                "false", "false", "\"non\"", "true", false},
        KeyCase{"online_api_timeout_seconds", "online_api", "timeout_seconds",
                [] { return text_of(online_api_timeout_seconds()); }, "8", "3", "3", "\"huit\"", "8", true},
        KeyCase{"vendor_contact_name", "vendor_contact", "name", [] { return vendor_contact_name(); },
                "Support Bornelle", "\"Géo Services\"", "Géo Services", "[]", "Support Bornelle", true},
        KeyCase{"vendor_contact_email", "vendor_contact", "email", [] { return vendor_contact_email(); }, "",
                "\"a@b.fr\"", "a@b.fr", "{}", "", true},
        KeyCase{"vendor_contact_phone", "vendor_contact", "phone", [] { return vendor_contact_phone(); }, "", "123",
                "123", "true", "", true}),
    testing::RuleName());

// Values that the index maps to the default although they are of the key's type.
TEST_F(SettingsFiles, DefaultAlsoForTheValuesTheIndexNames)
{
    struct Case {
        const char* rule;
        const char* json;
        std::string (*read)();
        std::string expected;
    };
    // An empty pattern and a timeout of 0 or null give the default. The last row goes the other
    // way: a single space is kept, as trimming is not the reader's task.
    const Case cases[] = {
        {"empty_pattern", R"({"pdf_filename_pattern": ""})", [] { return pdf_filename_pattern(); },
         "{requisition}_{determination}.pdf"},
        {"timeout_zero", R"({"online_api": {"timeout_seconds": 0}})",
         [] { return text_of(online_api_timeout_seconds()); }, "8"},
        {"timeout_null", R"({"online_api": {"timeout_seconds": null}})",
         [] { return text_of(online_api_timeout_seconds()); }, "8"},
        {"blank_name_is_kept_for_the_contact_to_trim", R"({"vendor_contact": {"name": " "}})",
         [] { return vendor_contact_name(); }, " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        write_base(c.json);
        testing::LogCapture log("settings");
        EXPECT_EQ(c.read(), c.expected);
        // The contrast with the table: there a null pattern gives the default with a warning,
        // while here a null timeout gives it silently.
        EXPECT_TRUE(log.at(spdlog::level::warn).empty()) << "a value of the key's type is no fault";
    }
}

} // namespace
} // namespace bornelle::services
