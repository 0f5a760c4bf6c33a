#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace bornelle::services {

// Where the standard-font roles find files to print with when the report
// font files are missing: the PDF writer embeds every face it prints, so
// only files it can embed count, never whatever face the system's font
// database happens to resolve (a Type 1 file, say).
struct FallbackSearch {
    std::vector<std::filesystem::path> folders; // searched with their sub-folders
    // Wanted families, most alike in metrics first.
    std::vector<std::string> serif_families;
    std::vector<std::string> sans_families;

    // The default families, in no folder.
    FallbackSearch();
    // The default families in the system's font folders and the user's.
    static FallbackSearch system();
};

// The files of one family found for a side; `bold_italic` may be empty,
// and so may `italic` for the sans side, which never slants.
struct FallbackFamily {
    std::string family;
    std::filesystem::path regular;
    std::filesystem::path bold;
    std::filesystem::path italic;
    std::filesystem::path bold_italic;
};

struct FallbackFamilies {
    std::optional<FallbackFamily> serif; // regular, bold and italic found
    std::optional<FallbackFamily> sans;  // regular and bold found
};

// Looks at every .ttf and .otf file of the folders once, and takes for each
// side the first wanted family that has all the faces the side needs, as
// files with TrueType or CFF outlines.
FallbackFamilies find_fallback_families(const FallbackSearch& search);

// The French message for a side that found no family: the families looked
// for and what to install.
std::string no_fallback_family_message(const std::vector<std::string>& families, bool serif);

} // namespace bornelle::services
