// Start-up: from the single-instance test to the enabled main window.
#include "app/startup.h"

#include "app/accesslevel.h"
#include "app/appstate.h"
#include "core/eventlog.h"
#include "core/globals.h"
#include "core/ini.h"
#include "core/secrets.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "ui/config/configdecode.h"
#include "ui/config/frmconfiguration.h"
#include "app/exportcommand.h"
#include "app/ldmcommand.h"
#include "app/tablecommands.h"
#include "app/shutdown.h"
#include "app/storagecommands.h"
#include "app/storageport.h"
#include "bmi/bmicommands.h"
#include "bmi/bmiidentity.h"
#include "can/canlink.h"
#include "can/canmonitor.h"
#include "dictionary/datapool.h"
#include "ui/dialogs/frmattesa.h"
#include "ui/acquisition/frmacquisizione.h"
#include "ui/acquisition/listwindows.h"
#include "ui/dialogs/twips.h"
#include "ui/main/bmitree.h"
#include "ui/main/frmavvio.h"
#include "ui/bmi/bmiwindowedit.h"
#include "ui/bmi/errorstackpage.h"
#include "ui/bmi/pagereportcmd.h"
#include "ui/bmi/pagevalues.h"
#include "ui/bmi/frmbmi.h"
#include "ui/main/frmmain.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QProgressBar>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

// The fallback for ini reads that marks an absent key; SynchTimeOfIni and DataSpaceOfIni treat it
// like blank text and return their defaults.
const QString kUnset = QStringLiteral("***");

// Test probes that replace the crypto self-test and the free-space query; an empty member falls
// back to the real call.
StartupProbes &probes()
{
    static StartupProbes p;
    return p;
}

// Every return of RunConfigurationLoop assigns this, and LastConfigLoopExit reads it back.
ConfigLoopExit g_lastLoopExit = ConfigLoopExit::Ended;

bool cryptoUsable() { return probes().cryptoSelfTest ? probes().cryptoSelfTest() : CryptoSelfTest(); }

Fixed4 freeMegabytes(const QString &folder)
{
    if (probes().freeSpaceMB)
        return probes().freeSpaceMB(folder);
    Fixed4 freeMB;
    Fixed4 totalMB;
    GetDiskSpaceMB(folder, freeMB, totalMB);
    return freeMB;
}

QString iniRead(const char *section, const char *key, const QString &fallback)
{
    return ReadIniString(QString::fromLatin1(section), QString::fromLatin1(key), fallback, IniFilePath());
}

void iniWrite(const char *section, const char *key, const QString &value)
{
    WriteIniString(QString::fromLatin1(section), QString::fromLatin1(key), value, IniFilePath());
}

// The wait window's line and bar, drawn at once.
void waitStep(const QString &text, int progress)
{
    frmAttesa &wait = WaitForm();
    wait.lblDoing->setText(text);
    wait.SetProgress(progress);
    wait.Refresh();
}

// Types 102 and 103 are handled together: they share one library check in checkAdapterBacking and
// the 4 s pause after the logout in step j.
bool gatewayAdapter() { return CanHardwareType == 102 || CanHardwareType == 103; }

// The wiring between the windows and the program's own procedures.
void connectMainWindow(frmMain &main)
{
    // The user's quit goes through RequestExitFromUser, so a quit during a BMI exchange waits
    // until the exchange ends.
    SetExitHook(RequestExitFromUser);
    main.SetCommandHandler(QStringLiteral("mnSetLevel"), [] { NuovoLivelloAccesso(); });
    main.SetAutoStoreHandler(AutoStoreScannedBatteries);
    InstallBatteryStorage(main);
    InstallExportCommand(main);
    InstallTableCommands(main);
    InstallLdmCommand(main);
    // The tree opens the BMI windows through this maker.
    InstallBmiWindowFactory();
    // The tree, the rescan and the drags reach the list windows.
    InstallListWindows();
    InstallAcquisitionWindow();
    // Enter and double click edit a value; the BMI menu reaches the window.
    InstallBmiWindowEdit(main);
    InstallErrorStackPage();
    InstallPageReport();
    InstallPageValuesCommands();
}

// Steps 7 to 13: the values of the configuration file and the folders.
void readSettings()
{
    // 7.
    SynchTimeMs = SynchTimeOfIni(iniRead("Setup", "SynchTime", kUnset));

    // 8. The acquisition root.
    QDir().mkpath(AcqRootDir());
    AcqDataDir = AcqRootDir();
    // Set as soon as the root exists, so a shut-down from here on packs the databases even if a
    // later step fails.
    AcqFoldersReady = true;

    // 9. The data folder, written back when it is not an existing folder.
    const QString dataPath = iniRead("Acquisition", "DataPath", QString());
    // A configured path that is not an existing folder is replaced by the root and written back,
    // so the next start reads a usable path.
    if (!dataPath.isEmpty() && QFileInfo(dataPath).isDir())
        AcqDataDir = dataPath;
    else
        iniWrite("Acquisition", "DataPath", AcqDataDir);
    // The trailing slash lets a file name be appended directly, as AcqDataDir + LastAcqFile does
    // below.
    if (!AcqDataDir.endsWith(QLatin1Char('/')))
        AcqDataDir += QLatin1Char('/');

    // 10.-11.
    LastAcqFile = iniRead("Acquisition", "LastFile", QString());
    // A remembered file that no longer exists in the data folder is forgotten; an Excel path that
    // does not exist is cleared the same way.
    if (!LastAcqFile.isEmpty() && !FileExists(AcqDataDir + LastAcqFile))
        LastAcqFile.clear();
    ExcelAppPath = iniRead("Acquisition", "ExcelApp", QString());
    if (!ExcelAppPath.isEmpty() && !FileExists(ExcelAppPath))
        ExcelAppPath.clear();

    // 12.-13.
    DataSpaceLimit = DataSpaceLimitOf(DataSpaceOfIni(iniRead("Acquisition", "DataSpace", kUnset)),
                                      freeMegabytes(AcqDataDir));
}

// Step 15: the wait window, and the start window below it.
void showStartWindows(frmMain &main)
{
    frmAttesa &wait = WaitForm();
    wait.lblDoing->clear();
    wait.progbarDoing->setRange(0, 100);
    wait.show();
    wait.Refresh();

    frmAvvio &start = StartForm(&main);
    start.FillLabels();
    start.adjustSize();
    const QPoint inner = main.mdiArea->mapToGlobal(QPoint(0, 0));
    // The start window is centred horizontally over the MDI area and placed 500 twips below the
    // wait window, but never above the area's top edge.
    const int left = inner.x() + (main.mdiArea->width() - start.width()) / 2;
    const int top = wait.geometry().bottom() + TwipsToPxY(&main, 500);
    start.move(left, std::max(inner.y(), top));
    start.show();
    start.repaint();
}

void reportMissingIni()
{
    MsgBox(QStringLiteral("'TARVOmonitor.ini' file not found in application path!"), MsgIcon::Error, MsgButtons::Ok);
    // ExitApplication does not return in the program; callers still return false for a terminator
    // that does return.
    ExitApplication();
}

// Step d: the adapter family's availability check and its message.
bool checkAdapterBacking()
{
    bool present = false;
    QString text;
    // Type 101 checks one driver family, the gateway types a second, and every other type,
    // including an unknown one, a third.
    if (CanHardwareType == 101) {
        present = CanCheckPeakDll();
        text = QStringLiteral("Peak CAN-USB DLLs not found in application or system path!\n"
                              "You have to install Peak drivers before proceeding.");
    } else if (gatewayAdapter()) {
        present = CanCheckRemoteDll();
        text = QStringLiteral("Teq CAN DLLs not found in application or system path!\n"
                              "You have to install TEQ drivers before proceeding.");
    } else {
        present = CanCheckVectorDlls();
        text = QStringLiteral("Vector CAN DLLs not found in application or system path!\n"
                              "You have to install Vector drivers before proceeding.");
    }
    // The message is shown only when the libraries are missing; on false the caller ends the
    // program.
    if (!present)
        MsgBox(text, MsgIcon::Error, MsgButtons::Ok);
    return present;
}

} // namespace

// ---- Values of the configuration file -----------------------------------------------------

std::int16_t SynchTimeOfIni(const QString &text)
{
    // Absent, blank, unparsable or non-finite text gives 1000 ms. Other values are rounded and
    // clamped to 10..10000: "5" gives 10, "20000" gives 10000, and "12.5" gives 12.
    if (text.trimmed().isEmpty() || text == kUnset)
        return 1000;
    const std::optional<double> v = ParseIniNumber(text);
    if (!v || !std::isfinite(*v))
        return 1000;
    const double rounded = std::nearbyint(*v); // a half goes to the even neighbour
    // The clamp also keeps the value inside the int16 range before the cast.
    return std::int16_t(std::clamp(rounded, 10.0, 10000.0));
}

std::optional<Fixed4> DataSpaceOfIni(const QString &text)
{
    if (text.trimmed().isEmpty() || text == kUnset)
        return std::nullopt;
    const std::optional<double> v = ParseIniNumber(text);
    // A negative or unparsable value counts as absent, so DataSpaceLimitOf uses its default of 30.
    if (!v || *v < 0)
        return std::nullopt;
    return Fixed4::fromDouble(*v);
}

Fixed4 DataSpaceLimitOf(std::optional<Fixed4> dataSpace, Fixed4 freeMB)
{
    // Free space is counted in whole megabytes, less 10 kept in reserve. With 25.7 MB free and
    // DataSpace 30, the room is 25 - 10 = 15, so the limit is 15. With 8 MB free the room would be
    // -2, so the limit is 0.
    const Fixed4 room = Fixed4(freeMB.truncated()) - Fixed4(10);
    if (room < Fixed4(0))
        return Fixed4(0);
    return std::min(dataSpace.value_or(Fixed4(30)), room);
}

// ---- The steps ---------------------------------------------------------------------------------

void SetStartupProbes(StartupProbes p) { probes() = std::move(p); }

ConfigLoopExit LastConfigLoopExit() { return g_lastLoopExit; }

bool StartEarly()
{
    SetAppTitle(ApplicationTitle());
    // The exit handler is set before anything else, so a failure in any later step takes the
    // orderly shut-down.
    SetExitApplicationHandler(ExitApplication);

    // 1. One instance only; the lock is taken before anything is written.
    if (!TakeInstanceLock()) {
        MsgBox(QStringLiteral("You cannot start multiple instances of TARVOmonitor!"), MsgIcon::Error,
               MsgButtons::Ok);
        ElapsedMs(true);
        ExitApplication();
        // The false return stops Main when ExitApplication hands control back, as an installed
        // terminator may.
        return false;
    }

    // 2.-4.
    ElapsedMs(true);
    SetHourglass();
    InstallKeyStateFilter();
    // Leftover BMI windows 1 to 16 are unloaded and the per-BMI arrays cleared, so a new run of
    // Main in the same process starts empty.
    for (int n = 1; n <= 16; ++n)
        UnloadBmiWindow(n);
    ConstantsChanged.fill(false);
    BmiSwVersion.fill(0);
    BmiSwIntRev.fill(0);
    BmiSwDate.fill(QDate());
    BmiSerial.fill(QString());
    BatteryIdText.fill(QString());
    BatterySerial.fill(QString());
    AcqWindowOpen = false;
    BmiColumnWidth = 1000;

    // 5.
    OpenUserEventsLog();

    // 6.
    if (!FileExists(IniFilePath())) {
        reportMissingIni();
        return false;
    }

    // 7.-13.
    readSettings();

    // 14. The CAN monitor loaded but hidden; the main window shown disabled.
    WaitMs(50);
    CANmonitor();
    frmMain &main = MainForm();
    connectMainWindow(main);
    // The main window is shown but disabled, so no command runs before FinishStartup enables it.
    main.setEnabled(false);
    main.show();
    QCoreApplication::processEvents();

    // 15.-16.
    showStartWindows(main);
    waitStep(QStringLiteral("Initializing environment..."), 5);

    // 18.
    if (!FileExists(IniFilePath())) {
        // The ini file is checked a second time now that the windows are up; if it has gone, the
        // start still ends.
        reportMissingIni();
        return false;
    }

    // 19. The hash and cipher library must work (it verifies the passwords).
    if (!cryptoUsable()) {
        MsgBox(QStringLiteral("'advapi32.dll' not found in application or system path!"), MsgIcon::Error,
               MsgButtons::Ok);
        ExitApplication();
        return false;
    }

    // 20.-21.
    main.mnSaveBatteryData->setEnabled(true);
    // The start window stays 2.5 s and is then unloaded, if it is still shown.
    WaitMs(2500);
    if (StartFormLoaded() && StartForm().isVisible())
        UnloadStartForm();
    return true;
}

ConfigLoopExit RunConfigurationLoop()
{
    // A pass repeats only when the user agrees to reconfigure after BMI access is denied (step l).
    // The link is closed and AutoConfig cleared first, so the next pass shows the dialog again.
    for (;;) {
        // a.
        waitStep(QStringLiteral("Performing system configuration check..."), 10);

        // The stored configuration in force before the dialog opens on it.
        LoadStoredConfig();

        // b.
        const QString type = iniRead("CAN_HW", "Type", kUnset);
        const QString autoConfig = iniRead("Init", "AutoConfig", kUnset);
        // The dialog opens when AutoConfig is not "Done" (a first start, or after step l) and, for
        // the type TEQCANTCPIP compared in upper case, at every start.
        if (autoConfig != QLatin1String("Done") || type.toUpper() == QStringLiteral("TEQCANTCPIP")) {
            SetDefaultPointer();
            QString tag;
            {
                // The dialog lives in its own block so it is destroyed before its outcome is acted
                // on; only Tag is kept.
                frmConfiguration dialog(MainFormLoaded() ? &MainForm() : nullptr);
                DialogSeam().execDialog(dialog);
                tag = dialog.Tag;
            }
            // Cancel and a close by the frame both land here, because only "OK" goes on.
            if (tag != QLatin1String("OK")) {
                UnloadWaitForm();
                // Nothing was granted: the level functions stay off, and the
                // dictionary is there for every window that reads it.
                BmiAccessDenied = true;
                DisableLevelFunctions();
                // The dictionary is initialised here because this return comes before step h.
                InitDataPool();
                return g_lastLoopExit = ConfigLoopExit::DialogCancelled;
            }
            iniWrite("Init", "AutoConfig", QStringLiteral("Done"));
            SetHourglass();
        }

        // c. The adapter.
        const DecodedConfig config = LoadStoredConfig();
        if (!config.typeKnown)
            MsgBox(QStringLiteral("System configuration not found in .INI!\nCANpari on channel 1 selected by default."),
                   MsgIcon::Warning, MsgButtons::Ok);

        // d.
        if (!checkAdapterBacking()) {
            ExitApplication();
            return g_lastLoopExit = ConfigLoopExit::Ended;
        }

        // e. The system type.
        if (!config.systemKnown)
            MsgBox(QStringLiteral("Cannot read BMI system configuration!\nAssuming single system at 125 Kbps."),
                   MsgIcon::Error, MsgButtons::Ok);

        // f.-g.
        ShowSysConf();
        waitStep(QStringLiteral("CAN driver opening..."), 15);
        DriverOpenFailed = false;
        // A gateway value the link cannot use is named to the user, and the
        // link is not opened with it.
        if (RefuseGatewayConfiguration() || !CanOpen()) {
            DriverOpenFailed = true;
            BmiAccessDenied = true;
            DisableLevelFunctions();
        }

        // h. The dictionary, in every pass.
        WaitMs(250);
        waitStep(QStringLiteral("Initializing BMIs data pool..."), 20);
        // The dictionary is built in every pass, after a failed open too, because windows read it
        // whatever the state of the link.
        InitDataPool();

        // i.
        if (DriverOpenFailed)
            return g_lastLoopExit = ConfigLoopExit::LinkNotOpened;

        // j. Everybody out, then level 1.
        waitStep(QStringLiteral("Setting BMIs access level 0..."), 25);
        // The denial flag is cleared before the logout (-1) and the request for level 1, whose
        // outcome decides between Granted and step l.
        BmiAccessDenied = false;
        BmiSetAccessLevel(-1, false);
        if (gatewayAdapter())
            WaitMs(4000);
        if (BmiSetAccessLevel(1, false)) {
            // k.
            WaitMs(250);
            return g_lastLoopExit = ConfigLoopExit::Granted;
        }

        // l.
        const MsgAnswer answer = MsgBox(QStringLiteral("BMI access denied!\n"
                                                       "However, the system configuration may be not correctly set.\n"
                                                       "Do you want to configure the system?"),
                                        MsgIcon::Error, MsgButtons::YesNo);
        if (answer == MsgAnswer::Yes) {
            // The link is closed before the next pass opens it again in step g.
            CanClose();
            iniWrite("Init", "AutoConfig", QStringLiteral(" "));
            continue;
        }
        BmiAccessDenied = true;
        DisableLevelFunctions();
        WaitMs(250);
        return g_lastLoopExit = ConfigLoopExit::RefusedGoOn;
    }
}

bool ScanConnectedBmis()
{
    // 23.
    iniWrite("Setup", "ACTIVEBMI", QStringLiteral("ALL"));
    MbsSwVersion = 0;

    // 24.
    if (DriverOpenFailed)
        return true;
    waitStep(QStringLiteral("Searching for connected BMIs [keep pressed ESC to break]..."), 30);
    // The scan is skipped when access was denied. A shut-down that starts during the scan makes
    // this return false, and Main stops there.
    if (!BmiAccessDenied)
        MainForm().PopolaTreeView(true, kAllBmiNumbers);
    return !ExitStarted();
}

void FinishStartup()
{
    frmMain &main = MainForm();
    // 25.
    main.RestoreGeometry();

    // 26.
    frmAttesa &wait = WaitForm();
    // The wait window is shown again before it reaches 100%, because a cancelled configuration
    // dialog has already unloaded it.
    wait.show();
    waitStep(QStringLiteral("Initialization completed."), 100);
    WaitMs(500);
    QCoreApplication::processEvents();
    // Enabling the main window here ends the disabled state set in step 14.
    main.setEnabled(true);
    SetDefaultPointer();
    UnloadWaitForm();
}

void Main()
{
    if (!StartEarly())
        return;
    const ConfigLoopExit loop = RunConfigurationLoop();
    // Ended means ExitApplication has already run. A cancelled dialog skips the scan but still
    // reaches FinishStartup. LinkNotOpened reaches the scan, which returns at once.
    if (loop == ConfigLoopExit::Ended)
        return;
    if (loop != ConfigLoopExit::DialogCancelled && !ScanConnectedBmis())
        return;
    FinishStartup();
}

void AutoStoreScannedBatteries()
{
    StoragePort &port = Storage();
    // When the databases are unavailable the store is skipped and only a log line remains.
    if (!port.Available()) {
        LogUserEvent(QStringLiteral("Battery databases not available: the scanned batteries were not stored"));
        return;
    }
    // A database that cannot be opened was named to the user by the store;
    // the BMIs stay usable whatever the store's outcome.
    port.StoreScannedBatteries(PresentBmiMask);
}

} // namespace tarvo
