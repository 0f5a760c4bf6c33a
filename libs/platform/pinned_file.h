#pragma once

#include <filesystem>
#include <memory>
#include <system_error>

namespace platform {

// A file held so that what is checked is what is later run, even if someone
// swaps the file in between. Windows: the file stays open with a sharing
// mode that refuses writers and deleters, and path() is the file itself.
// POSIX (where an open file does not stop a rename over it): the file is
// copied into a new folder that only this user can enter, and path() is
// the copy, removed with its folder when the object goes.
class PinnedFile {
public:
    virtual ~PinnedFile() = default;
    virtual const std::filesystem::path& path() const = 0;
};

// Pins `file`; `private_parent` is where POSIX makes its private folder
// (created when missing). Gives nullptr and sets `error` on failure.
std::unique_ptr<PinnedFile> pin_file(const std::filesystem::path& file, const std::filesystem::path& private_parent,
                                     std::error_code& error);

// Holds `file` locked against every other opener, as a virus scanner does
// with a fresh file: Windows opens it with no sharing at all; POSIX takes an
// exclusive flock, which only other lockers respect. For tests of the
// retries; nullptr and `error` on failure.
std::unique_ptr<PinnedFile> lock_file_exclusively(const std::filesystem::path& file, std::error_code& error);

// True for the errors a virus scanner or an indexer causes for a moment on
// a fresh file: sharing or lock violation, access denied, a busy text file.
bool is_passing_file_error(const std::error_code& error);

} // namespace platform
