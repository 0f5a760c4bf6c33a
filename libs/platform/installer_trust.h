#pragma once

#include "platform/publisher_pins.h"
#include "platform/signature_check.h"

#include <filesystem>
#include <string>

namespace platform {

// Whether an installer may run: its signature passes the signature rule
// (check_signature, a valid signature required) and, when the installation
// pins its publisher, the certificate that signed it is a pinned one.
struct InstallerTrust {
    bool ok = false;
    std::string refusal; // the French message of a refusal
    // One WARNING line for the caller's log when the installer is accepted
    // without its signer compared (no pins, or no Authenticode here).
    std::string warning;
    SignatureCheck signature;
};

// The check both programs run before any installer (update, rollback,
// repair). The messages carry the file's path and the first characters of
// the thumbprints involved. Never throws.
InstallerTrust check_installer_trust(const std::filesystem::path& installer, const PublisherPins& pins,
                                     const TrustVerifier& verifier = {});

} // namespace platform
