#include "online/machine_id.h"

#include "platform/atomic_file.h"
#include "platform/file_bytes.h"
#include "platform/machine_identity.h"
#include "platform/sha256.h"
#include "platform/user_folders.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <random>

namespace bornelle::online {

namespace {

constexpr std::size_t IDENTIFIER_DIGITS = 32;

std::string hex_upper(const unsigned char* bytes, std::size_t count)
{
    static const char* const DIGITS = "0123456789ABCDEF";
    std::string out;
    out.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        out += DIGITS[bytes[i] >> 4];
        out += DIGITS[bytes[i] & 0x0F];
    }
    return out;
}

std::string random_identity()
{
    std::random_device device;
    std::array<unsigned char, 16> bytes{};
    for (unsigned char& b : bytes) {
        b = static_cast<unsigned char>(device() & 0xFFu);
    }
    return hex_upper(bytes.data(), bytes.size());
}

// The stored random identity, made and written the first time. When it
// cannot be written the identifier still exists for this run.
std::string fallback_identity(const std::filesystem::path& file)
{
    try {
        std::string stored = platform::read_file_bytes(file, 256);
        if (stored.size() == 32 && stored.find_first_not_of("0123456789ABCDEF") == std::string::npos) {
            return stored;
        }
    } catch (const std::filesystem::filesystem_error&) {
    }
    std::string made = random_identity();
    try {
        std::filesystem::create_directories(file.parent_path());
        platform::write_file_atomically(file, made);
    } catch (const std::filesystem::filesystem_error&) {
    }
    return made;
}

} // namespace

std::filesystem::path online_dir()
{
    std::filesystem::path dir = platform::user_data_dir() / "online";
    std::filesystem::create_directories(dir);
    return dir;
}

std::string machine_identifier_of(std::string_view identity)
{
    std::string digest = platform::sha256_hex("Bornelle:" + std::string(identity));
    std::transform(digest.begin(), digest.end(), digest.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return digest.substr(0, IDENTIFIER_DIGITS);
}

std::string machine_identifier_from(const std::optional<std::string>& identity,
                                    const std::filesystem::path& fallback_file)
{
    return machine_identifier_of(identity ? *identity : fallback_identity(fallback_file));
}

std::string machine_identifier(const std::filesystem::path& fallback_file)
{
    return machine_identifier_from(platform::machine_identity(), fallback_file);
}

std::string machine_identifier()
{
    return machine_identifier(platform::user_data_dir() / "online" / "machine_id");
}

} // namespace bornelle::online
