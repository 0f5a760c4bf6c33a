#include "platform/pinned_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace platform {

namespace {

namespace fs = std::filesystem;

class CopiedFile : public PinnedFile {
public:
    CopiedFile(fs::path folder, fs::path copy) : m_folder(std::move(folder)), m_copy(std::move(copy)) {}
    ~CopiedFile() override
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    CopiedFile(const CopiedFile&) = delete;
    CopiedFile& operator=(const CopiedFile&) = delete;

    const fs::path& path() const override { return m_copy; }

private:
    fs::path m_folder;
    fs::path m_copy;
};

class LockedFile : public PinnedFile {
public:
    LockedFile(fs::path path, int fd) : m_path(std::move(path)), m_fd(fd) {}
    ~LockedFile() override { ::close(m_fd); }
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    const fs::path& path() const override { return m_path; }

private:
    fs::path m_path;
    int m_fd;
};

} // namespace

std::unique_ptr<PinnedFile> lock_file_exclusively(const fs::path& file, std::error_code& error)
{
    error.clear();
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
        error = std::error_code(errno, std::generic_category());
        if (fd >= 0) {
            ::close(fd);
        }
        return nullptr;
    }
    return std::make_unique<LockedFile>(file, fd);
}

std::unique_ptr<PinnedFile> pin_file(const fs::path& file, const fs::path& private_parent, std::error_code& error)
{
    error.clear();
    fs::create_directories(private_parent, error);
    if (error) {
        return nullptr;
    }
    std::string pattern = (private_parent / "pinned-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp makes the folder with mode 0700: nobody else can enter it to
    // replace the copy.
    if (mkdtemp(name.data()) == nullptr) {
        error = std::error_code(errno, std::generic_category());
        return nullptr;
    }
    fs::path folder(name.data());
    fs::path copy = folder / file.filename();
    fs::copy_file(file, copy, error);
    if (!error) {
        fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace, error);
    }
    if (error) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        return nullptr;
    }
    return std::make_unique<CopiedFile>(std::move(folder), std::move(copy));
}

bool is_passing_file_error(const std::error_code& error)
{
    return error == std::errc::permission_denied || error == std::errc::device_or_resource_busy ||
           error == std::errc::text_file_busy || error == std::errc::resource_unavailable_try_again;
}

} // namespace platform
