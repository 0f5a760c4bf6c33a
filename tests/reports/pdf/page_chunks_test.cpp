/*
 * Runs page_chunks on lists of consecutive integers and checks each result twice: the size of
 * every page, then the pages joined end to end against the list that went in. As the rows are
 * numbered from 1, a lost, repeated or swapped row fails the second check even when the sizes are
 * right.
 */
#include "reports/pdf/page_chunks.h"

#include <gtest/gtest.h>

#include <numeric>

namespace bornelle::services {
namespace {

std::vector<int> numbers(int count)
{
    std::vector<int> rows(static_cast<std::size_t>(count));
    std::iota(rows.begin(), rows.end(), 1);
    return rows;
}

std::vector<std::size_t> sizes(const std::vector<std::vector<int>>& chunks)
{
    std::vector<std::size_t> out;
    for (const auto& chunk : chunks) {
        out.push_back(chunk.size());
    }
    return out;
}

struct ChunkCase {
    const char* rule;
    int rows;
    // Wider than an int, which could not hold the 1'000'000'000'000 of the last case.
    long long per_page;
    std::vector<std::size_t> expected;
};

TEST(PageChunks, CutsInOrderWithTheRestOnTheLastPage)
{
    // `expected` has one size per page: 16 rows at 15 a page give {15, 1}.
    const ChunkCase cases[] = {
        {"no rows still make one empty page", 0, 15, {0}},
        {"a full page is one page", 15, 15, {15}},
        {"one row more opens a second page", 16, 15, {15, 1}},
        {"26 points fit one coordinates page", 26, 26, {26}},
        {"27 points make two pages", 27, 26, {26, 1}},
        {"zero per page counts as one", 3, 0, {1, 1, 1}},
        {"negative per page counts as one", 2, -5, {1, 1}},
        {"a huge per page keeps everything on one page", 40, 1'000'000'000'000LL, {40}},
    };
    for (const ChunkCase& c : cases) {
        const auto chunks = page_chunks(numbers(c.rows), c.per_page);
        EXPECT_EQ(sizes(chunks), c.expected) << c.rule;
        std::vector<int> flat;
        for (const auto& chunk : chunks) {
            flat.insert(flat.end(), chunk.begin(), chunk.end());
        }
        EXPECT_EQ(flat, numbers(c.rows)) << c.rule;
    }
}

} // namespace
} // namespace bornelle::services
