/*
 * Turns the results of a batch into French text and an exit code, and shows progress on a stream
 * while the batch runs. The result functions keep no state. The progress display remembers whether
 * a bar is still open on the current line: drawing opens it, and the cancel notice or the end of
 * the run closes it with a newline. Finish the display before writing other text to the same
 * terminal, or that text lands on the bar's line.
 */
#include "apps/bornelle-convert/convert_output.h"

#include "platform/path_text.h"

#include <algorithm>

namespace bornelle::convert {

namespace {

constexpr std::size_t BAR_WIDTH = 30;

// French: 0 and 1 take the singular.
std::string count_of(std::size_t n, const std::string& one, const std::string& many)
{
    return std::to_string(n) + " " + (n > 1 ? many : one);
}

} // namespace

std::string result_line(const services::BatchItemResult& result)
{
    const std::string html = platform::path_text(result.html_path);
    if (result.ok()) {
        std::string lines =
            "OK      " + html + " -> " + platform::path_text(*result.pdf_path) + " (" + result.engine + ")";
        for (const std::string& warning : result.warnings) {
            lines += "\nATTENTION " + html + " : " + warning;
        }
        return lines;
    }
    if (result.cancelled) {
        return "ANNULÉ  " + html;
    }
    return "ÉCHEC   " + html + " : " + result.error.value_or("erreur inconnue");
}

std::string summary_line(const std::vector<services::BatchItemResult>& results)
{
    const auto converted =
        static_cast<std::size_t>(std::count_if(results.begin(), results.end(), [](const auto& r) { return r.ok(); }));
    const auto cancelled = static_cast<std::size_t>(
        std::count_if(results.begin(), results.end(), [](const auto& r) { return r.cancelled; }));
    // Unsigned subtraction: it relies on no result being both ok and cancelled. With 3 results, 2
    // ok and 0 cancelled, 1 failed.
    const std::size_t failed = results.size() - converted - cancelled;
    return count_of(results.size(), "fichier", "fichiers") + " : " + count_of(converted, "converti", "convertis") +
           ", " + std::to_string(failed) + " en échec, " + count_of(cancelled, "annulé", "annulés");
}

int exit_code(const std::vector<services::BatchItemResult>& results)
{
    // An empty list gives 0, since all_of holds when there is nothing to test.
    return std::all_of(results.begin(), results.end(), [](const auto& r) { return r.ok(); }) ? 0 : 1;
}

void ProgressDisplay::update(std::size_t done, std::size_t total, const std::string& file_name)
{
    if (!m_terminal) {
        m_out << "[" << done << "/" << total << "] " << file_name << "\n" << std::flush;
        return;
    }
    // Division rounds down, so 1 of 7 fills 4 of 30 cells and the bar is full only at the end. A
    // zero total shows a full bar instead of dividing by zero; done must not exceed total, or the
    // width left would wrap around.
    const std::size_t filled = total == 0 ? BAR_WIDTH : done * BAR_WIDTH / total;
    // "\x1b[K" clears what a longer name left on the line.
    m_out << "\r[" << std::string(filled, '#') << std::string(BAR_WIDTH - filled, '-') << "] " << done << "/" << total
          << " " << file_name << "\x1b[K" << std::flush;
    m_drawn = true;
}

void ProgressDisplay::cancelling()
{
    if (m_cancel_said) {
        return;
    }
    m_cancel_said = true;
    if (m_drawn) {
        m_out << "\n";
        // Cleared so that finish() adds no blank line; a later update() opens a new bar below the
        // notice.
        m_drawn = false;
    }
    m_out << "Annulation : les fichiers commencés se terminent, les autres sont annulés.\n" << std::flush;
}

void ProgressDisplay::finish()
{
    if (m_drawn) {
        m_out << "\n" << std::flush;
        m_drawn = false;
    }
}

} // namespace bornelle::convert
