#include "base/core/app_paths.h"

#include "platform/environment.h"
#include "platform/path_text.h"
#include "platform/user_folders.h"

#include <system_error>

namespace bornelle::services {

std::filesystem::path resources_dir()
{
    if (auto dir = platform::get_env("BORNELLE_RESOURCES_DIR"); dir && !dir->empty()) {
        return platform::path_from_text(*dir);
    }
    // An installation keeps its data files in its support folder; a build
    // tree keeps them next to the programs.
    std::filesystem::path exe_dir = platform::executable_dir();
    std::filesystem::path internal = exe_dir / "_internal";
    std::error_code ec;
    if (std::filesystem::is_directory(internal / "app", ec)) {
        return internal;
    }
    return exe_dir;
}

std::filesystem::path settings_path()
{
    return resources_dir() / "app" / "config" / "settings.json";
}

std::filesystem::path settings_override_path()
{
    return platform::user_data_dir() / "settings.override.json";
}

} // namespace bornelle::services
