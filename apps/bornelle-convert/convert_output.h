#pragma once

#include "reports/batch/batch.h"

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace bornelle::convert {

// One line per file: "OK", "ÉCHEC" or "ANNULÉ", the HTML file, then the PDF
// and its engine or the message; then one "ATTENTION" line per warning of
// the file, each naming it.
std::string result_line(const services::BatchItemResult& result);

// "3 fichiers : 2 convertis, 1 en échec, 0 annulé".
std::string summary_line(const std::vector<services::BatchItemResult>& results);

// Exit code of a finished run: 0 when every file was converted, else 1.
int exit_code(const std::vector<services::BatchItemResult>& results);

// Progress on one stream: a bar redrawn in place on a terminal, one plain
// line per finished file otherwise.
class ProgressDisplay {
public:
    ProgressDisplay(std::ostream& out, bool terminal) : m_out(out), m_terminal(terminal) {}

    void update(std::size_t done, std::size_t total, const std::string& file_name);
    // Says once that a cancel was asked for.
    void cancelling();
    // Ends the bar's line.
    void finish();

private:
    std::ostream& m_out;
    bool m_terminal;
    bool m_drawn = false;
    bool m_cancel_said = false;
};

} // namespace bornelle::convert
