/*
 * Asks the shell for the per-user local folder, and builds it from home_dir() when the call fails
 * or gives an empty path.
 */
#include "platform/environment.h"
#include "platform/user_folders.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace platform {

std::filesystem::path system_local_app_data()
{
    PWSTR folder = nullptr;
    // KF_FLAG_DONT_VERIFY: the folder is made later, with its parents.
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DONT_VERIFY, nullptr, &folder);
    std::filesystem::path found;
    if (SUCCEEDED(result) && folder != nullptr && folder[0] != L'\0') {
        found = std::filesystem::path(folder);
    }
    // The caller must free the shell's buffer whether or not the call succeeded; null is accepted.
    CoTaskMemFree(folder);
    return found.empty() ? home_dir() / "AppData" / "Local" : found;
}

} // namespace platform
