/*
 * Asks Windows whether a file's Authenticode signature is accepted. The library and its function
 * are looked up on each call; a failure there gives a CallFailed verdict with the reason, and
 * otherwise the function's result is passed on as the code, whether it accepts the file or not.
 */
#include "platform/authenticode.h"

#include <windows.h>

#include <softpub.h>
#include <wintrust.h>

#include <cstring>
#include <string>

namespace platform {

namespace {

using WinVerifyTrustFn = LONG(WINAPI*)(HWND, GUID*, LPVOID);

// WINTRUST_DATA as Windows 8 and later define it; the MinGW header stops
// before its last member.
struct TrustData {
    WINTRUST_DATA base;
    void* pSignatureSettings;
};

// Call it right after the failure, since a later system call may replace the thread's last error.
std::string last_error_text(const char* what)
{
    return std::string(what) + " (code " + std::to_string(GetLastError()) + ")";
}

} // namespace

bool authenticode_available()
{
    return true;
}

TrustVerdict verify_file_trust(const std::filesystem::path& path)
{
    // Loaded at run time so that a system without wintrust.dll reports the
    // call as impossible instead of refusing to start the program.
    HMODULE library = LoadLibraryExW(L"wintrust.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr) {
        return TrustVerdict{TrustVerdict::Kind::CallFailed, 0, last_error_text("wintrust.dll introuvable")};
    }
    auto* symbol = GetProcAddress(library, "WinVerifyTrust");
    if (symbol == nullptr) {
        // The text is built before FreeLibrary, which could change the last error.
        std::string error = last_error_text("WinVerifyTrust introuvable");
        FreeLibrary(library);
        return TrustVerdict{TrustVerdict::Kind::CallFailed, 0, error};
    }
    WinVerifyTrustFn win_verify_trust = nullptr;
    static_assert(sizeof win_verify_trust == sizeof symbol);
    // Copying the bytes turns the generic function pointer into the typed one without a cast
    // between unlike function types.
    std::memcpy(&win_verify_trust, &symbol, sizeof symbol);

    // Named because file_info keeps only a pointer to its characters, which must live until the
    // call returns.
    const std::wstring file = path.wstring();
    WINTRUST_FILE_INFO file_info{};
    file_info.cbStruct = sizeof file_info;
    file_info.pcwszFilePath = file.c_str();
    file_info.hFile = nullptr;
    file_info.pgKnownSubject = nullptr;

    TrustData trust{};
    WINTRUST_DATA& data = trust.base;
    // The size covers the added last member too, so the system may read pSignatureSettings.
    data.cbStruct = sizeof trust;
    data.pPolicyCallbackData = nullptr;
    data.pSIPClientData = nullptr;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file_info;
    data.dwStateAction = WTD_STATEACTION_IGNORE;
    data.hWVTStateData = nullptr;
    data.pwszURLReference = nullptr;
    data.dwProvFlags = WTD_SAFER_FLAG;
    data.dwUIContext = 0;
    trust.pSignatureSettings = nullptr;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG result = win_verify_trust(nullptr, &action, &trust);
    FreeLibrary(library);
    // Failure codes are negative as a LONG: -2146762496 becomes 2148204800, or 0x800B0100.
    return TrustVerdict{TrustVerdict::Kind::Answered, static_cast<std::uint32_t>(result), {}};
}

} // namespace platform
