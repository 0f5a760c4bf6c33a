#pragma once

#include "platform/append_file.h"

#include <filesystem>
#include <system_error>

namespace platform {

// Creates `path` for writing bytes; an entry already there is never opened
// or truncated. Gives nullptr and the system's reason in `error` when the
// file cannot be created. On Windows it is opened by its wide name.
FilePtr create_new_file(const std::filesystem::path& path, std::error_code& error);

// The system's reason for the last failed write or close of a C stream.
std::error_code last_stream_error();

} // namespace platform
