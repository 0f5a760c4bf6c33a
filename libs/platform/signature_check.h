#pragma once

#include "platform/authenticode.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Who asks the system about a signature; tests put a fake in its place.
struct TrustVerifier {
    bool available = authenticode_available();
    std::function<TrustVerdict(const std::filesystem::path&)> verify = verify_file_trust;
};

// The outcome of the signature rule for one file.
struct SignatureCheck {
    bool ok = false;
    std::string status;                       // "Valid", "NotSigned", "HashMismatch", …
    std::string status_message;               // shown after the label when refused
    std::string detail;                       // "skip", "pe_fallback", "error" or empty
    std::optional<std::string> signer_sha256; // the signing certificate, when the system named it
    std::string call_error;                   // why WinVerifyTrust could not be called, for the log
};

// The signature rule: an unsigned file and a file whose content does not
// match its signature are refused; every other answer of the system is
// accepted when the file carries a signature (the releases are signed with
// a self-signed certificate). Where there is no Authenticode the check is
// skipped. When the system cannot be asked, a file with a signature is
// accepted, one without only when no valid signature is required. Never
// throws.
SignatureCheck check_signature(const std::filesystem::path& path, bool require_valid,
                               const TrustVerifier& verifier = {});

// True when the file is a PE image (PE32 or PE32+) whose security directory
// (data directory 4) has a size above 0. Reads only the headers; a file
// that cannot be read gives false.
bool pe_has_security_directory(const std::filesystem::path& path);

// The same test on the first bytes of a file (at least the headers).
bool pe_has_security_directory_in(std::string_view head);

} // namespace platform
