#include "platform/path_text.h"

namespace platform {

std::string path_text(const std::filesystem::path& path)
{
    std::u8string text = path.u8string();
    return {reinterpret_cast<const char*>(text.data()), text.size()};
}

std::filesystem::path path_from_text(std::string_view utf8)
{
    // Qt and users write "C:/dir" on Windows too: with the system's own
    // separator throughout, a path shows as one.
    std::filesystem::path path(std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
    path.make_preferred();
    return path;
}

} // namespace platform
