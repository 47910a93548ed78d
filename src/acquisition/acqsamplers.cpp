#include "acquisition/acqsamplers.h"

#include "can/canlink.h"
#include "core/globals.h"
#include "model/codesets.h"

namespace tarvo {

namespace {

bool inList(const MultiBmiList &list, int row, int col)
{
    return row >= 0 && row < list.RowCount() && col >= 0 && col < list.BmiColumnCount();
}

// A cell that was read into the list: a value in black only with refresh on
// (its tooltip stays), an error in red always.
void showInList(MultiBmiList &list, int row, int col, const CellRead &read, bool refresh)
{
    if (!inList(list, row, col))
        return;
    ListCell cell = list.Cell(row, col);
    switch (read.outcome) {
    case CellRead::Outcome::Value:
        if (!refresh)
            return;
        cell.colour = CellColour::Black;
        break;
    case CellRead::Outcome::Failed:
        ShowFailedCell(list, row, col, read.text);
        return;
    case CellRead::Outcome::BatchFailed:
        break;
    case CellRead::Outcome::Stopped:
    case CellRead::Outcome::Unanswered:
        return;
    }
    cell.text = read.text;
    list.SetCell(row, col, cell);
}

class DirectLine : public GridReadSink {
public:
    DirectLine(MultiBmiList &list, AcqSampleLine &line) : m_list(list), m_line(line) {}
    int kindZero = 0;

    void cellRead(int row, int col, const CellRead &read) override
    {
        switch (read.outcome) {
        case CellRead::Outcome::Stopped:
            return;
        case CellRead::Outcome::Value:
            // A value that came in after Stop is not written.
            if (m_line.StopRequested())
                return;
            break;
        default:
            // By the cell's own text: a value the display could not show
            // leaves BmiLastError as an earlier exchange set it.
            if (read.text == BmiErrorText(BmiErrIdMismatch))
                ++kindZero;
            break;
        }
        m_line.WriteCell(read.text);
        showInList(m_list, row, col, read, m_line.Refresh());
    }
    bool stopRequested() override { return m_line.StopRequested(); }

private:
    MultiBmiList &m_list;
    AcqSampleLine &m_line;
};

// The answers of one set, cell by cell, into the data line and the list.
class StoreBatchAnswers : public GridReadSink {
public:
    StoreBatchAnswers(MultiBmiList &list, AcqSampleLine &line) : m_list(list), m_line(line) {}
    int written = 0;

    void cellRead(int row, int col, const CellRead &read) override
    {
        ++written;
        m_line.WriteCell(read.text, read.outcome != CellRead::Outcome::Unanswered);
        showInList(m_list, row, col, read, m_line.Refresh());
    }
    bool stopRequested() override { return m_line.StopRequested(); }

private:
    MultiBmiList &m_list;
    AcqSampleLine &m_line;
};

CellRules sampleRules()
{
    CellRules rules;
    rules.codedTexts = false;
    rules.lastValue = false;
    rules.watchEsc = false;
    return rules;
}

} // namespace

// ---- Direct ----------------------------------------------------------------------------

SampleDirect::SampleDirect(MultiBmiList &list) : m_list(list), m_grid(GridOfList(list))
{
    m_grid.rules = sampleRules();
}

void SampleDirect::ReadCells(AcqSampleLine &line)
{
    DirectLine sink(m_list, line);
    m_grid.rules.stop = [&line] { return line.StopRequested(); };
    ReadGridDirect(m_grid, sink);
    m_grid.rules.stop = nullptr;
    m_kindZero = sink.kindZero;
    if (m_kindZero > kKindZeroReopenLimit) {
        ++m_reopens;
        CanReopen();
    }
}

// ---- Gateway ---------------------------------------------------------------------------

SampleBatched::SampleBatched(MultiBmiList &list, bool rowByRow)
    : m_list(list), m_grid(GridOfList(list)), m_rowByRow(rowByRow)
{
    m_grid.rules = sampleRules();
    m_grid.rules.unansweredApart = true;
}

void SampleBatched::ReadCells(AcqSampleLine &line)
{
    StoreBatchAnswers sink(m_list, line);
    m_stats = BatchedReadStats{};
    ReadGridBatched(m_grid, sink, m_rowByRow, &m_stats);
    // A read the "Error:" message ended keeps the line's columns: the cells
    // it did not reach read "[error]" (a stopped sample ends where it is).
    if (!line.StopRequested())
        for (int cell = sink.written; cell < m_grid.cells(); ++cell)
            line.WriteCell(BmiErrorText(BmiErrOther));
}

std::unique_ptr<AcqSampler> MakeAcqSampler(MultiBmiList &list, bool rowByRow)
{
    if (CanFamilyOf(CanHardwareType) == CanFamily::Gateway)
        return std::make_unique<SampleBatched>(list, rowByRow);
    return std::make_unique<SampleDirect>(list);
}

AcqLayout AcqLayoutOfList(const MultiBmiList &list)
{
    AcqLayout layout;
    for (int row = 0; row < list.RowCount(); ++row)
        layout.rowNames << list.Row(row).text;
    layout.bmiNumbers = list.BmiNumbers();
    return layout;
}

} // namespace tarvo
