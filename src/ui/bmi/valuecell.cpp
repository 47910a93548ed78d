/*
 * Keeps each value cell's state, raw value and raw parts in item data roles on the value column,
 * and derives the cell's colour and weight from the state alone through PaintCell. The readers
 * turn a missing row, missing data or an out-of-range state into Unfilled, nothing or an empty
 * list. The Show functions write text, roles and state together, each state change going through
 * setState so the stored state and the painted look change as one. A Pending or WriteFailed cell
 * is guarded: ShowCellError and ShowCellText put their text in its tooltip, so only ShowCellValue,
 * ShowCellPending, ShowCellWriteFailed or ClearCell replace it.
 */
#include "ui/bmi/valuecell.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QTreeWidgetItem>
#include <QVariantList>

namespace tarvo {

namespace {

const QColor kBlack(0, 0, 0);
const QColor kRed(255, 0, 0);
// The pending colour is stored as 0xFF0000 in blue-green-red order.
const QColor kPendingBlue(0, 0, 255);

// Stores the state before painting, so anything reading the role right after sees the state that
// the colour shows.
void setState(QTreeWidgetItem *row, ValueState state)
{
    row->setData(kValueColumn, kValueStateRole, int(state));
    PaintCell(row, state);
}

// Copies the column's current font and changes only its weight, so family and size set elsewhere
// stay.
void setBold(QTreeWidgetItem *row, bool bold)
{
    QFont f = row->font(kValueColumn);
    f.setBold(bold);
    row->setFont(kValueColumn, f);
}

} // namespace

// A null row gives an empty tag.
QString RowTag(const QTreeWidgetItem *row) { return row ? row->data(kNameColumn, kRowTagRole).toString() : QString(); }

ValueState CellState(const QTreeWidgetItem *row)
{
    if (!row)
        return ValueState::Unfilled;
    const int v = row->data(kValueColumn, kValueStateRole).toInt();
    // A stored number outside 0..5 reads as Unfilled, as does a cell never given a state, whose
    // data converts to 0.
    return v >= 0 && v <= int(ValueState::WriteFailed) ? ValueState(v) : ValueState::Unfilled;
}

std::optional<Fixed4> CellRaw(const QTreeWidgetItem *row)
{
    if (!row)
        return std::nullopt;
    const QVariant v = row->data(kValueColumn, kValueRawRole);
    // An invalid variant means no raw value: ShowCellError, ClearCell and ShowCellPending without
    // a raw value all clear this role.
    if (!v.isValid())
        return std::nullopt;
    return Fixed4::fromUnits(v.toLongLong());
}

std::vector<Fixed4> CellParts(const QTreeWidgetItem *row)
{
    std::vector<Fixed4> parts;
    if (!row)
        return parts;
    // A cleared parts role converts to an empty list, giving an empty vector.
    for (const QVariant &v : row->data(kValueColumn, kValuePartsRole).toList())
        parts.push_back(Fixed4::fromUnits(v.toLongLong()));
    return parts;
}

void PaintCell(QTreeWidgetItem *row, ValueState state)
{
    switch (state) {
    case ValueState::Unfilled:
        // Unfilled removes the foreground instead of painting black, so the list's own default
        // colour applies again.
        row->setData(kValueColumn, Qt::ForegroundRole, QVariant());
        setBold(row, false);
        break;
    case ValueState::Normal:
        row->setForeground(kValueColumn, QBrush(kBlack));
        setBold(row, false);
        break;
    case ValueState::Fault:
        row->setForeground(kValueColumn, QBrush(kRed));
        setBold(row, true);
        break;
    // Error leaves the weight alone: a cell shown bold as Fault or Pending stays bold after a
    // failed read.
    case ValueState::Error: row->setForeground(kValueColumn, QBrush(kRed)); break;
    case ValueState::Pending:
        row->setForeground(kValueColumn, QBrush(kPendingBlue));
        setBold(row, true);
        break;
    case ValueState::WriteFailed:
        row->setForeground(kValueColumn, QBrush(kRed));
        setBold(row, true);
        break;
    }
}

void ShowCellValue(QTreeWidgetItem *row, const QString &text, Fixed4 raw, const std::vector<Fixed4> &parts,
                   const QString &toolTip)
{
    row->setText(kValueColumn, text);
    row->setToolTip(kValueColumn, toolTip);
    row->setData(kValueColumn, kValueRawRole, qlonglong(raw.units()));
    QVariantList list;
    for (const Fixed4 p : parts)
        list << qlonglong(p.units());
    row->setData(kValueColumn, kValuePartsRole, list);
    // Exact, case-sensitive comparison: "fault" in lower case gives Normal, not Fault.
    const bool fault = text == QLatin1String("FAULT") || text == QLatin1String("EMERGENCY");
    setState(row, fault ? ValueState::Fault : ValueState::Normal);
}

void ShowCellError(QTreeWidgetItem *row, const QString &text)
{
    if (CellAwaitsWrite(row)) {
        row->setToolTip(kValueColumn, text);
        return;
    }
    row->setText(kValueColumn, text);
    row->setData(kValueColumn, kValueRawRole, QVariant());
    row->setData(kValueColumn, kValuePartsRole, QVariant());
    setState(row, ValueState::Error);
}

void ShowCellText(QTreeWidgetItem *row, const QString &text)
{
    if (CellAwaitsWrite(row))
        row->setToolTip(kValueColumn, text);
    else
        row->setText(kValueColumn, text);
}

void ShowCellPending(QTreeWidgetItem *row, const QString &text, std::optional<Fixed4> raw)
{
    row->setText(kValueColumn, text);
    // Without a raw value the role is cleared, so CellRaw then answers nothing for this pending
    // cell.
    row->setData(kValueColumn, kValueRawRole, raw ? QVariant(qlonglong(raw->units())) : QVariant());
    setState(row, ValueState::Pending);
}

void ShowCellWriteFailed(QTreeWidgetItem *row, const QString &text)
{
    // Raw value, parts and tooltip are left as they were.
    row->setText(kValueColumn, text);
    setState(row, ValueState::WriteFailed);
}

bool CellAwaitsWrite(const QTreeWidgetItem *row)
{
    const ValueState s = CellState(row);
    return s == ValueState::Pending || s == ValueState::WriteFailed;
}

void ClearCell(QTreeWidgetItem *row)
{
    row->setText(kValueColumn, QString());
    row->setToolTip(kValueColumn, QString());
    row->setData(kValueColumn, kValueRawRole, QVariant());
    row->setData(kValueColumn, kValuePartsRole, QVariant());
    setState(row, ValueState::Unfilled);
}

} // namespace tarvo
