#include "platform/file_copy.h"

#include <windows.h>

#include <system_error>

namespace platform {

void copy_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // Not std::filesystem::copy_file: MinGW's takes any existing target on
    // the same volume for the source itself (its stat has no file index)
    // and refuses to replace it.
    if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) {
        throw std::filesystem::filesystem_error(
            "cannot copy", from, to, std::error_code(static_cast<int>(GetLastError()), std::system_category()));
    }
}

} // namespace platform
