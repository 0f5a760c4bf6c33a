#include "platform/new_file.h"

#include <cerrno>

namespace platform {

FilePtr create_new_file(const std::filesystem::path& path, std::error_code& error)
{
    errno = 0;
    // "x": fails when the entry exists; "e": not inherited by programs we start.
    FilePtr file(std::fopen(path.c_str(), "wbxe"));
    error = file ? std::error_code() : last_stream_error();
    return file;
}

std::error_code last_stream_error()
{
    return std::error_code(errno != 0 ? errno : EIO, std::generic_category());
}

} // namespace platform
