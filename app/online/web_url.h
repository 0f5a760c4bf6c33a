#pragma once

#include <cstddef>
#include <string_view>

namespace bornelle::online {

inline constexpr std::size_t MAX_WEB_URL_LENGTH = 2048;

// The one check every address from outside passes before anything opens or
// fetches it: absolute, scheme http or https, a host, no user name or
// password, at most MAX_WEB_URL_LENGTH characters, nothing libcurl's URL
// parser refuses (blanks, control characters).
bool is_web_url(std::string_view url);

// True for an address whose host is a loopback one: 127.0.0.0/8, ::1 or
// localhost. False for anything that is_web_url refuses.
bool is_loopback_url(std::string_view url);

// True when the address's scheme is https (and is_web_url accepts it).
bool is_https_url(std::string_view url);

} // namespace bornelle::online
