// The BMI window's shell: load, layout, activation, tabs, keys, the list's
// mouse, the refresh timer, the exchange lock and closing. The reads are in
// bmipagereads.cpp.
#include "ui/bmi/frmbmi.h"

#include "core/eventlog.h"
#include "core/globals.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "bmi/bmiidentity.h"
#include "can/linkui.h"
#include "dictionary/datapool.h"
#include "ui/dialogs/celltips.h"
#include "ui/dialogs/twips.h"
#include "ui/bmi/bmiwindowlogic.h"
#include "ui/bmi/valuecell.h"
#include "ui/main/frmmain.h"

#include <QAction>
#include <QCheckBox>
#include <QCursor>
#include <QDrag>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>

#include <cmath>

namespace tarvo {

namespace {

// A single name-to-hook table shared by every BMI window, built on first use. SetBmiWindowHook
// fills it and runHook reads it, so a hook can be registered before any window exists.
QHash<QString, BmiWindowHook> &hooks()
{
    static QHash<QString, BmiWindowHook> h;
    return h;
}

// The refresh timer's period.
constexpr int kRefreshTickMs = 500;

// Asks for Courier New at 9.75 pt. If the font that actually resolves is not fixed-pitch, for
// example because it was substituted, it falls back to the system fixed font at the same size, so
// every character in the list takes the same width.
QFont listFont()
{
    QFont f(QStringLiteral("Courier New"));
    f.setPointSizeF(9.75);
    if (!QFontInfo(f).fixedPitch()) {
        f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setPointSizeF(9.75);
    }
    return f;
}

// Zero-pads to two digits: 3 gives "03" and 12 gives "12". A wider number is left as it is, so 123
// gives "123".
QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

} // namespace

// An empty hook removes the name, and runHook then logs the command as not available. A non-empty
// hook replaces any hook already stored under the same name.
void SetBmiWindowHook(const QString &name, BmiWindowHook hook)
{
    if (hook)
        hooks().insert(name, std::move(hook));
    else
        hooks().remove(name);
}

// Counts the window's own handlers on the stack: a window unloaded while one
// of them runs (a rescan started from inside it) is deleted only once the
// last of them has returned.
class BmiWindow::HandlerScope {
public:
    // Each window handler opens one of these on entry. Unload checks the depth and, when it is
    // above zero, only sets m_deleteWhenIdle instead of deleting.
    explicit HandlerScope(BmiWindow *w) : m_w(w) { ++m_w->m_handlerDepth; }
    ~HandlerScope()
    {
        // The flag is cleared before deleteLater, so the deletion is scheduled only once, by the
        // outermost scope that ends.
        if (--m_w->m_handlerDepth == 0 && m_w->m_deleteWhenIdle && m_w->m_sub) {
            m_w->m_deleteWhenIdle = false;
            m_w->m_sub->deleteLater();
        }
    }
    // A copy would decrement the depth a second time without a matching increment.
    HandlerScope(const HandlerScope &) = delete;
    HandlerScope &operator=(const HandlerScope &) = delete;

private:
    BmiWindow *m_w;
};

// ---- Load -------------------------------------------------------------------------------

BmiWindow::BmiWindow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmBMI"));
    setWindowTitle(QStringLiteral(" BMI x"));
    frmMain &main = MainForm();

    tabPagine = new QTabBar(this);
    tabPagine->setObjectName(QStringLiteral("tabPagine"));
    tabPagine->setExpanding(false);
    tabPagine->setUsesScrollButtons(true);
    tabPagine->setFocusPolicy(Qt::NoFocus);
    // 1.-2. Images, captions and tooltips of the nine tabs; the page key in
    // each tab's data.
    for (int page = 1; page <= kBmiPageCount; ++page) {
        const QString key = BmiPageKey(page);
        // The page key stored in the tab's data is what SelectedPageKey reads back, so the page
        // logic goes by key rather than by tab position.
        const int i = tabPagine->addTab(main.imglstTabs.icon(key), BmiTabCaption(page));
        tabPagine->setTabData(i, key);
        tabPagine->setTabToolTip(i, BmiTabToolTip(page));
    }

    lstvwValori = new QTreeWidget(this);
    lstvwValori->setObjectName(QStringLiteral("lstvwValori"));
    lstvwValori->setColumnCount(3);
    lstvwValori->setRootIsDecorated(false);
    lstvwValori->setItemsExpandable(false);
    lstvwValori->setUniformRowHeights(true);
    // The columns keep their widths; a cell they cut shows its text whole
    // in its tooltip.
    InstallCutCellTips(lstvwValori);
    lstvwValori->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstvwValori->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstvwValori->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstvwValori->setFont(listFont());
    lstvwValori->setContextMenuPolicy(Qt::NoContextMenu);
    // With stretching off, the three widths come only from setColumnWidths.
    lstvwValori->header()->setStretchLastSection(false);
    lstvwValori->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    const auto button = [this](const char *name, const char *text, const char *tip) {
        auto *b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(QString::fromLatin1(tip));
        b->setAutoDefault(false);
        return b;
    };
    cmdUpdate = button("cmdUpdate", "&Update", "performs data read from BMI");
    cmdPrint = button("cmdPrint", "&Print", "print values");
    cmdSave = button("cmdSave", "&Save errors", "save error list");
    cmdResetStack = button("cmdResetStack", "&Reset errors", "reset the error stack");
    const auto box = [this](const char *name, const char *text) {
        auto *b = new QCheckBox(QString::fromLatin1(text), this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    chkUI = box("chkUI", "&U/I");
    chkTemp = box("chkTemp", "&Temperature");
    chkMisc = box("chkMisc", "&Miscellaneous");
    progMsg = new QProgressBar(this);
    progMsg->setObjectName(QStringLiteral("progMsg"));
    progMsg->setToolTip(QStringLiteral("indicates the update status"));
    progMsg->setTextVisible(false);
    // A 0 to 1 range at value 0 shows an empty bar. ArrangeControls puts it back to the minimum on
    // every layout.
    progMsg->setRange(0, 1);
    progMsg->setValue(0);

    tmrUpdate = new QTimer(this);
    tmrUpdate->setObjectName(QStringLiteral("tmrUpdate"));
    // The timer only sets the polling rate. Whether a tick actually reads is decided by RefreshDue
    // in tmrUpdate_Timer.
    tmrUpdate->setInterval(kRefreshTickMs);

    // currentChanged also fires for programmatic index changes, such as SelectPage. The
    // constructor and the factory block it so that tabPagine_Click does not run while the window
    // is being set up.
    connect(tabPagine, &QTabBar::currentChanged, this, [this] { tabPagine_Click(); });
    connect(tabPagine, &QTabBar::tabBarClicked, this, [this] {
        // The tree follows the tab once the click is through.
        QTimer::singleShot(0, this, [this] { tabPagine_MouseUp(); });
    });
    connect(cmdUpdate, &QPushButton::clicked, this, [this] { cmdUpdate_Click(); });
    connect(cmdPrint, &QPushButton::clicked, this, [this] { cmdPrint_Click(); });
    connect(cmdSave, &QPushButton::clicked, this, [this] { cmdSave_Click(); });
    connect(cmdResetStack, &QPushButton::clicked, this, [this] { cmdResetStack_Click(); });
    connect(chkUI, &QCheckBox::clicked, this, [this] { chkUI_Click(); });
    connect(chkTemp, &QCheckBox::clicked, this, [this] { chkTemp_Click(); });
    connect(chkMisc, &QCheckBox::clicked, this, [this] { chkMisc_Click(); });
    connect(tmrUpdate, &QTimer::timeout, this, [this] { tmrUpdate_Timer(); });
    // A double-click edits only while no exchange is running.
    connect(lstvwValori, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (!CommBusy)
            EditSelectedValue();
    });

    // The window previews the keys of its controls.
    for (QWidget *child : {static_cast<QWidget *>(tabPagine), static_cast<QWidget *>(lstvwValori),
                           static_cast<QWidget *>(cmdUpdate), static_cast<QWidget *>(cmdPrint),
                           static_cast<QWidget *>(cmdSave), static_cast<QWidget *>(cmdResetStack),
                           static_cast<QWidget *>(chkUI), static_cast<QWidget *>(chkTemp),
                           static_cast<QWidget *>(chkMisc), static_cast<QWidget *>(progMsg)})
        child->installEventFilter(this);
    // Mouse events reach the tree's viewport, not the tree itself, so the viewport needs its own
    // filter; eventFilter passes them on to listMouse.
    lstvwValori->viewport()->installEventFilter(this);

    // With delete-on-close off, closing the frame does not destroy the window. The Close event
    // goes through eventFilter to queryUnload instead, and Unload schedules the deletion. The
    // frame stays hidden until ShowWindow.
    m_sub = main.mdiArea->addSubWindow(this);
    m_sub->setAttribute(Qt::WA_DeleteOnClose, false);
    m_sub->installEventFilter(this);
    m_sub->hide();

    // 3. Placement.
    ++BmiWindowCount;
    // n is this window's ordinal among the open BMI windows. The first window resets the shared
    // base corner to 60, 60 before BmiWindowPlacement works out the twips rectangle that is
    // converted to pixels below.
    const int n = BmiWindowCount;
    if (n == 1) {
        BmiWindowBaseLeft = 60;
        BmiWindowBaseTop = 60;
    }
    const TwipsRect place =
        BmiWindowPlacement(n, main.ScaleWidth(), main.ScaleHeight(), BmiWindowBaseLeft, BmiWindowBaseTop);
    m_sub->setGeometry(TwipsToPxX(this, place.left), TwipsToPxY(this, place.top), TwipsToPxX(this, place.width),
                       TwipsToPxY(this, place.height));

    // Activation follows the child area's active window. Every BMI window
    // hears the signal, in the order the windows were made: the window that
    // becomes active first deactivates the one that was, so that the old
    // window's deactivation never greys the new one's commands.
    connect(main.mdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *w) {
        // A null window arrives when no child window is active. Once this window is closing, it no
        // longer reacts to activation changes.
        if (m_closing || !w)
            return;
        if (w == m_sub) {
            if (m_active)
                return;
            // BmiWindows may hold null or non-BmiWindow ports, and dynamic_cast yields null for
            // both, so those entries are skipped.
            for (BmiWindowPort *port : BmiWindows) {
                auto *other = dynamic_cast<BmiWindow *>(port);
                if (other && other != this && other->m_active) {
                    other->m_active = false;
                    other->Form_Deactivate();
                }
            }
            m_active = true;
            Form_Activate();
        } else if (m_active) {
            m_active = false;
            Form_Deactivate();
        }
    });

    // 5.
    m_firstActivation = true;
    {
        // The blocker keeps this first index change from reaching tabPagine_Click before the
        // window is set up.
        QSignalBlocker block(tabPagine);
        tabPagine->setCurrentIndex(0);
    }
    ArrangeControls(true);
}

BmiWindow::~BmiWindow()
{
    // Deleted without an unload (the main window going): leave no dangling
    // entry behind.
    if (!m_closing) {
        // Unload already cleared the slot and decreased the count when m_closing is set, so this
        // runs only for a window that was never unloaded and avoids decreasing the count twice.
        const int n = BmiNumber();
        if (n >= 1 && n <= 16 && BmiWindows[std::size_t(n)] == this)
            BmiWindows[std::size_t(n)] = nullptr;
        --BmiWindowCount;
    }
}

void BmiWindow::SetTag(const QString &tag)
{
    m_tag = tag;
    // The tag is kept twice: as m_tag for the code and as the dynamic property "Tag" on the
    // widget.
    setProperty("Tag", tag);
}

// Takes the tag's last two characters as a number, so a tag ending in "07" gives 7. Characters
// that do not parse give 0.
int BmiWindow::BmiNumber() const { return m_tag.right(2).toInt(); }

// Zero-based form of BmiNumber, clamped at 0: number 7 gives 6, and numbers 0 and 1 both give 0.
std::int16_t BmiWindow::BmiIndex() const { return std::int16_t(std::max(0, BmiNumber() - 1)); }

void BmiWindow::ShowWindow()
{
    if (!m_sub)
        return;
    // Activating the frame triggers Form_Activate through subWindowActivated. The scope holds off
    // deletion if that activation ends up unloading the window.
    HandlerScope scope(this);
    m_sub->show();
    MainForm().mdiArea->setActiveSubWindow(m_sub);
}

// Two hardware type codes select the gateway path, which lists pages without the refresh timer and
// reads through ReadPageGateway.
bool BmiWindow::gateway() const { return CanHardwareType == 102 || CanHardwareType == 103; }

bool BmiWindow::onlyActiveFaults() const
{
    const QAction *item = MainForm().mnBMIonlyActive;
    return item && item->isChecked();
}

QString BmiWindow::SelectedPageKey() const
{
    const int i = tabPagine->currentIndex();
    // Returns an empty key when no tab is current, and none of the page-key comparisons match an
    // empty key.
    return i >= 0 ? tabPagine->tabData(i).toString() : QString();
}

// One-based: the first tab gives 1, and no current tab gives 0.
int BmiWindow::SelectedPageIndex() const { return tabPagine->currentIndex() + 1; }

void BmiWindow::SelectPage(int page)
{
    // A page outside 1 to kBmiPageCount is ignored. Otherwise the index change goes on to
    // tabPagine_Click through currentChanged.
    if (page < 1 || page > kBmiPageCount || m_closing)
        return;
    HandlerScope scope(this);
    tabPagine->setCurrentIndex(page - 1);
}

void BmiWindow::Focus()
{
    if (!m_sub || m_closing)
        return;
    HandlerScope scope(this);
    if (!m_sub->isVisible())
        m_sub->show();
    MainForm().mdiArea->setActiveSubWindow(m_sub);
    SafeSetFocus(lstvwValori);
}

void BmiWindow::runHook(const QString &name)
{
    const auto it = hooks().constFind(name);
    if (it == hooks().constEnd()) {
        LogUserEvent(QStringLiteral("Command not available in this version: ") + name + QStringLiteral(" (") + m_tag +
                     QLatin1Char(')'));
        return;
    }
    // The hook is copied out of the table before it runs, so a hook that re-registers or removes
    // its own name does not pull the running function out from under itself.
    const BmiWindowHook hook = it.value();
    HandlerScope scope(this);
    hook(*this);
}

// ---- Layout ---------------------------------------------------------------------------------

int BmiWindow::tabClientWidthTwips() const { return int(std::lround(PxToTwipsX(this, width()))); }

void BmiWindow::setColumnWidths(int w)
{
    // Widths are in twips. For w = 8000, unit gets 2000, name 3600 and value 8000 − 2000 − 3600 −
    // 400 = 2000. For w = 1000, value works out to −100 and is clamped to 0 pixels.
    const int unit = int(0.25 * w);
    const int name = int(0.45 * w);
    const int value = w - unit - name - 400;
    lstvwValori->setColumnWidth(kUnitColumn, std::max(0, TwipsToPxX(this, unit)));
    lstvwValori->setColumnWidth(kNameColumn, std::max(0, TwipsToPxX(this, name)));
    lstvwValori->setColumnWidth(kValueColumn, std::max(0, TwipsToPxX(this, value)));
}

void BmiWindow::ArrangeControls(bool resizeColumns)
{
    const auto tx = [this](double twips) { return TwipsToPxX(this, twips); };
    const auto ty = [this](double twips) { return TwipsToPxY(this, twips); };
    const int sw = width();
    const int sh = height();
    // 1. The tab strip across the top; its client area is what lies below.
    const int tabH = tabPagine->sizeHint().height();
    // The tab strip is laid out even while the frame is minimised; everything below it is skipped
    // in that case.
    tabPagine->setGeometry(0, 0, sw, tabH);
    // 2.
    if (m_sub && m_sub->isMinimized())
        return;
    // 3.-4.
    const QSize ub = cmdUpdate->sizeHint();
    // The button row is built from right to left. Update sits 120 twips from the right and bottom
    // edges, and each call to place moves x left by the next control's width plus its gap and
    // centres it on the Update button's height.
    int x = sw - ub.width() - tx(120);
    const int top = sh - ub.height() - ty(120);
    cmdUpdate->setGeometry(x, top, ub.width(), ub.height());
    const auto place = [&](QWidget *w, int gap) {
        const QSize s = w->sizeHint();
        x = x - s.width() - tx(gap);
        w->setGeometry(x, top + (ub.height() - s.height()) / 2, s.width(), s.height());
    };
    place(cmdPrint, 60);
    // 5.
    const QString key = SelectedPageKey();
    // On the error stack page, Save and Reset sit left of Print. Reset is enabled only at access
    // level 2.
    if (key == QLatin1String("ERRORSTACK")) {
        chkUI->hide();
        chkTemp->hide();
        chkMisc->hide();
        place(cmdSave, 60);
        place(cmdResetStack, 60);
        cmdSave->show();
        cmdResetStack->show();
        cmdResetStack->setEnabled(AccessLevel == 2);
    } else if (key == QLatin1String("MONITORING")) {
        cmdSave->hide();
        cmdResetStack->hide();
        // An extra 120-twip gap comes before the boxes. They are placed Misc, Temp, UI from the
        // right, so they read UI, Temp, Misc from left to right.
        x -= tx(120);
        place(chkMisc, 60);
        place(chkTemp, 60);
        place(chkUI, 60);
        chkUI->show();
        chkTemp->show();
        chkMisc->show();
    } else {
        cmdSave->hide();
        cmdResetStack->hide();
        chkUI->hide();
        chkTemp->hide();
        chkMisc->hide();
    }
    // 6. The progress bar in the button row, left of the buttons.
    x -= tx(60);
    progMsg->setValue(progMsg->minimum());
    const int barH = std::min(ub.height(), ty(240));
    // The bar starts 120 twips from the left and ends 240 twips short of x, which has already been
    // moved a further 60 twips left of the leftmost control. Its height is the Update button's
    // height, capped at 240 twips.
    progMsg->setGeometry(tx(120), top + (ub.height() - barH) / 2, std::max(0, x - tx(240)), barH);
    // 7.
    const int w = sw - tx(240);
    // The list keeps 120-twip margins at the sides, 120 twips below the tabs, and 240 twips in
    // total around the button row.
    lstvwValori->setGeometry(tx(120), tabH + ty(120), std::max(0, w), std::max(0, sh - tabH - ub.height() - ty(240)));
    // 8.
    if (resizeColumns)
        setColumnWidths(int(std::lround(PxToTwipsX(this, w))));
    // 9.
    if (isVisible())
        SafeSetFocus(lstvwValori);
}

void BmiWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Every resize recomputes the three column widths, so widths the user dragged by hand are
    // replaced.
    ArrangeControls(true);
}

// ---- Activation ----------------------------------------------------------------------------

void BmiWindow::Form_Activate()
{
    HandlerScope scope(this);
    // 1.
    if (m_firstActivation) {
        // The flag is cleared before the read, so an activation during the read does not repeat
        // it. Over the gateway the first activation only lists the page; a direct link lists and
        // reads it through DoUpdate(true).
        m_firstActivation = false;
        setWindowTitle(BmiDescription(std::int16_t(BmiNumber())));
        if (gateway())
            CaricaVars();
        else
            DoUpdate(true);
    }
    // The read in the first activation runs pending events and can unload the window. In that case
    // the timer and the commands are left alone.
    if (m_closing)
        return;
    // 2.-4.
    TimerOn();
    EnableBmiCommands();
    SetDefaultPointer();
}

void BmiWindow::Form_Deactivate()
{
    TimerOff();
    DisableBmiCommands();
}

void BmiWindow::EnableBmiCommands()
{
    frmMain &main = MainForm();
    // Access levels 1 and 2 grant the commands. Reset faults is offered only on the DIAGNOSTIC
    // page, and the RESET and FLASH tool buttons copy their menu items' states.
    const bool granted = AccessLevel == 1 || AccessLevel == 2;
    main.mnBMIresetFaults->setEnabled(SelectedPageKey() == QLatin1String("DIAGNOSTIC") && granted);
    if (QAction *reset = main.ToolButton(QStringLiteral("RESET")))
        reset->setEnabled(main.mnBMIresetFaults->isEnabled());
    main.mnBMIupdateConst->setEnabled(granted);
    if (QAction *flash = main.ToolButton(QStringLiteral("FLASH")))
        flash->setEnabled(main.mnBMIupdateConst->isEnabled());
    if (QAction *menu = main.MenuItem(QStringLiteral("mnBMI")))
        menu->setEnabled(true);
    main.mnSaveBatteryData->setEnabled(true);
    tabPagine_MouseUp();
}

// Only the tool buttons and the BMI menu are greyed here. The menu items' own states are set again
// at the next activation.
void BmiWindow::DisableBmiCommands()
{
    frmMain &main = MainForm();
    if (QAction *reset = main.ToolButton(QStringLiteral("RESET")))
        reset->setEnabled(false);
    if (QAction *flash = main.ToolButton(QStringLiteral("FLASH")))
        flash->setEnabled(false);
    if (QAction *menu = main.MenuItem(QStringLiteral("mnBMI")))
        menu->setEnabled(false);
}

// ---- Refresh timer ----------------------------------------------------------------------------

void BmiWindow::TimerOn()
{
    if (gateway() || m_closing)
        return; // never over the gateway
    // The timer runs only on the REALTIME page while this frame is the main window's active child,
    // and stops otherwise. A timer that is already running is left alone, so its period is not
    // restarted.
    const bool run = SelectedPageKey() == QLatin1String("REALTIME") && MainForm().ActiveChild() == m_sub;
    if (run && !tmrUpdate->isActive())
        tmrUpdate->start();
    else if (!run)
        tmrUpdate->stop();
}

void BmiWindow::TimerOff() { tmrUpdate->stop(); }

void BmiWindow::tmrUpdate_Timer()
{
    HandlerScope scope(this);
    // A tick that RefreshDue rejects, judged on the current whole second against m_lastReadStart,
    // does nothing.
    if (!RefreshDue(WholeSeconds(ClockSeam().monotonicMs()), m_lastReadStart))
        return;
    // The timer is stopped during the read so ticks cannot pile up while it runs events. TimerOn
    // then restarts it only if the page and activation still call for it.
    tmrUpdate->stop();
    DoUpdate(false);
    TimerOn();
}

// ---- Tabs and view boxes ---------------------------------------------------------------------

void BmiWindow::pageMenus()
{
    frmMain &main = MainForm();
    const QString key = SelectedPageKey();
    const bool granted = AccessLevel == 1 || AccessLevel == 2;
    main.mnBMIresetFaults->setEnabled(key == QLatin1String("DIAGNOSTIC") && granted);
    if (QAction *reset = main.ToolButton(QStringLiteral("RESET")))
        reset->setEnabled(main.mnBMIresetFaults->isEnabled());
    // Page load, save and send apply only to the PARAMETERS, LIFEDATA and MONITORING pages, and
    // only with access level 1 or 2.
    const bool files = granted && (key == QLatin1String("PARAMETERS") || key == QLatin1String("LIFEDATA") ||
                                   key == QLatin1String("MONITORING"));
    main.mnBMIpageLoad->setEnabled(files);
    main.mnBMIpageSave->setEnabled(files);
    main.mnBMIpageSend->setEnabled(files);
}

void BmiWindow::tabPagine_Click()
{
    // While an exchange runs, BeginExchange also disables the tab strip, so this guard covers
    // programmatic changes.
    if (CommBusy || m_closing)
        return;
    HandlerScope scope(this);
    // 1.-2. Every page switch starts from the full monitoring list.
    MonitoringUIOn = false;
    MonitoringTempOn = false;
    MonitoringMiscOn = false;
    {
        const QSignalBlocker b1(chkMisc), b2(chkUI), b3(chkTemp);
        chkMisc->setChecked(false);
        chkUI->setChecked(false);
        chkTemp->setChecked(false);
    }
    // 3.-5.
    ArrangeControls(false);
    pageMenus();
    // 6. Before the first activation the activation lists and reads.
    if (m_firstActivation)
        return;
    // Over the gateway a page switch only lists the rows. A direct link sets the timer for the new
    // page and then lists and reads.
    if (gateway()) {
        CaricaVars();
    } else {
        TimerOn();
        DoUpdate(true);
    }
}

void BmiWindow::tabPagine_MouseUp()
{
    if (m_closing)
        return;
    frmMain &main = MainForm();
    // Selects the main tree's node for this page: tag "X" on page 3 looks for "X_PAG03". If no
    // node has that key, the tree is left as it is.
    if (QTreeWidgetItem *node =
            FindTreeNode(main.treeBMI, m_tag + QStringLiteral("_PAG") + twoDigits(SelectedPageIndex())))
        main.treeBMI->setCurrentItem(node);
}

void BmiWindow::viewBoxClicked(QCheckBox *box)
{
    if (CommBusy || m_closing)
        return;
    HandlerScope scope(this);
    // 1.
    pageMenus();
    // 2.-3. At most one view at a time.
    MonitoringUIOn = box == chkUI && box->isChecked();
    MonitoringTempOn = box == chkTemp && box->isChecked();
    MonitoringMiscOn = box == chkMisc && box->isChecked();
    for (QCheckBox *other : {chkUI, chkTemp, chkMisc}) {
        if (other == box)
            continue;
        const QSignalBlocker block(other);
        other->setChecked(false);
    }
    // 4.
    if (gateway())
        CaricaVars();
    else
        DoUpdate(true);
}

void BmiWindow::chkUI_Click() { viewBoxClicked(chkUI); }
void BmiWindow::chkTemp_Click() { viewBoxClicked(chkTemp); }
void BmiWindow::chkMisc_Click() { viewBoxClicked(chkMisc); }

// ---- Buttons ------------------------------------------------------------------------------------

void BmiWindow::cmdUpdate_Click() { DoUpdate(false); }
// Each button runs the hook registered under its name. A name with no hook only logs a user event.
void BmiWindow::cmdPrint_Click() { runHook(kHookPrint); }
void BmiWindow::cmdSave_Click() { runHook(kHookSaveErrors); }
void BmiWindow::cmdResetStack_Click() { runHook(kHookResetErrors); }
void BmiWindow::EditSelectedValue() { runHook(kHookEditSelectedValue); }

// ---- Keys and mouse -------------------------------------------------------------------------------

bool BmiWindow::keyPress(int key, const QString &text)
{
    // Returning false lets the key reach its control. During an exchange no key is consumed here.
    if (CommBusy)
        return false;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        EditSelectedValue();
        return true;
    }
    if (key == Qt::Key_Space || text.compare(QLatin1String("u"), Qt::CaseInsensitive) == 0) {
        cmdUpdate_Click();
        return true;
    }
    return false;
}

bool BmiWindow::keyUp(int key, Qt::KeyboardModifiers mods)
{
    // Ctrl+Shift+F11 and Ctrl+Shift+F12 switch ShowHiddenVars. The change shows at the next
    // listing, since ListPageRows reads the flag.
    const bool shiftCtrl = (mods & Qt::ShiftModifier) && (mods & Qt::ControlModifier);
    if (shiftCtrl && key == Qt::Key_F11) {
        ShowHiddenVars = true;
        return true;
    }
    if (shiftCtrl && key == Qt::Key_F12) {
        ShowHiddenVars = false;
        return true;
    }
    // Ctrl+F5, or Ctrl+F6 while hidden variables are shown, stops the timer and then lets TimerOn
    // decide again whether it should run.
    if ((mods & Qt::ControlModifier) && (key == Qt::Key_F5 || (key == Qt::Key_F6 && ShowHiddenVars))) {
        TimerOff();
        TimerOn();
        SafeSetFocus(lstvwValori);
        return true;
    }
    return false;
}

void BmiWindow::listMouse(QEvent *event)
{
    auto *me = static_cast<QMouseEvent *>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // A drag is armed on press only when no exchange runs and a list window is open. The drag
        // begins at the first move that has the left button down.
        if (!CommBusy && AnyListWindowOpen()) {
            m_dragArmed = true;
            DragSourcePage = SelectedPageKey();
        }
        break;
    case QEvent::MouseMove:
        if ((me->buttons() & Qt::LeftButton) && m_dragArmed)
            startDrag();
        break;
    case QEvent::MouseButtonRelease:
        if (m_dragArmed && AnyListWindowOpen()) {
            m_dragArmed = false;
            DragSourcePage.clear();
            TimerOn();
        }
        // The context menu opens on any right-button release, whether or not a drag was armed.
        if (me->button() == Qt::RightButton)
            showContextMenu();
        break;
    default: break;
    }
}

void BmiWindow::startDrag()
{
    HandlerScope scope(this);
    TimerOff();
    DraggedRows rows;
    rows.pageKey = DragSourcePage;
    // Each selected row carries its name, tag, name tooltip, unit and unit tooltip. The page key
    // travels with the rows and also picks the drag picture.
    for (QTreeWidgetItem *item : lstvwValori->selectedItems())
        rows.rows.push_back({item->text(kNameColumn), RowTag(item), item->toolTip(kNameColumn),
                             item->text(kUnitColumn), item->toolTip(kUnitColumn)});
    auto *mime = new QMimeData;
    mime->setData(kBmiRowsMimeType, PackDraggedRows(rows));
    auto *drag = new QDrag(lstvwValori);
    drag->setMimeData(mime);
    drag->setPixmap(MainForm().imglstTabs.picture(rows.pageKey));
    // exec blocks until the drop or the cancel, with the timer held off throughout.
    drag->exec(Qt::CopyAction);
    // The button came up at the drop.
    m_dragArmed = false;
    DragSourcePage.clear();
    TimerOn();
}

void BmiWindow::showContextMenu()
{
    HandlerScope scope(this);
    SafeSetFocus(lstvwValori);
    TimerOff();
    // The menu runs modally at the cursor, and the timer is paused while it is open.
    MainForm().mnBMI->exec(QCursor::pos());
    TimerOn();
}

bool BmiWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_sub) {
        // Not consuming the Close event lets the frame close. Because delete-on-close is off,
        // deletion comes only from Unload.
        if (event->type() == QEvent::Close)
            queryUnload();
        return false;
    }
    if (m_closing)
        return false;
    if (watched == lstvwValori->viewport()) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove ||
            event->type() == QEvent::MouseButtonRelease)
            listMouse(event);
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        // The scope covers key handlers such as the update, which run exchanges that can end in an
        // unload.
        HandlerScope scope(this);
        return keyPress(ke->key(), ke->text());
    }
    if (event->type() == QEvent::KeyRelease) {
        auto *ke = static_cast<QKeyEvent *>(event);
        // Auto-repeated releases are ignored, so holding a key acts only once on its real release.
        if (ke->isAutoRepeat())
            return false;
        return keyUp(ke->key(), ke->modifiers());
    }
    return false;
}

// ---- The exchange lock ------------------------------------------------------------------------------

bool BmiWindow::BeginExchange()
{
    ShowCanActivity(true, false);
    // Exchanges are exclusive: a second caller gets false. The main window, the tabs and Update
    // are disabled before pending events run once. An event can itself start an exchange, which is
    // why the check is repeated afterwards.
    if (CommBusy)
        return false;
    MainForm().setEnabled(false);
    tabPagine->setEnabled(false);
    cmdUpdate->setEnabled(false);
    ClockSeam().processEventsFor(0);
    if (CommBusy) {
        // An exchange began while the events ran: give back what was taken.
        EndExchange();
        return false;
    }
    return true;
}

void BmiWindow::EndExchange()
{
    // Releases the controls in the reverse order BeginExchange disabled them.
    cmdUpdate->setEnabled(true);
    tabPagine->setEnabled(true);
    MainForm().setEnabled(true);
    ShowCanActivity(false, false);
}

bool BmiWindow::DoUpdate(bool loadVars)
{
    if (m_closing)
        return false;
    HandlerScope scope(this);
    bool result = false;
    if (BeginExchange()) {
        // The destructor calls EndExchange on every way out of this block, so the controls come
        // back even if a read ends early.
        struct Unlock {
            BmiWindow *w;
            ~Unlock() { w->EndExchange(); }
        } unlock{this};
        if (loadVars)
            CaricaVars();
        if (gateway())
            ReadPageGateway();
        else
            ReadPageDirect();
        // True only when the exchange actually ran and left CommError unset. A busy or closing
        // window returns false.
        result = !CommError;
    }
    if (lstvwValori->isVisible())
        SafeSetFocus(lstvwValori);
    return result;
}

// ---- Listing ------------------------------------------------------------------------------------------

VarListPtr BmiWindow::SelectPageVars()
{
    m_pageVars = ListForPageKey(SelectedPageKey());
    return m_pageVars;
}

void BmiWindow::CaricaVars()
{
    if (m_closing)
        return;
    // 1.-4.
    lstvwValori->clear();
    // Column widths follow the window width in twips, not the tree's own width.
    const int w = tabClientWidthTwips();
    const QString key = SelectedPageKey();
    const PageHeaders headers = HeadersForPage(key);
    lstvwValori->setHeaderLabels({headers.name, headers.unit, headers.value});
    setColumnWidths(w);
    // 5. The active-faults read builds the rows itself.
    if (key == QLatin1String("DIAGNOSTIC") && onlyActiveFaults())
        return;
    // 6.-7.
    const VarListPtr list = SelectPageVars();
    if (list) {
        const ImageList &icons = MainForm().imglstTabs;
        QList<QTreeWidgetItem *> items;
        for (const PageRow &row : ListPageRows(*list, key, AccessLevel, ShowHiddenVars)) {
            auto *item = new QTreeWidgetItem;
            item->setText(kNameColumn, row.text);
            item->setToolTip(kNameColumn, row.toolTip);
            item->setData(kNameColumn, kRowTagRole, row.tag);
            item->setText(kUnitColumn, row.unit);
            item->setToolTip(kUnitColumn, row.unitToolTip);
            if (!row.icon.isEmpty())
                item->setIcon(kNameColumn, icons.icon(row.icon));
            // Every new row starts with its value cell cleared. All rows are added in one call
            // once the loop is done.
            ClearCell(item);
            items << item;
        }
        lstvwValori->addTopLevelItems(items);
    }
    // 8.
    CurrentBMIvar.reset();
    m_pageVars.reset();
    lstvwValori->viewport()->update();
}

QTreeWidgetItem *BmiWindow::RowByTag(const QString &tag) const
{
    // A linear scan that returns the first row with the tag, or null when none has it.
    for (int i = 0; i < lstvwValori->topLevelItemCount(); ++i)
        if (RowTag(lstvwValori->topLevelItem(i)) == tag)
            return lstvwValori->topLevelItem(i);
    return nullptr;
}

QTreeWidgetItem *BmiWindow::SelectedRow() const { return lstvwValori->currentItem(); }

QString BmiWindow::SelectedTag() const { return RowTag(SelectedRow()); }

// ---- Closing -------------------------------------------------------------------------------------------

void BmiWindow::queryUnload()
{
    if (m_closing)
        return; // closed by the program
    HandlerScope scope(this);
    // The user's close: the tree's node collapses, which unloads the window.
    frmMain &main = MainForm();
    // Collapsing the node unloads the window through the tree. When the node is missing or already
    // collapsed, m_closing is still false and Unload runs directly.
    if (QTreeWidgetItem *node = FindTreeNode(main.treeBMI, m_tag); node && node->isExpanded())
        node->setExpanded(false);
    if (!m_closing)
        Unload();
}

void BmiWindow::Unload()
{
    if (m_closing)
        return; // unloaded once
    // Setting m_closing first makes every later handler and the activation signal return early.
    m_closing = true;
    m_active = false;
    ShowMouseCursor();
    tmrUpdate->stop();
    DisableBmiCommands();
    m_pageVars.reset();
    const int n = BmiNumber();
    if (n >= 1 && n <= 16 && BmiWindows[std::size_t(n)] == this)
        BmiWindows[std::size_t(n)] = nullptr;
    --BmiWindowCount;
    if (m_sub) {
        m_sub->hide();
        // Deletion is immediate only when no handler is on the stack. Otherwise the last
        // HandlerScope to end schedules it.
        if (m_handlerDepth == 0)
            m_sub->deleteLater();
        else
            m_deleteWhenIdle = true;
    }
}

// ---- The factory ------------------------------------------------------------------------------------

void InstallBmiWindowFactory()
{
    SetBmiWindowFactory([](int n, int page) -> BmiWindowPort * {
        // Only BMI numbers 1 to 16 get a window. The slot is filled before the tag is set.
        if (n < 1 || n > 16)
            return nullptr;
        auto *window = new BmiWindow;
        BmiWindows[std::size_t(n)] = window;
        window->SetTag(BmiNodeKey(n));
        // The blocker keeps tabPagine_Click from running for the chosen page, and
        // ArrangeControls(false) shows that page's buttons. ShowWindow then activates the window,
        // which triggers the first listing and read.
        if (page >= 1 && page <= kBmiPageCount) {
            // The first activation lists and reads the page chosen here.
            const QSignalBlocker block(window->tabPagine);
            window->tabPagine->setCurrentIndex(page - 1);
            window->ArrangeControls(false);
        }
        window->ShowWindow();
        return window;
    });
}

} // namespace tarvo
