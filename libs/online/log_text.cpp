#include "online/log_text.h"

#include "online/service_text.h"

#include <cstdint>

namespace bornelle::online {

namespace {

bool is_control(std::uint32_t code_point)
{
    // C0, DEL, C1, and the line and paragraph separators some viewers break on.
    return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F) || code_point == 0x2028 ||
           code_point == 0x2029;
}

} // namespace

std::string log_safe(std::string_view text)
{
    // The characters a dialog would show, then one line of them.
    const std::string visible = shortened_text(visible_text(text), MAX_LOGGED_CHARS);
    std::string out;
    out.reserve(visible.size());
    std::size_t pos = 0;
    while (pos < visible.size()) {
        std::uint32_t code_point = 0;
        const std::size_t length = utf8_sequence_length(visible, pos, code_point);
        if (length == 0) {
            out += '?';
            pos += 1;
        } else {
            if (is_control(code_point)) {
                out += '?';
            } else {
                out.append(visible, pos, length);
            }
            pos += length;
        }
    }
    return out;
}

} // namespace bornelle::online
