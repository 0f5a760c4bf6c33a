/*
 * Checks a text against a list of phrases, stopping at the first one found; an empty list gives
 * false.
 */
#include "reports/import/report_markers.h"

#include <algorithm>

namespace bornelle::services {

bool any_marker_in(std::span<const AsciiPhrase> markers, std::string_view text)
{
    return std::any_of(markers.begin(), markers.end(),
                       [text](const AsciiPhrase& marker) { return marker.found_in(text); });
}

} // namespace bornelle::services
