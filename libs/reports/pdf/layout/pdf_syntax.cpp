/*
 * Appends numbers, glyph codes and text to a string in the form PDF syntax takes. Text is decoded
 * to code points, each written as UTF-16 through the four-digit hex writer.
 */
#include "reports/pdf/layout/pdf_syntax.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

namespace bornelle::services::layout {

void put_number(std::string& out, double value, int decimals)
{
    std::array<char, 32> buffer{};
    auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    // Fails when the digits overflow the 32 bytes, as for 1e40.
    if (error != std::errc()) {
        out += '0';
        return;
    }
    char* last = end;
    // Without a point, zeros are part of the number: 100 must not become 1.
    if (std::find(buffer.data(), end, '.') != end) {
        while (last[-1] == '0') {
            --last;
        }
        if (last[-1] == '.') {
            --last;
        }
    }
    std::string_view text(buffer.data(), static_cast<std::size_t>(last - buffer.data()));
    // -0.0004 at three decimals is "-0.000", which the trimming leaves as "-0".
    if (text == "-0") {
        text = "0";
    }
    out += text;
}

void put_hex4(std::string& out, unsigned value)
{
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    out += DIGITS[(value >> 12) & 0xF];
    out += DIGITS[(value >> 8) & 0xF];
    out += DIGITS[(value >> 4) & 0xF];
    out += DIGITS[value & 0xF];
}

void put_utf16_hex(std::string& out, char32_t code)
{
    if (code >= 0x10000) {
        // U+1F600 gives v = 0xF600, split into 0x3D and 0x200: D83D DE00.
        const char32_t v = code - 0x10000;
        put_hex4(out, 0xD800 + (v >> 10));
        put_hex4(out, 0xDC00 + (v & 0x3FF));
    } else {
        put_hex4(out, code);
    }
}

std::string utf16_text(const std::string& utf8)
{
    std::string out = "<FEFF";
    for (uint code : QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toUcs4()) {
        put_utf16_hex(out, code);
    }
    return out + ">";
}

} // namespace bornelle::services::layout
