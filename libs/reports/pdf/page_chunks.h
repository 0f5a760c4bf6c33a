#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace bornelle::services {

// Cuts rows, in order, into pages of per_page rows, the last holding the
// rest. A per_page below 1 counts as 1. No rows still make one empty page,
// so that every PDF has at least its header page.
template <class Row> std::vector<std::vector<Row>> page_chunks(const std::vector<Row>& rows, long long per_page)
{
    const std::size_t size = static_cast<std::size_t>(std::max(per_page, 1LL));
    std::vector<std::vector<Row>> chunks;
    if (rows.empty()) {
        chunks.emplace_back();
        return chunks;
    }
    chunks.reserve((rows.size() + size - 1) / size);
    for (std::size_t start = 0; start < rows.size(); start += size) {
        const std::size_t end = start + std::min(size, rows.size() - start);
        chunks.emplace_back(rows.begin() + static_cast<std::ptrdiff_t>(start),
                            rows.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return chunks;
}

} // namespace bornelle::services
