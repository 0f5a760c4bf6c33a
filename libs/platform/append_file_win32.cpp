/*
 * Opens a file for binary appending through the wide C runtime call and turns a failure into an
 * exception.
 */
#include "platform/append_file.h"

#include <share.h>
#include <stdio.h>

#include <cerrno>
#include <system_error>

namespace platform {

FilePtr open_for_append(const std::filesystem::path& path)
{
    // Cleared first, so that a stale errno is never reported.
    errno = 0;
    // "N": not inherited by programs we start.
    FilePtr file(_wfsopen(path.c_str(), L"abN", _SH_DENYNO));
    if (!file) {
        throw std::filesystem::filesystem_error("cannot open the file", path,
                                                std::error_code(errno != 0 ? errno : EIO, std::generic_category()));
    }
    return file;
}

} // namespace platform
