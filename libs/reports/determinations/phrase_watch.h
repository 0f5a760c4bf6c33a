#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace bornelle::determinations {

// Looks for one phrase in a text that arrives piece by piece, without
// keeping the text: an element's whole text need not be built just to learn
// whether it holds a few words (Knuth-Morris-Pratt, one step per byte).
class PhraseWatch {
public:
    enum class Case { EXACT, IGNORE_ASCII };

    // `phrase` must not be empty.
    PhraseWatch(std::string_view phrase, Case letter_case);

    void feed(std::string_view text);
    bool found() const { return m_found; }

private:
    char folded(char c) const;

    std::string m_phrase;
    Case m_case;
    // m_fallback[i]: length of the longest proper border of the phrase's first i + 1 bytes.
    std::vector<std::size_t> m_fallback;
    std::size_t m_matched = 0;
    bool m_found = false;
};

} // namespace bornelle::determinations
