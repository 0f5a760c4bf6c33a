#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <system_error>

namespace platform {

// An exclusive lock on a lock file, held while the object lives, so that
// processes (and threads) take turns at a read-change-write of a shared
// file. The lock goes with the object or the process, never with a file
// left behind: a crashed holder frees it.
class FileLock {
public:
    virtual ~FileLock() = default;
};

// Takes the lock on `lock_file`, created when missing and never removed
// (removing it would let two lockers hold two different files), waiting up
// to `patience` for another holder to let go. Gives nullptr and sets `error`
// when the file cannot be opened or the lock is still held after that time
// (std::errc::timed_out).
std::unique_ptr<FileLock> lock_file(const std::filesystem::path& lock_file, std::chrono::milliseconds patience,
                                    std::error_code& error);

} // namespace platform
