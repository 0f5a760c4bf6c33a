#pragma once

#include "platform/ascii_case.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace bornelle::services {

using platform::ascii_lower;
using platform::ascii_upper;

constexpr bool is_ascii_word_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A fixed ASCII phrase found without regard to the case of its letters,
// without making a lower-case copy of the text. Only ASCII letters are
// folded: a non-ASCII character never lowers to one of the ASCII phrases we
// look for, so this gives the same answer as searching a lower-cased text.
//
// Long texts are searched from the phrase's rarest letter with memchr (both
// cases), which the C library vectorises: a 2 MB page is scanned ten times
// faster than with a skip table, whose every step waits on the one before.
// Where that letter turns out to be dense, Boyer-Moore-Horspool takes over.
class AsciiPhrase {
public:
    // `lower` must be non-empty lower-case ASCII.
    explicit constexpr AsciiPhrase(std::string_view lower) : m_phrase(lower)
    {
        m_skip.fill(m_phrase.size());
        for (std::size_t i = 0; i + 1 < m_phrase.size(); ++i) {
            std::size_t shift = m_phrase.size() - 1 - i;
            m_skip[static_cast<unsigned char>(m_phrase[i])] = shift;
            m_skip[static_cast<unsigned char>(ascii_upper(m_phrase[i]))] = shift;
        }
        for (std::size_t i = 1; i < m_phrase.size(); ++i) {
            if (rarity(m_phrase[i]) < rarity(m_phrase[m_anchor])) {
                m_anchor = i;
            }
        }
    }

    constexpr std::string_view phrase() const { return m_phrase; }

    // Position of the first occurrence at or after `from`, or npos.
    std::size_t find_in(std::string_view text, std::size_t from = 0) const;

    bool found_in(std::string_view text) const { return find_in(text) != std::string_view::npos; }

    // True when the phrase stands at `pos` (case ignored).
    constexpr bool matches_at(std::string_view text, std::size_t pos) const
    {
        if (pos > text.size() || text.size() - pos < m_phrase.size()) {
            return false;
        }
        for (std::size_t i = 0; i < m_phrase.size(); ++i) {
            if (ascii_lower(text[pos + i]) != m_phrase[i]) {
                return false;
            }
        }
        return true;
    }

private:
    static constexpr std::size_t SHORT_TEXT = 256;
    // After this many misses, an anchor met more than once in 16 bytes hands over.
    static constexpr std::size_t DENSE_AFTER = 256;

    // Lower is rarer, after how often letters appear in report pages (tag
    // names, class names, English words); blanks and punctuation come last.
    static constexpr int rarity(char c)
    {
        constexpr std::string_view ORDER = "jqxzkvwgfmuhbpyicnosldaert";
        std::size_t at = ORDER.find(ascii_lower(c));
        return at == std::string_view::npos ? static_cast<int>(ORDER.size()) : static_cast<int>(at);
    }

    std::size_t horspool(std::string_view text, std::size_t from) const;

    std::size_t anchored(std::string_view text, std::size_t from) const;

    std::string_view m_phrase;
    std::array<std::size_t, 256> m_skip{};
    std::size_t m_anchor = 0;
};

} // namespace bornelle::services
