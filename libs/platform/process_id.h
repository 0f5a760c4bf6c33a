#pragma once

#include <cstdint>

namespace platform {

// The id of the running process.
std::uint32_t current_process_id();

} // namespace platform
