// iconv as an independent reference for the code pages. Not on Windows:
// there is no iconv, and Windows' own code page 1252 gives the five bytes
// that page leaves undefined as C1 controls instead of refusing them.
#include "reports/import/text_decoding.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <optional>
#include <string>

using namespace bornelle::services;

namespace {

// The system's converter, as an independent reference for the code page.
std::optional<std::string> iconv_to_utf8(const char* from, std::string input)
{
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1)) { // NOLINT(performance-no-int-to-ptr): iconv_open's failure value
        return std::nullopt;
    }
    std::string out(16, '\0');
    char* in_ptr = input.data();
    size_t in_left = input.size();
    char* out_ptr = out.data();
    size_t out_left = out.size();
    size_t done = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    iconv_close(cd);
    if (done == static_cast<size_t>(-1)) {
        return std::nullopt;
    }
    out.resize(out.size() - out_left);
    return out;
}

TEST(DecodeReportBytes, EveryHighByteMatchesTheSystemCodePages)
{
    for (int b = 0x80; b <= 0xFF; ++b) {
        // A trailing 0xFF keeps every input invalid as UTF-8.
        std::string input{static_cast<char>(b), '\xFF'};
        std::optional<std::string> cp1252 = iconv_to_utf8("CP1252", input);
        DecodedText decoded = decode_report_bytes(input);
        if (cp1252) {
            EXPECT_EQ(decoded.encoding, "cp1252") << "byte " << b;
            EXPECT_EQ(decoded.text, *cp1252) << "byte " << b;
        } else {
            EXPECT_EQ(decoded.encoding, "latin-1") << "byte " << b;
            EXPECT_EQ(decoded.text, iconv_to_utf8("ISO-8859-1", input).value()) << "byte " << b;
        }
    }
}

} // namespace
