/*
 * Checks how report bytes become UTF-8 text: they are taken as UTF-8 if wholly valid, else as
 * cp1252, else as latin-1. The table compares both the text and the label, since a wrong step in
 * this order can show in either. A separate test probes is_valid_utf8 at the edges of its ranges.
 */
#include "reports/import/text_decoding.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace bornelle::services;

namespace {

struct DecodeCase {
    const char* rule;
    std::string bytes;
    std::string text;
    std::string encoding;
};

class DecodeReportBytes : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeReportBytes, TakesTheFirstDecodingThatSucceeds)
{
    DecodedText decoded = decode_report_bytes(GetParam().bytes);
    EXPECT_EQ(decoded.encoding, GetParam().encoding);
    EXPECT_EQ(decoded.text, GetParam().text);
}

// Long enough to put the high byte far from both ends of the input, so a check that looks only at
// the beginning or the end would miss it.
const std::string LONG_ASCII(40, 'a');

// One byte without a cp1252 character sends the whole input to latin-1. In F4 90 80 80 that byte
// is 0x90, so the 0x80 bytes become U+0080 (C2 80) and not the euro sign. C0 80 has no such byte
// and stays cp1252, giving C3 80 for the first byte and the euro sign for the second.
INSTANTIATE_TEST_SUITE_P(
    Ladder, DecodeReportBytes,
    ::testing::Values(
        DecodeCase{"empty_is_utf8", "", "", "utf-8"}, DecodeCase{"ascii", "<html>", "<html>", "utf-8"},
        DecodeCase{"multibyte_utf8", "Op\xC3\xA9rateur \xE2\x82\xAC \xF0\x9F\x98\x80",
                   "Op\xC3\xA9rateur \xE2\x82\xAC \xF0\x9F\x98\x80", "utf-8"},
        DecodeCase{"bom_kept_as_feff", "\xEF\xBB\xBFok", "\xEF\xBB\xBFok", "utf-8"},
        DecodeCase{"lone_e_acute_is_cp1252", "Andr\xE9", "Andr\xC3\xA9", "cp1252"},
        DecodeCase{"euro_and_trademark_in_cp1252", "\x80\x99\x9F", "\xE2\x82\xAC\xE2\x84\xA2\xC5\xB8", "cp1252"},
        DecodeCase{"overlong_nul_is_not_utf8", "\xC0\x80", "\xC3\x80\xE2\x82\xAC", "cp1252"},
        DecodeCase{"overlong_three_bytes_is_not_utf8", "\xE0\x80\xAF", "\xC3\xA0\xE2\x82\xAC\xC2\xAF", "cp1252"},
        DecodeCase{"surrogate_is_not_utf8", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC", "cp1252"},
        DecodeCase{"beyond_10ffff_is_not_utf8", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80", "latin-1"},
        DecodeCase{"sequence_cut_at_the_end", "abc\xE2\x82", "abc\xC3\xA2\xE2\x80\x9A", "cp1252"},
        DecodeCase{"high_byte_after_a_long_ascii_run", LONG_ASCII + "\xE9" + LONG_ASCII,
                   LONG_ASCII + "\xC3\xA9" + LONG_ASCII, "cp1252"},
        DecodeCase{"byte_81_falls_to_latin1", "Code \x81 de contr\xF4le", "Code \xC2\x81 de contr\xC3\xB4le",
                   "latin-1"},
        DecodeCase{"byte_8d_falls_to_latin1", "\x8D", "\xC2\x8D", "latin-1"},
        DecodeCase{"byte_8f_falls_to_latin1", "\x8F", "\xC2\x8F", "latin-1"},
        DecodeCase{"byte_90_falls_to_latin1", "\x90", "\xC2\x90", "latin-1"},
        DecodeCase{"byte_9d_falls_to_latin1", LONG_ASCII + "\x80\x9D", LONG_ASCII + "\xC2\x80\xC2\x9D", "latin-1"}),
    bornelle::testing::RuleName());

TEST(IsValidUtf8, AcceptsEveryCodePointRangeBoundary)
{
    // ED 9F BF is U+D7FF and EE 80 80 is U+E000, the neighbours of the surrogate range; F4 8F BF
    // BF is U+10FFFF, the last code point.
    for (const char* valid : {"\x7F", "\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xEE\x80\x80",
                              "\xEF\xBF\xBF", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF"}) {
        EXPECT_TRUE(is_valid_utf8(valid)) << valid;
    }
    // C1 BF and F0 8F BF BF are overlong forms of U+007F and U+FFFF; C2 41 lacks its continuation
    // byte.
    for (const char* invalid :
         {"\x80", "\xC1\xBF", "\xC2", "\xC2\x41", "\xF5\x80\x80\x80", "\xF0\x8F\xBF\xBF", "\xFF"}) {
        EXPECT_FALSE(is_valid_utf8(invalid)) << invalid;
    }
}

} // namespace
