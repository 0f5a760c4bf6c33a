#include "platform/environment.h"

#include "platform/win32_text.h"

#include <io.h>
#include <stdlib.h>
#include <windows.h>

#include <vector>

namespace platform {

std::optional<std::string> get_env(const std::string& name)
{
    const std::wstring wname = win32::to_wide(name);
    DWORD size = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
    if (size == 0) {
        return std::nullopt;
    }
    std::vector<wchar_t> buffer(size);
    DWORD written = GetEnvironmentVariableW(wname.c_str(), buffer.data(), size);
    return win32::to_utf8(std::wstring_view(buffer.data(), written));
}

bool set_env(const std::string& name, const std::optional<std::string>& value)
{
    // Through the C runtime, which passes it on to the process's own block:
    // both getenv and GetEnvironmentVariableW see it. An empty value removes.
    const std::wstring wide_value = value ? win32::to_wide(*value) : std::wstring();
    if (value && value->empty()) {
        // The C runtime cannot hold an empty variable; the system can.
        return SetEnvironmentVariableW(win32::to_wide(name).c_str(), L"") != 0;
    }
    return _wputenv_s(win32::to_wide(name).c_str(), wide_value.c_str()) == 0;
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
