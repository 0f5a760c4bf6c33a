/*
 * Renames with one MoveFileExW call and sorts its failures: the two codes for an existing name
 * give false, the others an exception.
 */
#include "platform/file_move.h"

#include <windows.h>

#include <system_error>

namespace platform {

bool rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails on any existing name.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    // MOVEFILE_COPY_ALLOWED is not given either, so a move to another volume fails and throws
    // below.
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
        return false;
    }
    throw std::filesystem::filesystem_error("cannot rename", from, to,
                                            std::error_code(static_cast<int>(error), std::system_category()));
}

} // namespace platform
