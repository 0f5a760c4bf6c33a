#include "base/core/white_space.h"

#include "base/core/utf8_steps.h"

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
    const Utf8Step step = utf8_step_at(text, pos);
    return step.valid && is_white_space(step.code_point) ? step.length : 0;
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
