#include "reports/import/html_family.h"

#include "base/models/errors.h"
#include "platform/file_bytes.h"
#include "platform/path_text.h"
#include "reports/import/report_markers.h"
#include "reports/import/report_page_paths.h"

#include <algorithm>
#include <array>
#include <set>
#include <span>

namespace bornelle::services {

namespace fs = std::filesystem;
using models::DeterminationType;

namespace {

struct MarkerGroup {
    HtmlFamily family;
    std::span<const AsciiPhrase> markers;
};

// Tried in this order: a TBC report also quotes the other phrases.
constexpr std::array<MarkerGroup, 3> MARKER_GROUPS = {{
    {HtmlFamily::TBC, TBC_MARKERS},
    {HtmlFamily::FERMETURE, FERMETURE_MARKERS},
    {HtmlFamily::COORDONNEES, COORDONNEES_MARKERS},
}};

// Companion folders can be links that lead back to a folder already seen;
// a real report nests one level deep.
constexpr int MAX_COMPANION_DEPTH = 16;

struct Descent {
    std::size_t byte_limit;
    std::set<fs::path> visited;
};

HtmlFamily detect_path(const fs::path& path, Descent& descent, int depth)
{
    // The markers are ASCII and every decoding of the ladder keeps ASCII
    // bytes as they are and turns no other byte into one, so the raw bytes
    // give the same answer as the decoded text without the copy.
    std::string head = platform::read_file_bytes(path, descent.byte_limit);
    if (depth == 0 && head.size() < descent.byte_limit && platform::is_blank_bytes(head)) {
        // Empty is the answer, whatever family was meant: asking which
        // one would lead nowhere.
        throw models::HtmlReadError("Fichier HTML vide : " +
                                    platform::path_text(fs::weakly_canonical(fs::absolute(path))));
    }
    HtmlFamily family = detect_html_family(head);
    if (family != HtmlFamily::UNKNOWN) {
        return family;
    }
    descent.visited.insert(fs::weakly_canonical(path));
    if (depth >= MAX_COMPANION_DEPTH) {
        return HtmlFamily::UNKNOWN;
    }
    for (const fs::path& companion : companion_folders(path)) {
        fs::path loops = companion / LOOPS_PAGE;
        if (fs::exists(loops)) {
            if (descent.visited.contains(fs::weakly_canonical(loops))) {
                return HtmlFamily::UNKNOWN;
            }
            return detect_path(loops, descent, depth + 1);
        }
    }
    return HtmlFamily::UNKNOWN;
}

} // namespace

std::string_view family_value(HtmlFamily family)
{
    switch (family) {
    case HtmlFamily::FERMETURE:
        return "fermeture";
    case HtmlFamily::COORDONNEES:
        return "coordonnees";
    case HtmlFamily::TBC:
        return "tbc";
    case HtmlFamily::UNKNOWN:
        break;
    }
    return "unknown";
}

std::string_view family_label(HtmlFamily family)
{
    switch (family) {
    case HtmlFamily::FERMETURE:
        return "Fermeture des boucles (CHC)";
    case HtmlFamily::COORDONNEES:
        return "D\u00e9termination / Coordonn\u00e9es (CHC 4.4)";
    case HtmlFamily::TBC:
        return "TBC (non support\u00e9 pour l'instant)";
    case HtmlFamily::UNKNOWN:
        break;
    }
    return "Format inconnu";
}

HtmlFamily detect_html_family(std::string_view text)
{
    for (const MarkerGroup& group : MARKER_GROUPS) {
        if (any_marker_in(group.markers, text)) {
            return group.family;
        }
    }
    return HtmlFamily::UNKNOWN;
}

HtmlFamily detect_document_family(const models::HtmlDocument& document)
{
    return detect_html_family(document.content);
}

HtmlFamily detect_html_path(const fs::path& path, std::size_t byte_limit)
{
    Descent descent{byte_limit, {}};
    return detect_path(path, descent, 0);
}

std::optional<DeterminationType> suggested_determination(HtmlFamily family)
{
    switch (family) {
    case HtmlFamily::FERMETURE:
        return DeterminationType::FERMETURE_BOUCLES;
    case HtmlFamily::COORDONNEES:
        return DeterminationType::COORDONNEES_DEFINITIVES;
    case HtmlFamily::TBC:
    case HtmlFamily::UNKNOWN:
        break;
    }
    return std::nullopt;
}

std::optional<DeterminationType> match_determination(const fs::path& path)
{
    return suggested_determination(detect_html_path(path));
}

bool determination_matches_family(DeterminationType determination, HtmlFamily family)
{
    switch (family) {
    case HtmlFamily::FERMETURE:
        return determination == DeterminationType::FERMETURE_BOUCLES;
    case HtmlFamily::COORDONNEES:
        return models::is_coordonnees(determination);
    case HtmlFamily::TBC:
        return false;
    case HtmlFamily::UNKNOWN:
        break;
    }
    return true;
}

} // namespace bornelle::services
