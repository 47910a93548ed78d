/*
 * Runs the all-BMIs child window: a grid of variable rows against BMI columns that the Update
 * button, the U or Space key, or the auto-update timer fills by reading every cell over the CAN
 * link, directly or batched on a gateway adapter. A read goes through BeginUpdate, then a
 * CycleScope that holds the hourglass, the exchange lock and the progress bar, then a WindowSink
 * that shows each cell and steps the bar, and finally EndUpdate. The same begin and end frame the
 * fault reset and the constants update of every top-level tree BMI. One window at a time is
 * tracked in g_form, while its file name and last read time live in runState and outlast it.
 */
#include "ui/acquisition/frmallbmis.h"

#include "acquisition/allbmicommands.h"
#include "acquisition/cellread.h"
#include "acquisition/gridread.h"
#include "acquisition/recipeitems.h"
#include "can/canlink.h"
#include "can/linkui.h"
#include "core/busyhold.h"
#include "core/globals.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "ui/dialogs/frmattesa.h"
#include "ui/acquisition/listwindowparts.h"
#include "ui/dialogs/twips.h"
#include "ui/main/bmitree.h"
#include "ui/main/frmmain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>

namespace tarvo {

namespace {

// Design sizes of the bottom row's own controls, in twips.
constexpr double kSliderWidth = 1500;
constexpr double kProgressHeight = 255;

// Cleared only by the window it names, so an old window being destroyed cannot clear a newer one.
frmAllBMIs *g_form = nullptr;

// What outlives the window.
struct RunState {
    // The values-list file the window was last loaded from, handed to ListWindowParts at each
    // construction.
    QString fileListName;
    // Set at the start of each read cycle and empty until the first one; it spaces auto updates
    // and is returned by AllBmisLastUpdateMs.
    std::optional<std::int64_t> lastUpdateMs;
};
RunState &runState()
{
    static RunState state;
    return state;
}

// The keys of the tree's top-level nodes, in order.
QStringList treeTopKeys()
{
    QStringList keys;
    // Without a loaded main window there is no tree, and the result is empty.
    if (!MainFormLoaded())
        return keys;
    const QTreeWidget *tree = MainForm().treeBMI;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        keys << TreeNodeKey(tree->topLevelItem(i));
    return keys;
}

// Shows each cell in the list and counts it on the progress bar.
class WindowSink : public GridReadSink {
public:
    // With countBeforeCell set, each cell steps the bar as it starts; otherwise only cells read ok
    // do. For example, with 3 rows and 4 BMIs the range is 12: a direct read always reaches 12,
    // while a batched one reaches only the number of good reads.
    WindowSink(MultiBmiList &list, QProgressBar &bar, bool countBeforeCell)
        : m_list(list), m_bar(bar), m_before(countBeforeCell)
    {
    }
    void cellStarting(int, int) override
    {
        if (m_before)
            step();
    }
    void cellRead(int row, int col, const CellRead &read) override
    {
        ShowCellRead(m_list, row, col, read);
        if (!m_before && read.ok())
            step();
    }

private:
    // The step is clamped to the maximum, so extra calls leave the bar full.
    void step() { m_bar.setValue(std::min(m_bar.value() + 1, m_bar.maximum())); }
    MultiBmiList &m_list;
    QProgressBar &m_bar;
    bool m_before;
};

// An exchange of the window: the hourglass and the exchange lock for its
// length, given back however it ends.
class ExchangeScope {
public:
    // The lock member is taken before this body sets the hourglass, and it is released after the
    // destructor restores the pointer.
    ExchangeScope() { SetHourglass(); }
    ~ExchangeScope() { SetDefaultPointer(); }
    ExchangeScope(const ExchangeScope &) = delete;
    ExchangeScope &operator=(const ExchangeScope &) = delete;

private:
    CommBusyHold m_busy;
};

// One read cycle's hold: the exchange, the progress bar; all given back at
// its end.
class CycleScope {
public:
    CycleScope(QProgressBar &bar, int cells) : m_bar(bar)
    {
        // The auto-update gap is measured from the start of the last read, not from its end.
        runState().lastUpdateMs = ClockSeam().monotonicMs();
        // A grid without BMI columns reads nothing; the bar keeps a range.
        m_bar.setRange(0, std::max(1, cells));
        m_bar.setValue(0);
    }
    ~CycleScope()
    {
        // Whatever the cycle leaves in CurrentBMIvar is cleared, and the bar empties, before the
        // exchange member lets go of the hourglass and lock.
        CurrentBMIvar.reset();
        m_bar.setValue(m_bar.minimum());
    }
    CycleScope(const CycleScope &) = delete;
    CycleScope &operator=(const CycleScope &) = delete;

private:
    ExchangeScope m_exchange;
    QProgressBar &m_bar;
};

} // namespace

frmAllBMIs::frmAllBMIs(frmMain &main) : ListWindowParts(main, ListKind::AllBmis, runState().fileListName)
{
    setObjectName(QStringLiteral("frmAllBMIs"));
    setWindowTitle(QStringLiteral(" All BMIs"));

    lstvwValori = new BmiRowsListView(m_list, [this](const DraggedRows &rows) { DropRows(rows); }, this);
    connect(lstvwValori, &QWidget::customContextMenuRequested, this, [this] { ShowContextMenu(); });

    cmdUpdate = new QPushButton(QStringLiteral("&Update"), this);
    cmdUpdate->setObjectName(QStringLiteral("cmdUpdate"));
    cmdUpdate->setToolTip(QStringLiteral("performs data read from BMI"));
    connect(cmdUpdate, &QPushButton::clicked, this, [this] { cmdUpdate_Click(); });

    progMsg = new QProgressBar(this);
    progMsg->setObjectName(QStringLiteral("progMsg"));
    progMsg->setToolTip(QStringLiteral("indicates the update status"));
    progMsg->setTextVisible(false);
    // The 0-to-1 range shows an empty bar before any cycle sets the real one.
    progMsg->setRange(0, 1);
    progMsg->setValue(0);

    sldResize = NewColumnWidthSlider(this);
    connect(sldResize, &QSlider::valueChanged, this, [this](int v) { sldResize_Change(v); });

    chkRow = NewRowByRowBox(this);

    tmrUpdate = new QTimer(this);
    // The timer only polls; tmrUpdate_Timer decides from lastUpdateMs whether a read is due.
    tmrUpdate->setInterval(kTimerMs);
    connect(tmrUpdate, &QTimer::timeout, this, [this] { tmrUpdate_Timer(); });

    // The window sees the keys before its controls.
    for (QWidget *w : {static_cast<QWidget *>(this), static_cast<QWidget *>(lstvwValori),
                       static_cast<QWidget *>(cmdUpdate), static_cast<QWidget *>(sldResize),
                       static_cast<QWidget *>(chkRow), static_cast<QWidget *>(progMsg)})
        w->installEventFilter(this);

    // Load.
    SetupColumns();
    m_sub = AddListSubWindow(main, this, kWidthTwips, kMinSizeTwips, kMinSizeTwips, QStringLiteral("ALL"));
    m_firstActivation = true;
    // The narrowing is undone by the same amount in Unload.
    ShiftBmiWindows(-kBmiWindowShiftTwips, true);

    FollowActiveChild(main, this, m_sub, m_active, m_unloaded, [this] { Activated(); }, [this] { Deactivated(); });
    g_form = this;
    SetAllBmisCommands(this);
}

frmAllBMIs::~frmAllBMIs()
{
    if (g_form == this) {
        g_form = nullptr;
        SetAllBmisCommands(nullptr);
    }
}

// ---- Public members ----------------------------------------------------------------------

void frmAllBMIs::SetupColumns()
{
    m_list.SetBmiColumns(TreeBmiNumbers());
    ApplyListColumnWidths(lstvwValori, m_list.BmiColumnCount());
}

void frmAllBMIs::SelezionaBMI()
{
    if (ChooseBmiColumns(m_list))
        Layout();
}

bool frmAllBMIs::VisualizzaItemInRicetta(const QString &key, int page, const QString &valueText)
{
    return ShowRecipeItem(m_list, key, page, valueText);
}

RecipeItemOutcome frmAllBMIs::DownloadItemDaRicetta(const QString &key, int page, const QString &valueText,
                                                    int bmiIndex)
{
    switch (DownloadRecipeItem(m_list, key, page, valueText, bmiIndex)) {
    case RecipeDownload::Written: return RecipeItemOutcome::Written;
    case RecipeDownload::WriteFailed: return RecipeItemOutcome::WriteFailed;
    case RecipeDownload::Refused: break;
    }
    return RecipeItemOutcome::Refused;
}

// ---- Read cycle ---------------------------------------------------------------------------

bool frmAllBMIs::DoUpdate()
{
    bool result = false;
    if (BeginUpdate()) {
        {
            const ListCommandScope command(m_running, [this] { EndUpdate(); });
            // Gateway adapters read batched, with chkRow choosing row by row; every other family
            // reads cell by cell.
            if (CanFamilyOf(CanHardwareType) == CanFamily::Gateway)
                UpdateBatched();
            else
                UpdateDirect();
        }
        // The result reflects CommError after the scope has restored the controls; a refused begin
        // gives false, and focus returns to the list either way.
        result = !CommError;
    }
    SafeSetFocus(lstvwValori);
    return result;
}

bool frmAllBMIs::BeginUpdate()
{
    // A refused update changes nothing, the CAN indicator included.
    if (CommBusy)
        return false;
    ShowCanActivity(true, false);
    chkRow->setEnabled(false);
    m_main.setMainEnabled(false);
    sldResize->setEnabled(false);
    cmdUpdate->setEnabled(false);
    // Pending events run here, and another exchange may take the link meanwhile, hence the second
    // test of CommBusy.
    QCoreApplication::processEvents();
    if (!CommBusy)
        return true;
    // Another exchange began meanwhile: give everything back; its own end
    // switches the indicator off.
    EnableControls();
    return false;
}

void frmAllBMIs::EndUpdate()
{
    EnableControls();
    ShowCanActivity(false, false);
}

void frmAllBMIs::EnableControls()
{
    // Update stays disabled while the auto-updating menu item is ticked.
    cmdUpdate->setEnabled(!m_main.mnAllBMIsAutoUpdating->isChecked());
    chkRow->setEnabled(true);
    sldResize->setEnabled(true);
    m_main.setMainEnabled(true);
}

void frmAllBMIs::UpdateDirect()
{
    const ReadGrid grid = GridOfList(m_list);
    // An empty list opens no cycle, so lastUpdateMs stays unchanged and the next timer tick tries
    // again.
    if (grid.rows() == 0)
        return;
    CycleScope cycle(*progMsg, grid.cells());
    WindowSink sink(m_list, *progMsg, true);
    ReadGridDirect(grid, sink);
}

void frmAllBMIs::UpdateBatched()
{
    const ReadGrid grid = GridOfList(m_list);
    if (grid.rows() == 0)
        return;
    CycleScope cycle(*progMsg, grid.cells());
    WindowSink sink(m_list, *progMsg, false);
    // A ticked chkRow asks ReadGridBatched to batch row by row.
    ReadGridBatched(grid, sink, chkRow->isChecked());
}

// ---- All-BMI commands ---------------------------------------------------------------------

void frmAllBMIs::DoResetFault()
{
    if (!BeginUpdate())
        return;
    {
        // Declared before the exchange, so the exchange's pointer and lock are released first and
        // EndUpdate runs last.
        const ListCommandScope command(m_running, [this] { EndUpdate(); });
        const ExchangeScope exchange;
        // Esc pressed during the resets is passed in as the way to stop early.
        ResetFaultsOfAll(treeTopKeys(), [] { return EscPressed(); });
        CanFlush(false);
    }
    // The message appears after both scopes have closed, with the controls and pointer already
    // restored.
    if (CommError)
        MsgBox(QStringLiteral("All BMIs fault reset error!"), MsgIcon::Error);
    else
        MsgBox(QStringLiteral("All BMIs fault reset ok!"), MsgIcon::Warning);
}

void frmAllBMIs::DoUpdateConst()
{
    if (!BeginUpdate())
        return;
    {
        // The wait form is unloaded together with the controls' restore, however the update ends.
        const ListCommandScope command(m_running, [this] {
            EndUpdate();
            UnloadWaitForm();
        });
        const ExchangeScope exchange;
        // CommError starts true, so the ok message appears only if it is cleared during the
        // update.
        CommError = true;
        frmAttesa &wait = WaitForm();
        wait.lblDoing->setText(QStringLiteral("Updating BMI constants..."));
        wait.progbarDoing->setRange(0, ConstantsBarMaximum(MultiBmiSystem));
        wait.progbarDoing->setValue(0);
        wait.show();
        UpdateConstantsOfAll(treeTopKeys(), wait.progbarDoing, [] { return EscPressed(); });
        CanFlush(false);
    }
    if (CommError)
        MsgBox(QStringLiteral("All BMIs constants update error! See log-file for details."), MsgIcon::Error);
    else
        MsgBox(QStringLiteral("All BMIs constants update ok!"), MsgIcon::Warning);
}

// ---- Auto update ----------------------------------------------------------------------------

void frmAllBMIs::SetAutoUpdating(bool on)
{
    if (on)
        tmrUpdate->start();
    else
        tmrUpdate->stop();
    // Manual Update is disabled while the timer runs.
    cmdUpdate->setEnabled(!on);
}

void frmAllBMIs::AutoUpdateOn()
{
    // The timer runs only while the window is the active child and the menu item is ticked.
    if (m_active && m_main.mnAllBMIsAutoUpdating->isChecked())
        tmrUpdate->start();
    else
        tmrUpdate->stop();
}

void frmAllBMIs::AutoUpdateOff() { tmrUpdate->stop(); }

void frmAllBMIs::tmrUpdate_Timer()
{
    // Measured on the monotonic clock, so midnight stops nothing; a window
    // that never read reads at once.
    const std::optional<std::int64_t> last = runState().lastUpdateMs;
    // For example, with last at 10000 ms, a tick at 10000 + kAutoUpdateGapMs still waits, and the
    // first tick after that reads.
    if (last && ClockSeam().monotonicMs() - *last <= kAutoUpdateGapMs)
        return;
    // The timer stops during the read so that no tick re-enters it, and it restarts only if the
    // window is still loaded afterwards.
    tmrUpdate->stop();
    DoUpdate();
    if (!m_unloaded)
        tmrUpdate->start();
}

void frmAllBMIs::cmdUpdate_Click() { DoUpdate(); }

// ---- The list, for the main window -------------------------------------------------------------

void frmAllBMIs::FocusList() { SafeSetFocus(lstvwValori); }

void frmAllBMIs::DropRows(const DraggedRows &rows)
{
    // Focus moves to the list only when at least one row was added.
    if (m_list.DropRows(rows) > 0)
        SafeSetFocus(lstvwValori);
}

// ---- Activation and commands ------------------------------------------------------------------

void frmAllBMIs::Activated()
{
    m_active = true;
    if (m_firstActivation) {
        // m_firstActivation is still true, so sldResize_Change ignores this value.
        sldResize->setValue(int(std::lround(BmiColumnWidth)));
        m_firstActivation = false;
    }
    EnableCommands();
    AutoUpdateOn();
}

void frmAllBMIs::Deactivated()
{
    m_active = false;
    DisableCommands();
    AutoUpdateOff();
}

void frmAllBMIs::EnableCommands()
{
    for (const char *key : {"LISTCLEAR", "LISTLOAD", "LISTSAVE", "DELVAL", "TARGETBMI"})
        if (QAction *button = m_main.ToolButton(QString::fromLatin1(key)))
            button->setEnabled(true);
    // Access level 2 allows reset and update, level 1 only update, and any other level neither.
    const bool reset = AccessLevel == 2;
    const bool update = AccessLevel == 1 || AccessLevel == 2;
    m_main.mnAllBMIresetFaults->setEnabled(reset);
    m_main.mnAllBMIupdateConst->setEnabled(update);
    if (QAction *button = m_main.ToolButton(QStringLiteral("RESET")))
        button->setEnabled(reset);
    if (QAction *button = m_main.ToolButton(QStringLiteral("FLASH")))
        button->setEnabled(update);
    m_main.mnAllBMIs->menuAction()->setEnabled(true);
    if (QTreeWidgetItem *all = FindTreeNode(m_main.treeBMI, QStringLiteral("ALL"))) {
        const QSignalBlocker block(m_main.treeBMI);
        m_main.treeBMI->setCurrentItem(all);
    }
}

void frmAllBMIs::DisableCommands()
{
    // RESET and FLASH are switched off here as well, since EnableCommands sets them by access
    // level.
    for (const char *key : {"TARGETBMI", "LISTCLEAR", "LISTLOAD", "LISTSAVE", "DELVAL", "RESET", "FLASH"})
        if (QAction *button = m_main.ToolButton(QString::fromLatin1(key)))
            button->setEnabled(false);
    m_main.mnAllBMIs->menuAction()->setEnabled(false);
}

void frmAllBMIs::ShowContextMenu()
{
    SafeSetFocus(lstvwValori);
    // No auto read runs while the menu's own event loop is open; afterwards the timer follows
    // AutoUpdateOn again, unless a menu command unloaded the window.
    AutoUpdateOff();
    m_main.mnAllBMIs->exec(QCursor::pos());
    if (!m_unloaded)
        AutoUpdateOn();
}

bool frmAllBMIs::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_sub) {
        if (event->type() == QEvent::Close) {
            // A close refused during a running exchange is ignored and swallowed, so the
            // sub-window stays open.
            if (!Unload()) {
                event->ignore();
                return true;
            }
        }
        return false;
    }
    if (event->type() == QEvent::KeyPress && !m_unloaded) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool update = key->key() == Qt::Key_U || key->key() == Qt::Key_Space;
        // U or Space with Shift or no modifier starts an update and is consumed; with Ctrl or Alt
        // the key passes on.
        if (update && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            cmdUpdate_Click();
            return true;
        }
    }
    return false;
}

// ---- Unload --------------------------------------------------------------------------------------

bool frmAllBMIs::Unload()
{
    if (m_unloaded)
        return true;
    // Unloading is refused while an update or all-BMI command holds m_running.
    if (m_running)
        return false;
    m_unloaded = true;
    AutoUpdateOff();
    DisableCommands();
    m_active = false;
    if (g_form == this) {
        g_form = nullptr;
        SetAllBmisCommands(nullptr);
    }
    // This widens the BMI windows back by the amount the constructor took.
    ShiftBmiWindows(kBmiWindowShiftTwips, false);
    CloseListSubWindow(m_sub, this);
    return true;
}

// ---- Layout and columns -------------------------------------------------------------------------

void frmAllBMIs::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_sub && m_sub->isMinimized())
        return;
    // A minimized window is not laid out, so its controls keep their last placement.
    Layout();
}

void frmAllBMIs::Layout()
{
    using L = ListWindowLayout;
    const L layout(this, kMinSizeTwips, kMinSizeTwips);
    const double centre = layout.centre;
    layout.place(cmdUpdate, layout.buttonLeft, layout.buttonTop, L::kButtonWidth, L::kButtonHeight);
    layout.place(sldResize, layout.buttonLeft - 30 - kSliderWidth, centre - L::kSliderHeight / 2, kSliderWidth,
                 L::kSliderHeight);
    layout.place(chkRow, 120, centre - L::kCheckHeight / 2, L::kCheckWidth, L::kCheckHeight);
    // The bar gets what is left of innerW after the button, the 1500-twip slider, 360 twips of
    // gaps and the check box with its 120 and 100 margins; a remainder of 50 twips or less leaves
    // the bar where it was.
    const double barWidth =
        layout.innerW - L::kButtonWidth - kSliderWidth - 360 - (120 + L::kCheckWidth + 100);
    if (barWidth > 50)
        layout.place(progMsg, 120 + L::kCheckWidth + 100, centre - kProgressHeight / 2, barWidth, kProgressHeight);
    // Each layout empties the bar, whether or not it was placed.
    progMsg->setValue(progMsg->minimum());
    layout.placeList(lstvwValori, m_list.BmiColumnCount());
}

void frmAllBMIs::sldResize_Change(int value)
{
    if (m_firstActivation)
        return;
    // With no BMI columns the shared width keeps its value, though the widths are still applied.
    if (m_list.BmiColumnCount() > 0)
        BmiColumnWidth = float(value);
    ApplyListColumnWidths(lstvwValori, m_list.BmiColumnCount());
    SafeSetFocus(lstvwValori);
}

// ---- The one window ---------------------------------------------------------------------------------

frmAllBMIs *AllBmisForm() { return g_form; }

// Open means g_form is set: from construction until Unload or destruction.
bool AllBmisWindowOpen() { return g_form != nullptr; }

frmAllBMIs &ShowAllBmisForm()
{
    // The window is created on first demand; later calls show the existing one.
    frmAllBMIs *form = g_form ? g_form : new frmAllBMIs(MainForm());
    ShowListSubWindow(form->SubWindow());
    return *form;
}

void UnloadAllBmisForm()
{
    if (g_form)
        g_form->Unload();
}

std::optional<std::int64_t> AllBmisLastUpdateMs() { return runState().lastUpdateMs; }

// Both the file name and the last read time are emptied, so the next window's first timer tick
// reads at once.
void ResetAllBmisRunState() { runState() = RunState{}; }

} // namespace tarvo
