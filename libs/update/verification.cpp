/*
 * Judges installer files by size, SHA-256 and Authenticode signature. Expected hashes pass through
 * normalised_hash_text before they are compared. The cache check turns a mismatch or a read error
 * into false, while verify_sha256 throws with the reason. The two signature functions leave the
 * verdict to the platform library and log it; installer_refusal also takes the publisher pins into
 * account.
 */
#include "update/verification.h"

#include "base/core/logging.h"
#include "base/core/white_space.h"
#include "base/models/errors.h"
#include "online/online_records.h"
#include "platform/ascii_case.h"
#include "platform/path_text.h"

#include <system_error>

namespace bornelle::update {

namespace fs = std::filesystem;

std::string normalised_hash_text(std::string_view text)
{
    return platform::ascii_lower(services::trim_white_space(text));
}

bool cache_is_valid(const fs::path& path, const std::optional<std::string>& expected_sha256)
{
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        return false;
    }
    const std::uintmax_t size = fs::file_size(path, error);
    // On failure file_size returns the largest uintmax_t, which would pass the minimum, so the
    // error code is tested as well. 1023 bytes are refused, 1024 go on to the hash.
    if (error || size < MIN_CACHED_SETUP_BYTES) {
        return false;
    }
    if (!expected_sha256 || expected_sha256->empty()) {
        return true;
    }
    // A malformed expected hash is not reported here: it equals no digest and gives false.
    try {
        return sha256_file(path) == normalised_hash_text(*expected_sha256);
    } catch (const std::exception&) {
        return false;
    }
}

void verify_sha256(const fs::path& path, std::string_view expected)
{
    const std::string wanted = normalised_hash_text(expected);
    // Tested before hashing, so a bad expected value is not reported as a damaged file.
    if (!online::is_sha256_hex(wanted)) {
        throw models::UpdateError("SHA-256 attendu invalide (64 hex).");
    }
    const std::string got = sha256_file(path);
    if (got != wanted) {
        throw models::UpdateError("SHA-256 incorrect.\nAttendu : " + wanted + "\nObtenu  : " + got);
    }
}

AuthenticodeResult verify_authenticode(const fs::path& path, bool require_valid, const TrustVerifier& verifier)
{
    auto logger = services::get_logger("update");
    const platform::SignatureCheck check = platform::check_signature(path, require_valid, verifier);
    if (!check.call_error.empty()) {
        logger->warn("WinVerifyTrust indisponible : {}", check.call_error);
    }
    AuthenticodeResult result{check.ok, check.status, check.status_message, check.detail};
    // With require_valid false, a result that is not ok is logged as information only; the caller
    // still finds ok false in it.
    if (require_valid && !result.ok) {
        logger->error("Signature invalide : {} — {}", result.status, result.status_message);
    } else {
        logger->info("Authenticode {} — {}", result.status, result.status_message);
    }
    return result;
}

std::optional<std::string> installer_refusal(const fs::path& setup, const fs::path& install_dir,
                                             const TrustVerifier& verifier)
{
    auto logger = services::get_logger("update");
    const platform::InstallerTrust trust =
        platform::check_installer_trust(setup, platform::read_publisher_pins(install_dir), verifier);
    const platform::SignatureCheck& check = trust.signature;
    if (!check.call_error.empty()) {
        logger->warn("WinVerifyTrust indisponible : {}", check.call_error);
    }
    if (!check.ok) {
        logger->error("Signature invalide : {} — {}", check.status, check.status_message);
        return trust.refusal;
    }
    logger->info("Authenticode {} — {}", check.status, check.status_message);
    // The signature has passed by now, so this refusal comes from the rest of the trust check.
    if (!trust.ok) {
        logger->error("Setup refuse : {}", trust.refusal);
        return trust.refusal;
    }
    if (!trust.warning.empty()) {
        logger->warn("{}", trust.warning);
    }
    return std::nullopt;
}

} // namespace bornelle::update
