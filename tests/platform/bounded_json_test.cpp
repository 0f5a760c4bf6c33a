#include "platform/bounded_json.h"

#include "tests/support/case_names.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using bornelle::testing::TempDir;
using bornelle::testing::write_file;
using Json = nlohmann::ordered_json;
using Kind = platform::JsonReadError::Kind;

constexpr platform::JsonBounds SMALL{.max_bytes = 64, .max_depth = 3};

struct BoundsCase {
    const char* rule;
    std::string text;
    std::optional<Kind> refused; // none: the text is parsed
};
using bornelle::testing::PrintTo;

class JsonBoundsTable : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(JsonBoundsTable, RefusesBeforeParsingOrParses)
{
    const BoundsCase& c = GetParam();
    if (!c.refused) {
        EXPECT_EQ(platform::parse_bounded_json<Json>(c.text, SMALL), Json::parse(c.text));
        return;
    }
    try {
        platform::parse_bounded_json<Json>(c.text, SMALL);
        FAIL() << "taken";
    } catch (const platform::JsonReadError& e) {
        EXPECT_EQ(e.kind(), *c.refused) << e.what();
    }
}

const BoundsCase BOUNDS[] = {
    {"DepthAtTheLimitIsTaken", R"({"a":[{"b":1}]})", std::nullopt},
    {"OneLevelTooDeep", R"({"a":[{"b":[]}]})", Kind::too_deep},
    {"BracketsInsideTextsDoNotCount", R"({"a":"[[[[{{{{"})", std::nullopt},
    {"EscapedQuoteKeepsTheTextOpen", R"({"a":"\"[[[["})", std::nullopt},
    {"EscapedBackslashClosesTheText", R"({"a":"\\", "b":[[[[]]]]})", Kind::too_deep},
    {"ClosingBracketsFirstDoNotHideDepth", "]]]][[[[", Kind::too_deep},
    {"SizeAtTheCapIsTaken", "\"" + std::string(62, 'x') + "\"", std::nullopt},
    {"OneByteOverTheCap", "\"" + std::string(63, 'x') + "\"", Kind::too_large},
    {"ByteOrderMark", "\xEF\xBB\xBF{}", Kind::byte_order_mark},
    {"SyntaxError", "{\"a\":", Kind::invalid},
    {"NotUtf8", "{\"a\":\"\xff\"}", Kind::invalid},
    {"NumberOutOfRange", R"({"a":1e400})", Kind::invalid},
    {"NegativeNumberOutOfRange", R"({"a":-1e400})", Kind::invalid},
};

INSTANTIATE_TEST_SUITE_P(Table, JsonBoundsTable, ::testing::ValuesIn(BOUNDS), bornelle::testing::RuleName());

TEST(BoundedJson, DeepTextIsRefusedWithoutParsing)
{
    // 200,000 levels overflowed the stack of nlohmann's printer and copy.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    EXPECT_EQ(platform::json_nesting_depth(deep, 64), 65u);
    try {
        platform::parse_bounded_json<nlohmann::json>(deep, {.max_bytes = deep.size(), .max_depth = 64});
        FAIL() << "taken";
    } catch (const platform::JsonReadError& e) {
        EXPECT_EQ(e.kind(), Kind::too_deep);
        EXPECT_STREQ(e.what(), "JSON trop imbrique (plus de 64 niveaux)");
    }
}

TEST(BoundedJson, FileLongerThanTheCapIsRefusedAtTheCap)
{
    TempDir dir;
    write_file(dir / "at_cap.json", "\"" + std::string(62, 'x') + "\"");
    write_file(dir / "long.json", "\"" + std::string(10000, 'x') + "\"");
    EXPECT_EQ(platform::read_bounded_json<Json>(dir / "at_cap.json", SMALL), std::string(62, 'x'));
    try {
        platform::read_bounded_json<Json>(dir / "long.json", SMALL);
        FAIL() << "taken";
    } catch (const platform::JsonReadError& e) {
        EXPECT_EQ(e.kind(), Kind::too_large);
        EXPECT_STREQ(e.what(), "fichier JSON trop volumineux (plus de 64 octets)");
    }
}

TEST(BoundedJson, UnreadableFileIsAFileError)
{
    TempDir dir;
    EXPECT_THROW(platform::read_bounded_json<Json>(dir / "missing.json", SMALL), std::filesystem::filesystem_error);
    EXPECT_THROW(platform::read_bounded_json<Json>(dir.path(), SMALL), std::filesystem::filesystem_error);
}

} // namespace
