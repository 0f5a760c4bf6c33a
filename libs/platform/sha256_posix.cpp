/*
 * Implements the platform half of Sha256 on an OpenSSL digest context, turning a failed call into
 * std::runtime_error.
 */
#include "platform/sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace platform {

struct Sha256::State {
    EVP_MD_CTX* context = nullptr;
    // Also runs when the constructor throws, as m_state is already built; freeing a null context
    // does nothing.
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : m_state(std::make_unique<State>())
{
    m_state->context = EVP_MD_CTX_new();
    if (m_state->context == nullptr || EVP_DigestInit_ex(m_state->context, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 unavailable");
    }
}

// Defaulted here because unique_ptr needs the complete State to delete it.
Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes)
{
    if (EVP_DigestUpdate(m_state->context, bytes.data(), bytes.size()) != 1) {
        throw std::runtime_error("SHA-256 update failed");
    }
}

void Sha256::finish(unsigned char (&digest)[32])
{
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(m_state->context, digest, &size) != 1 || size != sizeof digest) {
        throw std::runtime_error("SHA-256 final failed");
    }
}

} // namespace platform
