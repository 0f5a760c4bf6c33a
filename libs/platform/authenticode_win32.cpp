/*
 * Asks Windows whether a file's signature is valid and who signed it. The library is loaded for
 * each check and its functions are looked up by name. One call verifies and keeps its state, the
 * signer's thumbprint is read from that state, and a second call closes it before the library is
 * released. That order matters, since the certificate data belongs to the state.
 */
#include "platform/authenticode.h"

#include "platform/sha256.h"

#include <windows.h>

#include <softpub.h>
#include <wintrust.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

namespace {

using WinVerifyTrustFn = LONG(WINAPI*)(HWND, GUID*, LPVOID);
using ProvDataFn = CRYPT_PROVIDER_DATA*(WINAPI*)(HANDLE);
using ProvSignerFn = CRYPT_PROVIDER_SGNR*(WINAPI*)(CRYPT_PROVIDER_DATA*, DWORD, BOOL, DWORD);
using ProvCertFn = CRYPT_PROVIDER_CERT*(WINAPI*)(CRYPT_PROVIDER_SGNR*, DWORD);

// WINTRUST_DATA as Windows 8 and later define it; the MinGW header stops
// before its last member.
struct TrustData {
    // Must stay the first member: the address of the whole struct is passed where WinVerifyTrust
    // expects a WINTRUST_DATA.
    WINTRUST_DATA base;
    void* pSignatureSettings;
};

std::string last_error_text(const char* what)
{
    return std::string(what) + " (code " + std::to_string(GetLastError()) + ")";
}

// Gives null when the library has no such function, so callers must test the result. The pointer's
// bytes are copied because the two function pointer types differ.
template <class Fn> Fn function_of(HMODULE library, const char* name)
{
    auto* symbol = GetProcAddress(library, name);
    Fn fn = nullptr;
    static_assert(sizeof fn == sizeof symbol);
    if (symbol != nullptr) {
        std::memcpy(&fn, &symbol, sizeof symbol);
    }
    return fn;
}

// The thumbprint of the first signer's own certificate (the start of its
// chain) in the state that the verifying call kept; absent when there is
// none.
std::optional<std::string> signer_thumbprint(HMODULE library, HANDLE state)
{
    const auto prov_data = function_of<ProvDataFn>(library, "WTHelperProvDataFromStateData");
    const auto prov_signer = function_of<ProvSignerFn>(library, "WTHelperGetProvSignerFromChain");
    const auto prov_cert = function_of<ProvCertFn>(library, "WTHelperGetProvCertFromChain");
    if (state == nullptr || prov_data == nullptr || prov_signer == nullptr || prov_cert == nullptr) {
        return std::nullopt;
    }
    CRYPT_PROVIDER_DATA* data = prov_data(state);
    // Each step depends on the one before, so a missing link leaves cert null and ends in "no
    // signer".
    CRYPT_PROVIDER_SGNR* signer = data != nullptr ? prov_signer(data, 0, FALSE, 0) : nullptr;
    CRYPT_PROVIDER_CERT* cert = signer != nullptr && signer->csCertChain > 0 ? prov_cert(signer, 0) : nullptr;
    if (cert == nullptr || cert->pCert == nullptr || cert->pCert->pbCertEncoded == nullptr) {
        return std::nullopt;
    }
    // A failure to hash counts as no signer, which keeps the exception away from the verdict.
    try {
        return sha256_hex(
            std::string_view(reinterpret_cast<const char*>(cert->pCert->pbCertEncoded), cert->pCert->cbCertEncoded));
    } catch (const std::exception&) {
        return std::nullopt;
    }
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
        return TrustVerdict{TrustVerdict::Kind::CallFailed, 0, last_error_text("wintrust.dll introuvable"),
                            std::nullopt};
    }
    const auto win_verify_trust = function_of<WinVerifyTrustFn>(library, "WinVerifyTrust");
    if (win_verify_trust == nullptr) {
        // The text is built before FreeLibrary, which could overwrite the last error code.
        std::string error = last_error_text("WinVerifyTrust introuvable");
        FreeLibrary(library);
        return TrustVerdict{TrustVerdict::Kind::CallFailed, 0, error, std::nullopt};
    }

    // A named local, because file_info keeps a pointer into it through both the verifying and the
    // closing call.
    const std::wstring file = path.wstring();
    WINTRUST_FILE_INFO file_info{};
    file_info.cbStruct = sizeof file_info;
    file_info.pcwszFilePath = file.c_str();
    file_info.hFile = nullptr;
    file_info.pgKnownSubject = nullptr;

    TrustData trust{};
    WINTRUST_DATA& data = trust.base;
    // The size of the whole TrustData, so that it covers the added last member, set to null below.
    data.cbStruct = sizeof trust;
    data.pPolicyCallbackData = nullptr;
    data.pSIPClientData = nullptr;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file_info;
    // The state is kept only to read the signer from it, and closed at once.
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.hWVTStateData = nullptr;
    data.pwszURLReference = nullptr;
    data.dwProvFlags = WTD_SAFER_FLAG;
    data.dwUIContext = 0;
    trust.pSignatureSettings = nullptr;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG result = win_verify_trust(nullptr, &action, &trust);
    // Read while the state is open and the library loaded; the result is an own string that
    // outlives both.
    std::optional<std::string> signer = signer_thumbprint(library, data.hWVTStateData);
    // The same struct goes back with its state handle, so that this second call frees what the
    // first one kept.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    win_verify_trust(nullptr, &action, &trust);
    FreeLibrary(library);
    // Answered only means that the check ran: a refusal shows in the code. An unsigned file's LONG
    // of -2146762496 becomes 0x800B0100.
    return TrustVerdict{TrustVerdict::Kind::Answered, static_cast<std::uint32_t>(result), {}, std::move(signer)};
}

} // namespace platform
