/*
 * Reads a grid of variables against BMIs over two paths that share the globals CommError,
 * CurrentBMIvar and FormatBmiIndex. The direct read goes row by row and column by column. For each
 * cell it looks up the row's variable, sets the globals, calls ReadCellDirect, hands the result to
 * the sink, and then asks the sink whether to stop. The batched read first collects each cell's
 * request keys, then plans sets with PlanGatewayBatches, and exchangeSet sends one BmiReadBatch
 * per set and turns its answers into cell results. Both flush the CAN receive buffer before and
 * after reading and return the negation of CommError.
 */
#include "acquisition/gridread.h"

#include "bmi/bmibatch.h"
#include "can/canlink.h"
#include "core/globals.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "model/codesets.h"

#include <exception>

namespace tarvo {

namespace {

void showProcedureError(const QString &what)
{
    MsgBox(QStringLiteral("Error: ") + QStringLiteral("\r\n") + what + QStringLiteral("\r\n") +
               QStringLiteral("The procedure will be terminated!"),
           MsgIcon::Error, MsgButtons::Ok);
}

// pageKeys and tags are parallel per row; rows() counts tags, so pageKeys must be at least as long
// or at() throws.
BmiVarPtr cellVariable(const ReadGrid &grid, int row)
{
    return RowVariable(grid.pageKeys.at(std::size_t(row)), grid.tags.at(std::size_t(row)));
}

// Only indices 0 to 15 name a BMI; any other column gets no variable look-up and its cells fail.
bool isBmiIndex(std::int16_t index) { return index >= 0 && index <= 15; }

// Sends one planned set and hands its cells' results to the sink.
void exchangeSet(const ReadGrid &grid, GridReadSink &sink, const PlannedBatch &batch, BatchedReadStats &stats)
{
    // Cells are numbered row-major: cell = row * columns + col, so with 3 columns cell 7 is row 2,
    // column 1.
    const int columns = grid.columns();
    clsDictionary requests;
    // One slot per cell of the set, indexed from firstCell, so the same variable object that added
    // the requests also reads their answers.
    std::vector<BmiVarPtr> vars(std::size_t(batch.lastCell - batch.firstCell + 1));
    for (int cell = batch.firstCell; cell <= batch.lastCell; ++cell) {
        const std::int16_t index = grid.bmiIndices[std::size_t(cell % columns)];
        BmiVarPtr var = isBmiIndex(index) ? cellVariable(grid, cell / columns) : nullptr;
        if (var)
            AddCellRequests(requests, index, *var, grid.rules);
        vars[std::size_t(cell - batch.firstCell)] = std::move(var);
    }
    // sets counts every planned set; exchanges counts only sets with at least one request.
    ++stats.sets;
    // A set with no requests counts as exchanged, so each of its cells goes through the per-cell
    // branch below and fails on its own.
    bool exchanged = true;
    if (requests.Count() > 0) {
        ++stats.exchanges;
        exchanged = BmiReadBatch(requests);
        CommError = !exchanged;
    }
    if (!exchanged) {
        ++stats.failedSets;
        // One BatchFailed result is handed to every cell of the set, including cells whose
        // variable was not found.
        CellRead failed;
        failed.outcome = CellRead::Outcome::BatchFailed;
        failed.text = BmiErrorText(BmiErrReceive);
        for (int cell = batch.firstCell; cell <= batch.lastCell; ++cell)
            sink.cellRead(cell / columns, cell % columns, failed);
    } else {
        for (int cell = batch.firstCell; cell <= batch.lastCell; ++cell) {
            const std::int16_t index = grid.bmiIndices[std::size_t(cell % columns)];
            const BmiVarPtr &var = vars[std::size_t(cell - batch.firstCell)];
            CellRead read;
            if (var) {
                CurrentBMIvar = var;
                read = CellFromBatch(requests, index, *var, grid.rules);
            } else {
                // Not found: a failed cell that asked for nothing, never the
                // variable of another row.
                CommError = true;
                read = FailedCell(BmiErrorText(BmiErrOther));
            }
            sink.cellRead(cell / columns, cell % columns, read);
            // Reset after each cell so no variable stays current past its cell.
            CurrentBMIvar.reset();
        }
    }
    // Flushed after every set, so leftover answers of one set cannot reach the next.
    CanFlush(false);
    requests.ClearAll();
}

} // namespace

// Default stop test: true while Esc is held.
bool GridReadSink::stopRequested()
{
    return EscPressed();
}

// Copies only the keys and BMI indices; variables are looked up when each cell is read, and the
// rules keep their defaults.
ReadGrid GridOfList(const MultiBmiList &list)
{
    ReadGrid grid;
    for (int row = 0; row < list.RowCount(); ++row) {
        grid.pageKeys.push_back(list.Row(row).pageKey);
        grid.tags.push_back(list.Row(row).tag);
    }
    for (int col = 0; col < list.BmiColumnCount(); ++col)
        grid.bmiIndices.push_back(list.BmiIndexOfColumn(col));
    return grid;
}

bool ReadGridDirect(const ReadGrid &grid, GridReadSink &sink)
{
    CommError = false;
    CanFlush(false);
    bool stop = false;
    for (int row = 0; row < grid.rows() && !stop; ++row) {
        for (int col = 0; col < grid.columns() && !stop; ++col) {
            // Reset per cell, so the result reflects only the last cell: a failed first cell
            // followed by a good second cell returns true.
            CommError = false;
            const std::int16_t index = grid.bmiIndices[std::size_t(col)];
            // Set before cellStarting, even for a column that is no BMI.
            FormatBmiIndex = index;
            sink.cellStarting(row, col);
            const BmiVarPtr var = isBmiIndex(index) ? cellVariable(grid, row) : nullptr;
            CellRead read;
            if (var) {
                CurrentBMIvar = var;
                read = ReadCellDirect(index, *var, grid.rules);
            } else {
                CommError = true;
                // A valid BMI whose variable is missing takes BmiLastErrorText unless
                // unknownIsError is set; a non-BMI column always takes BmiErrOther's text.
                read = FailedCell(isBmiIndex(index) && !grid.rules.unknownIsError ? BmiLastErrorText()
                                                                                   : BmiErrorText(BmiErrOther));
            }
            sink.cellRead(row, col, read);
            CurrentBMIvar.reset();
            // Asked after the cell is handed over, so the cell on which the stop comes is still
            // shown.
            stop = sink.stopRequested();
        }
    }
    CurrentBMIvar.reset();
    CanFlush(false);
    return !CommError;
}

bool ReadGridBatched(const ReadGrid &grid, GridReadSink &sink, bool rowByRow, BatchedReadStats *stats, int limit)
{
    BatchedReadStats local;
    // Counts go to a local throwaway when the caller passes no stats.
    BatchedReadStats &counts = stats ? *stats : local;
    CommError = false;
    // A grid without cells returns true without touching the CAN buffer.
    if (grid.cells() == 0)
        return true;
    CanFlush(false);
    try {
        // Cells with no variable or no BMI keep an empty key list.
        std::vector<std::vector<QString>> keys(std::size_t(grid.cells()));
        for (int cell = 0; cell < grid.cells(); ++cell) {
            const std::int16_t index = grid.bmiIndices[std::size_t(cell % grid.columns())];
            if (const BmiVarPtr var = isBmiIndex(index) ? cellVariable(grid, cell / grid.columns()) : nullptr)
                keys[std::size_t(cell)] = CellRequestKeys(*var, index, grid.rules);
        }
        for (const PlannedBatch &batch : PlanGatewayBatches(keys, grid.columns(), rowByRow, limit)) {
            exchangeSet(grid, sink, batch, counts);
            // The stop is asked only between sets, so a set is never cut short.
            if (sink.stopRequested())
                break;
        }
    } catch (const std::exception &e) {
        // Any std::exception from planning or exchanging shows the error box and ends the read;
        // the cleanup below still runs.
        showProcedureError(QString::fromLocal8Bit(e.what()));
    }
    CurrentBMIvar.reset();
    CanFlush(false);
    return !CommError;
}

} // namespace tarvo
