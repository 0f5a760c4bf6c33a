/*
 * Places the per-user local folder under home_dir(), in the Windows layout.
 */
#include "platform/environment.h"
#include "platform/user_folders.h"

namespace platform {

std::filesystem::path system_local_app_data()
{
    return home_dir() / "AppData" / "Local";
}

} // namespace platform
