#pragma once

#include <string>
#include <string_view>

namespace bornelle::services {

struct DecodedText {
    std::string text;     // UTF-8
    std::string encoding; // "utf-8", "cp1252" or "latin-1"
};

// Decodes the raw bytes of a report page: strict UTF-8 first (a leading
// byte-order mark stays in the text as U+FEFF), then strict Windows-1252,
// then ISO-8859-1, which never fails.
DecodedText decode_report_bytes(std::string_view bytes);

// True when the bytes are valid UTF-8 (no overlong forms, no surrogates,
// nothing beyond U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

} // namespace bornelle::services
