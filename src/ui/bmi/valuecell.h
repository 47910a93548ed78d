#pragma once
// The rows of a BMI window's list and the state of their value cells.
//
// A row is a QTreeWidgetItem with three columns: the name (column 0, which
// also carries the row's tag, the variable key "Hnnnn"), the unit and the
// value. The value cell keeps a state and the raw values it shows in item
// data roles; its colour and weight follow from the state alone. Everything
// that asks "is this value loaded", "is the cell black" or "what did the BMI
// answer" reads the state and the roles, never a brush or a text.

#include "core/fixed4.h"

#include <QString>

#include <optional>
#include <vector>

class QTreeWidgetItem;

namespace tarvo {

inline constexpr int kNameColumn = 0;
inline constexpr int kUnitColumn = 1;
inline constexpr int kValueColumn = 2;

// Item data roles (Qt::UserRole and above).
inline constexpr int kRowTagRole = 0x0100 + 1;      // column 0: the variable key
inline constexpr int kValueStateRole = 0x0100 + 2;  // column 2: ValueState as int
inline constexpr int kValueRawRole = 0x0100 + 3;    // column 2: raw value (Fixed4 units, qlonglong)
inline constexpr int kValuePartsRole = 0x0100 + 4;  // column 2: raw values of the further handles

enum class ValueState {
    Unfilled = 0, // listed, not read yet: empty, the list's default look
    Normal = 1,   // read: black, normal weight
    Fault = 2,    // read, "FAULT" or "EMERGENCY": red, bold
    Error = 3,    // the read failed: red, weight as before, the error text
    Pending = 4,  // a value loaded from a page file, not written yet: blue, bold
    WriteFailed = 5, // a pending value whose write failed: the error text in red, bold
};

QString RowTag(const QTreeWidgetItem *row);
ValueState CellState(const QTreeWidgetItem *row);
// The raw value shown (for 403 and 404 the combined value); nothing unless
// the state is Normal or Fault (or Pending or WriteFailed with a raw value
// set).
std::optional<Fixed4> CellRaw(const QTreeWidgetItem *row);
std::vector<Fixed4> CellParts(const QTreeWidgetItem *row);

// A value read: its text, the state Fault for "FAULT" and "EMERGENCY" and
// Normal otherwise, the raw tooltip, the raw value and its parts.
void ShowCellValue(QTreeWidgetItem *row, const QString &text, Fixed4 raw, const std::vector<Fixed4> &parts,
                   const QString &toolTip);
// A failed read: the error text in red; weight and tooltip stay. A value
// still to be written (pending or write-failed) stays as it is, with the
// failure in its tooltip: only a send or a new listing ends it.
void ShowCellError(QTreeWidgetItem *row, const QString &text);
// Only the text changes (a failed batch exchange: "[CAN reception error]");
// a value still to be written keeps its text and gets this one as tooltip.
void ShowCellText(QTreeWidgetItem *row, const QString &text);
// A value waiting to be written (blue, bold), with its raw value.
void ShowCellPending(QTreeWidgetItem *row, const QString &text, std::optional<Fixed4> raw = std::nullopt);
// A pending value whose write failed: the error text in red and bold; the
// raw value stays, so the next send writes it again.
void ShowCellWriteFailed(QTreeWidgetItem *row, const QString &text);
// Pending or write-failed: the value still has to be written.
bool CellAwaitsWrite(const QTreeWidgetItem *row);
// Back to listed-not-read.
void ClearCell(QTreeWidgetItem *row);
// Applies the colour and weight of a state.
void PaintCell(QTreeWidgetItem *row, ValueState state);

} // namespace tarvo
