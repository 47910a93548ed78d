#pragma once
// The two readers of an acquisition's sample over the set-up window's list
// (acqrun.h, AcqSampler): every variable row on every BMI column, in the
// order of the column line, one text per cell.
//
// SampleDirect reads value by value (BmiReadVar) over a local adapter;
// SampleBatched reads in request sets over the Teq gateway (BmiReadBatch),
// packed by the shared planner (batchplan.h) or one set per row. Both follow
// the cell-read rules (cellread.h) with these differences: no coded-value
// texts (C4), no tooltip (C5) and no last value (C6); a failed cell shows its
// error text in red in every row, "NOT USED" ones included, whatever the
// refresh setting, while a good cell reaches the list only with refresh on.
//
// Direct: the run's stop request is tested before each read and after each
// cell; a cell read when Stop came is not written. A sample in which more
// than 10 cells failed with "[received BMI ID or handle unmatch]" reopens the
// CAN link after its last cell.
//
// Gateway: the stop request is tested after each set. A set whose exchange
// failed writes "[CAN reception error]" for each of its cells (the list's
// colour unchanged). A handle's request that got no answer while its parts
// did writes its error text, left out of the size count, and the list cell
// keeps its text. A handle's request missing from the set writes "[error]".
// A failure of the procedure itself shows "Error: ... The procedure will be
// terminated!" and ends the sample's reads there; the cells not reached read
// "[error]", so the line keeps its columns.
//
// The grid is taken when the reader is made: the sample's cells always
// match the column line written at the start.

#include "acquisition/acqrun.h"
#include "acquisition/gridread.h"
#include "acquisition/listmodel.h"

#include <memory>

namespace tarvo {

// Failed cells of kind 0 in one direct sample beyond which the link is
// reopened.
constexpr int kKindZeroReopenLimit = 10;

class SampleDirect : public AcqSampler {
public:
    explicit SampleDirect(MultiBmiList &list);
    void ReadCells(AcqSampleLine &line) override;

    // The kind-0 failures of the last sample, and how often the link was
    // reopened.
    int lastKindZeroCount() const { return m_kindZero; }
    int reopenCount() const { return m_reopens; }

private:
    MultiBmiList &m_list;
    ReadGrid m_grid;
    int m_kindZero = 0;
    int m_reopens = 0;
};

class SampleBatched : public AcqSampler {
public:
    // rowByRow: the set-up window's "Row by row".
    SampleBatched(MultiBmiList &list, bool rowByRow);
    void ReadCells(AcqSampleLine &line) override;

    // What the last sample's exchanges did.
    const BatchedReadStats &lastStats() const { return m_stats; }

private:
    MultiBmiList &m_list;
    ReadGrid m_grid;
    bool m_rowByRow;
    BatchedReadStats m_stats;
};

// The reader for the adapter in use: batched over the gateway (adapter codes
// 102 and 103), direct otherwise.
std::unique_ptr<AcqSampler> MakeAcqSampler(MultiBmiList &list, bool rowByRow);

// The column line's layout of a list: its row names and BMI numbers.
AcqLayout AcqLayoutOfList(const MultiBmiList &list);

} // namespace tarvo
