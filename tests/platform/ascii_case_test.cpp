/*
 * Checks ASCII case conversion and the comparisons that ignore ASCII case. Bytes outside ASCII
 * must come through unchanged, so UTF-8 text stays intact and an accented capital does not equal
 * its small letter.
 */
#include "platform/ascii_case.h"

#include <gtest/gtest.h>

namespace {

TEST(AsciiCase, LowersAsciiLettersOnly)
{
    EXPECT_EQ(platform::ascii_lower("Point ID \xc3\x89t\xc3\xa9 [Z]"), "point id \xc3\x89t\xc3\xa9 [z]");
    // '@' and '[' are the neighbours of 'A' and 'Z', so a range check that is off by one would
    // change them.
    EXPECT_EQ(platform::ascii_lower('@'), '@');
    EXPECT_EQ(platform::ascii_lower('['), '[');
}

TEST(AsciiCase, RaisesAsciiLettersOnly)
{
    EXPECT_EQ(platform::ascii_upper("machine-7f \xc3\xa9t\xc3\xa9 [z]"), "MACHINE-7F \xc3\xa9T\xc3\xa9 [Z]");
    EXPECT_EQ(platform::ascii_upper('`'), '`');
    EXPECT_EQ(platform::ascii_upper('{'), '{');
}

TEST(AsciiCase, ComparesIgnoringAsciiCase)
{
    struct Case {
        const char* rule;
        const char* a;
        const char* b;
        bool equal;
    };
    // "@[" and "`{" differ only in bit 0x20 of each character, as a capital and its small letter
    // do; a comparison that just masks that bit would call them equal.
    const Case cases[] = {
        {"case ignored", "R1.PDF", "r1.pdf", true},
        {"lengths differ", "r1", "r1 ", false},
        {"non-ASCII bytes compared as they are", "\xc3\x89", "\xc3\xa9", false},
        {"letters next to the alphabet stay apart", "@[", "`{", false},
        {"both empty", "", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::iequals_ascii(c.a, c.b), c.equal) << c.rule;
    }
    EXPECT_TRUE(platform::starts_with_ascii_nocase("HTTPS://x", "https://"));
    // A text shorter than the prefix must give false.
    EXPECT_FALSE(platform::starts_with_ascii_nocase("http", "https://"));
    EXPECT_TRUE(platform::ends_with_ascii_nocase("Rapport.HTML", ".html"));
    EXPECT_FALSE(platform::ends_with_ascii_nocase("html", ".html"));
}

} // namespace
