#include "online/service_text.h"

#include "base/core/utf8_steps.h"

namespace bornelle::online {

namespace {

bool is_invisible_formatting(char32_t c)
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

std::string visible_text(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const services::Utf8Step& step : services::Utf8Steps(text)) {
        if (!step.valid || !is_invisible_formatting(step.code_point)) {
            out.append(text.substr(step.offset, step.length));
        }
    }
    return out;
}

std::string shortened_text(std::string_view text, std::size_t max_chars)
{
    std::size_t chars = 0;
    for (const services::Utf8Step& step : services::Utf8Steps(text)) {
        if (chars == max_chars) {
            return std::string(text.substr(0, step.offset)) + "…";
        }
        ++chars;
    }
    return std::string(text);
}

} // namespace bornelle::online
