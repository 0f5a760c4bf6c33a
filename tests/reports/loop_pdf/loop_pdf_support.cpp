#include "tests/reports/loop_pdf/loop_pdf_support.h"

#include "platform/path_text.h"

#include "tests/support/cadastre_reference.h"

#include <algorithm>

namespace bornelle::testing {

models::FermetureBouclesReport loop_report(int rows)
{
    models::FermetureBouclesReport report;
    report.cadastre = cadastre_reference();
    for (int i = 1; i <= rows; ++i) {
        // Each value follows from the 1-based row number: row 2 is "B2——P2", 0.02, -0.004, 3.0,
        // 1002.
        report.rows.push_back(
            {"B" + std::to_string(i) + "——P" + std::to_string(i), 0.01 * i, -0.002 * i, 1.5 * i, 1000.0 + i});
    }
    return report;
}

RendererStandIn::RendererStandIn(const std::string& steps)
    : m_path("PATH", platform::path_text(std::filesystem::absolute(BORNELLE_RENDERER_STAND_IN_DIR))),
      m_steps("WEASYPRINT_STAND_IN", steps)
{
}

std::vector<std::string> folder_entries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // The iteration order of a folder is unspecified.
    std::sort(names.begin(), names.end());
    return names;
}

std::size_t occurrences(const std::string& text, const std::string& needle)
{
    std::size_t count = 0;
    // Matches do not overlap: "aa" occurs once in "aaa". The needle must not be empty, since the
    // search advances by its length.
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

} // namespace bornelle::testing
