/*
 * Small helpers shared by the report handlers, covering the decimals setting, number cells and
 * text search.
 */
#include "reports/determinations/handler_support.h"
#include "platform/ascii_case.h"

#include "base/core/settings.h"
#include "base/models/errors.h"
#include "base/numbers/number_format.h"

#include <algorithm>
#include <climits>

namespace bornelle::determinations {

int configured_decimals()
{
    long long places = services::decimal_places();
    // Clamped before the cast so that a huge setting becomes the nearest int instead of another
    // number.
    return static_cast<int>(std::clamp<long long>(places, INT_MIN, INT_MAX));
}

double read_cell_number(std::string_view cell_text, int decimals)
{
    try {
        return services::round_half_even(cell_text, decimals);
    } catch (const services::NumberFormatError&) {
        throw models::HtmlParseError("Valeur numérique invalide : '" + std::string(cell_text) + "'");
    }
}

bool contains_lower(std::string_view text, std::string_view needle)
{
    // Only the text's letters are folded, so a capital in `needle` would never match.
    auto it = std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                          [](char a, char b) { return platform::ascii_lower(a) == b; });
    return it != text.end();
}

} // namespace bornelle::determinations
