/*
 * Builds and runs the program's main window. The constructor makes the child area, two hidden
 * picture holders, the status-bar panels, a clock timer, the menus, the toolbar and the tree dock,
 * then registers the window as the link's UI seam, the CAN monitor's placement source and the wait
 * window's host. Menu items and toolbar buttons reach code only through RunCommand, which looks
 * names up in m_handlers; the frame installs its own handlers there and the routing, list and
 * recipe modules add theirs. Geometry is written to [GUI] on each resize or state change once the
 * window has first been activated, and RestoreGeometry reads it back. The file-scope g_main holds
 * the main window; the free services at the end forward to it and do nothing while it is null.
 */
#include "ui/main/frmmain.h"
#include "ui/main/imagelists.h"

#include "core/eventlog.h"
#include "core/globals.h"
#include "core/ini.h"
#include "core/numtext.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "ui/config/configdecode.h"
#include "ui/config/frmconfiguration.h"
#include "can/canmonitor.h"
#include "ui/dialogs/frmattesa.h"
#include "ui/dialogs/twips.h"
#include "ui/main/frmavvio.h"
#include "ui/main/frmbmihwtest.h"
#include "ui/main/listcommands.h"
#include "ui/main/menurouting.h"
#include "ui/main/recipecommands.h"
#include "ui/main/systemcommands.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QRadialGradient>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <cmath>

namespace tarvo {

namespace {

// The program's main window: set by the first frmMain constructed (or by MainForm) and cleared
// when that window is destroyed or unloaded; every free service below checks it for null.
frmMain *g_main = nullptr;

// Pixels to twips at the given dots per inch, rounded to nearest: at 96 dpi, 800 px gives 800 *
// 1440 / 96 = 12000 twips.
int pxToTwips(int px, int dpi) { return int(std::lround(px * 1440.0 / dpi)); }

// A function-local static, so the hook exists whenever it is first asked for; it stays empty until
// SetExitHook installs one.
std::function<void()> &exitHook()
{
    static std::function<void()> hook;
    return hook;
}

// The same pattern for the document opener; while it is empty OpenDocument falls back to the
// external-program seam.
std::function<bool(const QString &)> &documentOpener()
{
    static std::function<bool(const QString &)> opener;
    return opener;
}

// The section name of every geometry key in the configuration file.
const QString kGui = QStringLiteral("GUI");

// Minimised wins over maximised, so a window flagged as both stores 1; full screen counts as
// maximised (2); anything else is the normal state, 0.
int stateCode(Qt::WindowStates states)
{
    if (states & Qt::WindowMinimized)
        return 1;
    if (states & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return 2;
    return 0;
}

// A stored geometry number, or nothing when the key is unset or holds no
// number. Values far beyond any screen are cut before they become pixels.
std::optional<double> readGuiNumber(const QString &key)
{
    // The default text marks an absent key, so an absent key and a key holding text that is not a
    // number both give nothing, through different checks.
    const QString text = ReadIniString(kGui, key, QStringLiteral("***"), IniFilePath());
    if (text == QLatin1String("***"))
        return std::nullopt;
    const auto v = ParseIniNumber(text);
    if (!v)
        return std::nullopt;
    // A stored 5e9, for example, becomes 1e7, so the later conversion to pixels works on a bounded
    // value.
    return std::clamp(*v, -1.0e7, 1.0e7);
}

// The main window is the wait window's host: the wait window is placed over
// its inner area.
void registerWaitHost()
{
    // The flag makes registration happen once, although each frmMain constructor calls this; the
    // lambdas read g_main at each call, so they follow whichever window is main at that moment.
    static bool done = false;
    if (done)
        return;
    done = true;
    SetWaitFormHost([]() -> QWidget * { return g_main; },
                    []() -> double {
                        // Without a main window the width of the primary screen's available area,
                        // in twips, is used; without any screen, 0.
                        if (g_main)
                            return g_main->ScaleWidth();
                        const QScreen *s = QGuiApplication::primaryScreen();
                        return s ? PxToTwipsX(nullptr, s->availableGeometry().width()) : 0.0;
                    });
}

} // namespace

// The constructor stores this picture in the hidden imgLedRosso, which LinkIndicators receives.
QPixmap RedLightPicture()
{
    return IndicatorLightPicture(QColor(255, 170, 170), QColor(235, 20, 20), QColor(130, 0, 0), QColor(90, 0, 0));
}

frmMain::frmMain(QWidget *parent)
    : QMainWindow(parent), imglstPuls(ToolbarImages()), imglstTree(TreeImages()), imglstTabs(TabImages())
{
    setObjectName(QStringLiteral("frmMain"));
    // The first main window made is the program's main window.
    if (!g_main)
        g_main = this;
    setWindowTitle(AppTitle() + QStringLiteral("              Int. Rev. date ") +
                   QStringLiteral("2.05.2012 Ver. 2.7.6 Standard") + QStringLiteral(" QV"));

    // The child area is the central widget; ScaleWidth and ScaleHeight measure it, not the whole
    // frame.
    mdiArea = new QMdiArea(this);
    mdiArea->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(mdiArea);

    // Picture holders: never shown, only their pictures are read.
    imgLedRosso = new QLabel(this);
    imgLedRosso->setObjectName(QStringLiteral("imgLedRosso"));
    imgLedRosso->setPixmap(RedLightPicture());
    imgLedRosso->hide();
    imgSysEnabSignal = new QLabel(this);
    imgSysEnabSignal->setObjectName(QStringLiteral("imgSysEnabSignal"));
    imgSysEnabSignal->setPixmap(SysEnableSignalPicture());
    imgSysEnabSignal->hide();

    // Created but not started here; its timeout calls the free tmrSysEnab_Timer, not a member.
    tmrSysEnab = new QTimer(this);
    tmrSysEnab->setObjectName(QStringLiteral("tmrSysEnab"));
    tmrSysEnab->setInterval(100);
    connect(tmrSysEnab, &QTimer::timeout, this, [] { tmrSysEnab_Timer(); });

    buildMenus();
    buildToolbar();
    buildDock();

    // The panels must exist before LinkIndicators takes two of them and before updateClockPanels
    // writes panel(6) and panel(7), the sixth and seventh added, the unkeyed date and time panels.
    sbStato = new PanelStatusBar(this);
    sbStato->setObjectName(QStringLiteral("sbStato"));
    setStatusBar(sbStato);
    sbStato->addPanel(kPanelApp, 8819, QString(), true);
    sbStato->addPanel(kPanelSysEnable, 882, QStringLiteral("System Enable status"));
    sbStato->addPanel(kPanelCanMon, 882, QStringLiteral("CAN bus communication status"));
    sbStato->addPanel(kPanelSysConf, 4410, QStringLiteral("Actual system configuration"));
    sbStato->addPanel(kPanelAccLevel, 2646, QStringLiteral("Selected access level"));
    sbStato->addPanel(QString(), 2117, QString()); // date
    sbStato->addPanel(QString(), 1411, QString()); // time

    // LinkIndicators is handed the CAN and access-level panels and the red-light holder, so
    // sbStato and imgLedRosso must already be built.
    m_indicators = std::make_unique<LinkIndicators>(sbStato->panel(kPanelCanMon), sbStato->panel(kPanelAccLevel),
                                                    imgLedRosso);

    m_clockTimer = new QTimer(this);
    m_clockTimer->setInterval(1000);
    connect(m_clockTimer, &QTimer::timeout, this, &frmMain::updateClockPanels);
    m_clockTimer->start();
    // Filled once at once, so the date and time show before the first one-second tick.
    updateClockPanels();

    // Runs after the menus and toolbar are built; the installers it calls receive the whole
    // window.
    installFrameCommands();

    // Every frmMain constructed registers itself here, replacing any earlier one; the destructor
    // clears the seam only if it still points to this window.
    SetLinkUiSeam(this);
    // The monitor places itself over this window's inner area when first shown.
    SetCanMonitorPlacementSource([self = QPointer<frmMain>(this)] {
        return self ? QSize(self->ScaleWidth(), self->ScaleHeight()) : QSize();
    });
    registerWaitHost();
}

// Each shared registration is cleared only when it still names this window, so destroying another
// frmMain leaves the main window's registrations in place.
frmMain::~frmMain()
{
    if (&LinkUiSeam() == this)
        SetLinkUiSeam(nullptr);
    if (g_main == this)
        g_main = nullptr;
}

void frmMain::buildDock()
{
    picDock = new QDockWidget(this);
    picDock->setObjectName(QStringLiteral("picDock"));
    // With no features the dock cannot float, close or move; the empty title widget removes its
    // title bar.
    picDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    picDock->setAllowedAreas(Qt::LeftDockWidgetArea);
    picDock->setTitleBarWidget(new QWidget(picDock));

    treeBMI = new QTreeWidget(picDock);
    treeBMI->setObjectName(QStringLiteral("treeBMI"));
    treeBMI->setColumnCount(1);
    treeBMI->setHeaderHidden(true);
    treeBMI->setRootIsDecorated(true);
    treeBMI->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The splitter between the dock and the child area stops at 1000 twips.
    treeBMI->setMinimumWidth(TwipsToPxX(this, 1000));
    picDock->setWidget(treeBMI);
    // The tree's events. The window selects nodes by code, so the current
    // item's changes are not events of their own.
    connect(treeBMI, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *node) { treeBMI_Expand(node); });
    connect(treeBMI, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *node) { treeBMI_Collapse(node); });
    connect(treeBMI, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *node, int) { treeBMI_NodeClick(node); });

    addDockWidget(Qt::LeftDockWidgetArea, picDock);
    // The starting width is 2000 twips; resizeDocks acts only on a dock already added, hence the
    // order.
    resizeDocks({picDock}, {TwipsToPxX(this, 2000)}, Qt::Horizontal);
}

// Each node is measured through the tree's own delegate with an option set up like the view's, so
// the width matches what painting uses; one indentation is added per level, plus one when the root
// is decorated. Example: indentation 20 px, a node at depth 2 under a decorated root and a size
// hint of 150 px gives 3 * 20 + 150 = 210 px.
void frmMain::FitDockToTree()
{
    const QAbstractItemModel *model = treeBMI->model();
    QAbstractItemDelegate *delegate = treeBMI->itemDelegate();
    QStyleOptionViewItem option;
    option.initFrom(treeBMI);
    option.font = treeBMI->font();
    // Falls back to the style's small icon size when the tree has no valid icon size of its own.
    option.decorationSize = treeBMI->iconSize().isValid()
                                ? treeBMI->iconSize()
                                : QSize(style()->pixelMetric(QStyle::PM_SmallIconSize),
                                        style()->pixelMetric(QStyle::PM_SmallIconSize));
    option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    int widest = 0;
    // A std::function is needed because a lambda cannot call itself by name; walking the model
    // rather than the view reaches the children of collapsed nodes too.
    const std::function<void(const QModelIndex &, int)> walk = [&](const QModelIndex &parent, int depth) {
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            const int levels = depth + (treeBMI->rootIsDecorated() ? 1 : 0);
            widest = std::max(widest, levels * treeBMI->indentation() + delegate->sizeHint(option, index).width());
            walk(index, depth + 1);
        }
    };
    walk(QModelIndex(), 0);
    // The frame, a vertical scroll bar should the nodes outgrow the height,
    // and a little air after the text.
    const int needed = widest + 2 * treeBMI->frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8;
    if (picDock->width() < needed)
        resizeDocks({picDock}, {needed}, Qt::Horizontal);
}

void frmMain::installFrameCommands()
{
    // Each call goes through SetCommandHandler, which inserts into a hash, so a later registration
    // of the same name replaces an earlier one; mnSystemRescan comes after the three installers,
    // so this frame's handler is the one in force.
    const auto on = [this](const char *name, CommandHandler h) { SetCommandHandler(QString::fromLatin1(name), h); };
    on("mnQuit", [this] { mnQuit_Click(); });
    on("mnAbout", [this] { mnAbout_Click(); });
    on("mnSysConf", [this] { mnSysConf_Click(); });
    on("mnuTMHelp", [this] { mnuTMHelp_Click(); });
    on("mnErrListEng", [this] { mnErrListEng_Click(); });
    on("mnUserLogFile", [this] { mnUserLogFile_Click(); });
    on("mnLogFile", [this] { mnLogFile_Click(); });
    on("mnCANmonitor", [this] { mnCANmonitor_Click(); });
    on("mnWinCascade", [this] { Arrange(Arrangement::Cascade); });
    on("mnWinHtile", [this] { Arrange(Arrangement::TileHorizontal); });
    on("mnWinVtile", [this] { Arrange(Arrangement::TileVertical); });
    on("mnWinIconsArrange", [this] { Arrange(Arrangement::ArrangeIcons); });
    // Its check mark is the whole setting; the sampling window reads it.
    on("mnAcqRefresh", [] {});
    InstallMenuRouting(*this);
    InstallListCommands(*this);
    InstallRecipeCommands(*this);
    on("mnSystemRescan", [this] { mnSystemRescan_Click(); });
}

// ---- Inner area and status bar ------------------------------------------------

int frmMain::ScaleWidth() const
{
    // Activating the layout first brings mdiArea's size up to date, which matters when this is
    // read before the window has been laid out.
    if (layout())
        layout()->activate();
    // Example: a child area 1200 px wide at 96 dpi gives 18000 twips.
    return pxToTwips(mdiArea->width(), logicalDpiX());
}

int frmMain::ScaleHeight() const
{
    if (layout())
        layout()->activate();
    return pxToTwips(mdiArea->height(), logicalDpiY());
}

void frmMain::SetStatusText(const QString &text) { sbStato->panel(kPanelApp)->setText(text); }

void frmMain::ShowSysConf()
{
    sbStato->panel(kPanelSysConf)->setText(SysConfText(SystemType, CanHardwareType, CanChannel));
}

void frmMain::DisableLevelFunctions()
{
    mnSetLevel->setEnabled(false);
    // The same three controls change together in both methods, so the level functions stay in one
    // state.
    ToolButton(QStringLiteral("LEVEL"))->setEnabled(false);
    mnSaveBatteryData->setEnabled(false);
}

void frmMain::EnableLevelFunctions()
{
    mnSetLevel->setEnabled(true);
    ToolButton(QStringLiteral("LEVEL"))->setEnabled(true);
    mnSaveBatteryData->setEnabled(true);
}

void frmMain::updateClockPanels()
{
    // The time comes from the clock seam, so a replaced clock is what the panels show.
    const QDateTime now = ClockSeam().now();
    sbStato->panel(6)->setText(ShortDateText(now.date()));
    sbStato->panel(7)->setText(RegionalLocale().toString(now.time(), QLocale::ShortFormat));
}

// ---- Menus, toolbar, dispatch --------------------------------------------------

QAction *frmMain::MenuItem(const QString &name) const { return m_items.value(name); }
QMenu *frmMain::Menu(const QString &name) const { return m_menus.value(name); }
QStringList frmMain::MenuBarNames() const { return m_menuBarNames; }
// Menus of the menu bar answer from their recorded name lists; any other menu falls back to its
// QMenu's actions, and an unknown name gives an empty list.
QStringList frmMain::MenuItemNames(const QString &menuName) const
{
    if (m_menuItemNames.contains(menuName))
        return m_menuItemNames.value(menuName);
    // A submenu: its own items, in order.
    QStringList names;
    // Object names are read as they stand, so an action without one contributes an empty string.
    if (const QMenu *menu = Menu(menuName))
        for (const QAction *a : menu->actions())
            names << a->objectName();
    return names;
}
QAction *frmMain::ToolButton(const QString &key) const { return m_buttons.value(key); }
QStringList frmMain::ToolButtonKeys() const { return m_buttonKeys; }

// An empty handler removes the entry, so HasCommandHandler turns false and RunCommand logs the
// command again.
void frmMain::SetCommandHandler(const QString &name, CommandHandler handler)
{
    if (handler)
        m_handlers.insert(name, std::move(handler));
    else
        m_handlers.remove(name);
}

bool frmMain::HasCommandHandler(const QString &name) const { return m_handlers.contains(name); }

// Example: an item with text "&Reset faults" named mnBMIresetFaults gives "Reset faults
// (mnBMIresetFaults)"; names without a menu item, such as the toolbar's own commands, come back
// bare.
QString frmMain::commandLabel(const QString &name) const
{
    const QAction *item = MenuItem(name);
    if (!item)
        return name;
    QString caption = item->text();
    caption.remove(QLatin1Char('&'));
    return caption.trimmed() + QStringLiteral(" (") + name + QLatin1Char(')');
}

void frmMain::RunCommand(const QString &name)
{
    const auto it = m_handlers.constFind(name);
    if (it != m_handlers.constEnd()) {
        // A copy: the handler may replace itself.
        const CommandHandler handler = it.value();
        handler();
        return;
    }
    LogUserEvent(QStringLiteral("Command not available in this version: ") + commandLabel(name));
}

QMdiSubWindow *frmMain::ActiveChild() const { return mdiArea->currentSubWindow(); }

bool frmMain::AllBmisWindowActive() const
{
    const QMdiSubWindow *child = ActiveChild();
    // The all-BMIs window is recognised by its object name, not by its tag.
    return child && child->widget() && child->widget()->objectName() == QLatin1String("frmAllBMIs");
}

QString frmMain::ActiveChildTag() const
{
    const QMdiSubWindow *child = ActiveChild();
    if (!child)
        return QString();
    // Falls back to the sub-window itself when it holds no widget; a missing "Tag" property reads
    // as an empty string.
    const QWidget *w = child->widget() ? child->widget() : child;
    return w->property("Tag").toString();
}

QString frmMain::ToolButtonCommand(const QString &key)
{
    // Keys missing from the table give an empty string, which tbStrumenti_ButtonClick takes to
    // mean the key acts on the active child window.
    static const QHash<QString, QString> direct{
        {QStringLiteral("LEVEL"), QStringLiteral("mnSetLevel")},
        {QStringLiteral("RESCAN"), QStringLiteral("mnSystemRescan")},
        {QStringLiteral("LISTCLEAR"), QStringLiteral("ClearValuesList")},
        {QStringLiteral("LISTLOAD"), QStringLiteral("LoadValuesList")},
        {QStringLiteral("LISTSAVE"), QStringLiteral("SaveValuesList")},
        {QStringLiteral("DELVAL"), QStringLiteral("RemoveSelectedValues")},
        {QStringLiteral("CALLEXCEL"), QStringLiteral("mnAcqFile")},
        {QStringLiteral("SYSCONF"), QStringLiteral("mnSysConf")},
        {QStringLiteral("LOGUSER"), QStringLiteral("mnUserLogFile")},
        {QStringLiteral("LOGERROR"), QStringLiteral("mnLogFile")},
        {QStringLiteral("CANMON"), QStringLiteral("mnCANmonitor")},
        {QStringLiteral("BATTERYDATA"), QStringLiteral("mnSaveAllBatteryData_Click")},
        {QStringLiteral("DBLDM"), QStringLiteral("mnSaveLDM")},
        {QStringLiteral("DBSERVICE"), QStringLiteral("mnSaveBatteryData")},
        {QStringLiteral("DBBATTERY"), QStringLiteral("mnSaveDatabaseData")},
    };
    return direct.value(key);
}

void frmMain::tbStrumenti_ButtonClick(const QString &key)
{
    if (const QString command = ToolButtonCommand(key); !command.isEmpty()) {
        RunCommand(command);
        return;
    }

    // The rest act on the active child window: a BMI window (by its tag),
    // the all-BMIs window or the acquisition set-up window (by their names).
    const QMdiSubWindow *child = ActiveChild();
    if (!child)
        return;
    // The BMI window is recognised by the child's tag, while the all-BMIs and acquisition cases
    // come from ActiveListKind rather than from the child checked above.
    const bool bmiWindow = IsBmiWindowTag(ActiveChildTag());
    const bool allBmis = ActiveListKind() == ActiveList::AllBmis;
    const bool acquisition = ActiveListKind() == ActiveList::Acquisition;

    // Any key other than RESET, FLASH and TARGETBMI, or a window none of the branches accepts,
    // does nothing.
    if (key == QLatin1String("RESET")) {
        if (bmiWindow) {
            RunCommand(QStringLiteral("mnBMIresetFaults"));
        } else if (allBmis) {
            // Resetting all BMIs' faults needs access level 2; any other level gets the warning
            // instead.
            if (AccessLevel == 2)
                RunCommand(QStringLiteral("mnAllBMIresetFaults"));
            else
                MsgBox(QStringLiteral("Not possible at this level"), MsgIcon::Warning, MsgButtons::Ok);
        }
    } else if (key == QLatin1String("FLASH")) {
        if (bmiWindow)
            RunCommand(QStringLiteral("mnBMIupdateConst"));
        else if (allBmis)
            RunCommand(QStringLiteral("mnAllBMIupdateConst"));
    } else if (key == QLatin1String("TARGETBMI")) {
        if (allBmis)
            RunCommand(QStringLiteral("mnAllBMIsSelectBMIs"));
        else if (acquisition)
            RunCommand(QStringLiteral("mnAcqSelectBMIs"));
    }
}

// ---- Commands of the frame -------------------------------------------------------

void frmMain::mnQuit_Click()
{
    // The answer of ConfirmExit is not used; the mouse cursor is shown after either answer.
    ConfirmExit();
    ShowMouseCursor();
}

void frmMain::mnAbout_Click()
{
    // The About window is shown without blocking, centred over the child area.
    frmAvvio &about = StartForm(this);
    about.FillLabels();
    about.CentreOver(mdiArea);
    about.show();
    about.raise();
}

void frmMain::mnSysConf_Click()
{
    QString bmiList;
    {
        frmConfiguration dialog(this);
        DialogSeam().execDialog(dialog);
        if (dialog.Tag != QLatin1String("OK"))
            return;
        bmiList = dialog.SelectedBMIs();
    }
    ShowSysConf();
    RescanTreeView(true, bmiList);
}

void frmMain::mnuTMHelp_Click()
{
    // The help file beside the program; a message names it when it or a
    // program to show it is missing.
    OpenFileWithDesktop(ProgramPath(QStringLiteral("help.chm")), QStringLiteral(": it does not exist."));
}

void frmMain::mnErrListEng_Click()
{
    // Lets pending events, such as the closing menu's repaint, run before the file check and the
    // opener.
    QCoreApplication::processEvents();
    const QString path = ProgramPath(QStringLiteral("BMI_ErrorList_TM.PDF"));
    if (!FileExists(path)) {
        MsgBox(QStringLiteral("File not found. Please check."), MsgIcon::Information, MsgButtons::Ok);
        return;
    }
    if (!OpenDocument(path))
        MsgBox(QStringLiteral("You have to install Microsoft Internet Explorer before to continue."), MsgIcon::Error,
               MsgButtons::Ok);
}

void frmMain::mnUserLogFile_Click()
{
    // The text shows only while OpenLogFile runs and is cleared afterwards, whether or not the
    // file opened.
    SetStatusText(QStringLiteral("Opening the user events log file..."));
    OpenLogFile(QStringLiteral("UserEvents.log"));
    SetStatusText(QString());
}

void frmMain::mnLogFile_Click()
{
    SetStatusText(QStringLiteral("Opening the CAN_BMI error log file..."));
    OpenLogFile(QStringLiteral("CAN_BMI.log"));
    SetStatusText(QString());
}

void frmMain::mnCANmonitor_Click()
{
    // Below level 2 the monitor is not shown.
    if (!LevelAllowed(2))
        return;
    frmCANmonitor &monitor = CANmonitor();
    monitor.show();
    monitor.raise();
}

void frmMain::Arrange(Arrangement how)
{
    if (how == Arrangement::Cascade) {
        mdiArea->cascadeSubWindows();
        return;
    }
    // The most recently active window first.
    QList<QMdiSubWindow *> windows = mdiArea->subWindowList(QMdiArea::ActivationHistoryOrder);
    std::reverse(windows.begin(), windows.end());
    const QRect area = mdiArea->viewport()->rect();

    // All icon places are computed from the first minimised window's size.
    if (how == Arrangement::ArrangeIcons) {
        QList<QMdiSubWindow *> icons;
        for (QMdiSubWindow *w : windows)
            if (w->isVisible() && w->isMinimized())
                icons << w;
        if (icons.isEmpty())
            return;
        const QList<QPoint> places = IconPositions(int(icons.size()), area, icons.front()->size());
        for (int i = 0; i < icons.size(); ++i)
            icons[i]->move(places[i]);
        return;
    }

    QList<QMdiSubWindow *> tiled;
    for (QMdiSubWindow *w : windows)
        if (w->isVisible() && !w->isMinimized())
            tiled << w;
    const QList<QRect> rects = TileRects(int(tiled.size()), area, how == Arrangement::TileHorizontal);
    for (int i = 0; i < tiled.size(); ++i) {
        // A maximised child is restored to normal first, so the new geometry applies to its normal
        // state.
        if (tiled[i]->isMaximized())
            tiled[i]->showNormal();
        tiled[i]->setGeometry(rects[i]);
    }
}

void frmMain::fillWindowList()
{
    // The entries of the previous fill, separator included, are removed and deleted first, so
    // repeated calls never pile up entries.
    for (QAction *a : m_windowListActions) {
        mnWindows->removeAction(a);
        delete a;
    }
    m_windowListActions.clear();

    const QList<QMdiSubWindow *> windows = mdiArea->subWindowList(QMdiArea::CreationOrder);
    if (windows.isEmpty())
        return;
    m_windowListActions << mnWindows->addSeparator();
    int n = 0;
    for (QMdiSubWindow *w : windows) {
        // Numbered from 1 with an accelerator, e.g. "&1 " followed by the title; the current
        // sub-window's entry is checked.
        QAction *a = mnWindows->addAction(QStringLiteral("&%1 %2").arg(++n).arg(w->windowTitle()));
        a->setCheckable(true);
        a->setChecked(w == mdiArea->currentSubWindow());
        // The QPointer guards against a window closed before its entry is chosen.
        connect(a, &QAction::triggered, this, [this, child = QPointer<QMdiSubWindow>(w)] {
            if (child)
                mdiArea->setActiveSubWindow(child);
        });
        m_windowListActions << a;
    }
}

void frmMain::SetRescanHandler(RescanHandler handler) { m_rescan = std::move(handler); }

void frmMain::RescanTreeView(bool fullRestart, const QString &bmiList)
{
    // An installed handler replaces the built-in rescan entirely.
    if (m_rescan) {
        m_rescan(fullRestart, bmiList);
        return;
    }
    doRescan(fullRestart, bmiList);
}

// ---- Geometry ------------------------------------------------------------------------

void frmMain::SaveGeometry()
{
    // Nothing is stored until the first activation, so the resizes made while the window is built
    // and restored do not overwrite the stored geometry.
    if (m_frameLoading)
        return;
    const QString ini = IniFilePath();
    const int state = stateCode(windowState());
    WriteIniString(kGui, QStringLiteral("MainWindowState"), QString::number(state), ini);
    // Position and size are stored only in the normal state, so a minimised or maximised window
    // keeps the stored normal rectangle.
    if (state != 0)
        return;
    const auto twipsX = [this](int px) { return QString::number(std::lround(PxToTwipsX(this, px))); };
    const auto twipsY = [this](int px) { return QString::number(std::lround(PxToTwipsY(this, px))); };
    WriteIniString(kGui, QStringLiteral("MainWindowLeft"), twipsX(x()), ini);
    WriteIniString(kGui, QStringLiteral("MainWindowTop"), twipsY(y()), ini);
    WriteIniString(kGui, QStringLiteral("MainWindowWidth"), twipsX(width()), ini);
    WriteIniString(kGui, QStringLiteral("MainWindowHeight"), twipsY(height()), ini);
}

void frmMain::RestoreGeometry()
{
    if (const auto state = readGuiNumber(QStringLiteral("MainWindowState"))) {
        // Rounded to the nearest integer: 1.6 gives 2, maximised; codes other than 0, 1 and 2
        // change nothing.
        const double code = std::nearbyint(*state);
        if (code == 0)
            setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
        else if (code == 1)
            setWindowState((windowState() & ~Qt::WindowMaximized) | Qt::WindowMinimized);
        else if (code == 2)
            setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    }
    if (stateCode(windowState()) != 0)
        return;

    // Starts from the current geometry, so each missing key keeps the current value.
    QRect r(pos(), size());
    bool any = false;
    if (const auto v = readGuiNumber(QStringLiteral("MainWindowLeft"))) {
        r.moveLeft(TwipsToPxX(this, *v));
        any = true;
    }
    if (const auto v = readGuiNumber(QStringLiteral("MainWindowTop"))) {
        r.moveTop(TwipsToPxY(this, *v));
        any = true;
    }
    if (const auto v = readGuiNumber(QStringLiteral("MainWindowWidth"))) {
        r.setWidth(TwipsToPxX(this, *v));
        any = true;
    }
    if (const auto v = readGuiNumber(QStringLiteral("MainWindowHeight"))) {
        r.setHeight(TwipsToPxY(this, *v));
        any = true;
    }
    if (!any)
        return;

    // Keep the window on a screen that is there now, at a usable size.
    const QScreen *s = QGuiApplication::screenAt(r.center());
    // The screen holding the rectangle's centre, else the primary screen; with no screen at all
    // the clamp gets an empty available area.
    if (!s)
        s = QGuiApplication::primaryScreen();
    const QRect available = s ? s->availableGeometry() : QRect();
    const QSize minimum(TwipsToPxX(this, kMinFrameWidthTwips), TwipsToPxY(this, kMinFrameHeightTwips));
    r = ClampWindowRect(r, available, minimum);
    move(r.topLeft());
    resize(r.size());
}

bool frmMain::event(QEvent *event)
{
    // The first activation ends the loading period that SaveGeometry checks.
    if (event->type() == QEvent::WindowActivate)
        m_frameLoading = false;
    return QMainWindow::event(event);
}

void frmMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    SaveGeometry();
}

void frmMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        SaveGeometry();
}

// ---- Exit ------------------------------------------------------------------------------

bool frmMain::ConfirmExit()
{
    // The question's text depends on ConstantsChanged.
    if (MsgBox(ExitQuestionText(ConstantsChanged), MsgIcon::Question, MsgButtons::YesNo) != MsgAnswer::Yes)
        return false;
    RunExitHook();
    return true;
}

bool frmMain::QueryUnload(int unloadMode)
{
    // Any mode other than 0 lets the close go on without a question.
    if (unloadMode != 0)
        return false;
    return !ConfirmExit();
}

void frmMain::CloseWithoutAsking()
{
    // The flag makes the next closeEvent use mode 1, so it does not ask.
    m_closeWithoutAsking = true;
    close();
}

void frmMain::closeEvent(QCloseEvent *event)
{
    // Only the user's own close command asks; the program's closes do not.
    const int unloadMode = event->spontaneous() && !m_closeWithoutAsking ? 0 : 1;
    if (QueryUnload(unloadMode)) {
        event->ignore();
        return;
    }
    // After a Yes the installed exit hook runs the orderly shut-down, which
    // closes this window itself (it may first wait for an exchange with the
    // BMIs to end); the window stays until then.
    if (unloadMode == 0 && ExitHookInstalled())
        event->ignore();
    else
        event->accept();
}

// ---- What the CAN link shows --------------------------------------------------------------

bool frmMain::monitorWantsLines() const { return CANmonitorLoaded() && CANmonitor().monitorWantsLines(); }

void frmMain::monitorLine(const QString &line)
{
    // Checks CANmonitorLoaded first, so logging a line does not go through CANmonitor() while no
    // monitor is loaded.
    if (CANmonitorLoaded())
        CANmonitor().Log(line);
}

void frmMain::showCanActivity(bool busy, bool showRst) { m_indicators->showCanActivity(busy, showRst); }

void frmMain::showAccessLevel(std::int16_t level) { m_indicators->showAccessLevel(level); }

void frmMain::setMainEnabled(bool enabled) { setEnabled(enabled); }

// ---- The program's main window and its services ------------------------------------------

frmMain &MainForm()
{
    // Created on first request; the new window's constructor also sets g_main, so both assignments
    // name the same window.
    if (!g_main)
        g_main = new frmMain;
    return *g_main;
}

bool MainFormLoaded() { return g_main != nullptr; }

void UnloadMainForm()
{
    // The destructor already clears g_main; the assignment also covers a call while it is null.
    delete g_main;
    g_main = nullptr;
}

void SetStatusText(const QString &text)
{
    if (g_main)
        g_main->SetStatusText(text);
}

// Sets the text and pointer for the object's scope; the destructor restores both on every way out,
// exceptions included.
StatusPointer::StatusPointer(const QString &status)
{
    SetStatusText(status);
    SetHourglass();
}

StatusPointer::~StatusPointer()
{
    SetStatusText(QString());
    SetDefaultPointer();
}

void ShowSysConf()
{
    if (g_main)
        g_main->ShowSysConf();
}

void DisableLevelFunctions()
{
    if (g_main)
        g_main->DisableLevelFunctions();
}

void EnableLevelFunctions()
{
    if (g_main)
        g_main->EnableLevelFunctions();
}

void SetExitHook(std::function<void()> hook) { exitHook() = std::move(hook); }

void RunExitHook()
{
    if (exitHook()) {
        // A copy: the hook may install another.
        const std::function<void()> hook = exitHook();
        hook();
    } else if (g_main) {
        g_main->CloseWithoutAsking();
    }
}

bool ExitHookInstalled() { return bool(exitHook()); }

void SetDocumentOpener(std::function<bool(const QString &path)> opener) { documentOpener() = std::move(opener); }

bool OpenDocument(const QString &path)
{
    // An installed opener takes over completely; its answer is returned as it is.
    if (documentOpener())
        return documentOpener()(path);
    return ExternalProgramSeam().openDocument(path);
}

} // namespace tarvo
