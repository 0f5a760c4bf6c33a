#include "base/core/white_space.h"

#include <cstdint>

namespace bornelle::services {
namespace {

bool is_white_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Length of the white-space character that starts at `pos`, or 0.
std::size_t leading_space(std::string_view text, std::size_t pos)
{
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    std::uint8_t b0 = byte(pos);
    if (b0 < 0x80) {
        return is_white_space(b0) ? 1 : 0;
    }
    std::size_t len = b0 >= 0xE0 ? 3 : (b0 >= 0xC0 ? 2 : 0);
    if (len == 0 || b0 >= 0xF0 || pos + len > text.size()) {
        return 0;
    }
    char32_t c = b0 & (len == 2 ? 0x1F : 0x0F);
    for (std::size_t i = 1; i < len; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) {
            return 0;
        }
        c = (c << 6) | (byte(pos + i) & 0x3F);
    }
    return is_white_space(c) ? len : 0;
}

// Start of the white-space character that ends just before `end`, or `end`.
std::size_t trailing_space_start(std::string_view text, std::size_t end)
{
    std::size_t start = end - 1;
    // Step back over at most two continuation bytes to the character's lead byte.
    while (start > 0 && end - start < 3 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) {
        --start;
    }
    std::size_t len = leading_space(text, start);
    return (len != 0 && start + len == end) ? start : end;
}

} // namespace

std::string_view trim_white_space(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t len = leading_space(text, begin);
        if (len == 0) {
            break;
        }
        begin += len;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = trailing_space_start(text, end);
        if (start == end || start < begin) {
            break;
        }
        end = start;
    }
    return text.substr(begin, end - begin);
}

} // namespace bornelle::services
