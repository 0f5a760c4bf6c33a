/*
 * Checks a web address and splits it in a single pass over views of the input, copying only the
 * scheme and host at the end. web_address_parts takes off the scheme, cuts the remainder at the
 * first "/", "?" or "#", then splits that authority into host and port. A bracketed host goes to
 * valid_ipv6, any other to valid_name, and the first failed check ends with nullopt.
 * is_web_address runs the same path and keeps only the verdict.
 */
#include "platform/web_address.h"

#include "platform/ascii_case.h"

#include <algorithm>
#include <iterator>

namespace platform {

namespace {

// Plain range tests do not depend on the locale, and bytes outside ASCII fail them whether char is
// signed or not.
bool is_alpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_hex(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Changes ASCII letters only, so the result is the same in every locale.
char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The characters after the host and port: printable ASCII only, as an
// address sent on the wire; no blank, control character or other byte.
bool valid_rest(std::string_view rest)
{
    return std::all_of(rest.begin(), rest.end(), [](char c) { return c > ' ' && c < '\x7f'; });
}

// A host name or dotted IPv4 address: labels of letters, digits, "-" and
// "_", separated by single dots; a final dot is allowed.
bool valid_name(std::string_view host)
{
    if (host.empty() || host.front() == '.') {
        return false;
    }
    char previous = 0;
    for (char c : host) {
        if (c == '.' && previous == '.') {
            return false;
        }
        if (!is_alpha(c) && !is_digit(c) && c != '-' && c != '_' && c != '.') {
            return false;
        }
        previous = c;
    }
    return true;
}

// Exactly four decimal numbers of 0 to 255; valid_ipv6 uses it for a dotted tail.
bool valid_ipv4(std::string_view text)
{
    int numbers = 0;
    std::size_t pos = 0;
    while (true) {
        std::size_t dot = text.find('.', pos);
        const std::string_view piece = text.substr(pos, dot == std::string_view::npos ? text.npos : dot - pos);
        // The limit of three digits keeps the sum below at 999 or less, so it cannot overflow.
        if (piece.empty() || piece.size() > 3 || !std::all_of(piece.begin(), piece.end(), is_digit)) {
            return false;
        }
        int value = 0;
        for (char c : piece) {
            value = value * 10 + (c - '0');
        }
        if (value > 255) {
            return false;
        }
        ++numbers;
        if (dot == std::string_view::npos) {
            return numbers == 4;
        }
        pos = dot + 1;
    }
}

// The inside of "[...]": eight groups of 1 to 4 hex digits, one "::" for a
// run of zero groups, the last two groups possibly a dotted IPv4 address.
bool valid_ipv6(std::string_view text)
{
    // Two gaps would leave the length of each unknown. Searching again from gap + 1 also catches
    // ":::", where the two overlap.
    const std::size_t gap = text.find("::");
    if (gap != std::string_view::npos && text.find("::", gap + 1) != std::string_view::npos) {
        return false;
    }
    int groups = 0;
    // Adds the groups of one side of the gap to the shared count, and fails on the first malformed
    // piece. An empty side is valid and adds nothing, which lets "::1" and "::" through.
    auto count_side = [&groups](std::string_view side, bool ipv4_allowed) {
        if (side.empty()) {
            return true;
        }
        std::size_t from = 0;
        while (true) {
            const std::size_t colon = side.find(':', from);
            const std::string_view piece =
                side.substr(from, colon == std::string_view::npos ? side.npos : colon - from);
            if (colon == std::string_view::npos && ipv4_allowed && piece.find('.') != std::string_view::npos) {
                if (!valid_ipv4(piece)) {
                    return false;
                }
                groups += 2;
                return true;
            }
            if (piece.empty() || piece.size() > 4 || !std::all_of(piece.begin(), piece.end(), is_hex)) {
                return false;
            }
            ++groups;
            if (colon == std::string_view::npos) {
                return true;
            }
            from = colon + 1;
        }
    };
    if (gap == std::string_view::npos) {
        // Without a gap every group must be written out; an empty text counts 0 and is refused
        // here.
        return count_side(text, true) && groups == 8;
    }
    const std::string_view before = text.substr(0, gap);
    const std::string_view after = text.substr(gap + 2);
    // The gap stands for at least one group, so at most seven may be written: "1:2::8" counts 3
    // and leaves five zero groups.
    return count_side(before, after.empty()) && count_side(after, true) && groups <= 7;
}

bool valid_port(std::string_view port)
{
    // Five digits give at most 99999, which fits in an int, so the range test below sees the true
    // value.
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), is_digit)) {
        return false;
    }
    int value = 0;
    for (char c : port) {
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 65535;
}

} // namespace

std::optional<WebAddress> web_address_parts(std::string_view url)
{
    if (url.empty() || url.size() > MAX_WEB_ADDRESS_LENGTH) {
        return std::nullopt;
    }
    std::string_view scheme;
    for (std::string_view candidate : {std::string_view("http://"), std::string_view("https://")}) {
        if (starts_with_ascii_nocase(url, candidate)) {
            // Drops "://" from the candidate. The two candidates differ at their fifth character,
            // so at most one matches.
            scheme = candidate.substr(0, candidate.size() - 3);
        }
    }
    if (scheme.empty()) {
        return std::nullopt;
    }
    const std::string_view after = url.substr(scheme.size() + 3);
    // Cutting here first keeps a ":" or "@" in the path or query from being read as part of the
    // host.
    const std::size_t end = after.find_first_of("/?#");
    const std::string_view authority = after.substr(0, end);
    const std::string_view rest = end == std::string_view::npos ? std::string_view() : after.substr(end);
    if (!valid_rest(rest)) {
        return std::nullopt;
    }
    // The host's characters leave out "@" (a user name before it) and "\"
    // (which browsers read as "/").
    std::string_view host = authority;
    std::string_view port;
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.find(']');
        // For "[::1]" close is 4, so three characters from position 1 give "::1".
        if (close == std::string_view::npos || !valid_ipv6(host.substr(1, close - 1))) {
            return std::nullopt;
        }
        // Only ":" and a port may follow the bracket: "[::1]x" is refused, and so is "[::1]:",
        // whose port is empty.
        if (close + 1 < host.size()) {
            if (host[close + 1] != ':') {
                return std::nullopt;
            }
            port = host.substr(close + 2);
            if (!valid_port(port)) {
                return std::nullopt;
            }
        }
        host = host.substr(0, close + 1);
    } else {
        // The first colon starts the port, so "user:pw@host" fails as a port that is not all
        // digits, and an IPv6 address without brackets fails too.
        const std::size_t colon = host.find(':');
        if (colon != std::string_view::npos) {
            port = host.substr(colon + 1);
            host = host.substr(0, colon);
            if (!valid_port(port)) {
                return std::nullopt;
            }
        }
        if (!valid_name(host)) {
            return std::nullopt;
        }
    }
    WebAddress parts;
    // The port and the rest have been checked but are not returned.
    std::transform(scheme.begin(), scheme.end(), std::back_inserter(parts.scheme), lower);
    std::transform(host.begin(), host.end(), std::back_inserter(parts.host), lower);
    return parts;
}

bool is_web_address(std::string_view url)
{
    return web_address_parts(url).has_value();
}

} // namespace platform
