#pragma once
// The gateway batch planner: how the cells of a grid, read in row-major
// order, are packed into request sets for one BmiReadBatch each.
//
// Each cell brings its request keys (cellread.h, CellRequestKeys); a key
// already in the open set adds no request, so one request serves every cell
// of the batch that needs it. A cell's requests never straddle two sets:
// when the open set's count plus the cell's request count exceeds the limit,
// the open set is closed up to the cell before. Then:
//  - packed (not row by row): a set is closed when its count reaches the
//    limit exactly, and at the last cell of the grid;
//  - row by row: a set is closed at the end of every row (and, as above,
//    before a cell that would take it over the limit).
// A cell with no requests (its variable was not found) joins the open set
// and adds nothing.

#include <QString>

#include <vector>

namespace tarvo {

// The most requests the list windows put into one set (one gateway message).
constexpr int kGatewayBatchLimit = 30;

// One planned set: cells first..last (row-major numbers from 0, both
// included) and the number of distinct requests.
struct PlannedBatch {
    int firstCell = 0;
    int lastCell = 0;
    int requests = 0;
    friend bool operator==(const PlannedBatch &, const PlannedBatch &) = default;
};

// The sets of a grid of `cellKeys.size()` cells with `columns` cells per
// row; cellKeys[i] holds cell i's request keys in order.
std::vector<PlannedBatch> PlanGatewayBatches(const std::vector<std::vector<QString>> &cellKeys, int columns,
                                             bool rowByRow, int limit = kGatewayBatchLimit);

} // namespace tarvo
