#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

namespace platform {

// The first `limit` bytes of a file (all of it by default). A file that
// cannot be opened or read, a folder or anything else that is not a regular
// file (a device, a pipe) throws std::filesystem::filesystem_error.
std::string read_file_bytes(const std::filesystem::path& path,
                            std::size_t limit = std::numeric_limits<std::size_t>::max());

// True when the bytes open with the UTF-8 byte-order mark. The JSON files
// are plain UTF-8 and refuse one (nlohmann would skip it silently).
bool starts_with_utf8_bom(std::string_view bytes);

// True when the bytes are empty or only space, tab, line feed, vertical tab,
// form feed and carriage return.
bool is_blank_bytes(std::string_view bytes);

} // namespace platform
