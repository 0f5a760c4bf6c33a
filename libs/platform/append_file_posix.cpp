#include "platform/append_file.h"

#include <cerrno>
#include <system_error>

namespace platform {

FilePtr open_for_append(const std::filesystem::path& path)
{
    errno = 0;
    // "e": closed on exec, so programs we start do not inherit the log.
    FilePtr file(std::fopen(path.c_str(), "abe"));
    if (!file) {
        throw std::filesystem::filesystem_error("cannot open the file", path,
                                                std::error_code(errno != 0 ? errno : EIO, std::generic_category()));
    }
    return file;
}

} // namespace platform
