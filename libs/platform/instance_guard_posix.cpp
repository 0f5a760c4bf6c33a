#include "platform/instance_guard.h"

#include "platform/environment.h"
#include "platform/posix_fd.h"
#include "platform/user_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <filesystem>

namespace platform {

namespace {

using posix::Fd;

// The guard file's name, with the user's id in it.
std::string guard_file_name(const std::string& name)
{
    std::string safe;
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.';
        safe += plain ? c : '_';
    }
    return safe + "-" + std::to_string(::geteuid()) + ".lock";
}

// The folder, opened, when only this user can write into it: a folder
// itself (not a link to one), owned by the user, not writable by group or
// others. In a shared folder such as /tmp anyone could plant a file, a
// folder or a link under the guard's name and block every job.
Fd private_folder(const std::filesystem::path& folder)
{
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!dir || ::fstat(dir.get(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return Fd();
    }
    return dir;
}

// The guard's folder: the user's runtime folder when it is set and private,
// else the per-user data folder (created when missing).
Fd guard_folder()
{
    if (auto runtime = get_env("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) {
        if (Fd dir = private_folder(*runtime)) {
            return dir;
        }
    }
    try {
        const std::filesystem::path data = user_data_dir();
        std::error_code ignored;
        std::filesystem::create_directories(data, ignored);
        return private_folder(data);
    } catch (const std::exception&) {
        return Fd(); // no home folder to hold it
    }
}

// A write lock on the whole guard file, held by the open file (an "open
// file description" lock): like flock, freed when the file is closed, also
// by the end of the process, and not tied to a thread; unlike flock, it can
// be looked at without being taken.
struct flock whole_file_write_lock()
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return lock;
}

class FileLockGuard : public InstanceGuard {
public:
    explicit FileLockGuard(std::string name) : m_name(std::move(name)) {}

    Acquire acquire() override
    {
        if (m_lock) {
            return Acquire::acquired;
        }
        Fd lock = open_guard_file();
        if (!lock) {
            return Acquire::failed;
        }
        struct flock wanted = whole_file_write_lock();
        while (::fcntl(lock.get(), F_OFD_SETLK, &wanted) != 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno == EAGAIN || errno == EACCES ? Acquire::held_elsewhere : Acquire::failed;
        }
        m_lock = std::move(lock);
        return Acquire::acquired;
    }

    // The file stays: removing it would let a third process lock a new file
    // of the same name while a second one still waits on the old one.
    void release() override { m_lock.reset(); }

    bool owned() const override { return static_cast<bool>(m_lock); }

    bool held_elsewhere() override
    {
        if (m_lock) {
            return false;
        }
        const Fd file = open_guard_file();
        struct flock probe = whole_file_write_lock();
        return file && ::fcntl(file.get(), F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    }

private:
    Fd open_guard_file() const
    {
        const Fd folder = guard_folder();
        if (!folder) {
            return Fd();
        }
        // Close-on-exec: a child must not hold the guard after we are gone.
        Fd file(
            ::openat(folder.get(), guard_file_name(m_name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        struct stat info {};
        if (file && (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())) {
            return Fd(); // a file planted by someone else
        }
        return file;
    }

    std::string m_name;
    Fd m_lock;
};

} // namespace

std::unique_ptr<InstanceGuard> system_instance_guard(const std::string& name)
{
    return std::make_unique<FileLockGuard>(name);
}

} // namespace platform
