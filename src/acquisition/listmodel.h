#pragma once
// The list of the two multi-BMI list windows (the all-BMIs window and the
// acquisition set-up window), written once for both and usable without any
// window (a report's private work table): rows of variables against columns
// of BMIs.
//
// Columns: "COL_NAME" (the variable's name, with the page key as its icon
// key and the row's tooltip), "COL_UNIT" (the unit and its tooltip), then one
// column per chosen BMI, keyed "COL_BMI" and the BMI number in two digits
// ("COL_BMI03"), captioned "BMI 3", in ascending BMI number.
// Rows: the variable's text, its key "H" and the handle in four digits as
// the tag, the page key ("REALTIME" ... "ERRORSTACK"), tooltips, unit, and
// one cell per BMI column (text, colour, tooltip).
//
// Indices: rows count from 0 in insertion order; BMI columns count from 0
// among the BMI columns only (the model's column is the BMI column + 2).
//
// The model is a QAbstractTableModel, so a window's view shows it as it
// changes (display, tooltip, text colour and, through the icon provider,
// the page icon of the name column). It uses no widget.

#include "acquisition/draggedrows.h"
#include "dictionary/datapool.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

namespace tarvo {

// The colours a cell's text takes: black for a value, red for a failed read.
enum class CellColour { Black, Red };

struct ListCell {
    QString text = QStringLiteral(" ");
    CellColour colour = CellColour::Black;
    QString toolTip;
};

struct ListRow {
    QString text;        // the variable's display name
    QString tag;         // the variable key "Hnnnn"
    QString pageKey;     // the page the row came from; its icon key
    QString toolTip;     // the row's tooltip
    QString unit;        // the unit column (on a DIAGNOSTIC drop, the fault class)
    QString unitToolTip; // the unit cell's tooltip
    std::vector<ListCell> cells; // one per BMI column
};

// The two windows' differences in loading a row.
enum class ListKind {
    AllBmis,     // after a failure in a step, the remaining steps still run
    Acquisition, // after a failure, the remaining steps are left out
};

// ---- Page look-up ------------------------------------------------------------------

// The page collection for a page key ("REALTIME" ... "ERRORSTACK"); for
// MONITORING the view the three monitoring flags choose now. Null for any
// other key or an unbuilt dictionary.
VarListPtr SelectPageCollection(const QString &pageKey);
// The variable of a row: its tag looked up in SelectPageCollection(pageKey);
// a MONITORING row whose key the chosen view lacks falls back to the full
// monitoring list. Null when no list holds it.
BmiVarPtr RowVariable(const QString &pageKey, const QString &tag);
// The page number 1..9 of a page key; 0 for any other key.
int PageNumberOfKey(const QString &pageKey);

// ---- Column keys ---------------------------------------------------------------------

inline const QString kColName = QStringLiteral("COL_NAME");
inline const QString kColUnit = QStringLiteral("COL_UNIT");
// "COL_BMI" and n in two digits.
QString BmiColumnKey(int bmiNumber);
// "BMI " and n.
QString BmiColumnCaption(int bmiNumber);
// The BMI number 1..16 a column key ends with (its last two characters);
// 0 when they are no number of 1 to 16, so such a column is no BMI column.
int BmiNumberOfKey(const QString &columnKey);

// ---- The list ------------------------------------------------------------------------

class MultiBmiList : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit MultiBmiList(ListKind kind, QObject *parent = nullptr);

    ListKind Kind() const { return m_kind; }

    // ---- Columns ----
    // "COL_NAME", "COL_UNIT", then the BMI columns' keys.
    QStringList ColumnKeys() const;
    int BmiColumnCount() const { return int(m_bmiNumbers.size()); }
    // The BMI numbers of the BMI columns, in column order.
    const std::vector<int> &BmiNumbers() const { return m_bmiNumbers; }
    // BMI number (1..16) and bus index (number - 1) of BMI column c.
    int BmiNumberOfColumn(int bmiCol) const;
    std::int16_t BmiIndexOfColumn(int bmiCol) const { return std::int16_t(BmiNumberOfColumn(bmiCol) - 1); }
    // Replaces the BMI columns by one per number of `numbers` that lies in
    // 1..16, in ascending order and each once; the rows stay, their cells
    // become single blanks.
    void SetBmiColumns(const std::vector<int> &numbers);

    // ---- Rows ----
    int RowCount() const { return int(m_rows.size()); }
    const ListRow &Row(int row) const { return m_rows.at(std::size_t(row)); }
    // The first row whose tag is `tag` (whole key, letter case counts); -1
    // when none. Looked up by hash, so loading a list costs time in
    // proportion to its rows.
    int FindTag(const QString &tag) const;
    // Appends a row; its cells become one blank per BMI column. Returns its
    // index.
    int AppendRow(ListRow row);
    void RemoveRow(int row);
    void ClearRows();
    // The variable of row `row` (RowVariable of its page key and tag).
    BmiVarPtr VariableOfRow(int row) const { return RowVariable(Row(row).pageKey, Row(row).tag); }

    // CaricaItem: the row of variable `key` of page number `page` (1..9; 5
    // is the full monitoring list) appended with the variable's name,
    // tooltip, unit ("" gives a single blank) and the page key as icon.
    // A key already listed, a key the page does not hold or a page outside
    // 1..9 add nothing and answer true. False only when a step failed
    // (what runs after the failure depends on Kind()).
    bool CaricaItem(const QString &key, int page);

    // The drop of a BMI window's rows: every row of `rows` (the selected ones,
    // in the source's order) is appended unless the source is the
    // ERRORSTACK page or the tag is listed already. A row's text is the
    // source text after its first "-" and the one character following it
    // (the text less its first character when it holds no "-"); page key,
    // tooltip, unit and unit tooltip come from the source. Nothing is taken
    // from the dictionary. Returns the number of rows added.
    int DropRows(const DraggedRows &rows);

    // ---- Cells ----
    const ListCell &Cell(int row, int bmiCol) const;
    void SetCell(int row, int bmiCol, const ListCell &cell);
    // Only the text; colour and tooltip stay.
    void SetCellText(int row, int bmiCol, const QString &text);

    // ---- Views ----
    // What the name column shows as icon for a page key (a window hands its
    // image list's icons); none by default.
    using IconProvider = std::function<QVariant(const QString &pageKey)>;
    void SetIconProvider(IconProvider provider) { m_icons = std::move(provider); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The item-data role that carries a row's tag (name column) and the
    // column key (header).
    static constexpr int TagRole = Qt::UserRole + 1;
    static constexpr int PageKeyRole = Qt::UserRole + 2;

private:
    ListKind m_kind;
    std::vector<int> m_bmiNumbers;
    std::vector<ListRow> m_rows;
    // The first row of each tag (AppendRow takes any tag, so one may repeat).
    QHash<QString, int> m_rowOfTag;
    IconProvider m_icons;
    void reindexTags();
};

} // namespace tarvo
