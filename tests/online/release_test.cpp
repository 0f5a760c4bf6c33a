#include "online/json_answer.h"
#include "online/online_client.h"
#include "tests/support/case_names.h"
#include "tests/support/hostile_json.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace bornelle::online {
namespace {

using testing::PrintTo;

// Mixes upper and lower case so that the change to SHA_LOWER, which is the same 64 digits, can be
// seen in the result.
const std::string SHA = "ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789";
const std::string SHA_LOWER = "abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789";

// The expected fields of an offer. The table fills them by position, so a field added or moved
// here changes the meaning of the rows.
struct Offer {
    std::string version;
    std::string url;
    bool mandatory;
    std::optional<std::string> min_version;
    std::optional<std::string> sha256;
    std::string package_type;
    bool auto_update;
};

// An empty offer means that the release must give none.
struct ReleaseCase {
    const char* rule;
    const char* release;
    std::optional<Offer> offer;
};

class Release : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(Release, GivesTheOfferOfItsRules)
{
    const ReleaseCase& c = GetParam();
    std::string text = c.release;
    // Each search starts again from the beginning. The loop ends because the inserted digits
    // contain no $SHA themselves.
    for (std::size_t at = text.find("$SHA"); at != std::string::npos; at = text.find("$SHA")) {
        text.replace(at, 4, SHA);
    }
    const auto got = update_from_json(Json::parse(text), "1.3.3");
    // After this check both optionals are filled or both are empty, so one test of got is enough
    // before reading either.
    ASSERT_EQ(got.has_value(), c.offer.has_value());
    if (!got) {
        return;
    }
    // The version is trimmed. The row with a piece of twenty nines, too large for 64 bits, must
    // still count as newer than 1.3.3 and come back unchanged.
    EXPECT_EQ(got->version, c.offer->version);
    // When url is empty, download_url is used instead, also trimmed.
    EXPECT_EQ(got->url, c.offer->url);
    // A min_version above the installed one makes the update mandatory even against an explicit
    // false: 1.3.4 does, 1.3.3 does not. The flag itself follows JSON truth, so the non-empty text
    // "false" counts as true.
    EXPECT_EQ(got->mandatory, c.offer->mandatory);
    EXPECT_EQ(got->min_version, c.offer->min_version);
    // A hash that is too short, not hexadecimal or not a text is treated as absent, and the offer
    // itself remains. A good one is trimmed and put in lower case.
    EXPECT_EQ(got->sha256, c.offer->sha256);
    // The type is trimmed and put in lower case, so " MSI " gives msi. A missing or blank type
    // gives innosetup.
    EXPECT_EQ(got->package_type, c.offer->package_type);
    // True only with a usable hash, the innosetup type and no refusal by the service. With a hash
    // and no flag it is true; the flag 0 turns it off, and a flag of true without a hash does not
    // turn it on.
    EXPECT_EQ(got->auto_update, c.offer->auto_update);
}

const char* const U = "https://dl.example.org/b.exe";

// Rows without a usable version or address expect no offer, not an exception.
INSTANTIATE_TEST_SUITE_P(
    Table, Release,
    ::testing::Values(
        ReleaseCase{"SameVersionIsNoOffer", R"({"version":"1.3.3","url":"https://dl.example.org/b.exe"})", {}},
        ReleaseCase{"OlderVersionIsNoOffer", R"({"version":"1.2.9","url":"https://dl.example.org/b.exe"})", {}},
        ReleaseCase{"NoVersion", R"({"url":"https://dl.example.org/b.exe"})", {}},
        ReleaseCase{"BlankVersion", R"({"version":"  ","url":"https://dl.example.org/b.exe"})", {}},
        ReleaseCase{"VersionNotAText", R"({"version":1.4,"url":"https://dl.example.org/b.exe"})", {}},
        ReleaseCase{"NoAddress", R"({"version":"1.4.0"})", {}},
        ReleaseCase{"DownloadUrlWhenUrlEmpty",
                    R"({"version":" 1.4.0 ","url":"","download_url":" https://dl.example.org/b.exe "})",
                    Offer{"1.4.0", U, false, {}, {}, "innosetup", false}},
        ReleaseCase{"ShaWithoutPackageTypeOrFlag",
                    R"({"version":"1.4.0","url":"https://dl.example.org/b.exe","sha256":" $SHA "})",
                    Offer{"1.4.0", U, false, {}, SHA_LOWER, "innosetup", true}},
        ReleaseCase{"AutoUpdateWithoutSha",
                    R"({"version":"1.4.0","url":"https://dl.example.org/b.exe","auto_update":true})",
                    Offer{"1.4.0", U, false, {}, {}, "innosetup", false}},
        ReleaseCase{
            "OtherPackageTypeNeverAuto",
            R"({"version":"1.4.0","url":"https://dl.example.org/b.exe","sha256":"$SHA","package_type":" MSI ","auto_update":true})",
            Offer{"1.4.0", U, false, {}, SHA_LOWER, "msi", false}},
        ReleaseCase{"BlankPackageTypeIsInnosetup",
                    R"({"version":"1.4.0","url":"https://dl.example.org/b.exe","sha256":"$SHA","package_type":"  "})",
                    Offer{"1.4.0", U, false, {}, SHA_LOWER, "innosetup", true}},
        ReleaseCase{"AutoUpdateRefusedByService",
                    R"({"version":"1.4.0","url":"https://dl.example.org/b.exe","sha256":"$SHA","auto_update":0})",
                    Offer{"1.4.0", U, false, {}, SHA_LOWER, "innosetup", false}},
        ReleaseCase{
            "MinVersionNewerMakesMandatory",
            R"({"version":"1.4.0","url":"https://dl.example.org/b.exe","min_version":"1.3.4","mandatory":false})",
            Offer{"1.4.0", U, true, "1.3.4", {}, "innosetup", false}},
        ReleaseCase{"MinVersionNotNewer",
                    R"({"version":"1.4.0","url":"https://dl.example.org/b.exe","min_version":"1.3.3"})",
                    Offer{"1.4.0", U, false, "1.3.3", {}, "innosetup", false}},
        ReleaseCase{"MandatoryTextFalseIsTrue",
                    R"({"version":"1.4.0","url":"https://dl.example.org/b.exe","mandatory":"false"})",
                    Offer{"1.4.0", U, true, {}, {}, "innosetup", false}},
        ReleaseCase{
            "ShaOfZerosIsAbsent",
            R"({"version":"1.4.0","url":"https://dl.example.org/b.exe","sha256":"0000000000000000000000000000000000000000000000000000000000000000"})",
            Offer{"1.4.0", U, false, {}, {}, "innosetup", false}},
        ReleaseCase{"ShortShaIsAbsent", R"({"version":"1.4.0","url":"https://dl.example.org/b.exe","sha256":"abc"})",
                    Offer{"1.4.0", U, false, {}, {}, "innosetup", false}},
        ReleaseCase{
            "NonHexShaIsAbsent",
            R"({"version":"1.4.0","url":"https://dl.example.org/b.exe","sha256":"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz"})",
            Offer{"1.4.0", U, false, {}, {}, "innosetup", false}},
        ReleaseCase{"ShaNotATextIsAbsent",
                    R"({"version":"1.4.0","url":"https://dl.example.org/b.exe","sha256":{"a":1}})",
                    Offer{"1.4.0", U, false, {}, {}, "innosetup", false}},
        ReleaseCase{"MinVersionNotATextIsAbsent",
                    R"({"version":"1.4.0","url":"https://dl.example.org/b.exe","min_version":[9]})",
                    Offer{"1.4.0", U, false, {}, {}, "innosetup", false}},
        ReleaseCase{"HugeVersionPiece", R"({"version":"1.99999999999999999999","url":"https://dl.example.org/b.exe"})",
                    Offer{"1.99999999999999999999", U, false, {}, {}, "innosetup", false}}),
    testing::RuleName());

struct RefusedAddressCase {
    const char* rule;
    const char* url;
};

class ReleaseAddress : public ::testing::TestWithParam<RefusedAddressCase> {};

// 1.4.0 is newer than 1.3.3, so the address matters. An address that is present but refused
// throws, whereas a missing one simply gives no offer.
TEST_P(ReleaseAddress, RefusedForANewerVersion)
{
    // A braced list of pairs that each begin with a text becomes a JSON object, not an array.
    Json release = {{"version", "1.4.0"}, {"url", GetParam().url}};
    EXPECT_THROW(update_from_json(release, "1.3.3"), AnswerError);
}

INSTANTIATE_TEST_SUITE_P(Table, ReleaseAddress,
                         ::testing::Values(RefusedAddressCase{"FileScheme", "file:///C:/Windows/calc.exe"},
                                           RefusedAddressCase{"Relative", "/downloads/b.exe"},
                                           RefusedAddressCase{"Credentials", "https://a:b@dl.example.org/b.exe"},
                                           RefusedAddressCase{"Ftp", "ftp://dl.example.org/b.exe"}),
                         testing::RuleName());

// Of the six entries, the one without an id, the one with id 0, the plain text and the null are
// dropped. Those with ids 7 and "abc" stay, in their order.
TEST(Policy, KeepsOnlyObjectsWithATrueId)
{
    const Json policy = Json::parse(R"({"maintenance":"yes","announcement":"  Bonjour  ",
        "announcements":[{"title":"no id"},{"id":0},"text",{"id":7,"title":"T"},{"id":"abc"},null]})");
    const PolicyInfo info = policy_from_json(policy);
    EXPECT_TRUE(info.maintenance);
    EXPECT_EQ(info.announcement, "Bonjour");
    ASSERT_EQ(info.announcements.size(), 2u);
    EXPECT_EQ(info.announcements[0].at("id"), 7);
    // A text id is true by JSON truth; the announcement step decides on it.
    EXPECT_EQ(info.announcements[1].at("id"), "abc");
}

// An empty array counts as false, and a null announcement becomes an empty text. A lone object in
// place of the list is not taken as one announcement.
TEST(Policy, FieldsOfAnotherTypeGiveTheDefaults)
{
    const PolicyInfo info =
        policy_from_json(Json::parse(R"({"maintenance":[],"announcement":null,"announcements":{"id":1}})"));
    EXPECT_FALSE(info.maintenance);
    EXPECT_EQ(info.announcement, "");
    EXPECT_TRUE(info.announcements.empty());
}

struct AnswerCase {
    const char* rule;
    std::string body;
    bool accepted;
};

class Answer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(Answer, OnlyAnObjectIsAccepted)
{
    if (GetParam().accepted) {
        EXPECT_TRUE(parse_answer(GetParam().body).is_object());
    } else {
        // The check wants this exception type whatever the cause, so an error of the JSON parser
        // itself must not escape unchanged.
        EXPECT_THROW(parse_answer(GetParam().body), AnswerError);
    }
}

// The outer object counts as a level: with 63 arrays inside it there are 64 levels, which is
// accepted, and with 64 arrays there are 65, which is refused. Brackets inside a text are not
// levels. The body must be one value only, so "{} {}" fails although each half is valid.
INSTANTIATE_TEST_SUITE_P(
    Table, Answer,
    ::testing::Values(AnswerCase{"Object", R"({"a":[1,{"b":"é"}]})", true}, AnswerCase{"TopLevelArray", "[1,2]", false},
                      AnswerCase{"TopLevelText", "\"x\"", false}, AnswerCase{"Empty", "", false},
                      AnswerCase{"NotJson", "<html>", false}, AnswerCase{"NotUtf8InString", "{\"a\":\"\xff\"}", false},
                      AnswerCase{"Latin1OutsideString", "{\"a\":1}\xe9", false},
                      AnswerCase{"TrailingGarbage", "{} {}", false},
                      AnswerCase{"SixtyFourLevels", "{\"a\":" + std::string(63, '[') + std::string(63, ']') + "}",
                                 true},
                      AnswerCase{"TooDeep", "{\"a\":" + std::string(64, '[') + std::string(64, ']') + "}", false},
                      AnswerCase{"BracketsInStringsDoNotCount", "{\"a\":\"" + std::string(500, '[') + "\"}", true},
                      AnswerCase{"HalfAMillionNested", std::string(500000, '[') + std::string(500000, ']'), false}),
    testing::RuleName());

class HostileAnswer : public ::testing::TestWithParam<testing::HostileValue> {};

// The answer's own error, never one of nlohmann's exceptions (1e400 used to
// escape as its out_of_range).
TEST_P(HostileAnswer, IsTheAnswersOwnError)
{
    const std::string body =
        testing::with_raw_value(Json{{"url", "https://x.example/s.exe"}}, "version", GetParam().raw);
    try {
        parse_answer(body);
        FAIL() << "taken";
    } catch (const AnswerError& e) {
        const std::string message = e.what();
        const std::string rule = GetParam().rule;
        const char* expected = rule == "DeepValue"  ? "JSON trop imbriqué"
                               : rule == "HugeFile" ? "réponse trop longue"
                                                    : "JSON illisible ou non UTF-8";
        EXPECT_TRUE(message.starts_with(expected)) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HostileAnswer, ::testing::ValuesIn(testing::hostile_values()), testing::RuleName());

TEST(EventBody, KeysInOrderAsciiOnly)
{
    EXPECT_EQ(event_body(7, "ab12cd", "impression"),
              R"({"announcement_id":7,"mid":"AB12CD","event_type":"impression"})");
    // Only ASCII letters are put in upper case: é stays e9, where its capital would be c9, and is
    // written as an escape. A negative id passes through as it is.
    EXPECT_EQ(event_body(-3, "é", "click"), R"({"announcement_id":-3,"mid":"\u00e9","event_type":"click"})");
}

} // namespace
} // namespace bornelle::online
