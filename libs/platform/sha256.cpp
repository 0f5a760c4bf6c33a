/*
 * Turns files and bytes in memory into hexadecimal digests on top of Sha256, whose constructor,
 * update and finish are implemented per platform. Both helpers feed update and close with
 * hex_digest, which finishes the hash and so comes last. Files pass through one reused buffer.
 */
#include "platform/sha256.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>
#include <vector>

namespace platform {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const fs::path& path, std::error_code code)
{
    throw fs::filesystem_error("cannot read file", path, code);
}

} // namespace

std::string sha256_file(const fs::path& path, std::size_t chunk_size)
{
    // On POSIX a folder may open like a file and fail only when read, so it is turned away first
    // with a precise code.
    if (fs::is_directory(path)) {
        fail(path, std::make_error_code(std::errc::is_a_directory));
    }
    // Cleared so that a value left by an earlier call is not reported as the reason the open
    // failed.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail(path,
             errno != 0 ? std::error_code(errno, std::generic_category()) : std::make_error_code(std::errc::io_error));
    }
    // Reads larger than the stream's own buffer go straight to the system.
    std::vector<char> buffer(std::max<std::size_t>(chunk_size, 1));
    Sha256 hash;
    std::streambuf& source = *in.rdbuf();
    try {
        while (true) {
            // With the default size, a file of 2.5 MiB gives two full pieces, one half piece, then
            // 0, which ends the loop.
            std::streamsize got = source.sgetn(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            if (got <= 0) {
                break;
            }
            hash.update(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        }
    } catch (const std::ios_base::failure& error) {
        // The file buffer throws when the system's read fails.
        fail(path, error.code());
    }
    return hash.hex_digest();
}

std::string Sha256::hex_digest()
{
    unsigned char digest[32];
    finish(digest);
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(64);
    for (unsigned char byte : digest) {
        hex += DIGITS[byte >> 4];
        hex += DIGITS[byte & 0x0F];
    }
    return hex;
}

std::string sha256_hex(std::string_view bytes)
{
    Sha256 hash;
    hash.update(bytes);
    return hash.hex_digest();
}

} // namespace platform
