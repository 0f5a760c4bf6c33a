#include "online/service_text.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <string>

namespace bornelle::online {
namespace {

using testing::PrintTo;

std::string repeated(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

struct VisibleCase {
    const char* rule;
    std::string in;
    std::string out;
};

class VisibleText : public ::testing::TestWithParam<VisibleCase> {};

TEST_P(VisibleText, DropsWhatWouldChangeHowTheTextReads)
{
    EXPECT_EQ(visible_text(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VisibleText,
    ::testing::Values(VisibleCase{"PlainTextUnchanged", "Nouveauté : été 2026\n\tfin", "Nouveauté : été 2026\n\tfin"},
                      VisibleCase{"RightToLeftOverride", "facture\u202Efdp.exe", "facturefdp.exe"},
                      VisibleCase{"EveryEmbeddingAndOverride", "a\u202Ab\u202Bc\u202Cd\u202De\u202Ef", "abcdef"},
                      VisibleCase{"EveryIsolate", "a\u2066b\u2067c\u2068d\u2069e", "abcde"},
                      VisibleCase{"DirectionMarks", "a\u200Eb\u200Fc\u061Cd", "abcd"},
                      VisibleCase{"ZeroWidthCharacters", "pay\u200Bpal\u200C.\u200Dcom\u2060", "paypal.com"},
                      VisibleCase{"ByteOrderMarkAndSoftHyphen", "\uFEFFmise\u00ADà\u00ADjour", "miseàjour"},
                      VisibleCase{"Tags", "drapeau\U000E0001\U000E0066\U000E007F", "drapeau"},
                      VisibleCase{"VisibleNeighboursKept", "\u2010\u2011\u2030\u2070\uFEFE",
                                  "\u2010\u2011\u2030\u2070\uFEFE"},
                      // An overlong form of U+202E is not UTF-8: left to the one who decodes it.
                      VisibleCase{"BytesNotUtf8LeftAlone", "a\xe0\x80\xaa\xff", "a\xe0\x80\xaa\xff"}),
    testing::RuleName());

struct ShortenCase {
    const char* rule;
    std::string in;
    std::size_t max_chars;
    std::string out;
};

class ShortenedText : public ::testing::TestWithParam<ShortenCase> {};

TEST_P(ShortenedText, KeepsAtMostTheCharactersAsked)
{
    EXPECT_EQ(shortened_text(GetParam().in, GetParam().max_chars), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShortenedText,
    ::testing::Values(ShortenCase{"ShortUnchanged", "Annonce", 300, "Annonce"},
                      ShortenCase{"ExactlyTheLimit", std::string(300, 't'), 300, std::string(300, 't')},
                      ShortenCase{"OneOver", std::string(301, 't'), 300, std::string(300, 't') + "…"},
                      ShortenCase{"CountsCharactersNotBytes", repeated("é", 301), 300, repeated("é", 300) + "…"},
                      ShortenCase{"FourByteCharacters", repeated("😀", 4), 3, repeated("😀", 3) + "…"},
                      ShortenCase{"ByteNotUtf8CountsAsOne", "\xff\xff\xff", 2, "\xff\xff…"}),
    testing::RuleName());

} // namespace
} // namespace bornelle::online
