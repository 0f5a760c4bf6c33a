#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::size_t SHA256_CHUNK_SIZE = 1048576;

// Incremental SHA-256 over the system's own implementation (libcrypto on
// POSIX, CNG on Windows). Throws std::runtime_error when the system refuses.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::string_view bytes);
    // The digest as 64 lower-case hexadecimal digits; the object is spent.
    std::string hex_digest();

    struct State;

private:
    void finish(unsigned char (&digest)[32]);

    std::unique_ptr<State> m_state;
};

// SHA-256 of a file's bytes, read in pieces of `chunk_size` bytes so memory
// stays bounded, as 64 lower-case hexadecimal digits. A file that cannot be
// opened or read (a folder included) throws std::filesystem::filesystem_error.
std::string sha256_file(const std::filesystem::path& path, std::size_t chunk_size = SHA256_CHUNK_SIZE);

// SHA-256 of bytes in memory, same form.
std::string sha256_hex(std::string_view bytes);

} // namespace platform
