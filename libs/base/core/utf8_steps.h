#pragma once

// A walk through UTF-8 text one character at a time, for the code that must
// look at each character of a text it did not write (server answers, log
// lines) and keep the bytes that are not UTF-8 as they are.

#include <cstddef>
#include <string_view>

namespace bornelle::services {

// One character of a text, or one byte that starts no valid sequence.
struct Utf8Step {
    std::size_t offset = 0;  // where it starts in the text
    std::size_t length = 0;  // 1 to 4 bytes; 1 when not valid
    char32_t code_point = 0; // 0 when not valid
    bool valid = false;
};

// The step that starts at `offset` (below text.size()). A sequence cut short
// or broken, an overlong form, a surrogate or a value past U+10FFFF is not
// valid: the step is then its first byte alone, and the walk goes on with
// the next byte.
Utf8Step utf8_step_at(std::string_view text, std::size_t offset);

// The steps of a text from its start, for a range-for:
//   for (const Utf8Step& step : Utf8Steps(text)) { ... }
class Utf8Steps {
public:
    explicit Utf8Steps(std::string_view text) : m_text(text) {}

    class Iterator {
    public:
        Iterator(std::string_view text, std::size_t offset) : m_text(text)
        {
            m_step.offset = offset;
            if (offset < text.size()) {
                m_step = utf8_step_at(text, offset);
            }
        }
        const Utf8Step& operator*() const { return m_step; }
        const Utf8Step* operator->() const { return &m_step; }
        Iterator& operator++()
        {
            *this = Iterator(m_text, m_step.offset + m_step.length);
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_step.offset == other.m_step.offset; }

    private:
        std::string_view m_text;
        Utf8Step m_step;
    };

    Iterator begin() const { return {m_text, 0}; }
    Iterator end() const { return {m_text, m_text.size()}; }

private:
    std::string_view m_text;
};

} // namespace bornelle::services
