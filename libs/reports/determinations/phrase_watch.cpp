/*
 * Carries a partial match from one feed to the next in m_matched, so a phrase split between two
 * pieces is still found. Once the phrase is complete, further text is skipped.
 */
#include "reports/determinations/phrase_watch.h"

#include "platform/ascii_case.h"

namespace bornelle::determinations {

PhraseWatch::PhraseWatch(std::string_view phrase, Case letter_case)
    : m_phrase(phrase), m_case(letter_case), m_fallback(phrase.size(), 0)
{
    for (char& c : m_phrase) {
        c = folded(c);
    }
    std::size_t border = 0;
    for (std::size_t i = 1; i < m_phrase.size(); ++i) {
        while (border > 0 && m_phrase[i] != m_phrase[border]) {
            border = m_fallback[border - 1];
        }
        if (m_phrase[i] == m_phrase[border]) {
            ++border;
        }
        m_fallback[i] = border;
    }
}

char PhraseWatch::folded(char c) const
{
    return m_case == Case::IGNORE_ASCII ? platform::ascii_lower(c) : c;
}

void PhraseWatch::feed(std::string_view text)
{
    for (std::size_t i = 0; i < text.size() && !m_found; ++i) {
        char c = folded(text[i]);
        // For "aab" the fallbacks are 0, 1, 0: fed "aaab", the third a drops m_matched from 2 to 1
        // and raises it to 2 again, and b completes the phrase.
        while (m_matched > 0 && m_phrase[m_matched] != c) {
            m_matched = m_fallback[m_matched - 1];
        }
        if (m_phrase[m_matched] == c) {
            ++m_matched;
        }
        m_found = m_matched == m_phrase.size();
    }
}

} // namespace bornelle::determinations
