#pragma once

#include "base/models/determination.h"
#include "base/models/records.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace bornelle::services {

enum class HtmlFamily { FERMETURE, COORDONNEES, TBC, UNKNOWN };

// "fermeture", "coordonnees", "tbc", "unknown".
std::string_view family_value(HtmlFamily family);
// What the user interface shows, e.g. "Fermeture des boucles (CHC)".
std::string_view family_label(HtmlFamily family);

// TBC markers first, then loop closure, then table 4.4; UNKNOWN otherwise.
HtmlFamily detect_html_family(std::string_view text);
HtmlFamily detect_document_family(const models::HtmlDocument& document);

inline constexpr std::size_t DETECTION_BYTE_LIMIT = 2'000'000;

// Looks at the first `byte_limit` bytes of the file and, when they say
// nothing, at the LoopsItem.html of its companion folder ("{stem}_files",
// then "{name}_files"). Frame tags are not followed. An empty or blank file
// throws HtmlReadError "Fichier HTML vide : {path}", as the reader does;
// no other content fails; a file that cannot be read throws the system's
// error.
HtmlFamily detect_html_path(const std::filesystem::path& path, std::size_t byte_limit = DETECTION_BYTE_LIMIT);

std::optional<models::DeterminationType> suggested_determination(HtmlFamily family);
std::optional<models::DeterminationType> match_determination(const std::filesystem::path& path);
bool determination_matches_family(models::DeterminationType determination, HtmlFamily family);

} // namespace bornelle::services
