#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bornelle::online {

// The per-user sub-folder of the online client's files, created with its
// parents.
std::filesystem::path online_dir();

// The identifier of this computer sent with announcement events: the first
// 32 upper-case hexadecimal digits of SHA-256("Bornelle:" + identity). The
// identity is the platform's machine identity or, when there is none, a
// random one stored once in `fallback_file`. Never the raw identity.
std::string machine_identifier();
std::string machine_identifier(const std::filesystem::path& fallback_file);
std::string machine_identifier_from(const std::optional<std::string>& identity,
                                    const std::filesystem::path& fallback_file);

// The hashing step alone.
std::string machine_identifier_of(std::string_view identity);

} // namespace bornelle::online
