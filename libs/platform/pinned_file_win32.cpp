#include "platform/pinned_file.h"

#include <windows.h>

namespace platform {

namespace {

namespace fs = std::filesystem;

class HeldFile : public PinnedFile {
public:
    HeldFile(fs::path path, HANDLE handle) : m_path(std::move(path)), m_handle(handle) {}
    ~HeldFile() override { CloseHandle(m_handle); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    const fs::path& path() const override { return m_path; }

private:
    fs::path m_path;
    HANDLE m_handle;
};

std::unique_ptr<PinnedFile> open_held(const fs::path& file, DWORD sharing, std::error_code& error)
{
    error.clear();
    HANDLE handle =
        CreateFileW(file.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = std::error_code(static_cast<int>(GetLastError()), std::system_category());
        return nullptr;
    }
    return std::make_unique<HeldFile>(fs::absolute(file), handle);
}

} // namespace

std::unique_ptr<PinnedFile> lock_file_exclusively(const fs::path& file, std::error_code& error)
{
    return open_held(file, 0, error);
}

std::unique_ptr<PinnedFile> pin_file(const fs::path& file, const fs::path&, std::error_code& error)
{
    // Readers (the hash, the loader of CreateProcess) may share the file;
    // writers, renames and deletes are refused while it is held.
    return open_held(file, FILE_SHARE_READ, error);
}

bool is_passing_file_error(const std::error_code& error)
{
    if (error.category() == std::system_category()) {
        const int code = error.value();
        return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED;
    }
    return error == std::errc::permission_denied || error == std::errc::device_or_resource_busy;
}

} // namespace platform
