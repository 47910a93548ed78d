#pragma once
// What the main window asks of its two list windows, the all-BMIs window and
// the acquisition set-up window: their menu commands and their list of
// variables (lstvwValori) with the file last loaded into it. The windows live
// above this library and register themselves while they are loaded.

#include <QString>
#include <QStringList>

namespace tarvo {

// How a recipe record handed to the all-BMIs window for one BMI ended.
enum class RecipeItemOutcome {
    Refused,     // the window refused the record or a step failed (no write)
    Written,     // the value was written and read back
    WriteFailed, // the record was accepted but the write into the BMI failed
};

class ListWindowCommands {
public:
    virtual ~ListWindowCommands() = default;

    // ---- Menu commands ----------------------------------------------------------
    // All-BMIs window only: reset faults and store constants of every BMI.
    virtual void DoResetFault() = 0;
    virtual void DoUpdateConst() = 0;
    // The window's choice of BMI columns.
    virtual void SelezionaBMI() = 0;
    // All-BMIs window only: the update timer runs exactly when `on`, its
    // Update button is enabled exactly when not.
    virtual void SetAutoUpdating(bool on) = 0;

    // ---- The list of variables ----------------------------------------------------
    // Rows in insertion order: Tag = variable key, page key = the key of the
    // row's page (REALTIME ... ERRORSTACK), and the selection mark.
    virtual int RowCount() const = 0;
    virtual QString RowTag(int row) const = 0;
    virtual QString RowPageKey(int row) const = 0;
    virtual bool RowSelected(int row) const = 0;
    virtual void SetRowSelected(int row, bool selected) = 0;
    virtual void RemoveRow(int row) = 0;
    virtual void ClearRows() = 0;
    // Gives the list the focus.
    virtual void FocusList() = 0;
    // The column keys in order: "COL_NAME", "COL_UNIT", then one per BMI
    // column, "COL_" and the BMI's tree node key ("COL_BMI03").
    virtual QStringList ColumnKeys() const = 0;

    // The path of the values-list or recipe file last loaded into the window,
    // "" after clearing. It outlives the window's unloading, so a rescan can
    // load the list again.
    virtual QString FileListName() const = 0;
    virtual void SetFileListName(const QString &path) = 0;

    // Appends the row of variable `key` of page `page` (1..9, 5 the full
    // monitoring list). False only when adding the row failed: a key already
    // listed, a key the page does not hold or a page outside 1..9 add nothing
    // and answer true.
    virtual bool CaricaItem(const QString &key, int page) = 0;

    // All-BMIs window only. Shows one recipe record (its value text in the
    // first BMI column); false when it cannot be shown.
    virtual bool VisualizzaItemInRicetta(const QString &key, int page, const QString &valueText) = 0;
    // All-BMIs window only. Shows one recipe record and writes its value into
    // the BMI of bus index `bmiIndex`, logging a rejected write.
    virtual RecipeItemOutcome DownloadItemDaRicetta(const QString &key, int page, const QString &valueText,
                                                    int bmiIndex) = 0;
};

// The windows register themselves while loaded (null: not loaded, or not
// built in this version); not owned.
void SetAllBmisCommands(ListWindowCommands *window);
void SetAcqCommands(ListWindowCommands *window);
ListWindowCommands *AllBmisCommands();
ListWindowCommands *AcqCommands();

// Which list window the main window's active child is.
enum class ActiveList { None, AllBmis, Acquisition };
ActiveList ActiveListKind();
// The commands of the active list window; null when the active child is no
// list window or that window has not registered.
ListWindowCommands *ActiveListWindow();

// The BMI number a BMI column's key ends with (two digits), 0 when it has
// none.
int BmiNumberOfColumn(const QString &columnKey);
// The keys of the BMI columns: the columns after the name and the unit
// whose key ends in a BMI number 1..16 in two digits.
QStringList BmiColumnKeys(const ListWindowCommands &window);

} // namespace tarvo
