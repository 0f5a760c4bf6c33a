/*
 * Gives callers UTF-8 text and filesystem paths on top of the wide-character Windows calls.
 * Variable names go in through to_wide and values come back through to_utf8; home_dir builds on
 * get_env.
 */
#include "platform/environment.h"

#include <io.h>
#include <windows.h>

#include <vector>

namespace platform {

namespace {

std::string to_utf8(const std::wstring& wide)
{
    if (wide.empty()) {
        return {};
    }
    // The first call only measures. The length is passed explicitly, so no terminator is counted:
    // "é" is one wide character and gives 2 bytes.
    int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring to_wide(const std::string& text)
{
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

} // namespace

std::optional<std::string> get_env(const std::string& name)
{
    std::wstring wname = to_wide(name);
    // This size counts the terminating null, the second call's result does not: "abc" gives 4,
    // then 3. A variable set to nothing gives 1, so it comes back as an empty string, not as
    // absent.
    DWORD size = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
    if (size == 0) {
        return std::nullopt;
    }
    std::vector<wchar_t> buffer(size);
    DWORD written = GetEnvironmentVariableW(wname.c_str(), buffer.data(), size);
    return to_utf8(std::wstring(buffer.data(), written));
}

std::filesystem::path home_dir()
{
    if (auto profile = get_env("USERPROFILE"); profile && !profile->empty()) {
        return std::filesystem::u8path(*profile);
    }
    return std::filesystem::current_path();
}

std::filesystem::path executable_dir()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        // A result equal to the buffer size means the path was cut. A path of 300 characters fills
        // the first 260, then fits in 520.
        if (n < buffer.size()) {
            return std::filesystem::path(std::wstring(buffer.data(), n)).parent_path();
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool has_standard_output()
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    return out != nullptr && out != INVALID_HANDLE_VALUE;
}

bool is_terminal(int fd)
{
    return _isatty(fd) != 0;
}

} // namespace platform
