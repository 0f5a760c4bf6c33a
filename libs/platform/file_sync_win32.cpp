/*
 * Carries out the disk steps of replacing a file through a temporary one with Win32 calls. The new
 * file is written, flushed and closed before it is renamed over the old one; the folder flush
 * comes last and is best effort.
 */
#include "platform/file_sync.h"

#include <windows.h>

#include <algorithm>
#include <system_error>

namespace platform::file_sync {

namespace {

namespace fs = std::filesystem;

// Must run straight after the failed call, before another call such as CloseHandle can change the
// thread's last error.
std::error_code last_error()
{
    return {static_cast<int>(GetLastError()), std::system_category()};
}

} // namespace

void write_new_file(const fs::path& path, std::string_view bytes)
{
    // CREATE_NEW fails on an existing name, and a share mode of 0 keeps others from opening the
    // file until it is closed.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw fs::filesystem_error("cannot create the temporary file", path, last_error());
    }
    const char* next = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // WriteFile takes a 32-bit count, so a piece is at most 1 GiB: 2.5 GiB goes out as 1, 1
        // and 0.5.
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(left, std::size_t{1} << 30));
        DWORD written = 0;
        // A write of zero bytes counts as a failure, or the loop would never end.
        if (!WriteFile(file, next, piece, &written, nullptr) || written == 0) {
            const std::error_code error = last_error();
            CloseHandle(file);
            throw fs::filesystem_error("cannot write the file", path, error);
        }
        next += written;
        left -= written;
    }
    if (!FlushFileBuffers(file)) {
        const std::error_code error = last_error();
        CloseHandle(file);
        throw fs::filesystem_error("cannot flush the file to disk", path, error);
    }
    CloseHandle(file);
}

void replace_file(const fs::path& from, const fs::path& to)
{
    // Write-through: the call returns once the rename is on the disk.
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        throw fs::filesystem_error("cannot replace the file", from, to, last_error());
    }
}

void flush_folder(const fs::path& folder)
{
    // NTFS journals folder entries itself and only some versions let a
    // folder handle be flushed; where it cannot be, the write-through rename
    // above is what holds.
    const fs::path name = folder.empty() ? fs::path(L".") : folder;
    // Backup semantics are what lets CreateFileW open a folder.
    HANDLE handle =
        CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        // The result is ignored, as is a failed open: the caller sees no error from this step.
        FlushFileBuffers(handle);
        CloseHandle(handle);
    }
}

} // namespace platform::file_sync
