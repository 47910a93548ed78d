#pragma once
// One read of every cell of a grid of variables (rows) against BMIs
// (columns), over one of the two paths: value by value with BmiReadVar
// (ReadGridDirect), or in request sets over the Teq gateway with one
// BmiReadBatch per set (ReadGridBatched, sets planned by batchplan.h). Both
// apply the cell-read rules of cellread.h and hand each cell's result to a
// sink, which shows it in a list (the all-BMIs window), writes it into a
// data line (the acquisition's sample) or into a report.
//
// The caller holds the exchange lock (CommBusy) and the pointer; the reads
// flush the receive buffer before, between composites or sets, and after.

#include "acquisition/batchplan.h"
#include "acquisition/cellread.h"
#include "acquisition/listmodel.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace tarvo {

// The cells to read: each row's page key and tag (its variable is looked up
// with RowVariable at the moment the cell is read) and each column's BMI
// index (0..15; anything else is no BMI and its cells fail with "[error]").
struct ReadGrid {
    std::vector<QString> pageKeys;
    std::vector<QString> tags;
    std::vector<std::int16_t> bmiIndices;
    // The rules of the cells' reads (every rule by default).
    CellRules rules;

    int rows() const { return int(tags.size()); }
    int columns() const { return int(bmiIndices.size()); }
    int cells() const { return rows() * columns(); }
};
// The grid of a list: its rows and its BMI columns.
ReadGrid GridOfList(const MultiBmiList &list);

class GridReadSink {
public:
    virtual ~GridReadSink() = default;
    // Direct path: before cell (row, col) is read.
    virtual void cellStarting(int row, int col) { (void)row, (void)col; }
    // The result of cell (row, col); rows and columns count from 0.
    virtual void cellRead(int row, int col, const CellRead &read) = 0;
    // Asked after each cell (direct) or each set (gateway): true ends the
    // read there (default: while Esc is held).
    virtual bool stopRequested();
};

// The direct read, row-major. A variable that cannot be looked up fails its
// cell with the text of BmiLastErrorText. Returns the negation of CommError
// as the last cell left it (true for a grid without cells).
bool ReadGridDirect(const ReadGrid &grid, GridReadSink &sink);

// What a gateway read did.
struct BatchedReadStats {
    int sets = 0;       // request sets planned and sent (or tried)
    int exchanges = 0;  // BmiReadBatch calls (an empty set is not sent)
    int failedSets = 0; // exchanges that failed as a whole
};

// The gateway read. A row whose variable is not found fails its cells with
// "[error]" and adds no request. A set whose exchange fails as a whole gives
// each of its cells the text "[CAN reception error]" (BatchFailed). A
// failure of the procedure itself shows "Error: " with its description and
// "The procedure will be terminated!" and ends the read. Returns the
// negation of CommError as the last cell left it.
bool ReadGridBatched(const ReadGrid &grid, GridReadSink &sink, bool rowByRow, BatchedReadStats *stats = nullptr,
                     int limit = kGatewayBatchLimit);

} // namespace tarvo
