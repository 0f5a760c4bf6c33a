#pragma once

#include <string>

namespace bornelle::services::layout {

// The written forms of numbers and strings in a PDF file.

// `value` to at most `decimals` decimals, trailing zeros dropped; 0 for
// what cannot be written.
void put_number(std::string& out, double value, int decimals);
// Four upper-case hex digits: a glyph number of a two-byte font encoding.
void put_hex4(std::string& out, unsigned value);
// A code point as UTF-16 hex, the form a ToUnicode map and a text string take.
void put_utf16_hex(std::string& out, char32_t code);
// A text string (a title) as big-endian UTF-16 hex with its byte order mark.
std::string utf16_text(const std::string& utf8);

} // namespace bornelle::services::layout
