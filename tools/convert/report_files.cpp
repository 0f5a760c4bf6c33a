#include "tools/convert/report_files.h"

#include "platform/file_identity.h"
#include "platform/path_text.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>

namespace bornelle::convert {

namespace {

namespace fs = std::filesystem;

std::string lower_ascii(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
    return text;
}

bool is_report_page(const fs::path& path)
{
    const std::string extension = lower_ascii(platform::path_text(path.extension()));
    return extension == ".htm" || extension == ".html";
}

bool is_companion_folder_name(const fs::path& path)
{
    const std::string name = lower_ascii(platform::path_text(path.filename()));
    return name.size() > 6 && name.ends_with("_files");
}

// A "*_files" folder is the companion of a frameset page only when that page
// stands beside it: "r_files" or "r.html_files" of r.html (the extension in
// any case). A folder of that name without its page is an ordinary folder
// whose pages are converted.
bool is_companion_of_a_page(fs::path folder)
{
    if (!folder.has_filename()) {
        folder = folder.parent_path();
    }
    if (!is_companion_folder_name(folder)) {
        return false;
    }
    const std::string name = platform::path_text(folder.filename());
    const std::string page = name.substr(0, name.size() - 6);
    std::error_code ec;
    fs::directory_iterator it(folder.has_parent_path() ? folder.parent_path() : fs::path("."), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string entry = platform::path_text(it->path().filename());
        if (!entry.starts_with(page)) {
            continue;
        }
        const std::string rest = lower_ascii(entry.substr(page.size()));
        const bool named_by_stem = rest == ".htm" || rest == ".html";
        const bool named_whole = rest.empty() && is_report_page(it->path());
        std::error_code type_error;
        if ((named_by_stem || named_whole) && it->is_regular_file(type_error)) {
            return true;
        }
    }
    return false;
}

std::vector<fs::path> pages_in(const fs::path& folder)
{
    std::vector<fs::path> found;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code type_error;
        if (it->is_directory(type_error) && !it->is_symlink(type_error)) {
            if (is_companion_of_a_page(it->path())) {
                it.disable_recursion_pending();
            }
            continue;
        }
        if (it->is_regular_file(type_error) && is_report_page(it->path())) {
            found.push_back(it->path());
        }
    }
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
        const bool first = identity ? seen_files.insert(*identity).second
                                    : seen_paths.insert(fs::absolute(path).lexically_normal()).second;
        if (first) {
            files.push_back(path);
        }
    };
    for (const fs::path& input : inputs) {
        std::error_code ec;
        if (fs::is_directory(input, ec)) {
            if (is_companion_of_a_page(input)) {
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
