/*
 * Carries out the disk steps of replacing a file through a temporary one. The order matters: the
 * new file is written and flushed, then renamed over the old one, then the folder is flushed so
 * that the rename itself lasts. Failures become exceptions carrying errno.
 */
#include "platform/file_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace platform::file_sync {

namespace {

namespace fs = std::filesystem;

std::error_code last_error()
{
    // EIO stands in for an errno of 0, which would otherwise make the error code read as success.
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

// The mode counts only when the flags create a file, so opening a folder can leave it at 0.
int open_retrying(const char* name, int flags, mode_t mode = 0)
{
    int fd = -1;
    do {
        fd = ::open(name, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

void write_new_file(const fs::path& path, std::string_view bytes)
{
    // O_EXCL fails on an existing name, even a dangling link. The process's umask reduces the
    // 0666.
    const int fd = open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        throw fs::filesystem_error("cannot create the temporary file", path, last_error());
    }
    const char* next = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // A write may take fewer bytes than asked: if 4096 of 10000 go out, the next turn starts
        // at byte 4096 with 5904 left.
        const ssize_t written = ::write(fd, next, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // Saved first, because close may overwrite errno.
            const std::error_code error = last_error();
            ::close(fd);
            throw fs::filesystem_error("cannot write the file", path, error);
        }
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    if (::fsync(fd) != 0) {
        const std::error_code error = last_error();
        ::close(fd);
        throw fs::filesystem_error("cannot flush the file to disk", path, error);
    }
    // Some file systems report a delayed write error only at close.
    if (::close(fd) != 0) {
        throw fs::filesystem_error("cannot write the file", path, last_error());
    }
}

void replace_file(const fs::path& from, const fs::path& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0) {
        throw fs::filesystem_error("cannot replace the file", from, to, last_error());
    }
}

void flush_folder(const fs::path& folder)
{
    // The parent path of a bare file name is empty, which open would reject.
    const fs::path name = folder.empty() ? fs::path(".") : folder;
    const int fd = open_retrying(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        throw fs::filesystem_error("cannot open the folder", name, last_error());
    }
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    // Some file systems (network and FUSE mounts) refuse to flush a folder.
    if (result != 0 && error != EINVAL && error != ENOTSUP && error != EROFS) {
        throw fs::filesystem_error("cannot flush the folder to disk", name,
                                   std::error_code(error, std::generic_category()));
    }
}

} // namespace platform::file_sync
