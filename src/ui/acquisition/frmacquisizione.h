#pragma once
// The acquisition set-up window frmAcquisizione: a child of the main window
// that shows the list model of acquisition/listmodel.h (the variables to
// sample against the chosen BMIs), the acquisition period (slider and
// "hh:mm:ss" box) and the Start button, which runs the start comment, the
// target dialog and the run window (acqstart.h).
//
// The main window reaches it through ListWindowCommands (registered while it
// is loaded); the tree's "ACQ" node, the rescan and a BMI window's drag
// through the list windows' port (listwindows.h; InstallAcquisitionWindow
// plugs it in). Its values-list file name outlives the window, so a rescan
// loads the list again. While it is loaded the BMI windows are 3000 twips
// narrower, unless the life-data-memory report is running (LdmDumpActive).
//
// Activation is becoming the main window's active child: the modal dialogs
// of Start do not count, so the period chosen before Start is the one used.
// Every activation after the first puts the stored period back in place of
// one changed and not used by a Start.

#include "ui/acquisition/acqstart.h"
#include "ui/acquisition/listwindowparts.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QLineEdit;
class QMdiSubWindow;
class QPushButton;
class QSlider;
class QTreeView;

namespace tarvo {

class frmMain;

// The rows, the columns, List(), FileListName, lstvwValori, sldResize,
// chkRow, the placement and the BMI windows' shift are ListWindowParts'.
class frmAcquisizione : public QWidget, public ListWindowParts {
    Q_OBJECT

public:
    static constexpr double kMinWidthTwips = 6000;
    static constexpr double kMinHeightTwips = 4400;

    // Load: the columns of the tree's BMIs, the placement, the stored
    // period, AcqWindowOpen, the BMI windows narrowed.
    explicit frmAcquisizione(frmMain &main);
    ~frmAcquisizione() override;

    // ---- Public members -------------------------------------------------------------
    void SelezionaBMI() override;
    // "ACQ" once Start was pressed, "STOP" once its run ended.
    QString Tag;

    // The all-BMIs window's commands: nothing here.
    void DoResetFault() override {}
    void DoUpdateConst() override {}
    void SetAutoUpdating(bool) override {}
    bool VisualizzaItemInRicetta(const QString &, int, const QString &) override { return false; }
    RecipeItemOutcome DownloadItemDaRicetta(const QString &, int, const QString &, int) override
    {
        return RecipeItemOutcome::Refused;
    }

    // ---- The list, for the main window ------------------------------------------------
    void FocusList() override;

    // ---- Events -------------------------------------------------------------------------
    void DropRows(const DraggedRows &rows);
    void sldAcqFreq_Change(int value);
    void txtAcqFreq_LostFocus();
    void sldResize_Change(int value);
    void cmdStart_Click();
    // Closes the window as its close box does (refused while Start runs).
    bool Unload();

    // What Start hands to RunAcquisitionStart, for tests: called with the
    // request instead of running it when set.
    std::function<AcqStartOutcome(const AcqStartRequest &)> startRunner;

    // ---- Controls -------------------------------------------------------------------------
    QSlider *sldAcqFreq = nullptr;
    QLineEdit *txtAcqFreq = nullptr;
    QPushButton *cmdStart = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void Activated();
    void Deactivated();
    void EnableAcqCommands();
    void DisableAcqCommands();
    void ShowStoredPeriod();
    void Layout();
    void ShowContextMenu();

    bool m_starting = false;
};

// The one set-up window: null while it is not loaded.
frmAcquisizione *AcqForm();
// Loads it (when needed), shows it and makes it the active child.
frmAcquisizione &ShowAcqForm();
void UnloadAcqForm();
// The values-list file name of the whole run (kept across unloads).
void ResetAcqRunState();
// Plugs the window into the list windows' port (after InstallListWindows).
void InstallAcquisitionWindow();

} // namespace tarvo
