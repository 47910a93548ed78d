#pragma once
// The all-BMIs window frmAllBMIs: a child of the main window that shows the
// list model of acquisition/listmodel.h (variables against chosen BMIs),
// reads every cell on its button, on the keys U, u and space and on its
// auto-update timer, resets the faults and stores the constants of every
// BMI of the tree, and shows and downloads recipe items. The main window
// reaches it through ListWindowCommands (registered while it is loaded) and
// the tree, the rescan and a BMI window's drag through the list windows'
// port (listwindows.h).
//
// Geometry is kept in twips. The window takes the right-hand 6000 twips of
// the main window's inner area; while it is loaded the BMI windows are 3000
// twips narrower.

#include "ui/acquisition/listwindowparts.h"

#include <QWidget>

#include <cstdint>
#include <optional>

class QCheckBox;
class QMdiSubWindow;
class QProgressBar;
class QPushButton;
class QSlider;
class QTimer;
class QTreeView;

namespace tarvo {

class frmMain;

// The rows, the columns, List(), FileListName, lstvwValori, sldResize,
// chkRow, the placement and the BMI windows' shift are ListWindowParts'.
class frmAllBMIs : public QWidget, public ListWindowParts {
    Q_OBJECT

public:
    static constexpr double kMinSizeTwips = 4000;
    // The auto update reads again once this long has passed since the last
    // read began.
    static constexpr std::int64_t kAutoUpdateGapMs = 7000;
    static constexpr int kTimerMs = 500;

    // Load: the columns of the tree's BMIs, the placement, the BMI windows
    // narrowed.
    explicit frmAllBMIs(frmMain &main);
    ~frmAllBMIs() override;

    // ---- Public members -------------------------------------------------------------
    void SelezionaBMI() override;
    bool VisualizzaItemInRicetta(const QString &key, int page, const QString &valueText) override;
    RecipeItemOutcome DownloadItemDaRicetta(const QString &key, int page, const QString &valueText,
                                            int bmiIndex) override;
    // One read of every cell; false when it did not start (an exchange was
    // running) or the last cell failed.
    bool DoUpdate();
    void DoResetFault() override;
    void DoUpdateConst() override;
    void SetAutoUpdating(bool on) override;

    // ---- The list, for the main window ------------------------------------------------
    void FocusList() override;

    // ---- Events -------------------------------------------------------------------------
    // Rows dropped from a BMI window.
    void DropRows(const DraggedRows &rows);
    void cmdUpdate_Click();
    void tmrUpdate_Timer();
    void sldResize_Change(int value);
    // Closes the window as the user's close box does (refused while a read
    // or command of the window runs).
    bool Unload();

    // ---- Controls -------------------------------------------------------------------------
    QPushButton *cmdUpdate = nullptr;
    QProgressBar *progMsg = nullptr;
    QTimer *tmrUpdate = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool BeginUpdate();
    // The end of a read or command, also when an exception ends it: the
    // controls and the main window enabled, the CAN indicator off.
    void EndUpdate();
    void EnableControls();
    void UpdateDirect();
    void UpdateBatched();
    void EnableCommands();
    void DisableCommands();
    void AutoUpdateOn();
    void AutoUpdateOff();
    void Activated();
    void Deactivated();
    void SetupColumns();
    void Layout();
    void ShowContextMenu();

    bool m_running = false; // a read or command of the window runs
};

// The one all-BMIs window: null while it is not loaded.
frmAllBMIs *AllBmisForm();
// Loads it (when needed), shows it and makes it the active child.
frmAllBMIs &ShowAllBmisForm();
void UnloadAllBmisForm();
// True while it is loaded.
bool AllBmisWindowOpen();

// What lasts the whole run, whether or not the window is loaded: the
// values-list file, and when the last read began (monotonic ms; nothing
// before the first read).
std::optional<std::int64_t> AllBmisLastUpdateMs();
// For tests: the state of a new run.
void ResetAllBmisRunState();

} // namespace tarvo
