#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::size_t MAX_WEB_ADDRESS_LENGTH = 2048;

// The parts of an address that is_web_address accepts, both in lower case;
// an IPv6 host keeps its brackets.
struct WebAddress {
    std::string scheme;
    std::string host;
};

// The one check every address from outside passes before anything opens or
// fetches it: absolute, scheme http or https (in any case), "//" and a host
// at once, no user name or password, an optional port of 1 to 65535, at most
// MAX_WEB_ADDRESS_LENGTH characters, printable ASCII only (no blank, control
// character or other byte); the host a name, an IPv4 or a bracketed IPv6
// address, without "@" or "\".
std::optional<WebAddress> web_address_parts(std::string_view url);

bool is_web_address(std::string_view url);

} // namespace platform
