#pragma once
// The main window: the program's frame. Around the area of the child windows
// it holds the dock with the BMI tree `treeBMI`, the menu bar, the toolbar
// `tbStrumenti` and the status bar `sbStato`; it keeps its geometry in
// [GUI] of the configuration file, asks before the program ends, shows the
// About window, arranges the child windows and opens the help.
//
// Every menu item and toolbar button goes through one dispatch,
// RunCommand(name): the commands of the frame are handled here, the others
// by the handler their owner installs with SetCommandHandler. A command
// without a handler only leaves a line in the user-event log.
//
// It is also what the CAN link shows itself through: it passes frame lines
// to the CAN monitor, drives the link's two status-bar indicators and takes
// the enabled state the link's long sequences ask for.

#include "can/indicators.h"
#include "can/linkui.h"
#include "ui/main/bmitree.h"
#include "ui/main/framelogic.h"
#include "ui/main/imagelists.h"
#include "ui/main/statusbar.h"

#include <QHash>
#include <QMainWindow>
#include <QPixmap>

#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QDockWidget;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace tarvo {

// Keys of the status-bar panels.
inline const QString kPanelApp = QStringLiteral("APP_PANEL");
inline const QString kPanelSysEnable = QStringLiteral("SYS_ENAB");
inline const QString kPanelCanMon = QStringLiteral("CAN_MON");
inline const QString kPanelSysConf = QStringLiteral("SYS_CONF");
inline const QString kPanelAccLevel = QStringLiteral("ACC_LEVEL");

// The red light of the CAN activity panel.
QPixmap RedLightPicture();

class frmMain : public QMainWindow, public LinkUi {
    Q_OBJECT

public:
    explicit frmMain(QWidget *parent = nullptr);
    ~frmMain() override;

    // The inner area (the child windows' area) in twips, 1/1440 inch at the
    // screen's logical resolution.
    int ScaleWidth() const;
    int ScaleHeight() const;

    // ---- Status bar --------------------------------------------------------

    // Shows the current action in the "APP_PANEL" panel; empty clears it.
    void SetStatusText(const QString &text);
    // Shows the configuration in force in the "SYS_CONF" panel.
    void ShowSysConf();

    // ---- Access-level functions ----------------------------------------------

    // mnSetLevel, the toolbar's LEVEL and mnSaveBatteryData together.
    void DisableLevelFunctions();
    void EnableLevelFunctions();

    // ---- Menus, toolbar, dispatch ---------------------------------------------

    // A menu item or separator by name; for a menu of the menu bar (mnFile,
    // mnOCVEXTRA, ...) the action that opens it. Null for unknown names.
    QAction *MenuItem(const QString &name) const;
    QMenu *Menu(const QString &name) const;
    // The names of the menu bar's menus, in order.
    QStringList MenuBarNames() const;
    // The named actions of one menu, separators included, in order.
    QStringList MenuItemNames(const QString &menuName) const;
    // A toolbar button by its key; null for unknown keys.
    QAction *ToolButton(const QString &key) const;
    // The toolbar's keys from left to right, separators as empty texts.
    QStringList ToolButtonKeys() const;

    using CommandHandler = std::function<void()>;
    // Installs (or, with an empty handler, removes) the handler of a command:
    // a menu item's name, or one of the toolbar's own commands
    // (mnSaveAllBatteryData_Click, ClearValuesList, LoadValuesList,
    // SaveValuesList, RemoveSelectedValues).
    void SetCommandHandler(const QString &name, CommandHandler handler);
    bool HasCommandHandler(const QString &name) const;
    // Runs the command's handler; without one, logs the command to the
    // user-event log and does nothing else.
    void RunCommand(const QString &name);
    // A toolbar button: decides by its key which command runs.
    void tbStrumenti_ButtonClick(const QString &key);
    // The command a toolbar key always runs; empty for the keys that act on
    // the active child window (RESET, FLASH, TARGETBMI: they run menu items
    // of the BMI, All BMIs and Data acquisition menus) and unknown keys.
    static QString ToolButtonCommand(const QString &key);

    // The active child window (the current one of the child area), and its
    // tag (the "Tag" property of the window it holds; empty without one).
    QMdiSubWindow *ActiveChild() const;
    QString ActiveChildTag() const;

    // ---- Commands of the frame ---------------------------------------------------

    void mnQuit_Click();
    void mnAbout_Click();
    void mnSysConf_Click();
    void mnuTMHelp_Click();
    void mnErrListEng_Click();
    void mnUserLogFile_Click();
    void mnLogFile_Click();
    void mnCANmonitor_Click();
    // Cascade, tile horizontally, tile vertically, arrange the minimised
    // windows' icons.
    void Arrange(Arrangement how);

    // The rescan (bmitree.cpp): with fullRestart the link is closed and
    // opened again first; the BMIs are logged out and in again at the level
    // in force (0 when logged out), the listed BMIs ("1-2-3") are scanned
    // into a new tree, and the BMI windows that were open come back on their
    // page when their BMI is listed and answers; the all-BMIs and
    // acquisition windows come back with their values lists. The main window
    // is enabled again on every way out. A test may put its own handler in
    // place (SetRescanHandler); nullptr restores the rescan.
    using RescanHandler = std::function<void(bool fullRestart, const QString &bmiList)>;
    void SetRescanHandler(RescanHandler handler);
    void RescanTreeView(bool fullRestart, const QString &bmiList = kAllBmiNumbers);
    // System > Rescan and the toolbar's RESCAN: nothing while an exchange
    // runs; after "Confirm the system rescanning?" closes the BMI windows and
    // the acquisition window and rescans all 16 numbers with a new link.
    void mnSystemRescan_Click();

    // ---- BMI tree (bmitree.cpp) -------------------------------------------------

    // Scans the listed BMI numbers ("1-2-5"), builds the tree (which is
    // expected to be empty) and, with saveDb, runs the automatic store of the
    // scanned batteries. Without any BMI it reports "No BMI connected to
    // TARVOmonitor!" and disables the level functions; when the user declines
    // to go on with old BMI software it runs the exit hook.
    void PopolaTreeView(bool saveDb = true, const QString &sSelectedBMIs = kAllBmiNumbers);
    // What the automatic store runs; without a handler the store is only
    // logged as not available.
    using AutoStoreHandler = std::function<void()>;
    void SetAutoStoreHandler(AutoStoreHandler handler);
    // Widens the dock until every node text of the tree shows whole, the
    // children of collapsed nodes included; never narrows it, so the user
    // can narrow it again down to its minimum.
    void FitDockToTree();

    // True while the all-BMIs window is the active child window.
    bool AllBmisWindowActive() const;

    // The tree's events. Expanding a BMI node opens its window (or focuses
    // the one open), collapsing it unloads the window. A click runs the
    // node's command: ALL and ACQ show their windows, a BMI node focuses its
    // window, page nodes 1 to 9 select that page in it, page nodes 10 to 12
    // run the hardware-test commands (HwTestNodeClick); RST and SYSENABLE
    // belong to the system commands.
    void treeBMI_Expand(QTreeWidgetItem *node);
    void treeBMI_Collapse(QTreeWidgetItem *node);
    void treeBMI_NodeClick(QTreeWidgetItem *node);

    // ---- Geometry ---------------------------------------------------------------

    // True from the window's creation until it is first activated; resizes
    // in that time are not stored.
    bool FrameLoading() const { return m_frameLoading; }
    // Restores the state and geometry stored in [GUI]. Values that are not
    // numbers are left out, a state other than 0, 1 and 2 is left out, and
    // the window is kept on the screen at a usable size.
    void RestoreGeometry();
    // Stores the window state and, in the normal state, the position and size
    // in twips (nothing while FrameLoading).
    void SaveGeometry();

    // ---- Exit --------------------------------------------------------------------

    // Asks whether to end the program; on Yes runs the exit hook and answers
    // true, on No answers false and changes nothing.
    bool ConfirmExit();
    // The guard before the window closes: unload mode 0 is the user's own
    // close command (its close box), which asks the exit question; any other
    // mode closes without asking. Answers true to cancel the close.
    bool QueryUnload(int unloadMode);
    // Closes the window without the exit question (the default exit hook).
    void CloseWithoutAsking();

    // ---- What the CAN link shows through the main window --------------------------

    bool monitorWantsLines() const override;
    void monitorLine(const QString &line) override;
    void showCanActivity(bool busy, bool showRst) override;
    void showAccessLevel(std::int16_t level) override;
    void setMainEnabled(bool enabled) override;

    // ---- Controls ------------------------------------------------------------------

    PanelStatusBar *sbStato = nullptr;
    QLabel *imgLedRosso = nullptr;
    QLabel *imgSysEnabSignal = nullptr;
    QMdiArea *mdiArea = nullptr;
    QToolBar *tbStrumenti = nullptr;
    QDockWidget *picDock = nullptr;
    QTreeWidget *treeBMI = nullptr;
    // The System Enable keep-alive timer: 100 ms, stopped.
    QTimer *tmrSysEnab = nullptr;

    QMenu *mnFile = nullptr;
    QMenu *mnBMI = nullptr;
    QMenu *mnAllBMIs = nullptr;
    QMenu *mnDataAcquisition = nullptr;
    QMenu *mnSystem = nullptr;
    QMenu *mnOptions = nullptr;
    QMenu *mnWindows = nullptr;
    QMenu *mnHelp = nullptr;

    QAction *mnSetLevel = nullptr;
    QAction *mnSaveBatteryData = nullptr;
    QAction *mnBMIpageLoad = nullptr;
    QAction *mnBMIpageSave = nullptr;
    QAction *mnBMIpageSend = nullptr;
    QAction *mnBMIonlyActive = nullptr;
    QAction *mnBMIresetFaults = nullptr;
    QAction *mnBMIupdateConst = nullptr;
    QAction *mnAllBMIresetFaults = nullptr;
    QAction *mnAllBMIupdateConst = nullptr;
    QAction *mnAllBMIsAutoUpdating = nullptr;
    QAction *mnAcqRefresh = nullptr;

    ImageList imglstPuls;
    ImageList imglstTree;
    ImageList imglstTabs;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    void buildToolbar();
    void buildDock();
    void installFrameCommands();
    void fillWindowList();
    void AddBmiNode(std::int16_t n);
    void doRescan(bool fullRestart, const QString &bmiList);
    QString commandLabel(const QString &name) const;
    void updateClockPanels();

    std::unique_ptr<LinkIndicators> m_indicators;
    QTimer *m_clockTimer = nullptr;
    bool m_frameLoading = true;
    bool m_closeWithoutAsking = false;
    QHash<QString, QAction *> m_items;
    QHash<QString, QMenu *> m_menus;
    QStringList m_menuBarNames;
    QHash<QString, QStringList> m_menuItemNames;
    QHash<QString, QAction *> m_buttons;
    QStringList m_buttonKeys;
    QHash<QString, CommandHandler> m_handlers;
    QList<QAction *> m_windowListActions;
    RescanHandler m_rescan;
    AutoStoreHandler m_autoStore;
};

// The program's main window, created when first referred to.
frmMain &MainForm();
bool MainFormLoaded();
void UnloadMainForm();

// The main window's services for the rest of the program; none has an effect
// before the main window exists.
void SetStatusText(const QString &text);
// For its life: a status text and the hourglass pointer; at its end the
// status text is cleared and the pointer restored.
class StatusPointer {
public:
    explicit StatusPointer(const QString &status);
    ~StatusPointer();
    StatusPointer(const StatusPointer &) = delete;
    StatusPointer &operator=(const StatusPointer &) = delete;
};
void ShowSysConf();
void DisableLevelFunctions();
void EnableLevelFunctions();

// What a confirmed exit runs. Start-up installs the orderly shut-down; until
// then (and after SetExitHook(nullptr)) the main window is closed.
void SetExitHook(std::function<void()> hook);
void RunExitHook();
bool ExitHookInstalled();

// Opens a file with the program the desktop associates with it; false when
// nothing could open it. Tests install their own opener; nullptr restores
// the desktop's.
void SetDocumentOpener(std::function<bool(const QString &path)> opener);
bool OpenDocument(const QString &path);

} // namespace tarvo
