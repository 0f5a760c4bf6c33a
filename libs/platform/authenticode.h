#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// What the system's Authenticode check said about one file.
struct TrustVerdict {
    enum class Kind {
        CallFailed, // WinVerifyTrust could not be called (library or function missing)
        Answered,   // WinVerifyTrust ran; `code` is its result
    };
    Kind kind = Kind::CallFailed;
    std::uint32_t code = 0; // the HRESULT, as an unsigned value
    std::string error;      // why the call could not be made
    // SHA-256 of the signing (leaf) certificate's encoded bytes, in 64
    // lower-case hexadecimal digits: the thumbprint that
    // `openssl x509 -fingerprint -sha256` prints. Absent when the system
    // found no signer (an unsigned file, a damaged signature).
    std::optional<std::string> signer_sha256;
};

// False where the system has no Authenticode at all (every system but
// Windows); the callers then skip the check by their own rule.
bool authenticode_available();

// Runs WinVerifyTrust with the generic verify action on `path` (absolute,
// links resolved by the caller): no user interface, no revocation check, no
// state kept between calls, the safer flag. The signer's certificate is
// read from the same call's provider data, so it is the one whose signature
// Windows checked. Never throws; where
// Authenticode is not available it reports a failed call.
TrustVerdict verify_file_trust(const std::filesystem::path& path);

} // namespace platform
