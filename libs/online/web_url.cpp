/*
 * Answers two questions about a web address, whether its host is the local machine and whether its
 * scheme is https, from the parts that platform::web_address_parts returns. An address without
 * parts gives false for both.
 */
#include "online/web_url.h"

#include "platform/web_address.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace bornelle::online {

namespace {

bool is_loopback_ipv4(const std::string& host)
{
    // Dotted quad whose first number is 127, each number 0..255.
    int numbers = 0;
    std::size_t pos = 0;
    std::string first;
    // With <= a trailing dot yields one last empty piece, so "127.0.0.1." is refused.
    while (pos <= host.size()) {
        std::size_t dot = host.find('.', pos);
        if (dot == std::string::npos) {
            dot = host.size();
        }
        const std::string piece = host.substr(pos, dot - pos);
        // The length test comes before std::stoi, which would throw on a number too long for an
        // int.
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

bool is_loopback_url(std::string_view url)
{
    auto parts = platform::web_address_parts(url);
    if (!parts) {
        return false;
    }
    return parts->host == "localhost" || parts->host == "[::1]" || is_loopback_ipv4(parts->host);
}

bool is_https_url(std::string_view url)
{
    auto parts = platform::web_address_parts(url);
    return parts && parts->scheme == "https";
}

} // namespace bornelle::online
