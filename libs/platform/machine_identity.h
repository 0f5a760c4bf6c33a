#pragma once

#include <optional>
#include <string>

namespace platform {

// The operating system's own identity of this computer, as it stores it:
// the registry's MachineGuid (64-bit view) on Windows, /etc/machine-id
// elsewhere; trimmed. Absent when it cannot be read or is empty. Callers
// never send it as it is: it is stable across reinstallations and users.
std::optional<std::string> machine_identity();

} // namespace platform
