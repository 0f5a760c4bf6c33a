#pragma once

#include "platform/installer_trust.h"
#include "platform/sha256.h"
#include "platform/signature_check.h"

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

using platform::TrustVerifier;

// Checks the file's Authenticode signature by the rule of
// platform::check_signature, and logs the outcome. Never throws.
AuthenticodeResult verify_authenticode(const std::filesystem::path& path, bool require_valid = true,
                                       const TrustVerifier& verifier = {});

// Checks an installer before the application hands it to the updater (an
// update, its rollback target, a repair): its signature by the rule above
// and, when the installation `install_dir` pins its publisher
// (libs/platform/publisher_pins.h), the certificate that signed it. Logs the
// outcome, one WARNING line when the signer is not compared. Gives the
// refusal's French message, or absent when the installer may run.
std::optional<std::string> installer_refusal(const std::filesystem::path& setup,
                                             const std::filesystem::path& install_dir,
                                             const TrustVerifier& verifier = {});

using platform::pe_has_security_directory;
using platform::pe_has_security_directory_in;

} // namespace bornelle::update
