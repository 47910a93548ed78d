/*
 * Table model of a multi-BMI list, plus helpers that find a row's variable from its page key and
 * tag and convert between BMI numbers and column keys. Model column 0 holds the name, column 1 the
 * unit, and columns from 2 on hold one cell per chosen BMI number in m_bmiNumbers. Every row's
 * cells vector has as many entries as m_bmiNumbers; SetBmiColumns and AppendRow keep that true.
 * m_rowOfTag maps each tag to the first row holding it and must be rebuilt whenever rows shift.
 * Rows come from CaricaItem (page number and key) or DropRows (a drag); both skip a tag that is
 * already listed.
 */
#include "acquisition/listmodel.h"

#include "core/globals.h"

#include <QColor>

#include <algorithm>
#include <exception>
#include <set>

namespace tarvo {

// ---- Page look-up ------------------------------------------------------------------

VarListPtr SelectPageCollection(const QString &pageKey)
{
    return ListForPageKey(pageKey);
}

// The page's own list comes first; the monitoring collection is tried only for the "MONITORING"
// page and only when the tag is not in that list.
BmiVarPtr RowVariable(const QString &pageKey, const QString &tag)
{
    const VarListPtr list = SelectPageCollection(pageKey);
    if (list && list->Exists(tag))
        return list->Item(tag);
    if (pageKey == QLatin1String("MONITORING") && colMonitoring && colMonitoring->Exists(tag))
        return colMonitoring->Item(tag);
    return nullptr;
}

// Only pages 1 to 9 are searched; 0 means the key names none of them.
int PageNumberOfKey(const QString &pageKey)
{
    for (int page = 1; page <= 9; ++page)
        if (PageKey(page) == pageKey)
            return page;
    return 0;
}

// ---- Column keys ---------------------------------------------------------------------

QString BmiColumnKey(int bmiNumber)
{
    // Zero-padded to two digits: 3 gives "COL_BMI03".
    return QStringLiteral("COL_BMI%1").arg(bmiNumber, 2, 10, QLatin1Char('0'));
}

QString BmiColumnCaption(int bmiNumber)
{
    return QStringLiteral("BMI %1").arg(bmiNumber);
}

// Only the last two characters count: "COL_BMI12" gives 12, while "COL_BMI7" (ending "I7") and a
// key ending "00" or "17" give 0.
int BmiNumberOfKey(const QString &columnKey)
{
    if (columnKey.size() < 2)
        return 0;
    const QString digits = columnKey.right(2);
    if (!digits.at(0).isDigit() || !digits.at(1).isDigit())
        return 0;
    const int n = digits.toInt();
    return n >= 1 && n <= 16 ? n : 0;
}

// ---- The list ------------------------------------------------------------------------

MultiBmiList::MultiBmiList(ListKind kind, QObject *parent) : QAbstractTableModel(parent), m_kind(kind) {}

QStringList MultiBmiList::ColumnKeys() const
{
    // The same column order as the model: name, unit, then the BMI columns in ascending number.
    QStringList keys{kColName, kColUnit};
    for (const int n : m_bmiNumbers)
        keys << BmiColumnKey(n);
    return keys;
}

int MultiBmiList::BmiNumberOfColumn(int bmiCol) const
{
    return bmiCol >= 0 && bmiCol < BmiColumnCount() ? m_bmiNumbers[std::size_t(bmiCol)] : 0;
}

// The std::set drops numbers outside 1 to 16 and duplicates and sorts the rest: {5, 2, 5, 20}
// becomes {2, 5}. Every row's cells are then emptied, because the column positions no longer
// match.
void MultiBmiList::SetBmiColumns(const std::vector<int> &numbers)
{
    std::set<int> chosen;
    for (const int n : numbers)
        if (n >= 1 && n <= 16)
            chosen.insert(n);
    beginResetModel();
    m_bmiNumbers.assign(chosen.begin(), chosen.end());
    for (ListRow &row : m_rows)
        row.cells.assign(m_bmiNumbers.size(), ListCell{});
    endResetModel();
}

// -1 when the tag is not listed.
int MultiBmiList::FindTag(const QString &tag) const { return m_rowOfTag.value(tag, -1); }

// With duplicate tags the first row wins, matching AppendRow.
void MultiBmiList::reindexTags()
{
    m_rowOfTag.clear();
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (!m_rowOfTag.contains(m_rows[i].tag))
            m_rowOfTag.insert(m_rows[i].tag, int(i));
}

int MultiBmiList::AppendRow(ListRow row)
{
    const int at = RowCount();
    // Cells are sized to the current columns whatever the caller passed in.
    row.cells.assign(m_bmiNumbers.size(), ListCell{});
    beginInsertRows(QModelIndex(), at, at);
    if (!m_rowOfTag.contains(row.tag))
        m_rowOfTag.insert(row.tag, at);
    m_rows.push_back(std::move(row));
    endInsertRows();
    return at;
}

void MultiBmiList::RemoveRow(int row)
{
    if (row < 0 || row >= RowCount())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.erase(m_rows.begin() + row);
    // The rows behind it move up one place.
    reindexTags();
    endRemoveRows();
}

void MultiBmiList::ClearRows()
{
    beginResetModel();
    m_rows.clear();
    m_rowOfTag.clear();
    endResetModel();
}

// Returns true with nothing added when the tag is already listed or the page has no such key.
bool MultiBmiList::CaricaItem(const QString &key, int page)
{
    bool result = true;
    if (FindTag(key) >= 0)
        return result;
    const VarListPtr list = ListForPageNumber(page);
    if (!list || !list->Exists(key))
        return result;
    // The row is built in steps; a step that fails makes the answer false.
    // The all-BMIs window goes on with the next step (the row may stay
    // incomplete), the acquisition window leaves the rest out.
    ListRow row;
    row.tag = key;
    row.pageKey = PageKey(page);
    // Each step catches only std::exception; in an Acquisition list a failed step makes the later
    // steps do nothing.
    const auto step = [&](const std::function<void()> &fn) {
        if (!result && m_kind == ListKind::Acquisition)
            return;
        try {
            fn();
        } catch (const std::exception &) {
            result = false;
        }
    };
    BmiVarPtr var;
    step([&] {
        var = list->Item(key);
        // Left pointing at the looked-up variable after the call.
        CurrentBMIvar = var;
        if (!var)
            throw std::runtime_error("variable not in its list");
    });
    step([&] {
        row.text = var->BMIvarName;
        row.toolTip = var->BMIvarTooltip;
    });
    step([&] {
        // An empty unit shows as one blank, while the unit tooltip stays empty.
        row.unit = var->BMIvarUnit.isEmpty() ? QStringLiteral(" ") : var->BMIvarUnit;
        row.unitToolTip = var->BMIvarUnit;
    });
    // An Acquisition list drops a row that failed; an AllBmis list appends it even when
    // incomplete.
    if (result || m_kind == ListKind::AllBmis)
        AppendRow(std::move(row));
    return result;
}

int MultiBmiList::DropRows(const DraggedRows &rows)
{
    // Rows dragged from the "ERRORSTACK" page are refused as a whole.
    if (rows.pageKey == QLatin1String("ERRORSTACK"))
        return 0;
    int added = 0;
    for (const DraggedRow &source : rows.rows) {
        if (FindTag(source.tag) >= 0)
            continue;
        ListRow row;
        // "3 - name": the text after the first "-" and the one character
        // that follows it (the blank).
        const int dash = source.text.indexOf(QLatin1Char('-'));
        row.text = source.text.mid(dash + 2);
        // Without a dash, only the first character is dropped.
        if (dash < 0)
            row.text = source.text.mid(1);
        row.tag = source.tag;
        row.pageKey = rows.pageKey;
        row.toolTip = source.toolTip;
        row.unit = source.unit;
        row.unitToolTip = source.unitToolTip;
        AppendRow(std::move(row));
        ++added;
    }
    return added;
}

const ListCell &MultiBmiList::Cell(int row, int bmiCol) const
{
    // at() throws for a row or BMI column out of range, as in the setters below.
    return m_rows.at(std::size_t(row)).cells.at(std::size_t(bmiCol));
}

void MultiBmiList::SetCell(int row, int bmiCol, const ListCell &cell)
{
    m_rows.at(std::size_t(row)).cells.at(std::size_t(bmiCol)) = cell;
    // BMI column n is model column n + 2. SetCell signals every role, whereas SetCellText signals
    // only the display role, leaving colour and tooltip unchanged.
    const QModelIndex at = index(row, bmiCol + 2);
    emit dataChanged(at, at);
}

void MultiBmiList::SetCellText(int row, int bmiCol, const QString &text)
{
    m_rows.at(std::size_t(row)).cells.at(std::size_t(bmiCol)).text = text;
    const QModelIndex at = index(row, bmiCol + 2);
    emit dataChanged(at, at, {Qt::DisplayRole});
}

// ---- Views ----------------------------------------------------------------------------

int MultiBmiList::rowCount(const QModelIndex &parent) const
{
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : RowCount();
}

int MultiBmiList::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2 + BmiColumnCount();
}

QVariant MultiBmiList::data(const QModelIndex &index, int role) const
{
    // Any index outside the rows or columns gives an empty value.
    if (!index.isValid() || index.row() >= RowCount() || index.column() >= columnCount())
        return {};
    const ListRow &row = Row(index.row());
    switch (index.column()) {
    case 0:
        switch (role) {
        case Qt::DisplayRole: return row.text;
        case Qt::ToolTipRole: return row.toolTip;
        // The icon comes from the m_icons callback when one is set; otherwise there is none.
        case Qt::DecorationRole: return m_icons ? m_icons(row.pageKey) : QVariant();
        case TagRole: return row.tag;
        case PageKeyRole: return row.pageKey;
        default: return {};
        }
    case 1:
        switch (role) {
        case Qt::DisplayRole: return row.unit;
        case Qt::ToolTipRole: return row.unitToolTip;
        case Qt::TextAlignmentRole: return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        default: return {};
        }
    default: {
        const ListCell &cell = row.cells.at(std::size_t(index.column() - 2));
        switch (role) {
        case Qt::DisplayRole: return cell.text;
        // An empty tooltip yields a null value, so no tooltip is shown.
        case Qt::ToolTipRole: return cell.toolTip.isEmpty() ? QVariant() : QVariant(cell.toolTip);
        // Any colour other than Red is shown black.
        case Qt::ForegroundRole: return cell.colour == CellColour::Red ? QColor(Qt::red) : QColor(Qt::black);
        case Qt::TextAlignmentRole: return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        default: return {};
        }
    }
    }
}

QVariant MultiBmiList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    // TagRole on a header gives its column key, such as "COL_BMI03" for a BMI column.
    if (role == TagRole)
        return ColumnKeys().at(section);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue((section == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    if (section == 0)
        return QStringLiteral("DATA");
    if (section == 1)
        return QStringLiteral("UNIT");
    // Section 2 is BMI column 0, so each caption follows m_bmiNumbers in ascending order.
    return BmiColumnCaption(BmiNumberOfColumn(section - 2));
}

} // namespace tarvo
