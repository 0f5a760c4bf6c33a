/*
 * Changes and compares the case of ASCII letters by arithmetic on the character alone, leaving
 * other bytes as they are. The prefix and suffix tests cut a piece of the text and pass it to the
 * equality test, which folds both sides to lower case.
 */
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Case rules of ASCII letters only: report markers, file extensions and
// address schemes are ASCII, and a locale must never change how they compare.

constexpr char ascii_lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string ascii_lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        c = ascii_lower(c);
    }
    return out;
}

constexpr char ascii_upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string ascii_upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        c = ascii_upper(c);
    }
    return out;
}

constexpr bool iequals_ascii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) {
            return false;
        }
    }
    return true;
}

constexpr bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix)
{
    // An empty prefix matches any text.
    return text.size() >= prefix.size() && iequals_ascii(text.substr(0, prefix.size()), prefix);
}

constexpr bool ends_with_ascii_nocase(std::string_view text, std::string_view suffix)
{
    // The size test must come first: with a suffix longer than the text the subtraction would wrap
    // round and substr would throw.
    return text.size() >= suffix.size() && iequals_ascii(text.substr(text.size() - suffix.size()), suffix);
}

} // namespace platform
