/*
 * Packs row-major cells into gateway request sets by growing one open set of distinct, case-folded
 * request keys and closing it at the limit, before an overflowing cell, or at a row end.
 */
#include "acquisition/batchplan.h"

#include <QSet>

namespace tarvo {

std::vector<PlannedBatch> PlanGatewayBatches(const std::vector<std::vector<QString>> &cellKeys, int columns,
                                             bool rowByRow, int limit)
{
    std::vector<PlannedBatch> batches;
    const int cells = int(cellKeys.size());
    if (cells == 0 || columns <= 0)
        return batches;
    QSet<QString> open;
    int first = 0;
    const auto close = [&](int last) {
        batches.push_back(PlannedBatch{first, last, int(open.size())});
        open.clear();
        first = last + 1;
    };
    for (int cell = 0; cell < cells; ++cell) {
        const std::vector<QString> &keys = cellKeys[std::size_t(cell)];
        // The count test comes before the cell's requests are added.
        if (cell > first && int(open.size()) + int(keys.size()) > limit)
            close(cell - 1);
        for (const QString &key : keys)
            open.insert(key.toCaseFolded());
        const bool lastCell = cell == cells - 1;
        const bool rowEnd = (cell + 1) % columns == 0;
        if (lastCell || (rowByRow ? rowEnd : int(open.size()) >= limit))
            close(cell);
    }
    return batches;
}

} // namespace tarvo
