#include "online/transfer_address.h"

#include "online/web_url.h"
#include "platform/web_address.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace bornelle::online {

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// `location` read against `address`. Not libcurl's CURLINFO_REDIRECT_URL:
// libcurl works that out only for a transfer that ended well, and Schannel
// takes the server's closing of the connection after the answer for a
// failure to receive.
std::string resolved(const std::string& address, const std::string& location)
{
    // An address with a scheme is taken as sent, so that a refusal names it.
    const std::size_t colon = location.find(':');
    if (colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(location[0])) != 0 &&
        std::all_of(location.begin(), location.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
        })) {
        return location;
    }
    const std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    char* text = nullptr;
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK ||
        curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) {
        throw TransferError(TransferError::Kind::refused_redirect, "adresse de redirection illisible : " + location);
    }
    std::string target(text);
    curl_free(text);
    return target;
}

} // namespace

std::string allowed_protocols(AddressRule rule, const std::string& address)
{
    if (rule == AddressRule::web) {
        return "http,https";
    }
    if (is_https_url(address)) {
        return "https";
    }
    if (platform::is_web_address(address) && is_loopback_url(address)) {
        return "http";
    }
    throw TransferError(TransferError::Kind::refused_address, "adresse refusée (https requis) : " + address);
}

std::string redirect_target(AddressRule rule, const std::string& address, const std::string& location)
{
    std::string target = resolved(address, location);
    if (rule != AddressRule::web && allowed_protocols(rule, target) != allowed_protocols(rule, address)) {
        throw TransferError(TransferError::Kind::refused_redirect,
                            "redirection vers un autre protocole refusée : " + target);
    }
    return target;
}

} // namespace bornelle::online
