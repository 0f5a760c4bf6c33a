#pragma once

#include <filesystem>

namespace platform {

// %LOCALAPPDATA%, or the system's own per-user local folder when the
// variable is unset or empty.
std::filesystem::path local_app_data();

// The system's per-user local folder: the shell's known folder
// (FOLDERID_LocalAppData) on Windows, AppData/Local under the home folder
// elsewhere (and on Windows when the shell has none).
std::filesystem::path system_local_app_data();

// The per-user folder of both programs: local_app_data()/Bornelle.
std::filesystem::path user_data_dir();

} // namespace platform
