/*
 * Reports Authenticode as unavailable and answers each check with a failed call and no signer.
 */
#include "platform/authenticode.h"

namespace platform {

bool authenticode_available()
{
    return false;
}

TrustVerdict verify_file_trust(const std::filesystem::path&)
{
    return TrustVerdict{TrustVerdict::Kind::CallFailed, 0, "Authenticode non disponible sur ce système", std::nullopt};
}

} // namespace platform
