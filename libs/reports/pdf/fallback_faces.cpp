/*
 * Chooses installed font families, one serif and one sans serif, whose files can be embedded in a
 * PDF. A FallbackSearch holds the folders to scan and the family names in order of preference;
 * find_fallback_families scans the folders once and runs both choices on the same list. A family
 * is taken only when its required faces are all there, otherwise the next name is tried. Nothing
 * is cached, so each call reads the folders again. no_fallback_family_message gives the text for a
 * search without a result.
 */
#include "reports/pdf/fallback_faces.h"

#include "platform/font_folder.h"
#include "reports/pdf/layout/font_file.h"

#include <QDir>
#include <QStandardPaths>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <system_error>

namespace bornelle::services {

namespace {

namespace fs = std::filesystem;

// A font file with the family, style, weight and width found for it; the choice rests on these,
// not on the file's name.
struct Found {
    fs::path path;
    layout::FontFileIdentity identity;
};

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes of accented letters can be.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Type 1 (.pfb, .pfa, .t1) and bitmap files are not even opened.
bool outline_file_name(const fs::path& path)
{
    const std::string extension = lower(path.extension().string());
    return extension == ".ttf" || extension == ".otf";
}

std::vector<Found> embeddable_files(const std::vector<fs::path>& folders)
{
    std::vector<Found> found;
    for (const fs::path& folder : folders) {
        // A folder that is missing or cannot be opened sets ec and is passed over; an error on the
        // way ends the scan of that folder but keeps what was found. Errors on a single entry go
        // to type_ec, so they skip only that entry.
        std::error_code ec;
        fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            std::error_code type_ec;
            if (!it->is_regular_file(type_ec) || !outline_file_name(it->path())) {
                continue;
            }
            if (std::optional<layout::FontFileIdentity> identity = layout::embeddable_font_identity(it->path())) {
                found.push_back(Found{it->path(), std::move(*identity)});
            }
        }
    }
    // The same choice whatever order the folders list their files in.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.path < b.path; });
    return found;
}

// Of the family's faces of that style, the one nearest the usual weight
// (400 or 700) and the normal width: a family also ships light, black or
// condensed faces that declare the same style.
fs::path face_of(const std::vector<Found>& found, const std::string& family, bool bold, bool italic)
{
    const int target = bold ? 700 : 400;
    const Found* best = nullptr;
    int best_distance = 0;
    for (const Found& file : found) {
        if (file.identity.bold != bold || file.identity.italic != italic || lower(file.identity.family) != family) {
            continue;
        }
        // One step of width weighs as much as 100 units of weight. For bold, a file of weight 700
        // and width 5 scores 0, weight 800 and width 5 scores 100, weight 700 and width 3 scores
        // 200.
        const int distance = std::abs(file.identity.weight - target) + 100 * std::abs(file.identity.width - 5);
        // The strict comparison keeps the first of equals, which is the smallest path because the
        // list is sorted.
        if (best == nullptr || distance < best_distance) {
            best = &file;
            best_distance = distance;
        }
    }
    return best != nullptr ? best->path : fs::path();
}

// The order of families decides, not how well a face fits. Regular and bold are required, italic
// only on request; a face that is not required may be left as an empty path, bold italic included,
// so users of the result must allow for that.
std::optional<FallbackFamily> first_family(const std::vector<Found>& found, const std::vector<std::string>& families,
                                           bool needs_italic)
{
    for (const std::string& wanted : families) {
        const std::string family = lower(wanted);
        FallbackFamily faces{wanted, face_of(found, family, false, false), face_of(found, family, true, false),
                             face_of(found, family, false, true), face_of(found, family, true, true)};
        if (!faces.regular.empty() && !faces.bold.empty() && (!needs_italic || !faces.italic.empty())) {
            return faces;
        }
    }
    return std::nullopt;
}

std::string joined(const std::vector<std::string>& families)
{
    std::string text;
    for (const std::string& family : families) {
        text += (text.empty() ? "" : ", ") + family;
    }
    return text;
}

} // namespace

FallbackSearch::FallbackSearch()
    // The metric-compatible families first; DejaVu, wider, still gives a PDF.
    : serif_families{"Liberation Serif",   "Tinos",     "Times New Roman", "Nimbus Roman", "TeX Gyre Termes",
                     "Nimbus Roman No9 L", "FreeSerif", "DejaVu Serif"},
      sans_families{"Liberation Sans", "Arimo",         "Arial",    "Nimbus Sans",
                    "TeX Gyre Heros",  "Nimbus Sans L", "FreeSans", "DejaVu Sans"}
{
}

// The constructor sets only the family names; a search without folders finds nothing. The order of
// the folders has no effect on the choice, since the files found are sorted by path.
FallbackSearch FallbackSearch::system()
{
    FallbackSearch search;
    if (const std::optional<fs::path> windows = platform::windows_font_folder()) {
        search.folders.push_back(*windows);
    }
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        // Going through UTF-16 keeps accented folder names intact on Windows, where a narrow
        // string would be read in the local code page.
        search.folders.push_back(fs::path(data.toStdU16String()) / "fonts");
    }
    search.folders.push_back(fs::path(QDir::homePath().toStdU16String()) / ".fonts");
    return search;
}

FallbackFamilies find_fallback_families(const FallbackSearch& search)
{
    const std::vector<Found> found = embeddable_files(search.folders);
    // Only the serif family has to bring an italic face.
    return FallbackFamilies{first_family(found, search.serif_families, true),
                            first_family(found, search.sans_families, false)};
}

std::string no_fallback_family_message(const std::vector<std::string>& families, bool serif)
{
    // The files named are the faces first_family requires: regular, bold and italic for serif,
    // regular and bold for sans serif. Whether a Windows font folder exists decides which remedy
    // is shown.
    const std::string remedy = platform::windows_font_folder()
                                   ? std::string(serif ? "remettez times.ttf, timesbd.ttf et timesi.ttf"
                                                       : "remettez arial.ttf et arialbd.ttf") +
                                         " dans le dossier des polices de Windows"
                                   : std::string("installez le paquet fonts-liberation2");
    return std::string("Aucune police intégrable au PDF pour le texte ") +
           (serif ? "à empattements" : "sans empattements") + " (familles cherchées : " + joined(families) +
           ") : " + remedy + ".";
}

} // namespace bornelle::services
