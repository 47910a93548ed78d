/*
 * Gathers the pieces both list windows share: ListCommandScope sets a window's running flag and,
 * on destruction, restores it and runs the end callback; ListWindowParts answers row and selection
 * queries from its MultiBmiList and the lstvwValori view; BmiRowsListView accepts only drags
 * carrying kBmiRowsMimeType and passes the unpacked rows to its handler. The free functions read
 * the main window's tree and MDI area, returning nothing when the main window is not loaded. They
 * size columns, child windows and controls in twips, converted to pixels against the widget
 * concerned.
 */
#include "ui/acquisition/listwindowparts.h"

#include "acquisition/allbmicommands.h"
#include "ui/dialogs/frmselectbmis.h"
#include "ui/dialogs/twips.h"
#include "ui/main/bmitree.h"
#include "ui/main/frmmain.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QSlider>
#include <QTreeWidget>

#include <algorithm>

namespace tarvo {

namespace {

// Courier New at 9 points when it is installed, otherwise the system's fixed-width font.
QFont listFont()
{
    if (QFontDatabase::families().contains(QStringLiteral("Courier New")))
        return QFont(QStringLiteral("Courier New"), 9);
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

// The child windows whose widget's Tag property names an existing BMI form; empty when the main
// window is not loaded.
std::vector<QMdiSubWindow *> bmiSubWindows()
{
    std::vector<QMdiSubWindow *> out;
    if (!MainFormLoaded())
        return out;
    for (QMdiSubWindow *sub : MainForm().mdiArea->subWindowList()) {
        const QString tag = sub->widget() ? sub->widget()->property("Tag").toString() : QString();
        // A tag of "BMI12" gives 12 from the text after the first three characters; a tag not
        // starting with "BMI" gives 0.
        const int n = tag.startsWith(QLatin1String("BMI")) ? tag.mid(3).toInt() : 0;
        if (BmiFormExists(n))
            out.push_back(sub);
    }
    return out;
}

bool carriesRows(const QMimeData *data) { return data && data->hasFormat(kBmiRowsMimeType); }

} // namespace

// ---- A command's run ----------------------------------------------------------------------

ListCommandScope::ListCommandScope(bool &running, std::function<void()> end)
    : m_running(running), m_was(running), m_end(std::move(end))
{
    // The old value has already been saved in m_was, so a nested scope finding the flag set
    // restores it as set.
    m_running = true;
}

ListCommandScope::~ListCommandScope()
{
    // The flag is restored before `end` runs, so `end` sees the value the scope found.
    m_running = m_was;
    if (m_end)
        m_end();
}

ListWindowParts::ListWindowParts(frmMain &main, ListKind kind, QString &fileListName)
    : m_main(main), m_list(kind), m_fileListName(fileListName)
{
    // Rows whose page key has no image in the tree's image list, or any row while the main window
    // is not loaded, get an empty value and so show no picture.
    m_list.SetIconProvider([](const QString &pageKey) -> QVariant {
        if (!MainFormLoaded() || !MainForm().imglstTree.contains(pageKey))
            return {};
        return MainForm().imglstTree.icon(pageKey);
    });
}

bool ListWindowParts::CaricaItem(const QString &key, int page) { return m_list.CaricaItem(key, page); }

bool ListWindowParts::CollectionItemExists(const QString &key, const VarListPtr &collection)
{
    return collection && collection->Exists(key);
}

int ListWindowParts::RowCount() const { return m_list.RowCount(); }
QString ListWindowParts::RowTag(int row) const { return m_list.Row(row).tag; }
QString ListWindowParts::RowPageKey(int row) const { return m_list.Row(row).pageKey; }

bool ListWindowParts::RowSelected(int row) const
{
    return lstvwValori->selectionModel()->isRowSelected(row, QModelIndex());
}

void ListWindowParts::SetRowSelected(int row, bool selected)
{
    // The index is taken in column 0, and the Rows flag extends the selection or deselection
    // across the whole row.
    lstvwValori->selectionModel()->select(m_list.index(row, 0), (selected ? QItemSelectionModel::Select
                                                                           : QItemSelectionModel::Deselect) |
                                                                    QItemSelectionModel::Rows);
}

void ListWindowParts::RemoveRow(int row) { m_list.RemoveRow(row); }
void ListWindowParts::ClearRows() { m_list.ClearRows(); }
QStringList ListWindowParts::ColumnKeys() const { return m_list.ColumnKeys(); }

double ListWindowParts::ColumnWidthTwips(int column) const
{
    return PxToTwipsX(lstvwValori, lstvwValori->columnWidth(column));
}

// The view is built over `list` without owning it, so `list` must outlive the view.
BmiRowsListView::BmiRowsListView(MultiBmiList &list, DropHandler onDrop, QWidget *parent)
    : QTreeView(parent), m_onDrop(std::move(onDrop))
{
    setObjectName(QStringLiteral("lstvwValori"));
    setModel(&list);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::CustomContextMenu);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    setFont(listFont());
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // The drop position is never used: the handler receives only the rows, so no indicator is
    // drawn.
    setDropIndicatorShown(false);
}

void BmiRowsListView::dragEnterEvent(QDragEnterEvent *event)
{
    // Refusing at enter means the view gets no move or drop events for that drag.
    if (carriesRows(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void BmiRowsListView::dragMoveEvent(QDragMoveEvent *event)
{
    if (carriesRows(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void BmiRowsListView::dropEvent(QDropEvent *event)
{
    DraggedRows rows;
    // A drop is refused, and the handler not called, when the format is absent or the rows cannot
    // be unpacked.
    if (!carriesRows(event->mimeData()) || !UnpackDraggedRows(event->mimeData()->data(kBmiRowsMimeType), rows)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    if (m_onDrop)
        m_onDrop(rows);
}

std::vector<int> TreeBmiNumbers()
{
    std::vector<int> numbers;
    if (!MainFormLoaded())
        return numbers;
    const QTreeWidget *tree = MainForm().treeBMI;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        // Only top-level nodes are read, and a BMI key whose number comes out as 0 is skipped.
        const QString key = TreeNodeKey(tree->topLevelItem(i));
        if (IsBmiNodeKey(key))
            if (const int n = BmiNumberOfKey(key))
                numbers.push_back(n);
    }
    return numbers;
}

void ApplyListColumnWidths(QTreeView *view, int bmiColumns)
{
    if (!view)
        return;
    const double listWidth = PxToTwipsX(view, view->width());
    // With a list 6000 twips wide, the name column gets (6000 - 350) x 0.6 = 3390 twips. That
    // leaves 2260 twips, less the BMI columns, for the unit column, and never under 500.
    const double name = (listWidth - 350) * 0.6;
    const double unit = std::max(500.0, listWidth - 350 - name - BmiColumnWidth * bmiColumns);
    // The name width is clamped at 0 for a view narrower than 350 twips.
    view->setColumnWidth(0, TwipsToPxX(view, std::max(0.0, name)));
    view->setColumnWidth(1, TwipsToPxX(view, unit));
    for (int c = 0; c < bmiColumns; ++c)
        view->setColumnWidth(c + 2, TwipsToPxX(view, BmiColumnWidth));
}

bool ChooseBmiColumns(MultiBmiList &list)
{
    // A dialog loaded here starts with its boxes disabled and unchecked.
    frmSelectBMIs &dialog = SelectBMIsForm();
    // BMI n maps to box n - 1; only the tree's BMIs become selectable.
    for (const int n : TreeBmiNumbers())
        dialog.chkBMI[std::size_t(n - 1)]->setEnabled(true);
    for (const int n : list.BmiNumbers())
        dialog.chkBMI[std::size_t(n - 1)]->setChecked(true);
    dialog.ShowModal();
    const bool chosen = dialog.Tag == QLatin1String("OK");
    if (chosen) {
        std::vector<int> numbers;
        // Counting upward gives the ascending order. A box that is checked but disabled, for a BMI
        // the tree no longer holds, is left out.
        for (int i = 0; i < frmSelectBMIs::kBmiCount; ++i)
            if (dialog.chkBMI[std::size_t(i)]->isEnabled() && dialog.chkBMI[std::size_t(i)]->isChecked())
                numbers.push_back(i + 1);
        list.SetBmiColumns(numbers);
    }
    // The dialog is unloaded on Ok and on Cancel alike.
    UnloadSelectBMIsForm();
    return chosen;
}

void ShiftBmiWindows(double deltaTwips, bool restoreFirst)
{
    for (QMdiSubWindow *sub : bmiSubWindows()) {
        // Without restoreFirst a maximized window is still resized; only minimized ones are
        // skipped.
        if (restoreFirst && (sub->isMinimized() || sub->isMaximized()))
            sub->showNormal();
        else if (!restoreFirst && sub->isMinimized())
            continue;
        // Read after showNormal, so a restored window is resized from its normal geometry.
        const QRect g = sub->geometry();
        const int wanted = g.width() + TwipsToPxX(sub, deltaTwips);
        // The floor is the larger of the set minimum width and the layout's hinted minimum.
        const int smallest = std::max(sub->minimumWidth(), sub->minimumSizeHint().width());
        sub->setGeometry(g.x(), g.y(), std::max(wanted, smallest), g.height());
    }
}

QSlider *NewColumnWidthSlider(QWidget *window)
{
    auto *slider = new QSlider(Qt::Horizontal, window);
    slider->setObjectName(QStringLiteral("sldResize"));
    slider->setRange(500, 3000);
    slider->setSingleStep(10);
    slider->setPageStep(100);
    slider->setToolTip(QStringLiteral("allows to resize BMIs columns"));
    return slider;
}

QCheckBox *NewRowByRowBox(QWidget *window)
{
    auto *box = new QCheckBox(QStringLiteral("Row by row"), window);
    box->setObjectName(QStringLiteral("chkRow"));
    return box;
}

QMdiSubWindow *AddListSubWindow(frmMain &main, QWidget *window, double widthTwips, double minWidthTwips,
                                double minHeightTwips, const QString &treeNodeKey)
{
    QMdiSubWindow *sub = main.mdiArea->addSubWindow(window);
    if (const QTreeWidgetItem *node = FindTreeNode(main.treeBMI, treeNodeKey))
        sub->setWindowIcon(main.imglstTree.icon(TreeNodeImage(node)));
    // Closing keeps the child window; CloseListSubWindow is what deletes it.
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    sub->installEventFilter(window);
    sub->setMinimumSize(TwipsToPxX(window, minWidthTwips), TwipsToPxY(window, minHeightTwips));
    const double innerWidth = main.ScaleWidth();
    const double innerHeight = main.ScaleHeight();
    // In an inner area 15000 twips wide, a 6000-twip window sits at x = 15000 - 6000 - 60 = 8940
    // and y = 60. Its height is the inner height less 120, which leaves 60 twips above and below,
    // clamped at 0.
    sub->setGeometry(TwipsToPxX(window, innerWidth - widthTwips - 60), TwipsToPxY(window, 60),
                     TwipsToPxX(window, widthTwips), TwipsToPxY(window, std::max(0.0, innerHeight - 120)));
    return sub;
}

void FollowActiveChild(frmMain &main, QWidget *window, QMdiSubWindow *sub, const bool &active, const bool &unloaded,
                       std::function<void()> activated, std::function<void()> deactivated)
{
    // Using `window` as the context drops the connection when `window` is destroyed. The flags are
    // captured by reference and must live as long as it does.
    QObject::connect(main.mdiArea, &QMdiArea::subWindowActivated, window,
                     [sub, &active, &unloaded, activated = std::move(activated),
                      deactivated = std::move(deactivated)](QMdiSubWindow *w) {
                         // A null `w` means no active child, for example under a modal dialog, and
                         // is ignored.
                         if (unloaded || !w)
                             return;
                         if (w == sub && !active)
                             activated();
                         else if (w != sub && active)
                             deactivated();
                     });
}

void ShowListSubWindow(QMdiSubWindow *sub)
{
    sub->show();
    MainForm().mdiArea->setActiveSubWindow(sub);
}

void CloseListSubWindow(QMdiSubWindow *sub, QObject *filter)
{
    // The filter is removed first, so the window no longer sees the child's events, including the
    // hide that follows.
    sub->removeEventFilter(filter);
    sub->hide();
    sub->deleteLater();
}

// With a smallest width of 4000 twips and a window 3000 wide, innerW is 3880 and buttonLeft is
// 3880 - 120 - 1215 = 2545.
ListWindowLayout::ListWindowLayout(QWidget *w, double minWidthTwips, double minHeightTwips)
    : window(w), innerW(std::max(PxToTwipsX(w, w->width()), minWidthTwips - 120)),
      innerH(std::max(PxToTwipsY(w, w->height()), minHeightTwips - 480)), buttonTop(innerH - 120 - kButtonHeight),
      buttonLeft(innerW - 120 - kButtonWidth), centre(buttonTop + kButtonHeight / 2)
{
}

void ListWindowLayout::place(QWidget *control, double left, double top, double width, double height) const
{
    control->setGeometry(TwipsToPxX(window, left), TwipsToPxY(window, top), TwipsToPxX(window, width),
                         TwipsToPxY(window, height));
}

void ListWindowLayout::placeList(QTreeView *list, int bmiColumns) const
{
    // The list ends at 120 + innerH - 735 = buttonTop - 120, leaving a 120-twip gap above the
    // bottom row.
    place(list, 120, 120, innerW - 240, innerH - kButtonHeight - 360);
    ApplyListColumnWidths(list, bmiColumns);
}

} // namespace tarvo
