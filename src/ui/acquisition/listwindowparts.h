#pragma once
// Pieces the two list windows share around the list model: the rows as the
// main window asks for them, the list view that takes a BMI window's dropped
// rows, the BMI numbers of the tree, the list's font and column widths, the
// choice of BMI columns in the selection dialog, the BMI windows made
// narrower or wider while a list window is loaded, the column slider and
// the "Row by row" box, the child window's placement, activation and
// closing, and the layout of the list and the bottom row's button. What the
// windows do differently (focus, context menu, smallest size, the bottom
// row's other controls) stays in each window.

#include "acquisition/draggedrows.h"
#include "acquisition/listmodel.h"
#include "ui/main/listwindow.h"

#include <QTreeView>

#include <functional>
#include <vector>

class QCheckBox;
class QMdiSubWindow;
class QSlider;

namespace tarvo {

class frmMain;

// What both list windows carry besides their widget: the part of
// ListWindowCommands that they answer alike from their list model and its
// view (the rows, their selection, the columns, adding a row by key), the
// controls they share and the state of their child window. The rows show
// the main window's tree images by their page key. The window makes the
// controls (lstvwValori over List()) and its child window.
class ListWindowParts : public ListWindowCommands {
public:
    // Both windows take the right-hand 6000 twips of the main window's
    // inner area; while one is loaded the BMI windows are 3000 twips
    // narrower.
    static constexpr double kWidthTwips = 6000;
    static constexpr double kBmiWindowShiftTwips = 3000;

    QMdiSubWindow *SubWindow() const { return m_sub; }
    MultiBmiList &List() { return m_list; }
    const MultiBmiList &List() const { return m_list; }
    // The window is the main window's active child.
    bool Active() const { return m_active; }

    // Kept in the window's storage for the whole run.
    QString FileListName() const override { return m_fileListName; }
    void SetFileListName(const QString &path) override { m_fileListName = path; }
    bool CaricaItem(const QString &key, int page) override;
    // True when `collection` holds `key`; false for no collection. Never fails.
    static bool CollectionItemExists(const QString &key, const VarListPtr &collection);

    int RowCount() const override;
    QString RowTag(int row) const override;
    QString RowPageKey(int row) const override;
    bool RowSelected(int row) const override;
    void SetRowSelected(int row, bool selected) override;
    void RemoveRow(int row) override;
    void ClearRows() override;
    QStringList ColumnKeys() const override;
    // Width of one column of the list in twips (0: name, 1: unit, 2...: BMIs).
    double ColumnWidthTwips(int column) const;

    QTreeView *lstvwValori = nullptr;
    QSlider *sldResize = nullptr;
    QCheckBox *chkRow = nullptr;

protected:
    ListWindowParts(frmMain &main, ListKind kind, QString &fileListName);

    frmMain &m_main;
    QMdiSubWindow *m_sub = nullptr;
    MultiBmiList m_list;
    // Set at load, cleared at the first activation.
    bool m_firstActivation = true;
    bool m_active = false;
    bool m_unloaded = false;

private:
    QString &m_fileListName;
};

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

// A command of a list window while it runs (a read of the cells, an all-BMI
// command, Start): the window's running flag is set, and however the command
// ends, an exception included, the flag takes back the value it was found
// with and `end` gives the window's controls (and the main window) back.
class ListCommandScope {
public:
    ListCommandScope(bool &running, std::function<void()> end);
    ~ListCommandScope();
    ListCommandScope(const ListCommandScope &) = delete;
    ListCommandScope &operator=(const ListCommandScope &) = delete;

private:
    bool &m_running;
    bool m_was;
    std::function<void()> m_end;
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

// The controls both windows carry besides the list: the BMI column slider
// sldResize (500 to 3000 twips) and the "Row by row" box chkRow.
QSlider *NewColumnWidthSlider(QWidget *window);
QCheckBox *NewRowByRowBox(QWidget *window);

// `window` as a child window of the main window, kept when closed and
// filtered by `window`, never smaller than the given twips, taking the
// right-hand `widthTwips` of the main window's inner area 60 twips from its
// edges, with the picture of the tree node `treeNodeKey` ("ALL", "ACQ").
QMdiSubWindow *AddListSubWindow(frmMain &main, QWidget *window, double widthTwips, double minWidthTwips,
                                double minHeightTwips, const QString &treeNodeKey);
// For as long as `window` lives and `unloaded` is not set: runs `activated`
// when `sub` becomes the main window's active child while `active` is not
// set, `deactivated` when another child does while it is. A modal dialog
// over the main window (no active child) changes nothing. The flags are the
// window's own.
void FollowActiveChild(frmMain &main, QWidget *window, QMdiSubWindow *sub, const bool &active, const bool &unloaded,
                       std::function<void()> activated, std::function<void()> deactivated);
// Shows the child window and makes it the main window's active child.
void ShowListSubWindow(QMdiSubWindow *sub);
// The end of an unload: the child window no longer filtered, hidden and
// deleted later.
void CloseListSubWindow(QMdiSubWindow *sub, QObject *filter);

// The layout both windows share, in twips: the inner area raised to what
// the smallest size leaves, the bottom row's button at the right-hand
// bottom corner with the row's other controls centred on it, and the list
// above the row.
struct ListWindowLayout {
    static constexpr double kButtonWidth = 1215;
    static constexpr double kButtonHeight = 375;
    static constexpr double kSliderHeight = 315;
    static constexpr double kCheckWidth = 1335;
    static constexpr double kCheckHeight = 255;

    ListWindowLayout(QWidget *window, double minWidthTwips, double minHeightTwips);
    void place(QWidget *control, double left, double top, double width, double height) const;
    // The list at 120 twips from the left and top edges down to the row,
    // with its column widths.
    void placeList(QTreeView *list, int bmiColumns) const;

    QWidget *window;
    double innerW;
    double innerH;
    double buttonTop;
    double buttonLeft;
    double centre; // the button's vertical centre
};

} // namespace tarvo
