#include "online/service_text.h"

namespace bornelle::online {

namespace {

bool is_invisible_formatting(std::uint32_t c)
{
    return c == 0x00AD                       // soft hyphen
           || c == 0x061C                    // Arabic letter mark
           || c == 0x180E                    // Mongolian vowel separator
           || (c >= 0x200B && c <= 0x200F)   // zero-width characters, left-to-right and right-to-left marks
           || (c >= 0x202A && c <= 0x202E)   // embeddings and overrides
           || (c >= 0x2060 && c <= 0x2064)   // word joiner, invisible operators
           || (c >= 0x2066 && c <= 0x206F)   // isolates, deprecated format characters
           || c == 0xFEFF                    // byte order mark
           || (c >= 0xFFF9 && c <= 0xFFFB)   // interlinear annotation
           || (c >= 0x1D173 && c <= 0x1D17A) // musical format characters
           || c == 0xE0001 || (c >= 0xE0020 && c <= 0xE007F); // tags
}

} // namespace

std::size_t utf8_sequence_length(std::string_view text, std::size_t pos, std::uint32_t& code_point)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(pos);
    std::size_t length = 0;
    std::uint32_t min = 0;
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        min = 0x80;
        code_point = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        min = 0x800;
        code_point = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        min = 0x10000;
        code_point = lead & 0x07u;
    } else {
        return 0;
    }
    if (pos + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) {
            return 0;
        }
        code_point = (code_point << 6) | (byte(pos + i) & 0x3Fu);
    }
    if (code_point < min || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
        return 0;
    }
    return length;
}

std::string visible_text(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::uint32_t code_point = 0;
        const std::size_t length = utf8_sequence_length(text, pos, code_point);
        if (length == 0) {
            out += text[pos];
            pos += 1;
            continue;
        }
        if (!is_invisible_formatting(code_point)) {
            out.append(text.substr(pos, length));
        }
        pos += length;
    }
    return out;
}

std::string shortened_text(std::string_view text, std::size_t max_chars)
{
    std::size_t pos = 0;
    for (std::size_t chars = 0; pos < text.size(); ++chars) {
        if (chars == max_chars) {
            return std::string(text.substr(0, pos)) + "…";
        }
        std::uint32_t code_point = 0;
        const std::size_t length = utf8_sequence_length(text, pos, code_point);
        pos += length == 0 ? 1 : length;
    }
    return std::string(text);
}

} // namespace bornelle::online
