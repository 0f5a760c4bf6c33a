/*
 * Locks the first byte of the lock file with LockFileEx and returns an object that owns the open
 * handle. Attempts do not block; they repeat after a short pause until the byte is free, the
 * deadline passes or another error occurs.
 */
#include "platform/file_lock.h"

#include <windows.h>

#include <thread>

namespace platform {

namespace {

constexpr std::chrono::milliseconds RETRY_PAUSE{5};

class RangeHeld : public FileLock {
public:
    explicit RangeHeld(HANDLE handle) : m_handle(handle) {}
    // Closing the handle releases the locked range.
    ~RangeHeld() override { CloseHandle(m_handle); }
    // A copy would close the same handle twice.
    RangeHeld(const RangeHeld&) = delete;
    RangeHeld& operator=(const RangeHeld&) = delete;

private:
    HANDLE m_handle;
};

} // namespace

std::unique_ptr<FileLock> lock_file(const std::filesystem::path& lock_file, std::chrono::milliseconds patience,
                                    std::error_code& error)
{
    error.clear();
    // Full sharing lets other lockers open the file while it is held, so contention shows at
    // LockFileEx and not as a failed open.
    HANDLE handle = CreateFileW(lock_file.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = std::error_code(static_cast<int>(GetLastError()), std::system_category());
        return nullptr;
    }
    const auto give_up = std::chrono::steady_clock::now() + patience;
    for (;;) {
        // Zeroed offsets start the range at byte 0. Windows accepts a range beyond the end of the
        // file, so an empty lock file works too.
        OVERLAPPED whole{};
        if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
            return std::make_unique<RangeHeld>(handle);
        }
        // Read before CloseHandle, which may change the thread's last error.
        const DWORD code = GetLastError();
        // A patience of zero still gets one attempt, since the deadline is tested after it.
        if (code != ERROR_LOCK_VIOLATION || std::chrono::steady_clock::now() >= give_up) {
            CloseHandle(handle);
            error = code == ERROR_LOCK_VIOLATION ? std::make_error_code(std::errc::timed_out)
                                                 : std::error_code(static_cast<int>(code), std::system_category());
            return nullptr;
        }
        std::this_thread::sleep_for(RETRY_PAUSE);
    }
}

} // namespace platform
