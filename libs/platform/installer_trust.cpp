/*
 * Decides whether an installer is accepted, by its signature first and then by its signer's
 * thumbprint against the pinned ones. The checks run in order and the first that settles the
 * matter returns, with a refusal text, or with a warning when the signer was not compared.
 */
#include "platform/installer_trust.h"

#include "platform/path_text.h"

#include <algorithm>

namespace platform {

namespace {

// Enough of a thumbprint to tell two certificates apart in a message.
std::string head_of(const std::string& thumbprint)
{
    // A thumbprint of 64 characters shows its first 16 and the ellipsis.
    return thumbprint.substr(0, 16) + "…";
}

std::string pinned_heads(const PublisherPins& pins)
{
    std::string text;
    for (const std::string& pin : pins.thumbprints) {
        // The separator is left out before the first pin, so two pins read as "head, head".
        text += (text.empty() ? "" : ", ") + head_of(pin);
    }
    return text;
}

} // namespace

InstallerTrust check_installer_trust(const std::filesystem::path& installer, const PublisherPins& pins,
                                     const TrustVerifier& verifier)
{
    // The result starts as not accepted, so the refusing branches only fill in the text.
    InstallerTrust trust;
    trust.signature = check_signature(installer, true, verifier);
    const std::string file = path_text(installer);
    const SignatureCheck& signature = trust.signature;
    if (!signature.ok) {
        trust.refusal = "Signature Authenticode invalide (" + signature.status + ").\n" + signature.status_message;
        return trust;
    }
    // Tested before the question of whether pins exist, so that unreadable pins are refused and
    // not taken for a build without pins.
    if (!pins.error.empty()) {
        trust.refusal = "Empreintes de l'editeur illisibles : " + pins.error + "\nSetup refuse : " + file;
        return trust;
    }
    if (!pins.pinned()) {
        trust.ok = true;
        trust.warning =
            "Aucune empreinte d'editeur epinglee (build de developpement) : signataire de " + file + " non compare";
        return trust;
    }
    if (signature.detail == "skip") {
        // No Authenticode on this system: the installation's own rights
        // protect it (see the README), not the signature.
        trust.ok = true;
        trust.warning = "Authenticode indisponible sur ce systeme : signataire de " + file + " non compare";
        return trust;
    }
    // Normalised before the comparison below, which is an exact text match. A check that gave no
    // signer leaves this empty and is refused.
    const std::optional<std::string> signer =
        signature.signer_sha256 ? normalised_thumbprint(*signature.signer_sha256) : std::nullopt;
    if (!signer) {
        trust.refusal = "Editeur non verifiable : certificat signataire illisible pour " + file +
                        "\nAttendu : " + pinned_heads(pins);
        return trust;
    }
    // One matching pin is enough. The message shows both sides shortened, while the comparison
    // uses the full text.
    if (std::find(pins.thumbprints.begin(), pins.thumbprints.end(), *signer) == pins.thumbprints.end()) {
        trust.refusal = "Editeur non reconnu pour " + file + "\nSigne par : " + head_of(*signer) +
                        "\nAttendu : " + pinned_heads(pins);
        return trust;
    }
    trust.ok = true;
    return trust;
}

} // namespace platform
