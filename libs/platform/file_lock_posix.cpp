/*
 * Takes a whole-file lock with flock and returns it as an object that owns the open descriptor.
 * The lock is polled without blocking until it is free, the deadline passes or another error
 * occurs.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace platform {

namespace {

constexpr std::chrono::milliseconds RETRY_PAUSE{5};

class FlockHeld : public FileLock {
public:
    explicit FlockHeld(int fd) : m_fd(fd) {}
    // Closing the descriptor releases the flock.
    ~FlockHeld() override { ::close(m_fd); }
    // A copy would close the same descriptor twice, and the first close would release the lock
    // early.
    FlockHeld(const FlockHeld&) = delete;
    FlockHeld& operator=(const FlockHeld&) = delete;

private:
    int m_fd;
};

} // namespace

std::unique_ptr<FileLock> lock_file(const std::filesystem::path& lock_file, std::chrono::milliseconds patience,
                                    std::error_code& error)
{
    error.clear();
    // O_CLOEXEC keeps a program started by exec from inheriting the descriptor and holding the
    // lock on. O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = std::error_code(errno, std::generic_category());
        return nullptr;
    }
    // flock belongs to the open file description: two opens in one process
    // exclude each other as two processes do.
    const auto give_up = std::chrono::steady_clock::now() + patience;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        // The deadline is tested after a failed attempt, so a patience of zero still tries once.
        if ((code != EWOULDBLOCK && code != EINTR) || std::chrono::steady_clock::now() >= give_up) {
            ::close(fd);
            error = code == EWOULDBLOCK ? std::make_error_code(std::errc::timed_out)
                                        : std::error_code(code, std::generic_category());
            return nullptr;
        }
        std::this_thread::sleep_for(RETRY_PAUSE);
    }
    return std::make_unique<FlockHeld>(fd);
}

} // namespace platform
