#pragma once

#include "reports/import/ascii_search.h"

#include <array>
#include <span>
#include <string_view>

namespace bornelle::services {

// The fixed phrases, in lower case, by which reports are told apart: the
// reader's known-content check, the family detection and the parsers'
// can_parse all look for these.
inline constexpr std::string_view LOOP_CLOSURE_REPORT_MARKER = "loop closure report";
inline constexpr std::string_view LOOP_CLOSURE_COUNT_MARKER = "loop closure count";
inline constexpr std::string_view COORDONNEES_MARKER = "adjusted grid coordinates and height in local system";

inline constexpr std::array TBC_MARKERS = {
    AsciiPhrase("trimble business center"),
    AsciiPhrase("tbc report"),
    AsciiPhrase("trimble navigation"),
};
inline constexpr std::array FERMETURE_MARKERS = {
    AsciiPhrase(LOOP_CLOSURE_REPORT_MARKER),
    AsciiPhrase(LOOP_CLOSURE_COUNT_MARKER),
};
inline constexpr std::array COORDONNEES_MARKERS = {
    AsciiPhrase(COORDONNEES_MARKER),
};

// One of `markers` stands in `text` (case ignored).
bool any_marker_in(std::span<const AsciiPhrase> markers, std::string_view text);

} // namespace bornelle::services
