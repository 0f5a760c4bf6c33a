/*
 * Compares the number of loops a report states with the rows actually read and words any
 * difference in French.
 */
#include "base/models/records.h"

namespace bornelle::models {

namespace {

// French: 0 and 1 take the singular.
std::string counted(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + (n > 1 ? many : one);
}

} // namespace

std::optional<std::string> loop_count_warning(const FermetureBouclesReport& report)
{
    // A stated 0 is still compared: with two rows it gives "0 boucle annoncée, 2 lues".
    if (!report.announced_loops || *report.announced_loops == report.rows.size()) {
        return std::nullopt;
    }
    return counted(*report.announced_loops, " boucle annoncée", " boucles annoncées") + ", " +
           counted(report.rows.size(), " lue", " lues");
}

} // namespace bornelle::models
