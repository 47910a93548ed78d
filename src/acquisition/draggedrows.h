#pragma once
// What a drag from a BMI window's page list hands to a list window: the
// source page's key and its selected rows, as the BMI window shows them.
// The packing for the drag's MIME data lives with the BMI tree
// (ui/main/bmitree.h); the list model takes the rows (listmodel.h).

#include <QString>

#include <vector>

namespace tarvo {

// One row handed over by a drag from a BMI window's list.
struct DraggedRow {
    QString text;        // the row's text ("3 - name")
    QString tag;         // the variable key "Hnnnn"
    QString toolTip;     // the row's tooltip
    QString unit;        // the unit cell
    QString unitToolTip; // the unit cell's tooltip
};
// What a drag carries: the source page's key and the selected rows.
struct DraggedRows {
    QString pageKey;
    std::vector<DraggedRow> rows;
};

} // namespace tarvo
