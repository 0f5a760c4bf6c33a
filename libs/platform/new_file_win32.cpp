#include "platform/new_file.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

namespace platform {

FilePtr create_new_file(const std::filesystem::path& path, std::error_code& error)
{
    errno = 0;
    const int descriptor =
        _wopen(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (descriptor < 0) {
        error = last_stream_error();
        return nullptr;
    }
    FilePtr file(_wfdopen(descriptor, L"wb"));
    if (!file) {
        error = last_stream_error();
        _close(descriptor);
        return nullptr;
    }
    error.clear();
    return file;
}

std::error_code last_stream_error()
{
    return std::error_code(errno != 0 ? errno : EIO, std::generic_category());
}

} // namespace platform
