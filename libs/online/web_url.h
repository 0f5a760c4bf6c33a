#pragma once

#include <string_view>

namespace bornelle::online {

// True for an address whose host is a loopback one: 127.0.0.0/8, ::1 or
// localhost. False for anything that platform::is_web_address refuses.
bool is_loopback_url(std::string_view url);

// True when the address's scheme is https (and platform::is_web_address
// accepts it).
bool is_https_url(std::string_view url);

} // namespace bornelle::online
