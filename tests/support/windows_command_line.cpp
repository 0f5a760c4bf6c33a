/*
 * Splits a command line in one pass with a single index: the program name first, under its own
 * simpler rules, then the arguments with their backslash and quote rules.
 */
#include "tests/support/windows_command_line.h"

namespace bornelle::testing {

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

std::vector<std::string> split_windows_command_line(std::string_view line)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    // The program name knows no escapes.
    std::string program;
    if (i < line.size() && line[i] == '"') {
        ++i;
        while (i < line.size() && line[i] != '"') {
            program += line[i++];
        }
        if (i < line.size()) {
            ++i;
        }
    } else {
        while (i < line.size() && !is_blank(line[i])) {
            program += line[i++];
        }
    }
    // Pushed even when empty, so an empty line gives one empty word.
    words.push_back(program);

    while (true) {
        while (i < line.size() && is_blank(line[i])) {
            ++i;
        }
        if (i >= line.size()) {
            break;
        }
        std::string word;
        // While this is set, blanks belong to the word; an unclosed quote runs to the end of the
        // line.
        bool quoted = false;
        while (i < line.size() && (quoted || !is_blank(line[i]))) {
            if (line[i] == '\\') {
                std::size_t run = 0;
                while (i < line.size() && line[i] == '\\') {
                    ++run;
                    ++i;
                }
                if (i < line.size() && line[i] == '"') {
                    // Three backslashes and a quote give one backslash and a literal quote. With
                    // two, one backslash is kept and the quote stays unread, so the next pass
                    // toggles quoted.
                    word.append(run / 2, '\\');
                    if (run % 2 == 1) {
                        word += '"';
                        ++i;
                    }
                } else {
                    word.append(run, '\\');
                }
            } else if (line[i] == '"') {
                quoted = !quoted;
                ++i;
            } else {
                word += line[i++];
            }
        }
        // A bare pair of quotes arrives here as an empty word, which keeps empty arguments.
        words.push_back(word);
    }
    return words;
}

} // namespace bornelle::testing
