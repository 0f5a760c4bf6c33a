#pragma once

// Texts that come from the online service, made fit to be shown or logged.
// The dialogs and the log lines both go through visible_text, so what the
// user sees and what the log keeps are the same characters.

#include <cstddef>
#include <string>
#include <string_view>

namespace bornelle::online {

// A title longer than this many characters is shortened.
inline constexpr std::size_t MAX_TITLE_CHARS = 300;

// The text without bidirectional controls (U+202A..U+202E, U+2066..U+2069)
// and the other invisible formatting characters (soft hyphen, zero-width
// characters, word joiners, byte order marks, tags...), which could make a
// text read otherwise than it is ("facture\u202Efdp.exe" showing as
// "factureexe.pdf"). Bytes that are not UTF-8 are left as they are.
std::string visible_text(std::string_view text);

// At most `max_chars` characters (code points; a byte that is not UTF-8
// counts as one), followed by "…" when the text was longer.
std::string shortened_text(std::string_view text, std::size_t max_chars);

} // namespace bornelle::online
