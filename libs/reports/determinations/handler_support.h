#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace bornelle::determinations {

// `decimal_places` of the current settings (default 2).
int configured_decimals();

// round_half_even of a report cell; a refused text becomes the parsers'
// "Valeur numérique invalide" HtmlParseError.
double read_cell_number(std::string_view cell_text, int decimals);

// The lower-case text of a document contains `needle` (given in lower case).
bool contains_lower(std::string_view text, std::string_view needle);

} // namespace bornelle::determinations
