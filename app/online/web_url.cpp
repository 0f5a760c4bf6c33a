/*
 * Judges web addresses by their text with libcurl's URL parser; no name is looked up and nothing
 * is fetched. web_url_parts makes the whole check and returns scheme and host in lower case. The
 * public tests each run it anew and read only its result, so an address it refuses fails all
 * three.
 */
#include "app/online/web_url.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string>

namespace bornelle::online {

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
// Strings from curl_url_get must be released with curl_free, not delete.
struct PartDeleter {
    void operator()(char* part) const { curl_free(part); }
};

struct UrlParts {
    std::string scheme;
    std::string host;
};

std::optional<std::string> get_part(CURLU* url, CURLUPart which)
{
    char* raw = nullptr;
    // A part the address lacks is reported as an error code, so absence and failure both give
    // nullopt.
    if (curl_url_get(url, which, &raw, 0) != CURLUE_OK || raw == nullptr) {
        return std::nullopt;
    }
    std::unique_ptr<char, PartDeleter> part(raw);
    return std::string(part.get());
}

std::string lower_ascii(std::string text)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative char values.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::optional<UrlParts> web_url_parts(std::string_view url)
{
    if (url.empty() || url.size() > MAX_WEB_URL_LENGTH) {
        return std::nullopt;
    }
    // The parser below takes a C string: an embedded NUL would hide the rest.
    if (url.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    // The authority must follow "scheme://" at once: libcurl's parser
    // would read "https:///x" or "https:/x" as the host "x".
    const std::size_t separator = url.find("://");
    if (separator == std::string_view::npos || separator + 3 >= url.size() || url[separator + 3] == '/' ||
        url[separator + 3] == '\\') {
        return std::nullopt;
    }
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle) {
        return std::nullopt;
    }
    // A string_view need not end in NUL, so the C interface gets a copy.
    const std::string text(url);
    // No default scheme, no guessing: only a complete address passes.
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    auto scheme = get_part(handle.get(), CURLUPART_SCHEME);
    auto host = get_part(handle.get(), CURLUPART_HOST);
    if (!scheme || !host || host->empty()) {
        return std::nullopt;
    }
    const std::string lowered = lower_ascii(*scheme);
    if (lowered != "http" && lowered != "https") {
        return std::nullopt;
    }
    if (get_part(handle.get(), CURLUPART_USER) || get_part(handle.get(), CURLUPART_PASSWORD)) {
        return std::nullopt;
    }
    return UrlParts{lowered, lower_ascii(*host)};
}

bool is_loopback_ipv4(const std::string& host)
{
    // Dotted quad whose first number is 127, each number 0..255.
    int numbers = 0;
    std::size_t pos = 0;
    std::string first;
    while (pos <= host.size()) {
        std::size_t dot = host.find('.', pos);
        if (dot == std::string::npos) {
            dot = host.size();
        }
        const std::string piece = host.substr(pos, dot - pos);
        // The length and digit tests must precede std::stoi, which could otherwise throw.
        if (piece.empty() || piece.size() > 3 ||
            !std::all_of(piece.begin(), piece.end(), [](unsigned char c) { return std::isdigit(c) != 0; }) ||
            std::stoi(piece) > 255) {
            return false;
        }
        if (numbers == 0) {
            first = piece;
        }
        ++numbers;
        pos = dot + 1;
    }
    return numbers == 4 && first == "127";
}

} // namespace

bool is_web_url(std::string_view url)
{
    return web_url_parts(url).has_value();
}

bool is_loopback_url(std::string_view url)
{
    auto parts = web_url_parts(url);
    if (!parts) {
        return false;
    }
    // libcurl returns an IPv6 host with its brackets.
    return parts->host == "localhost" || parts->host == "[::1]" || is_loopback_ipv4(parts->host);
}

bool is_https_url(std::string_view url)
{
    auto parts = web_url_parts(url);
    return parts && parts->scheme == "https";
}

} // namespace bornelle::online
