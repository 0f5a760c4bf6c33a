#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace bornelle::services {

constexpr char ascii_lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool is_ascii_word_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A fixed ASCII phrase found without regard to the case of its letters,
// without making a lower-case copy of the text (Boyer-Moore-Horspool over
// case-folded bytes). Only ASCII letters are folded: a non-ASCII character
// never lowers to one of the ASCII phrases we look for, so this gives the
// same answer as searching a fully lower-cased text.
class AsciiPhrase {
public:
    // `lower` must be non-empty lower-case ASCII.
    explicit constexpr AsciiPhrase(std::string_view lower) : m_phrase(lower)
    {
        m_skip.fill(m_phrase.size());
        for (std::size_t i = 0; i + 1 < m_phrase.size(); ++i) {
            std::size_t shift = m_phrase.size() - 1 - i;
            char c = m_phrase[i];
            m_skip[static_cast<unsigned char>(c)] = shift;
            if (c >= 'a' && c <= 'z') {
                m_skip[static_cast<unsigned char>(c - 'a' + 'A')] = shift;
            }
        }
    }

    constexpr std::string_view phrase() const { return m_phrase; }

    // Position of the first occurrence at or after `from`, or npos.
    constexpr std::size_t find_in(std::string_view text, std::size_t from = 0) const
    {
        const std::size_t m = m_phrase.size();
        if (from > text.size() || text.size() - from < m) {
            return std::string_view::npos;
        }
        const char last = m_phrase[m - 1];
        std::size_t pos = from;
        const std::size_t stop = text.size() - m;
        while (pos <= stop) {
            char c = text[pos + m - 1];
            if (ascii_lower(c) == last && matches_at(text, pos)) {
                return pos;
            }
            pos += m_skip[static_cast<unsigned char>(c)];
        }
        return std::string_view::npos;
    }

    constexpr bool found_in(std::string_view text) const { return find_in(text) != std::string_view::npos; }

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
    std::string_view m_phrase;
    std::array<std::size_t, 256> m_skip{};
};

}  // namespace bornelle::services
