#include "platform/user_folders.h"

#include "platform/environment.h"
#include "platform/path_text.h"

namespace platform {

std::filesystem::path local_app_data()
{
    if (auto value = get_env("LOCALAPPDATA"); value && !value->empty()) {
        // The value is UTF-8; a narrow path would read it in the ANSI code
        // page on Windows and miss a user folder with accents.
        return path_from_text(*value);
    }
    return system_local_app_data();
}

std::filesystem::path user_data_dir()
{
    return local_app_data() / "Bornelle";
}

} // namespace platform
