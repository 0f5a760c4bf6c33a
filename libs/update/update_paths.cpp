#include "update/update_paths.h"

#include "base/core/white_space.h"
#include "platform/ascii_case.h"
#include "platform/path_text.h"
#include "platform/user_folders.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace bornelle::update {

namespace {

namespace fs = std::filesystem;

fs::path created(fs::path folder)
{
    fs::create_directories(folder);
    return folder;
}

bool is_ascii_alnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool only_dots(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == '.'; });
}

// The name past the last separator or drive prefix, made safe for a
// Windows folder: no stream (":"), no device or wildcard characters.
std::string last_component(std::string_view name)
{
    const std::size_t cut = name.find_last_of("\\/:");
    if (cut != std::string_view::npos) {
        name.remove_prefix(cut + 1);
    }
    std::string out(name);
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || std::string_view("<>\"|?*").find(c) != std::string_view::npos) {
            c = '_';
        }
    }
    // Windows drops trailing dots and blanks from a name; "x.exe." would
    // then be another file than the one asked for.
    while (!out.empty() && (out.back() == '.' || out.back() == ' ')) {
        out.pop_back();
    }
    return out;
}

} // namespace

fs::path app_data_root()
{
    return created(platform::user_data_dir());
}

fs::path updates_dir()
{
    return created(app_data_root() / "updates");
}

fs::path update_cache_dir()
{
    return created(updates_dir() / "cache");
}

fs::path update_logs_dir()
{
    return created(updates_dir() / "logs");
}

fs::path pending_job_path()
{
    return updates_dir() / "pending_job.json";
}

fs::path last_good_path()
{
    return updates_dir() / "last_good.json";
}

fs::path pending_verify_path()
{
    return updates_dir() / "pending_verify.json";
}

fs::path repair_request_path()
{
    return updates_dir() / "repair_request.json";
}

std::string safe_version(std::string_view version)
{
    std::string safe;
    for (char c : services::trim_white_space(version)) {
        const auto byte = static_cast<unsigned char>(c);
        if (is_ascii_alnum(c) || c == '.' || c == '_' || c == '-') {
            safe += c;
        } else if ((byte & 0xC0) != 0x80) {
            // One "_" per character: the continuation bytes of UTF-8 add none.
            safe += '_';
        }
    }
    if (only_dots(safe)) {
        safe.assign(std::max<std::size_t>(safe.size(), 1), '_');
    }
    return safe;
}

fs::path cached_setup_path(std::string_view version, std::string_view filename)
{
    const std::string safe = safe_version(version);
    std::string name = last_component(filename);
    if (name.empty() || only_dots(name)) {
        name = "Bornelle_Setup_" + safe + ".exe";
    }
    return update_cache_dir() / platform::path_from_text(safe) / platform::path_from_text(name);
}

std::optional<fs::path> find_cached_setup(std::string_view version)
{
    try {
        const fs::path preferred = cached_setup_path(version);
        std::error_code error;
        if (fs::is_regular_file(preferred, error)) {
            return preferred;
        }
        for (fs::directory_iterator it(preferred.parent_path(), error), end; !error && it != end; it.increment(error)) {
            const std::string name = platform::path_text(it->path().filename());
            if (platform::ends_with_ascii_nocase(name, ".exe") && it->is_regular_file(error)) {
                return it->path();
            }
        }
    } catch (const std::exception&) {
        // A cache that cannot be made or listed holds no installer.
    }
    return std::nullopt;
}

} // namespace bornelle::update
