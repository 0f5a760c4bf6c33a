#include "platform/narrow_path.h"

#include "platform/path_text.h"

namespace platform {

std::string narrow_api_path(const std::filesystem::path& path)
{
    return path_text(path);
}

} // namespace platform
