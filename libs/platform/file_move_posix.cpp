#include "platform/file_move.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace platform {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const char* what, const fs::path& from, const fs::path& to, int error)
{
    throw fs::filesystem_error(what, from, to, std::error_code(error, std::generic_category()));
}

bool unsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

// A file system without hard links: an empty file made with O_EXCL claims
// the name, then the rename replaces only that placeholder.
bool rename_over_placeholder(const fs::path& from, const fs::path& to)
{
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) {
            return false;
        }
        fail("cannot claim the name", from, to, errno);
    }
    ::close(fd);
    if (::rename(from.c_str(), to.c_str()) != 0) {
        const int error = errno;
        ::unlink(to.c_str());
        fail("cannot rename", from, to, error);
    }
    return true;
}

} // namespace

bool rename_no_replace(const fs::path& from, const fs::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    if (!unsupported(errno)) {
        fail("cannot rename", from, to, errno);
    }
    // The file system has no rename that refuses to replace: a hard link
    // fails on an existing name just the same.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    if (errno != EPERM && !unsupported(errno)) {
        fail("cannot link", from, to, errno);
    }
    return rename_over_placeholder(from, to);
}

} // namespace platform
