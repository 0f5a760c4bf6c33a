#include "platform/machine_identity.h"

#include "platform/win32_text.h"

#include <windows.h>

#include <string>

namespace platform {

std::optional<std::string> machine_identity()
{
    // The 64-bit view: a 32-bit build would otherwise read the redirected
    // WOW6432Node key, which has no MachineGuid.
    const DWORD flags = RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY;
    DWORD size = 0;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid", flags, nullptr, nullptr,
                     &size) != ERROR_SUCCESS ||
        size == 0) {
        return std::nullopt;
    }
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    DWORD got = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid", flags, nullptr,
                     value.data(), &got) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    value.resize(wcsnlen(value.c_str(), value.size()));
    if (value.empty()) {
        return std::nullopt;
    }
    return win32::to_utf8(value);
}

} // namespace platform
