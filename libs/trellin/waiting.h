#pragma once

#include "trellin/result.h"
#include "trellin/services.h"

#include <filesystem>
#include <memory>
#include <string>

namespace trellin {

inline constexpr const char* MUTEX_NAME = "Local\\Bornelle-Trellin";

// The single-instance guard, taken; a failure when another Trellin holds
// it ("Autre instance Trellin deja active") or it cannot be made
// ("CreateMutex echoue"), logged. Released when the object goes, or by
// release().
Result<std::unique_ptr<platform::InstanceGuard>> acquire_single_instance(Services& services,
                                                                         const std::string& name = MUTEX_NAME);

// Waits for the application's process. The process is opened once and
// waited on through that handle, so a recycled id cannot be taken for it;
// one that exists but cannot be opened (no rights) counts as running and is
// polled every 0.5 s until it is gone. Succeeds when it has ended or there
// was none; fails at the deadline (logged).
Result<void> wait_for_pid(Services& services, platform::ProcessId pid, double timeout_sec);

// Waits until no process runs the program at `main_exe` (by its image, or
// by its file name when the image cannot be read). Fails at the deadline
// (a warning in the log).
Result<void> wait_main_exe_gone(Services& services, const std::filesystem::path& main_exe, double timeout_sec);

} // namespace trellin
