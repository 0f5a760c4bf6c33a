#pragma once

#include <filesystem>

namespace platform {

// %LOCALAPPDATA%, or AppData/Local under the home folder when the variable
// is unset or empty. The same rule on every system.
std::filesystem::path local_app_data();

// The per-user folder of both programs: local_app_data()/Bornelle.
std::filesystem::path user_data_dir();

} // namespace platform
