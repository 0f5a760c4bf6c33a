#pragma once

#include "platform/authenticode.h"
#include "platform/sha256.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace bornelle::update {

inline constexpr std::size_t SHA256_RE_LEN = 64;

// The installers are never smaller than this; a shorter cached file is a
// leftover, never a valid installer.
inline constexpr std::uintmax_t MIN_CACHED_SETUP_BYTES = 1024;

using platform::sha256_file;

// A hash text as a job file, the service's answer or last_good.json holds
// it, made comparable: white space trimmed at both ends by the shared rule
// (services::trim_white_space) and ASCII letters in lower case. The result
// is not checked; online::is_sha256_hex tells whether it is a SHA-256.
std::string normalised_hash_text(std::string_view text);

// True when `path` is a regular file of at least 1024 bytes and, when a hash
// is expected (not absent, not empty), its SHA-256 equals that hash taken
// without surrounding blanks and in lower case. A read error gives false.
bool cache_is_valid(const std::filesystem::path& path, const std::optional<std::string>& expected_sha256);

// Fails with UpdateError "SHA-256 attendu invalide (64 hex)." when the
// expected value (trimmed, lower case) is not 64 hexadecimal digits, without
// reading the file; with "SHA-256 incorrect.\nAttendu : …\nObtenu  : …" when
// the file's hash differs. A file that cannot be read throws the system's
// file error.
void verify_sha256(const std::filesystem::path& path, std::string_view expected);

// The outcome of the signature check.
struct AuthenticodeResult {
    bool ok = false;
    std::string status;         // "Valid", "NotSigned", "HashMismatch", …
    std::string status_message; // shown after the label when refused
    std::string detail;         // "skip", "pe_fallback", "error" or empty

    bool operator==(const AuthenticodeResult&) const = default;
};

// Who asks the system about a signature; tests put a fake in its place.
struct TrustVerifier {
    bool available = platform::authenticode_available();
    std::function<platform::TrustVerdict(const std::filesystem::path&)> verify = platform::verify_file_trust;
};

// Checks the file's Authenticode signature. An unsigned file and a file
// whose content does not match its signature are refused; every other answer
// of the system is accepted when the file carries a signature (the releases
// are signed with a self-signed certificate). Off Windows the check is
// skipped. Never throws.
AuthenticodeResult verify_authenticode(const std::filesystem::path& path, bool require_valid = true,
                                       const TrustVerifier& verifier = {});

// True when the file is a PE image (PE32 or PE32+) whose security directory
// (data directory 4) has a size above 0. Reads only the headers; a file
// that cannot be read gives false.
bool pe_has_security_directory(const std::filesystem::path& path);

// The same test on the first bytes of a file (at least the headers).
bool pe_has_security_directory_in(std::string_view head);

} // namespace bornelle::update
