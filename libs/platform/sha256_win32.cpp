#include "platform/sha256.h"

#include <windows.h>

#include <bcrypt.h>

#include <stdexcept>
#include <string>

namespace platform {

namespace {

void check(NTSTATUS status, const char* what)
{
    if (status < 0) {
        throw std::runtime_error(std::string("SHA-256: ") + what + " failed");
    }
}

// One provider for the life of the process; CNG allows it to be shared by
// every thread.
BCRYPT_ALG_HANDLE sha256_provider()
{
    static const BCRYPT_ALG_HANDLE provider = [] {
        BCRYPT_ALG_HANDLE opened = nullptr;
        check(BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0), "open");
        return opened;
    }();
    return provider;
}

} // namespace

struct Sha256::State {
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~State()
    {
        if (hash != nullptr) {
            BCryptDestroyHash(hash);
        }
    }
};

Sha256::Sha256() : m_state(std::make_unique<State>())
{
    check(BCryptCreateHash(sha256_provider(), &m_state->hash, nullptr, 0, nullptr, 0, 0), "create");
}

Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes)
{
    // BCryptHashData takes a ULONG length: feed very large views in steps.
    constexpr std::size_t STEP = std::size_t{1} << 30;
    while (!bytes.empty()) {
        const std::size_t n = bytes.size() < STEP ? bytes.size() : STEP;
        // CNG only reads the input; its prototype is not const-correct.
        auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
        check(BCryptHashData(m_state->hash, data, static_cast<ULONG>(n), 0), "update");
        bytes.remove_prefix(n);
    }
}

void Sha256::finish(unsigned char (&digest)[32])
{
    check(BCryptFinishHash(m_state->hash, digest, sizeof digest, 0), "finish");
}

} // namespace platform
