#pragma once

#include <string_view>

namespace bornelle::online {

// True when version `a` is newer than version `b`. Each version is split at
// "."; a piece that reads as a whole number (optional sign, digits, blanks
// around) is that number, any other piece is 0; the sequence is padded with
// zeros to three pieces and cut to four; the first differing piece decides,
// and a longer sequence beats its own beginning. Pieces are compared as digit
// strings, so no length of digits overflows.
bool is_newer_version(std::string_view a, std::string_view b);

} // namespace bornelle::online
