/*
 * Checks how settings are loaded, merged, converted and cached. The first tests call
 * load_settings_files with explicit paths, which leaves the process-wide cache out of play; the
 * next hand parsed objects straight to the setting_ functions. The last ones go through
 * load_settings and get_setting, with the file locations steered by the fixture, and there a
 * change made directly on disk is seen only after clear_settings_cache. A missing or malformed
 * base throws SettingsError, a base that is not an object counts as empty, and a bad override is
 * ignored.
 */
#include "base/core/app_paths.h"
#include "base/core/settings_json.h"

#include "tests/support/scoped_env.h"
#include "tests/support/settings_override.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_folder.h"

#include "tests/support/case_names.h"
#include "tests/support/hostile_json.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using bornelle::services::Settings;
using namespace bornelle::services;
using bornelle::testing::ScopedEnv;
using bornelle::testing::TempDir;
using bornelle::testing::write_file;

namespace {

// Holds a plain value, an array and objects, so that each merge rule in the table below has
// something to act on.
const char* BASE = R"({
  "decimal_places": 2,
  "online_api": {"base_url": "https://base.example", "enabled": true, "timeout_seconds": 8},
  "list": [1, 2, 3],
  "vendor_contact": {"name": "Acme"}
})";

struct MergeCase {
    const char* rule;
    // A null pointer differs from an empty text: with null the file is not created at all.
    const char* override_text; // nullptr: no override file
    const char* expected;      // the merged settings, as JSON text
};

class SettingsMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(SettingsMerge, MergesOverrideOverBase)
{
    TempDir dir;
    write_file(dir / "settings.json", BASE);
    if (GetParam().override_text != nullptr) {
        write_file(dir / "settings.override.json", GetParam().override_text);
    }
    Settings merged = load_settings_files(dir / "settings.json", dir / "settings.override.json");
    // Comparing dumps makes the order of the keys count as well. The expected text is parsed first
    // so that its line breaks and spaces do not matter.
    EXPECT_EQ(merged.dump(), Settings::parse(GetParam().expected).dump());
}

const char* BASE_AS_IS = R"({"decimal_places": 2,
  "online_api": {"base_url": "https://base.example", "enabled": true, "timeout_seconds": 8},
  "list": [1, 2, 3], "vendor_contact": {"name": "Acme"}})";

// Objects are merged key by key, while any other type replaces the earlier value whole. A null is
// a value like the others: it replaces decimal_places and does not remove the key. In the last
// four rows the override is dropped entirely; the one with the byte order mark would otherwise set
// decimal_places to 3.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsMerge,
    ::testing::Values(MergeCase{"no_override_file", nullptr, BASE_AS_IS},
                      MergeCase{"nested_key_only_changes_that_key", R"({"online_api": {"base_url": "https://other"}})",
                                R"({"decimal_places": 2,
                      "online_api": {"base_url": "https://other", "enabled": true, "timeout_seconds": 8},
                      "list": [1, 2, 3], "vendor_contact": {"name": "Acme"}})"},
                      MergeCase{"text_replaces_whole_object", R"({"online_api": "off"})",
                                R"({"decimal_places": 2, "online_api": "off", "list": [1, 2, 3],
                      "vendor_contact": {"name": "Acme"}})"},
                      MergeCase{"array_replaces_array", R"({"list": [9]})",
                                R"({"decimal_places": 2,
                      "online_api": {"base_url": "https://base.example", "enabled": true, "timeout_seconds": 8},
                      "list": [9], "vendor_contact": {"name": "Acme"}})"},
                      MergeCase{"null_replaces_value", R"({"decimal_places": null})",
                                R"({"decimal_places": null,
                      "online_api": {"base_url": "https://base.example", "enabled": true, "timeout_seconds": 8},
                      "list": [1, 2, 3], "vendor_contact": {"name": "Acme"}})"},
                      MergeCase{"new_keys_come_last_in_override_order", R"({"z": 1, "a": 2})",
                                R"({"decimal_places": 2,
                      "online_api": {"base_url": "https://base.example", "enabled": true, "timeout_seconds": 8},
                      "list": [1, 2, 3], "vendor_contact": {"name": "Acme"}, "z": 1, "a": 2})"},
                      MergeCase{"override_with_bom_ignored", "\xEF\xBB\xBF{\"decimal_places\": 3}", BASE_AS_IS},
                      MergeCase{"override_with_syntax_error_ignored", R"({"decimal_places": 3,)", BASE_AS_IS},
                      MergeCase{"override_not_an_object_ignored", R"([1, 2])", BASE_AS_IS},
                      MergeCase{"override_not_utf8_ignored", "{\"name\": \"\xE9\"}", BASE_AS_IS}),
    bornelle::testing::RuleName());

// Parameterised cases run under the name Table/SettingsMerge, so this plain test can share the
// suite name.
TEST(SettingsMerge, KeepsKeyOrderOfBaseThenOverride)
{
    TempDir dir;
    write_file(dir / "settings.json", R"({"b": 1, "a": {"y": 1, "x": 2}})");
    write_file(dir / "settings.override.json", R"({"a": {"w": 3, "x": 4}, "c": 5})");
    Settings merged = load_settings_files(dir / "settings.json", dir / "settings.override.json");
    // Keys of the base keep their place even when overridden: "a" stays second and its "x" becomes
    // 4 where it stood. New keys go to the end of their own object, so "w" follows "x" inside "a",
    // and "c" comes last at the top.
    EXPECT_EQ(merged.dump(), R"({"b":1,"a":{"y":1,"x":4,"w":3},"c":5})");
}

TEST(SettingsLoad, BaseWhoseTopLevelIsNotAnObjectGivesEmptySettings)
{
    TempDir dir;
    write_file(dir / "settings.json", "[1, 2, 3]");
    // none.json is not created, so the result comes from the base alone.
    Settings merged = load_settings_files(dir / "settings.json", dir / "none.json");
    EXPECT_TRUE(merged.is_object());
    EXPECT_TRUE(merged.empty());
    // The empty object can be used like any other settings: a reader finds no key and returns its
    // default.
    EXPECT_EQ(setting_whole_number(merged, "rows_per_page", 15), 15);
}

struct BadBaseCase {
    const char* rule;
    // Optional, so that a missing file is not confused with one that exists but is empty.
    std::optional<std::string> content; // nothing: file missing
    const char* reason;                 // part of the message
};

class SettingsBadBase : public ::testing::TestWithParam<BadBaseCase> {};

TEST_P(SettingsBadBase, FailsNamingTheFile)
{
    TempDir dir;
    if (GetParam().content) {
        write_file(dir / "settings.json", *GetParam().content);
    }
    try {
        load_settings_files(dir / "settings.json", dir / "none.json");
        FAIL() << "expected SettingsError";
    } catch (const SettingsError& e) {
        std::string message = e.what();
        // The full path must be in the message, so that the user can tell which file to repair.
        EXPECT_NE(message.find((dir / "settings.json").string()), std::string::npos) << message;
        EXPECT_NE(message.find(GetParam().reason), std::string::npos) << message;
    }
}

// In the "bom" row the text after the mark is a valid empty object, so the mark alone causes the
// refusal.
INSTANTIATE_TEST_SUITE_P(Table, SettingsBadBase,
                         ::testing::Values(BadBaseCase{"missing", std::nullopt, "introuvable"},
                                           BadBaseCase{"syntax_error", std::string(R"({"a": )"), "parse error"},
                                           BadBaseCase{"bom", std::string("\xEF\xBB\xBF{}"), "BOM"}),
                         bornelle::testing::RuleName());

// One raw value from the shared list is placed in both roles, override and base, because the two
// must react in opposite ways.
class HostileSettingsFile : public ::testing::TestWithParam<bornelle::testing::HostileValue> {};

// An override survives reinstallation: one that is too deep, too long or
// holds a number out of range must be ignored, or every start would fail.
TEST_P(HostileSettingsFile, OverrideIsIgnoredAndBaseIsRefused)
{
    TempDir dir;
    const Settings base = Settings::parse(BASE);
    write_file(dir / "settings.json", BASE);
    // Next to the hostile value stands a valid decimal_places of 3. The result must equal the
    // base, which has 2, so the whole override is discarded and not merely the offending key.
    write_file(dir / "settings.override.json",
               bornelle::testing::with_raw_value(Settings{{"decimal_places", 3}}, "online_api", GetParam().raw));
    EXPECT_EQ(load_settings_files(dir / "settings.json", dir / "settings.override.json"), base);

    // The same value inside the base must throw: there is nothing below the base to fall back on.
    write_file(dir / "bad_base.json", bornelle::testing::with_raw_value(base, "online_api", GetParam().raw));
    EXPECT_THROW(load_settings_files(dir / "bad_base.json", dir / "none.json"), SettingsError);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileSettingsFile, ::testing::ValuesIn(bornelle::testing::hostile_values()),
                         bornelle::testing::RuleName());

struct WholeNumberCase {
    const char* rule;
    const char* json;
    long long expected;
};

class SettingsWholeNumber : public ::testing::TestWithParam<WholeNumberCase> {};

TEST_P(SettingsWholeNumber, ConvertsOrFallsBack)
{
    Settings holder = Settings::parse(GetParam().json);
    // The default is 15 and no row supplies 15 as its value, so an expected 15 means that the
    // fallback was taken.
    EXPECT_EQ(setting_whole_number(holder, "n", 15), GetParam().expected);
}

// Fractions are cut, not rounded down: -7.9 gives -7 and not -8. Text is accepted only when it is
// all digits, so "-3" falls back although the number -3 would fit. The twenty-digit number exceeds
// what a 64-bit integer holds and gives the default instead of a wrapped value.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsWholeNumber,
    ::testing::Values(WholeNumberCase{"absent", R"({})", 15}, WholeNumberCase{"integer", R"({"n": 20})", 20},
                      WholeNumberCase{"fraction_cut_toward_zero", R"({"n": 7.9})", 7},
                      WholeNumberCase{"negative_fraction_cut_toward_zero", R"({"n": -7.9})", -7},
                      WholeNumberCase{"digit_text", R"({"n": "42"})", 42},
                      WholeNumberCase{"letters_take_default", R"({"n": "abc"})", 15},
                      WholeNumberCase{"signed_text_takes_default", R"({"n": "-3"})", 15},
                      WholeNumberCase{"bool_takes_default", R"({"n": true})", 15},
                      WholeNumberCase{"object_takes_default", R"({"n": {}})", 15},
                      WholeNumberCase{"too_large_takes_default", R"({"n": 99999999999999999999})", 15}),
    bornelle::testing::RuleName());

struct TruthCase {
    const char* rule;
    const char* json;
    bool expected;
};

class SettingsTruth : public ::testing::TestWithParam<TruthCase> {};

TEST_P(SettingsTruth, FollowsJsonTruth)
{
    // With a default of true, each row that expects false proves that the stored value was read.
    EXPECT_EQ(setting_bool(Settings::parse(GetParam().json), "b", true), GetParam().expected);
}

// Null, zero and empty text, array or object count as false; other values count as true, whatever
// they contain, so "false" and [0] are both true. A null is not the same as an absent key: null
// gives false, absence gives the default.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsTruth,
    ::testing::Values(TruthCase{"absent_default", R"({})", true}, TruthCase{"false", R"({"b": false})", false},
                      TruthCase{"null", R"({"b": null})", false}, TruthCase{"zero", R"({"b": 0})", false},
                      TruthCase{"zero_float", R"({"b": 0.0})", false}, TruthCase{"empty_text", R"({"b": ""})", false},
                      TruthCase{"empty_array", R"({"b": []})", false}, TruthCase{"empty_object", R"({"b": {}})", false},
                      TruthCase{"text_false_is_true", R"({"b": "false"})", true},
                      TruthCase{"number", R"({"b": 2})", true}, TruthCase{"array", R"({"b": [0]})", true}),
    bornelle::testing::RuleName());

TEST(SettingsText, NumberIsTakenAsItsDecimalTextAndOtherTypesFallBack)
{
    Settings holder = Settings::parse(R"({"i": 12, "f": 1.5, "s": "abc", "b": false, "a": [1]})");
    EXPECT_EQ(setting_text(holder, "i", "d"), "12");
    EXPECT_EQ(setting_text(holder, "f", "d"), "1.5");
    EXPECT_EQ(setting_text(holder, "s", "d"), "abc");
    // A bool is not turned into the text "false"; like the array, it gives the default.
    EXPECT_EQ(setting_text(holder, "b", "d"), "d");
    EXPECT_EQ(setting_text(holder, "a", "d"), "d");
    EXPECT_EQ(setting_text(holder, "missing", "d"), "d");
}

TEST(SettingsObject, NestedObjectOrEmpty)
{
    Settings holder = Settings::parse(R"({"o": {"k": 1}, "t": "x"})");
    EXPECT_EQ(setting_object(holder, "o").dump(), R"({"k":1})");
    // A value of another type gives an empty object, as a missing key does, so a caller can look
    // up a nested key in the result without checking first.
    EXPECT_TRUE(setting_object(holder, "t").empty());
    EXPECT_TRUE(setting_object(holder, "missing").is_object());
}

// The process-wide cache, with the real file locations.
class SettingsCache : public ::testing::Test {
protected:
    // The base is written before the cache is cleared, so the first load in a test finds this file
    // and not settings left by an earlier test.
    void SetUp() override
    {
        write_file(m_resources / "app" / "config" / "settings.json", R"({"rows_per_page": 15})");
        clear_settings_cache();
    }
    void TearDown() override { clear_settings_cache(); }

    // Comes before m_resources_env because the variable's value is taken from this path during
    // construction.
    TempDir m_resources;
    ScopedEnv m_resources_env{"BORNELLE_RESOURCES_DIR", m_resources.path().string()};
    bornelle::testing::UserFolder m_user;
};

TEST_F(SettingsCache, ReadsOnceUntilCleared)
{
    bornelle::testing::SettingsOverride user_override(R"({"rows_per_page": 20})");
    // Keeps a shared pointer to the loaded settings, used below both to recognise the cached
    // object and to look at it after clearing.
    auto first = load_settings();
    EXPECT_EQ(get_setting("rows_per_page"), 20);
    // Behind the cache's back: only clearing it makes the change seen.
    write_file(user_override.path(), R"({"rows_per_page": 30})");
    // Compares pointers, not contents: the cache must hand out the very same object.
    EXPECT_EQ(load_settings(), first);
    EXPECT_EQ(get_setting("rows_per_page"), 20);
    clear_settings_cache();
    EXPECT_EQ(get_setting("rows_per_page"), 30);
    // Clearing drops the cache's hold on the object, but the pointer kept here keeps it alive with
    // the value 20, while new reads see 30.
    EXPECT_EQ((*first)["rows_per_page"], 20) << "a copy taken before clearing keeps its values";
    EXPECT_EQ(get_setting("absent", "fallback"), "fallback");
}

// The tests' override helper: read by the next load, and what was there
// before it comes back when it goes.
TEST_F(SettingsCache, TestOverrideIsReadAndPutsBackTheEarlierFile)
{
    // Written without the helper, as a file that was there beforehand. The cache is still empty
    // from SetUp, so no clearing is needed here.
    write_file(settings_override_path(), R"({"rows_per_page": 20})");
    {
        bornelle::testing::SettingsOverride user_override(R"({"rows_per_page": 30})");
        EXPECT_EQ(rows_per_page(), 30);
    }
    // Leaving the scope must both restore the file with 20 and make the next read load it, or the
    // cached 30 would still be returned.
    EXPECT_EQ(rows_per_page(), 20);
    {
        bornelle::testing::SettingsOverride user_override;
        // An empty override hides the earlier file while it lasts, so the value is the base's 15
        // and not 20.
        user_override.write("{}");
        EXPECT_EQ(rows_per_page(), 15);
    }
    EXPECT_EQ(rows_per_page(), 20);
}

TEST_F(SettingsCache, ConcurrentFirstCallsShareOneObject)
{
    // Sized in advance, so that each thread writes to its own element and the vector is not
    // reallocated while they run.
    std::vector<std::shared_ptr<const Settings>> seen(8);
    // Holds the threads back until all have been created, which raises the chance that they meet
    // in load_settings while the cache is still empty.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i] {
            while (!go) {
            }
            seen[i] = load_settings();
        });
    }
    go = true;
    for (auto& t : threads) {
        // The joins must come before the comparison, as they guarantee that the threads' writes to
        // seen are finished and visible here.
        t.join();
    }
    for (const auto& s : seen) {
        // Equality of shared pointers is equality of address: if two threads had each loaded their
        // own copy, this would fail even with identical contents.
        EXPECT_EQ(s, seen.front());
    }
}

} // namespace
