// The orderly shut-down and what ends the program.
#include "app/shutdown.h"

#include "app/appstate.h"
#include "core/busyhold.h"
#include "core/eventlog.h"
#include "core/globals.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "app/storageport.h"
#include "bmi/bmicommands.h"
#include "bmi/bmiidentity.h"
#include "can/canlink.h"
#include "can/canmonitor.h"
#include "dictionary/datapool.h"
#include "ui/dialogs/frmattesa.h"
#include "ui/main/bmitree.h"
#include "ui/main/frmavvio.h"
#include "ui/main/frmmain.h"
#include "ui/main/systemcommands.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMdiArea>
#include <QProgressBar>
#include <QTimer>
#include <QTreeWidget>

namespace tarvo {

namespace {

ShutdownHooks &hooks()
{
    static ShutdownHooks h;
    return h;
}

// Polls for the end of the exchange that a user's exit waits for.
QTimer *&deferTimer()
{
    static QTimer *timer = nullptr;
    return timer;
}

void stopDeferTimer()
{
    if (deferTimer()) {
        deferTimer()->stop();
        // It may be the timer whose signal is running now.
        deferTimer()->deleteLater();
        deferTimer() = nullptr;
    }
}

void packDatabases()
{
    StoragePort &port = Storage();
    if (!port.Available()) {
        LogUserEvent(QStringLiteral("Battery databases not available: nothing to pack at exit"));
        return;
    }
    // The packing's waits let events run: no window may start an exchange
    // or take a click meanwhile.
    CommBusyHold busy;
    if (MainFormLoaded())
        MainForm().setEnabled(false);
    SetHourglass();
    frmAttesa &wait = WaitForm();
    wait.progbarDoing->setRange(0, 100);
    wait.progbarDoing->setValue(0);
    wait.lblDoing->setText(QStringLiteral("Storing informations. Wait please..."));
    wait.show();
    wait.Refresh();
    QCoreApplication::processEvents();
    port.PackDatabasesAtExit([&wait](int value) { wait.SetProgress(value); });
    wait.SetProgress(100);
    WaitMs(500);
    UnloadWaitForm();
    SetDefaultPointer();
    if (MainFormLoaded()) {
        MainForm().setEnabled(true);
        MainForm().activateWindow();
    }
    QCoreApplication::processEvents();
}

void showStartWindow()
{
    QWidget *owner = MainFormLoaded() ? &MainForm() : nullptr;
    frmAvvio &start = StartForm(owner);
    start.FillLabels();
    start.CentreOver(MainFormLoaded() ? MainForm().mdiArea : nullptr);
    start.show();
    start.repaint();
}

} // namespace

void SetShutdownHooks(ShutdownHooks h) { hooks() = std::move(h); }

void ExitApplication()
{
    MarkExitStarted();
    stopDeferTimer();

    // 1. System enable off.
    SetHourglass();
    if (hooks().switchOffSysEnab) {
        if (hooks().sysEnableActive && hooks().sysEnableActive())
            hooks().switchOffSysEnab();
    } else if (SysEnableActive) {
        SwitchOffSysEnab();
    }

    // 2. The battery databases, once start-up got as far as their folder.
    if (AcqFoldersReady)
        packDatabases();

    // 3. The BMI windows, then the tree.
    for (int n = 1; n <= 16; ++n)
        if (BmiFormExists(n))
            UnloadBmiWindow(n);
    QCoreApplication::processEvents();
    if (MainFormLoaded())
        MainForm().treeBMI->clear();

    // 4. The start window over the main window.
    showStartWindow();

    // 5. The BMIs logged out and the link closed, only when it is open.
    if (!DriverOpenFailed && CanIsOpen()) {
        BmiSetAccessLevel(-1, false);
        CanClose();
    }

    // 6. The dictionary.
    ReleaseDataPool();

    // 7. The remaining windows.
    if (hooks().unloadChildWindows)
        hooks().unloadChildWindows();
    UnloadCANmonitor();
    if (StartFormLoaded())
        StartForm().raise();
    if (MainFormLoaded()) {
        MainForm().CloseWithoutAsking();
        // Also when the shut-down runs from the window's own close box.
        MainForm().hide();
    }

    // 8. The start window stays a moment, then the process ends.
    WaitMs(1000);
    ReleaseInstanceLock();
    EndProcess(0);
}

namespace {

// An exchange with the BMIs runs, or dialogs closed for the exit have not
// returned to their commands yet.
bool exitMustWait() { return CommBusy || (DialogsCancelledForExit() && OpenDialogCount() > 0); }

void deferExit(const QString &reason)
{
    if (ExitDeferred())
        return;
    LogUserEvent(reason);
    deferTimer() = new QTimer;
    deferTimer()->setInterval(20);
    QObject::connect(deferTimer(), &QTimer::timeout, [] {
        if (exitMustWait())
            return;
        stopDeferTimer();
        ExitApplication();
    });
    deferTimer()->start();
}

} // namespace

void RequestExitFromUser()
{
    if (!exitMustWait()) {
        ExitApplication();
        return;
    }
    deferExit(QStringLiteral("Exit requested during a BMI exchange: the program ends when the exchange is over"));
}

void RequestTermination()
{
    const int open = OpenDialogCount();
    CancelDialogsForExit();
    if (open == 0) {
        RequestExitFromUser();
        return;
    }
    deferExit(QStringLiteral("Exit requested with a dialog open: the dialog was closed as Cancel, the program ends "
                             "when its command is over"));
}

bool ExitDeferred() { return deferTimer() != nullptr; }

void ResetApplicationState()
{
    stopDeferTimer();
    AllowDialogsAgain();
    for (int n = 1; n <= 16; ++n)
        UnloadBmiWindow(n);
    if (CanIsOpen())
        CanClose();
    ReleaseDataPool();
    UnloadStartForm();
    UnloadWaitForm();
    UnloadCANmonitor();
    SetExitHook(nullptr);
    SetExitApplicationHandler(nullptr);
    UnloadMainForm();
    ReleaseInstanceLock();
    MarkExitStarted(false);
    hooks() = {};
    AcqFoldersReady = false;
    AcqDataDir.clear();
    LastAcqFile.clear();
    ExcelAppPath.clear();
    DataSpaceLimit = Fixed4();
    DriverOpenFailed = false;
    BmiAccessDenied = false;
    AccessLevel = -1;
    CommBusy = false;
    OldBmiSoftware = false;
    ConstantsChanged.fill(false);
    PresentBmiMask = 0;
    BmiNodeCount = 0;
}

} // namespace tarvo
