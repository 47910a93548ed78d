// The gateway batch planner: which cells go into which request set.
#include "acquisition/batchplan.h"
#include "common/testsupport.h"

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// A cell of `n` distinct requests; `tag` keeps cells apart.
std::vector<QString> cellOf(int n, int tag)
{
    // Keys read "tag-i", so cells built with different tags never share a key and are not merged
    // as duplicates.
    std::vector<QString> keys;
    for (int i = 0; i < n; ++i)
        keys.push_back(QStringLiteral("%1-%2").arg(tag).arg(i));
    return keys;
}

// `counts` cells with those request counts, each distinct.
std::vector<std::vector<QString>> grid(const std::vector<int> &counts)
{
    std::vector<std::vector<QString>> cells;
    for (std::size_t i = 0; i < counts.size(); ++i)
        cells.push_back(cellOf(counts[i], int(i)));
    return cells;
}

std::vector<int> repeat(int count, int value) { return std::vector<int>(std::size_t(count), value); }

// a is taken by value, so the caller's vector is not changed.
std::vector<int> join(std::vector<int> a, const std::vector<int> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct PlanCase {
    const char *name;
    std::vector<std::vector<QString>> cells;
    int columns;
    bool rowByRow;
    // Each batch is {firstCell, lastCell, requests}, with cells counted row-major from 0.
    std::vector<PlannedBatch> expected;
};

TEST(GatewayBatchPlan, CellsArePackedUpToThirtyRequestsWithoutSplittingACell)
{
    // All 31 cells ask the same variable, so the set counts 1 request and covers cells 0 to 30.
    std::vector<std::vector<QString>> duplicates(31, std::vector<QString>{QStringLiteral("00463")});
    std::vector<std::vector<QString>> missing = grid(repeat(29, 1));
    // 29 single cells, an empty cell at 29, then singles at 30 and 31: 29 + 0 + 1 reaches 30 at
    // cell 30, and cell 31 starts a new set.
    missing.push_back({}); // a row whose variable was not found adds nothing
    missing.push_back(cellOf(1, 99));
    missing.push_back(cellOf(1, 98));

    // In the composite case, 27 singles plus 5 makes 32 over 30; with 9 columns the set closes at
    // cell 26, the end of the third row, and 5 + 1 + 1 = 7 follow. In the 16-column row-by-row
    // case, 10 cells of 3 fill 30 and the other 6 give 18.
    const std::vector<PlanCase> cases{
        {"10 rows x 3 BMIs: one set of 30, sent at the 30th cell", grid(repeat(30, 1)), 3, false, {{0, 29, 30}}},
        {"31 cells: 30, then 1 at the last cell", grid(repeat(31, 1)), 1, false, {{0, 29, 30}, {30, 30, 1}}},
        {"a composite of 4 parts at 27 in column 1 closes up to the previous row's end",
         grid(join(repeat(27, 1), {5, 1, 1})), 9, false, {{0, 26, 27}, {27, 29, 7}}},
        {"the same early close on the last cell sends that cell alone", grid(join(repeat(28, 1), {5})), 29, false,
         {{0, 27, 28}, {28, 28, 5}}},
        {"duplicates count once", duplicates, 1, false, {{0, 30, 1}}},
        {"a missing variable takes no request", missing, 4, false, {{0, 30, 30}, {31, 31, 1}}},
        {"row by row: a set per row", grid(repeat(6, 2)), 3, true, {{0, 2, 6}, {3, 5, 6}}},
        {"row by row: a 16-BMI row of 3-request composites splits at 30", grid(repeat(16, 3)), 16, true,
         {{0, 9, 30}, {10, 15, 18}}},
        {"row by row: a row of exactly 30 stays one set", grid(repeat(15, 2)), 15, true, {{0, 14, 30}}},
        {"no cells", {}, 3, false, {}},
    };
    // On failure the case name is printed.
    for (const PlanCase &c : cases)
        EXPECT_EQ(PlanGatewayBatches(c.cells, c.columns, c.rowByRow), c.expected) << c.name;
}

TEST(GatewayBatchPlan, EveryCellLandsInExactlyOneSetInOrder)
{
    // Mixed composites over 5 BMIs, both modes: the sets tile the grid and
    // none holds more than 30 requests.
    std::vector<int> counts;
    // 7 leaves 1 modulo 6, so counts cycle 1, 2, 3, 4, 5, 6 (i = 5 gives 6, i = 6 gives 1).
    for (int i = 0; i < 60; ++i)
        counts.push_back(1 + (i * 7) % 6);
    for (const bool rowByRow : {false, true}) {
        const std::vector<PlannedBatch> plan = PlanGatewayBatches(grid(counts), 5, rowByRow);
        ASSERT_FALSE(plan.empty());
        // The cell the next set must start at; a gap or overlap between sets fails this check.
        int next = 0;
        for (const PlannedBatch &b : plan) {
            EXPECT_EQ(b.firstCell, next);
            EXPECT_GE(b.lastCell, b.firstCell);
            EXPECT_LE(b.requests, 30);
            int sum = 0;
            for (int cell = b.firstCell; cell <= b.lastCell; ++cell)
                sum += counts[std::size_t(cell)];
            EXPECT_EQ(b.requests, sum);
            if (rowByRow) {
                // With 5 columns, cell / 5 is the row.
                EXPECT_EQ(b.firstCell / 5, b.lastCell / 5) << "a set never spans two rows";
            }
            next = b.lastCell + 1;
        }
        // The last set must end at cell 59.
        EXPECT_EQ(next, 60);
    }
}

} // namespace
} // namespace tarvo::test
