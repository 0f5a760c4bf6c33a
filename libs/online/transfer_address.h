#pragma once

// The addresses a transfer may reach, and where a redirect leads.

#include "online/http_transfer.h"

#include <string>

namespace bornelle::online {

// The protocols libcurl may use for `address` under `rule`, as its
// CURLOPT_PROTOCOLS_STR takes them; throws Kind::refused_address for an
// address the rule refuses.
std::string allowed_protocols(AddressRule rule, const std::string& address);

// The address a redirect from `address` leads to, its `location` header
// read against it; throws Kind::refused_address or Kind::refused_redirect
// when the rule refuses to follow it.
std::string redirect_target(AddressRule rule, const std::string& address, const std::string& location);

} // namespace bornelle::online
