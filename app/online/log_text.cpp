/*
 * Cleans text for the log in one pass. log_safe decodes one character at a time with
 * utf8_sequence_length, which returns both its length in bytes and its code point, and is_control
 * then decides whether the bytes are copied or replaced. A length of 0 marks a byte that starts no
 * valid sequence.
 */
#include "app/online/log_text.h"

#include <algorithm>
#include <cstdint>

namespace bornelle::online {

namespace {

// Length of the UTF-8 sequence that starts at `pos`, 0 when it is not a
// valid one (overlong forms and surrogates included).
std::size_t utf8_sequence_length(std::string_view text, std::size_t pos, std::uint32_t& code_point)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(pos);
    std::size_t length = 0;
    // Smallest code point that needs this length: C0 80 decodes to 0, below 0x80, and is refused
    // as overlong.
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
    // Must come before the loop, which reads up to pos + length - 1.
    if (pos + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) {
            return 0;
        }
        // Six bits come from each following byte: E2 80 A6 goes 0x2, 0x80, 0x2026.
        code_point = (code_point << 6) | (byte(pos + i) & 0x3Fu);
    }
    if (code_point < min || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
        return 0;
    }
    return length;
}

bool is_control(std::uint32_t code_point)
{
    // C0, DEL, C1, and the line and paragraph separators some viewers break on.
    return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F) || code_point == 0x2028 ||
           code_point == 0x2029;
}

} // namespace

std::string log_safe(std::string_view text)
{
    std::string out;
    out.reserve(std::min(text.size(), MAX_LOGGED_CHARS * 4));
    std::size_t chars = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Tested only while text remains, so exactly 200 characters pass without the "…".
        if (chars == MAX_LOGGED_CHARS) {
            out += "…";
            break;
        }
        std::uint32_t code_point = 0;
        const std::size_t length = utf8_sequence_length(text, pos, code_point);
        if (length == 0) {
            out += '?';
            // One byte only, so that a good character right after a bad byte is kept: C3 41 gives
            // "?A".
            pos += 1;
        } else {
            if (is_control(code_point)) {
                out += '?';
            } else {
                out.append(text.substr(pos, length));
            }
            pos += length;
        }
        ++chars;
    }
    return out;
}

} // namespace bornelle::online
