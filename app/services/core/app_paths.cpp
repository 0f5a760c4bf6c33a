/*
 * Builds the paths of the two settings files: the base one under the resources folder, the
 * override in the user's data folder.
 */
#include "app/services/core/app_paths.h"

#include "platform/environment.h"
#include "platform/path_text.h"
#include "platform/user_folders.h"

namespace bornelle::services {

std::filesystem::path resources_dir()
{
    // An empty variable counts as unset, leaving the executable's folder.
    if (auto dir = platform::get_env("BORNELLE_RESOURCES_DIR"); dir && !dir->empty()) {
        return platform::path_from_text(*dir);
    }
    return platform::executable_dir();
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
