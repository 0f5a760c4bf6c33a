/*
 * Derives from a report page's name the folders that may accompany it, and answers the reverse
 * question by looking at the disk. is_companion_of_a_page lists the folder's parent and passes
 * each report page found there through companion_folders, so both directions follow one naming
 * rule. Nothing is kept between calls.
 */
#include "reports/import/report_page_paths.h"

#include "platform/ascii_case.h"
#include "platform/path_text.h"

#include <string>

namespace bornelle::services {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view COMPANION_SUFFIX = "_files";

// `folder_name` names `candidate`, but for the case of its "_files" ending.
bool names_companion(const std::string& folder_name, const fs::path& candidate)
{
    const std::string wanted = platform::path_text(candidate.filename());
    // Every candidate ends in "_files", so the subtraction cannot wrap. The stem must match
    // exactly: for rapport.html, rapport_FILES is accepted but Rapport_files is not.
    const std::size_t base = wanted.size() - COMPANION_SUFFIX.size();
    return folder_name.size() == wanted.size() && folder_name.compare(0, base, wanted, 0, base) == 0 &&
           platform::ends_with_ascii_nocase(folder_name, COMPANION_SUFFIX);
}

} // namespace

bool has_report_page_extension(const fs::path& path)
{
    const std::string extension = platform::path_text(path.extension());
    return platform::iequals_ascii(extension, ".htm") || platform::iequals_ascii(extension, ".html");
}

std::array<fs::path, 2> companion_folders(const fs::path& page)
{
    const fs::path folder = page.parent_path();
    const fs::path suffix(COMPANION_SUFFIX);
    return {folder / (page.stem().native() + suffix.native()), folder / (page.filename().native() + suffix.native())};
}

bool is_companion_of_a_page(fs::path folder)
{
    if (!folder.has_filename()) {
        folder = folder.parent_path();
    }
    const std::string name = platform::path_text(folder.filename());
    if (name.size() <= COMPANION_SUFFIX.size() || !platform::ends_with_ascii_nocase(name, COMPANION_SUFFIX)) {
        return false;
    }
    std::error_code ec;
    // A bare relative name has no parent path, so the current folder is listed instead. A listing
    // error ends the loop and gives false rather than an exception.
    fs::directory_iterator it(folder.has_parent_path() ? folder.parent_path() : fs::path("."), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& page = it->path();
        if (!has_report_page_extension(page)) {
            continue;
        }
        for (const fs::path& candidate : companion_folders(page)) {
            std::error_code type_error;
            // The name is compared first, so the file type is asked for only on a match.
            if (names_companion(name, candidate) && it->is_regular_file(type_error)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace bornelle::services
