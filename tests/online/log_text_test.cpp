#include "online/log_text.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <string>

namespace bornelle::online {
namespace {

using testing::PrintTo;

struct LogTextCase {
    const char* rule;
    std::string in;
    std::string out;
};

class LogSafe : public ::testing::TestWithParam<LogTextCase> {};

TEST_P(LogSafe, KeepsOneShortLine)
{
    EXPECT_EQ(log_safe(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LogSafe,
    ::testing::Values(
        LogTextCase{"PlainTextUnchanged", "Réponse JSON invalide.", "Réponse JSON invalide."},
        LogTextCase{"LineBreaksReplaced", "a\r\nb\tc", "a??b?c"},
        LogTextCase{"ForgedLogLine", "x\n2026-01-01 [ERROR] fake", "x?2026-01-01 [ERROR] fake"},
        LogTextCase{"EscapeAndDelete", "\x1b[31m\x7f", "?[31m?"}, LogTextCase{"C1Control", "a\xc2\x85z", "a?z"},
        LogTextCase{"LineSeparator", "a\xe2\x80\xa8z", "a?z"}, LogTextCase{"InvalidUtf8Bytes", "a\xff\xfe", "a??"},
        LogTextCase{"OverlongForm", "\xc0\xaf", "??"},
        LogTextCase{"TwoHundredKept", std::string(200, 'x'), std::string(200, 'x')},
        LogTextCase{"CutAfterTwoHundred", std::string(201, 'x'), std::string(200, 'x') + "…"},
        LogTextCase{"CountsCharactersNotBytes", std::string(400, '\xc3') + "", std::string(200, '?') + "…"},
        LogTextCase{"BidiOverrideDropped", "facture\u202Efdp.exe", "facturefdp.exe"},
        LogTextCase{"IsolatesAndZeroWidthDropped", "a\u2066b\u2069\u200Bc", "abc"},
        LogTextCase{"InvisibleCharactersNotCounted", std::string(200, 'x') + "\u202E", std::string(200, 'x')}),
    testing::RuleName());

// 250 letters are 500 bytes; the 200 kept are 400 bytes, so a limit in bytes would cut too early.
TEST(LogSafe, CutsMultiByteTextAtCharacters)
{
    std::string e_acute;
    for (int i = 0; i < 250; ++i) {
        e_acute += "é";
    }
    std::string expected;
    for (int i = 0; i < 200; ++i) {
        expected += "é";
    }
    EXPECT_EQ(log_safe(e_acute), expected + "…");
}

} // namespace
} // namespace bornelle::online
