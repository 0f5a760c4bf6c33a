#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// A path as UTF-8 text, whatever the system's narrow code page.
std::string path_text(const std::filesystem::path& path);

// A path from UTF-8 text, with the system's preferred separator throughout.
std::filesystem::path path_from_text(std::string_view utf8);

} // namespace platform
