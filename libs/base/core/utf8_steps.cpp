/*
 * Decodes one UTF-8 character: the lead byte sets the length and the smallest code point allowed,
 * then each continuation byte adds six bits. The step starts as one invalid byte, so the early
 * returns for bad input still let a walk advance.
 */
#include "base/core/utf8_steps.h"

#include <cstdint>

namespace bornelle::services {

Utf8Step utf8_step_at(std::string_view text, std::size_t offset)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(offset);
    Utf8Step step;
    step.offset = offset;
    step.length = 1;
    if (lead < 0x80) {
        step.code_point = lead;
        step.valid = true;
        return step;
    }
    std::size_t length = 0;
    char32_t min = 0;
    char32_t code_point = 0;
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
        return step;
    }
    // The subtraction cannot wrap, as offset is below the size.
    if (length > text.size() - offset) {
        return step;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(offset + i) & 0xC0) != 0x80) {
            return step;
        }
        // E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        code_point = (code_point << 6) | (byte(offset + i) & 0x3Fu);
    }
    // C0 80 decodes to 0, below 0x80: overlong.
    if (code_point < min || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
        return step;
    }
    step.length = length;
    step.code_point = code_point;
    step.valid = true;
    return step;
}

} // namespace bornelle::services
