#pragma once

#include "platform/process.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace platform {

// The processes of the running system, looked at as a whole: POSIX reads
// /proc, Windows takes a snapshot of the process list. Callers go through
// Processes, which tests can replace.

// The ids of the processes running at this instant; empty when the system
// cannot list them.
std::vector<ProcessId> running_process_ids();

// As Processes::any_process_named.
bool program_named_is_running(std::string_view file_name);

// As Processes::any_process_with_image.
bool program_image_is_running(const std::filesystem::path& image);

} // namespace platform
