#pragma once
// Tooltips for list cells whose text is cut by a fixed column width: a cell
// that does not show its whole text gets it as its tooltip, followed by the
// cell's own tooltip when it has one; a cell that shows it whole keeps its
// own tooltip alone.

#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

namespace tarvo {

// Shows the tips on `tree` from now on (the filter belongs to the tree).
void InstallCutCellTips(QTreeWidget *tree);

// The tooltip of one cell as the tree would show it.
QString CutCellTip(const QTreeWidget *tree, const QTreeWidgetItem *item, int column);

} // namespace tarvo
