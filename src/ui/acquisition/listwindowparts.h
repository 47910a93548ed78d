#pragma once
// Pieces the two list windows share around the list model: the list view
// that takes a BMI window's dropped rows, the BMI numbers of the tree, the
// list's font and column widths, the choice of BMI columns in the selection
// dialog, and the BMI windows made narrower or wider while a list window is
// loaded.

#include "acquisition/draggedrows.h"
#include "acquisition/listmodel.h"

#include <QTreeView>

#include <functional>
#include <vector>

namespace tarvo {

// A list view in report form over a MultiBmiList that accepts drops of a
// BMI window's rows (kBmiRowsMimeType) and nothing else.
class BmiRowsListView : public QTreeView {
public:
    using DropHandler = std::function<void(const DraggedRows &)>;
    BmiRowsListView(MultiBmiList &list, DropHandler onDrop, QWidget *parent);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    DropHandler m_onDrop;
};

// The BMI numbers of the main window's tree (its BMI nodes, in tree order).
std::vector<int> TreeBmiNumbers();

// Column widths in twips: the name column (list width - 350) x 0.6, the unit
// column the rest after the BMI columns but at least 500, every BMI column
// BmiColumnWidth.
void ApplyListColumnWidths(QTreeView *view, int bmiColumns);

// SelezionaBMI: the selection dialog offers the tree's BMIs with the list's
// columns checked; Ok gives one column per checked BMI, in ascending number.
// True when the columns were replaced.
bool ChooseBmiColumns(MultiBmiList &list);

// The open BMI windows made wider (positive) or narrower by `deltaTwips`,
// keeping left, top and height; `restoreFirst` brings minimized and
// maximized ones back to normal first, otherwise minimized ones are passed
// over. A window is never made narrower than its smallest width.
void ShiftBmiWindows(double deltaTwips, bool restoreFirst);

} // namespace tarvo
