/*
 * Walks byte strings through the UTF-8 stepper and compares the result with a table that runs from
 * plain ASCII to truncated, overlong and surrogate sequences. walk() turns a text into pairs of
 * length and code point, and on the way checks that the steps join end to end and cover the whole
 * text. A separate test starts a single step inside a text, once on a lead byte and once on a
 * continuation byte.
 */
#include "base/core/utf8_steps.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace bornelle::services {
namespace {

using testing::PrintTo;

// What one step should be: a character of `length` bytes, or (NOT_UTF8) one
// byte that starts no valid sequence.
struct Expected {
    std::size_t length;
    char32_t code_point;
    bool operator==(const Expected&) const = default;
};
// Lies above U+10FFFF, so it can't be mistaken for a real character. The stepper's own code point
// for a bad byte is 0, which a NUL character has too.
constexpr char32_t NOT_UTF8 = 0xFFFFFFFF;

void PrintTo(const Expected& e, std::ostream* os)
{
    *os << e.length << " byte(s) ";
    if (e.code_point == NOT_UTF8) {
        *os << "not UTF-8";
    } else {
        *os << "U+" << std::hex << static_cast<unsigned long>(e.code_point);
    }
}

struct WalkCase {
    const char* rule;
    std::string text;
    std::vector<Expected> steps;
};

std::vector<Expected> walk(const std::string& text)
{
    std::vector<Expected> out;
    std::size_t next = 0;
    for (const Utf8Step& step : Utf8Steps(text)) {
        EXPECT_EQ(step.offset, next) << "the steps cover the text without gaps";
        next = step.offset + step.length;
        out.push_back({step.length, step.valid ? step.code_point : NOT_UTF8});
        // A broken sequence costs one byte at a time: E2 80 'z' gives two bad steps and then 'z',
        // so the walk resumes at the very next byte.
        if (!step.valid) {
            EXPECT_EQ(step.length, 1u);
            EXPECT_EQ(step.code_point, 0u);
        }
    }
    EXPECT_EQ(next, text.size());
    return out;
}

class Utf8Walk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(Utf8Walk, YieldsEachCharacterOrEachStrayByte)
{
    EXPECT_EQ(walk(GetParam().text), GetParam().steps);
}

const Expected BAD{1, NOT_UTF8};

// The limits sit side by side: F4 8F BF BF is U+10FFFF and passes, while F4 90 80 80 is one past
// it and gives four bad bytes. The text holding a NUL passes its length, since a bare pointer
// would end the string there.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Walk,
    ::testing::Values(
        WalkCase{"Empty", "", {}}, WalkCase{"Ascii", "a\n\x7f", {{1, 'a'}, {1, '\n'}, {1, 0x7F}}},
        WalkCase{"NulByteIsACharacter", std::string("a\0b", 3), {{1, 'a'}, {1, 0}, {1, 'b'}}},
        WalkCase{"TwoBytes", "\xc3\xa9t\xc3\xa9", {{2, 0xE9}, {1, 't'}, {2, 0xE9}}},
        WalkCase{"SmallestOfEachLength", "\xc2\x80\xe0\xa0\x80\xf0\x90\x80\x80", {{2, 0x80}, {3, 0x800}, {4, 0x10000}}},
        WalkCase{
            "LargestOfEachLength", "\xdf\xbf\xef\xbf\xbf\xf4\x8f\xbf\xbf", {{2, 0x7FF}, {3, 0xFFFF}, {4, 0x10FFFF}}},
        WalkCase{"ThreeBytes", "\xe2\x80\xae", {{3, 0x202E}}},
        WalkCase{"FourBytes", "\xf0\x9f\x98\x80", {{4, 0x1F600}}},
        WalkCase{"TruncatedAtTheEnd", "a\xe2\x80", {{1, 'a'}, BAD, BAD}}, WalkCase{"LeadByteAlone", "\xc3", {BAD}},
        WalkCase{"FourByteSequenceCutToThree", "\xf0\x9f\x98", {BAD, BAD, BAD}},
        WalkCase{"BrokenByAnAsciiByte", "\xe2\x80z", {BAD, BAD, {1, 'z'}}},
        WalkCase{"BrokenByANewLead", "\xc3\xc3\xa9", {BAD, {2, 0xE9}}},
        WalkCase{"OverlongTwoBytes", "\xc0\xaf\xc1\xbf", {BAD, BAD, BAD, BAD}},
        WalkCase{"OverlongThreeBytes", "\xe0\x80\xaf", {BAD, BAD, BAD}},
        WalkCase{"OverlongFourBytes", "\xf0\x8f\xbf\xbf", {BAD, BAD, BAD, BAD}},
        WalkCase{"OverlongNul", std::string("\xc0\x80", 2), {BAD, BAD}},
        WalkCase{"Surrogates", "\xed\xa0\x80\xed\xbf\xbf", {BAD, BAD, BAD, BAD, BAD, BAD}},
        WalkCase{"BeyondTheLastCodePoint", "\xf4\x90\x80\x80", {BAD, BAD, BAD, BAD}},
        WalkCase{"StrayContinuationBytes",
                 "\x80\xbf"
                 "a",
                 {BAD, BAD, {1, 'a'}}},
        WalkCase{"BytesNoSequenceStartsWith", "\xf8\x88\x80\x80\x80\xfe\xff", {BAD, BAD, BAD, BAD, BAD, BAD, BAD}}),
    testing::RuleName());

TEST(Utf8StepAt, StartsAnywhereInTheText)
{
    const std::string text = "a\xc3\xa9";
    const Utf8Step step = utf8_step_at(text, 1);
    EXPECT_EQ(step.offset, 1u);
    EXPECT_EQ(step.length, 2u);
    EXPECT_EQ(step.code_point, 0xE9u);
    EXPECT_TRUE(step.valid);
    // Offset 2 is the second byte of é; the step doesn't look back to the lead byte at 1.
    const Utf8Step inside = utf8_step_at(text, 2);
    EXPECT_FALSE(inside.valid) << "a continuation byte starts no character";
    EXPECT_EQ(inside.length, 1u);
}

} // namespace
} // namespace bornelle::services
