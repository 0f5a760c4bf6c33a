#include "online/log_text.h"

#include "base/core/utf8_steps.h"
#include "online/service_text.h"

namespace bornelle::online {

namespace {

bool is_control(char32_t code_point)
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
    for (const services::Utf8Step& step : services::Utf8Steps(visible)) {
        if (!step.valid || is_control(step.code_point)) {
            out += '?';
        } else {
            out.append(visible, step.offset, step.length);
        }
    }
    return out;
}

} // namespace bornelle::online
