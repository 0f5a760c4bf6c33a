/*
 * Expands the given folders into report pages and drops duplicates, keeping the order of the
 * inputs. Each folder is walked and sorted on its own, then its pages pass through the same
 * duplicate filter as the files named directly, so the first path to reach a file is the one kept.
 */
#include "apps/bornelle-convert/report_files.h"

#include "platform/file_identity.h"
#include "reports/import/report_page_paths.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>

namespace bornelle::convert {

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> pages_in(const fs::path& folder)
{
    std::vector<fs::path> found;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    // An error in opening or advancing ends the loop through ec, without an exception; the pages
    // found so far are still returned.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code type_error;
        // is_directory follows links, so a link to a folder needs the second test; it then fails
        // is_regular_file below and is skipped.
        if (it->is_directory(type_error) && !it->is_symlink(type_error)) {
            if (services::is_companion_of_a_page(it->path())) {
                // Must be set before the next increment, which is what would enter the folder.
                it.disable_recursion_pending();
            }
            continue;
        }
        if (it->is_regular_file(type_error) && services::has_report_page_extension(it->path())) {
            found.push_back(it->path());
        }
    }
    // Directory iteration has no specified order; sorting makes the result repeatable.
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

std::vector<fs::path> collect_report_files(const std::vector<fs::path>& inputs)
{
    std::vector<fs::path> files;
    // A file reached by two paths (relative and absolute, a link, a second
    // hard link) is one file. What cannot be identified (nothing there) is
    // known by its absolute path, so that its failure is reported once.
    std::set<platform::FileIdentity> seen_files;
    std::set<fs::path> seen_paths;
    const auto add = [&](const fs::path& path) {
        const std::optional<platform::FileIdentity> identity = platform::file_identity(path);
        // insert().second is true only for a new entry. For unidentified paths, "a/../b.html" and
        // "b.html" normalise to one entry.
        const bool first = identity ? seen_files.insert(*identity).second
                                    : seen_paths.insert(fs::absolute(path).lexically_normal()).second;
        if (first) {
            files.push_back(path);
        }
    };
    for (const fs::path& input : inputs) {
        std::error_code ec;
        if (fs::is_directory(input, ec)) {
            if (services::is_companion_of_a_page(input)) {
                continue;
            }
            for (const fs::path& page : pages_in(input)) {
                add(page);
            }
        } else {
            add(input);
        }
    }
    return files;
}

} // namespace bornelle::convert
