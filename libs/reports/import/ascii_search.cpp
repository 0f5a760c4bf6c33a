/*
 * Searches by one of two methods, chosen by how much text is left: a skip table under 256 bytes,
 * memchr on one anchor letter from there on. Both confirm a candidate with matches_at, and the
 * second can hand the rest of the text to the first.
 */
#include "reports/import/ascii_search.h"

#include <cstring>

namespace bornelle::services {

std::size_t AsciiPhrase::find_in(std::string_view text, std::size_t from) const
{
    // Testing `from` first keeps the unsigned subtraction from wrapping. Both searches then rely
    // on the phrase fitting when they compute their last position.
    if (from > text.size() || text.size() - from < m_phrase.size()) {
        return std::string_view::npos;
    }
    if (text.size() - from < SHORT_TEXT) {
        return horspool(text, from);
    }
    return anchored(text, from);
}

std::size_t AsciiPhrase::horspool(std::string_view text, std::size_t from) const
{
    const std::size_t m = m_phrase.size();
    const char last = m_phrase[m - 1];
    const std::size_t stop = text.size() - m;
    for (std::size_t pos = from; pos <= stop;) {
        char c = text[pos + m - 1];
        if (ascii_lower(c) == last && matches_at(text, pos)) {
            return pos;
        }
        // For "main", a under the last place shifts by 2, i by 1, and n or a foreign byte by the
        // full 4.
        pos += m_skip[static_cast<unsigned char>(c)];
    }
    return std::string_view::npos;
}

std::size_t AsciiPhrase::anchored(std::string_view text, std::size_t from) const
{
    const std::size_t first = from + m_anchor;
    const std::size_t last = text.size() - m_phrase.size() + m_anchor; // last place the anchor can stand
    auto next = [&](char c, std::size_t start) {
        if (start > last) {
            return std::string_view::npos;
        }
        const void* hit = std::memchr(text.data() + start, c, last - start + 1);
        return hit == nullptr ? std::string_view::npos
                              : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    };
    const char lower = m_phrase[m_anchor];
    const char upper = ascii_upper(lower);
    std::size_t next_lower = next(lower, first);
    std::size_t next_upper = upper == lower ? std::string_view::npos : next(upper, first);
    for (std::size_t misses = 1;; ++misses) {
        std::size_t hit = next_lower < next_upper ? next_lower : next_upper;
        if (hit == std::string_view::npos) {
            return hit;
        }
        std::size_t start = hit - m_anchor;
        if (matches_at(text, start)) {
            return start;
        }
        // At the 257th miss the hand-over happens if the hit lies less than 4112 bytes (257 * 16)
        // after the first anchor place. Hits come in ascending order, so nothing before start + 1
        // needs another look.
        if (misses > DENSE_AFTER && misses * 16 > hit - first) {
            return horspool(text, start + 1);
        }
        if (hit == next_lower) {
            next_lower = next(lower, hit + 1);
        } else {
            next_upper = next(upper, hit + 1);
        }
    }
}

} // namespace bornelle::services
