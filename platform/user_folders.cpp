/*
 * Builds the per-user folder paths from the environment at each call; it neither creates a folder
 * nor checks that one exists.
 */
#include "platform/user_folders.h"

#include "platform/environment.h"

namespace platform {

std::filesystem::path local_app_data()
{
    if (auto value = get_env("LOCALAPPDATA"); value && !value->empty()) {
        return std::filesystem::path(*value);
    }
    return home_dir() / "AppData" / "Local";
}

std::filesystem::path user_data_dir()
{
    return local_app_data() / "Bornelle";
}

}  // namespace platform
