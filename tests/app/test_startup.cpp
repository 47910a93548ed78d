// Start-up against the simulated bench: the ways out of the configuration
// loop, the fatal errors that end the program, and the values of the
// configuration file with their defaults.

#include "appfixture.h"

#include "ui/config/frmconfiguration.h"
#include "dictionary/datapool.h"
#include "ui/dialogs/twips.h"
#include "ui/main/framelogic.h"
#include "ui/main/frmavvio.h"

#include <QAction>
#include <QDir>
#include <QLockFile>
#include <QMenu>
#include <QRadioButton>
#include <QTreeWidget>

namespace tarvo::test {
namespace {

// Exact text of the box shown when the BMIs deny access, compared whole.
const QString kDenied = QStringLiteral("BMI access denied!\nHowever, the system configuration may be not correctly "
                                       "set.\nDo you want to configure the system?");

// Collects the key of each top-level tree item in tree order, for comparison with the expected
// root nodes.
QStringList rootKeys(const QTreeWidget *tree)
{
    QStringList keys;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        keys << TreeNodeKey(tree->topLevelItem(i));
    return keys;
}

// Every frame sent to an id counts as one request.
int scanRequests(const std::vector<can_frame> &frames) { return int(frames.size()); }

class StartupTest : public ProgramTest {
protected:
    // Clicks Ok in the configuration dialog (after `before` looked at it).
    void confirmDialog(std::function<void(frmConfiguration &)> before = {})
    {
        // Replaces any earlier dialog handler; the reference dynamic_cast throws std::bad_cast if
        // a dialog other than frmConfiguration arrives, then the dialog is counted, `before` may
        // inspect or change it, and Ok is clicked as the user would.
        dialogs->onDialog = [this, before](QDialog &d) {
            auto &config = dynamic_cast<frmConfiguration &>(d);
            ++configDialogs;
            if (before)
                before(config);
            config.cmdOk_Click();
            return int(QDialog::Accepted);
        };
    }
    // Like confirmDialog, but presses Cancel and reports the dialog rejected.
    void cancelDialog(std::function<void(frmConfiguration &)> before = {})
    {
        dialogs->onDialog = [this, before](QDialog &d) {
            auto &config = dynamic_cast<frmConfiguration &>(d);
            ++configDialogs;
            if (before)
                before(config);
            config.cmdCancel_Click();
            return int(QDialog::Rejected);
        };
    }
    // Sums the frames sent to each id from 0x520 up to 0x52F; zero means no BMI was addressed on
    // the bus.
    int requestsToBmis() const
    {
        int n = 0;
        for (std::uint32_t id = 0x520; id < 0x530; ++id)
            n += scanRequests(sentTo(id));
        return n;
    }
    // Returns whether the level menu item is enabled, and fails the test if the LEVEL button or
    // the save-battery-data item disagree, so the three are checked as one.
    bool levelFunctionsEnabled()
    {
        frmMain &main = MainForm();
        const bool menu = main.mnSetLevel->isEnabled();
        EXPECT_EQ(main.ToolButton(QStringLiteral("LEVEL"))->isEnabled(), menu);
        EXPECT_EQ(main.mnSaveBatteryData->isEnabled(), menu);
        return menu;
    }

    // Raised by the handlers of confirmDialog and cancelDialog, so it stays 0 in tests that set
    // neither; WhenTheDialogShows resets it for each case.
    int configDialogs = 0;
};

// ---- The ways out of the configuration loop ------------------------------------------

TEST_F(StartupTest, LevelOneGrantedScansTheBusBuildsTheTreeAndStoresTheBatteries)
{
    // Start-up with the fixture's default configuration file and bench.
    Main();

    ASSERT_TRUE(ends.empty());
    EXPECT_EQ(LastConfigLoopExit(), ConfigLoopExit::Granted);
    EXPECT_TRUE(dialogs->shown.empty()) << dialogs->texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(configDialogs, 0); // AutoConfig Done: no dialog
    EXPECT_EQ(AppTitle(), QStringLiteral("TARVOmonitor v2.7.6"));

    // Everybody logged out, then level 1.
    EXPECT_EQ(accessRequests(2), (std::vector<int>{-1, 1}));
    EXPECT_EQ(AccessLevel, 1);
    EXPECT_TRUE(CanIsOpen());
    EXPECT_FALSE(DriverOpenFailed);
    EXPECT_FALSE(BmiAccessDenied);
    EXPECT_TRUE(DataPoolBuilt());

    frmMain &main = MainForm();
    // One root node per present BMI, then the system nodes; the mask has bits 1, 2 and 5 set,
    // (1<<1)|(1<<2)|(1<<5) = 2 + 4 + 32 = 38.
    EXPECT_EQ(rootKeys(main.treeBMI), QStringList({"BMI01", "BMI02", "BMI05", "ALL", "ACQ", "RST", "SYSENABLE"}));
    EXPECT_EQ(PresentBmiMask, (1u << 1) | (1u << 2) | (1u << 5));
    // The scanned mask is stored exactly once.
    EXPECT_EQ(storage->stores, std::vector<std::uint32_t>{PresentBmiMask});

    EXPECT_EQ(main.sbStato->panel(kPanelSysConf)->text(), QStringLiteral("Multi 250K CANpari"));
    EXPECT_EQ(main.sbStato->panel(kPanelAccLevel)->text(), QStringLiteral("Access level 1"));
    EXPECT_TRUE(main.isEnabled());
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(levelFunctionsEnabled());
    EXPECT_FALSE(WaitFormLoaded());
    EXPECT_FALSE(StartFormLoaded());
    // Both keys hold these values in the configuration file once start-up has finished.
    EXPECT_EQ(ini("Setup", "ACTIVEBMI"), QStringLiteral("ALL"));
    EXPECT_EQ(ini("Init", "AutoConfig"), QStringLiteral("Done"));
    EXPECT_TRUE(HoldsInstanceLock());
}

// Every command a user can pick once the program is up reaches its handler:
// no menu item, toolbar button or BMI node of the tree falls through to the
// "not available" line of the user-event log.
TEST_F(StartupTest, EveryMenuItemToolbarButtonAndBmiNodeReachesItsCommand)
{
    Main();
    ASSERT_TRUE(ends.empty());
    frmMain &main = MainForm();

    QStringList missing;
    QStringList reached;
    // Walks one menu recursively: separators are skipped, submenus are entered, and every leaf
    // item goes into reached, and also into missing when it has no command handler; std::function
    // lets the lambda call itself.
    std::function<void(const QString &)> walk = [&](const QString &menu) {
        for (const QString &name : main.MenuItemNames(menu)) {
            const QAction *item = main.MenuItem(name);
            // A failing ASSERT_NE returns from this lambda call only, not from the test.
            ASSERT_NE(item, nullptr) << name.toStdString();
            if (item->isSeparator())
                continue;
            if (item->menu()) {
                walk(name);
                continue;
            }
            reached << name;
            if (!main.HasCommandHandler(name))
                missing << name;
        }
    };
    for (const QString &menu : main.MenuBarNames())
        walk(menu);
    // The walk went into the submenus and to the last menu.
    EXPECT_TRUE(reached.contains(QStringLiteral("mnReadOcvTable1")));
    EXPECT_TRUE(reached.contains(QStringLiteral("mnAbout")));

    // The keys without a command of their own run items of the menus above.
    const QStringList byActiveWindow{"RESET", "FLASH", "TARGETBMI"};
    // Empty keys are skipped too; every other key must map to a non-empty command with a handler,
    // and each failure is noted as key/command.
    for (const QString &key : main.ToolButtonKeys()) {
        if (key.isEmpty() || byActiveWindow.contains(key))
            continue;
        const QString command = frmMain::ToolButtonCommand(key);
        if (command.isEmpty() || !main.HasCommandHandler(command))
            missing << key + QLatin1Char('/') + command;
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(BmiWindowFactoryInstalled());
}

// Without battery databases start-up still completes with all seven root nodes, but the scanned
// batteries are not stored and a user event says so.
TEST_F(StartupTest, WithoutBatteryDatabasesTheStoreIsSkippedAndLogged)
{
    storage->available = false;
    Main();

    ASSERT_TRUE(ends.empty());
    EXPECT_EQ(rootKeys(MainForm().treeBMI).size(), 7);
    EXPECT_TRUE(storage->stores.empty());
    EXPECT_TRUE(userEvents().contains(
        QStringLiteral("Battery databases not available: the scanned batteries were not stored")))
        << userEvents().join(QStringLiteral(" | ")).toStdString();
}

// The first pass is denied because the level 1 code is empty; the Yes answer opens the
// configuration dialog, whose hook records the state at that moment and writes the full codes so
// that the next pass is granted.
TEST_F(StartupTest, RefusedThenReconfiguredRunsAFullPassAgain)
{
    // Level 1 has no access code yet: the BMIs cannot grant it.
    WriteSecrets({kPattern0, QString(), kPattern2});
    dialogs->answers = {MsgAnswer::Yes};
    QString autoConfigAtDialog;
    bool linkOpenAtDialog = true;
    confirmDialog([&](frmConfiguration &) {
        // Read with a default that would show if the key were absent, so the expected empty value
        // means the mark was emptied before the dialog.
        autoConfigAtDialog = ProfileRead(QStringLiteral("Init"), QStringLiteral("AutoConfig"),
                                         QStringLiteral("<missing>"), IniFilePath());
        linkOpenAtDialog = CanIsOpen();
        WriteSecrets({kPattern0, kPattern1, kPattern2});
    });

    Main();

    ASSERT_TRUE(ends.empty());
    ASSERT_GE(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, kDenied);
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Error);
    EXPECT_EQ(dialogs->shown[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(dialogs->shown.size(), 1u);

    // Yes closed the link and cleared the done mark, so the dialog showed.
    EXPECT_EQ(configDialogs, 1);
    EXPECT_EQ(autoConfigAtDialog, QString());
    EXPECT_FALSE(linkOpenAtDialog);
    EXPECT_EQ(ini("Init", "AutoConfig"), QStringLiteral("Done"));

    EXPECT_EQ(LastConfigLoopExit(), ConfigLoopExit::Granted);
    // Each pass begins with a log-out, so two passes give -1, -1 and then the granted level 1.
    EXPECT_EQ(accessRequests(3), (std::vector<int>{-1, -1, 1}));
    EXPECT_EQ(AccessLevel, 1);
    EXPECT_TRUE(levelFunctionsEnabled());
    EXPECT_EQ(rootKeys(MainForm().treeBMI).size(), 7);
}

// Answering No to the denied box goes on without access: the link stays open, but no BMI is
// scanned, the tree stays empty, nothing is stored and the level functions stay disabled.
TEST_F(StartupTest, RefusedAndGoOnRunsWithoutAccessAndWithoutScan)
{
    WriteSecrets({kPattern0, QString(), kPattern2});
    dialogs->answers = {MsgAnswer::No};

    Main();

    ASSERT_TRUE(ends.empty());
    EXPECT_EQ(dialogs->texts(), QStringList{kDenied});
    EXPECT_EQ(dialogs->waitLines, QStringList{QStringLiteral("Setting BMIs access level 0...")});
    EXPECT_EQ(LastConfigLoopExit(), ConfigLoopExit::RefusedGoOn);
    EXPECT_TRUE(BmiAccessDenied);
    EXPECT_FALSE(DriverOpenFailed);
    EXPECT_TRUE(CanIsOpen());
    EXPECT_TRUE(DataPoolBuilt());
    EXPECT_FALSE(levelFunctionsEnabled());
    // No frame to any BMI id confirms that the scan did not run.
    EXPECT_EQ(requestsToBmis(), 0);
    EXPECT_EQ(MainForm().treeBMI->topLevelItemCount(), 0);
    EXPECT_TRUE(storage->stores.empty());
    EXPECT_TRUE(MainForm().isEnabled());

    // The level cannot be changed, not even through the command.
    MainForm().RunCommand(QStringLiteral("mnSetLevel"));
    EXPECT_EQ(configDialogs, 0);
    // The command sent nothing: the only request is still the start-up log-out.
    EXPECT_EQ(accessRequests(1), (std::vector<int>{-1}));

    // The link is open: the shut-down logs out and closes it.
    ExitApplication();
    // The shut-down adds its own log-out because the link is open, then closes it.
    EXPECT_EQ(accessRequests(2), (std::vector<int>{-1, -1}));
    EXPECT_FALSE(CanIsOpen());
    EXPECT_EQ(ends, std::vector<int>{0});
}

// An interface path inside a folder that does not exist keeps the link from opening; the program
// runs without the bus, still builds the data pool, and its shut-down sends no access request.
TEST_F(StartupTest, LinkNotOpenedRunsWithoutTheBus)
{
    store("CAN_HW", "Interface", QStringLiteral("unix:") + dir.file(QStringLiteral("no-such-folder/bus")));

    Main();

    ASSERT_TRUE(ends.empty());
    EXPECT_EQ(LastConfigLoopExit(), ConfigLoopExit::LinkNotOpened);
    EXPECT_TRUE(DriverOpenFailed);
    EXPECT_TRUE(BmiAccessDenied);
    EXPECT_FALSE(CanIsOpen());
    EXPECT_TRUE(DataPoolBuilt());
    EXPECT_FALSE(levelFunctionsEnabled());
    EXPECT_EQ(MainForm().treeBMI->topLevelItemCount(), 0);
    EXPECT_EQ(ini("Setup", "ACTIVEBMI"), QStringLiteral("ALL"));
    EXPECT_TRUE(MainForm().isEnabled());
    EXPECT_EQ(bench->clientCount(), 0);

    ExitApplication();
    EXPECT_TRUE(accessRequests().empty());
    EXPECT_EQ(ends, std::vector<int>{0});
}

TEST_F(StartupTest, CancelledDialogLeavesTheBusAloneButBuildsTheDictionary)
{
    // An empty AutoConfig makes the configuration dialog show, and cancelDialog closes it with
    // Cancel.
    store("Init", "AutoConfig", QString());
    BmiRetries = 0;
    cancelDialog();

    Main();

    ASSERT_TRUE(ends.empty());
    EXPECT_EQ(configDialogs, 1);
    EXPECT_EQ(LastConfigLoopExit(), ConfigLoopExit::DialogCancelled);
    // Cancelling leaves BmiRetries at the 0 set above.
    EXPECT_EQ(BmiRetries, 0);
    EXPECT_FALSE(CanIsOpen());
    EXPECT_EQ(bench->clientCount(), 0);
    EXPECT_TRUE(DataPoolBuilt());
    EXPECT_FALSE(levelFunctionsEnabled());
    EXPECT_EQ(ini("Setup", "ACTIVEBMI"), QStringLiteral("<unset>"));
    EXPECT_EQ(ini("Init", "AutoConfig"), QStringLiteral("<unset>"));
    EXPECT_TRUE(MainForm().isEnabled());
    EXPECT_FALSE(WaitFormLoaded());

    // Nothing that needs the bus runs: no access-level dialog.
    MainForm().RunCommand(QStringLiteral("mnSetLevel"));
    // The count stays 1, so the command opened no dialog at all without the bus.
    EXPECT_EQ(configDialogs, 1);

    // Quitting now packs the databases, sends no log-out, closes nothing.
    ExitApplication();
    // Packing still runs at exit, while no log-out is sent because the link never opened.
    EXPECT_EQ(storage->packs, 1);
    EXPECT_TRUE(accessRequests().empty());
    EXPECT_FALSE(DataPoolBuilt());
    EXPECT_EQ(ends, std::vector<int>{0});
}

// ---- The configuration dialog at start-up --------------------------------------------------

TEST_F(StartupTest, TheDialogOpensOnTheStoredConfiguration)
{
    store("Init", "AutoConfig", QString());
    store("CAN_HW", "Type", QStringLiteral("CANcardXL"));
    store("CAN_HW", "Channel", QStringLiteral("2"));
    store("Setup", "System", QStringLiteral("Multi-BMI-500"));
    bool cardXL = false, channel2 = false, multi = false, baud500 = false;
    // Reads the option buttons before Cancel closes the dialog, showing which stored values it
    // preselected.
    cancelDialog([&](frmConfiguration &c) {
        cardXL = c.optCANcardXL->isChecked();
        channel2 = c.optChannel2->isChecked();
        multi = c.optMultiBMI->isChecked();
        baud500 = c.optBaud500K->isChecked();
    });

    Main();

    EXPECT_TRUE(dialogs->shown.empty()); // decoded silently
    EXPECT_TRUE(cardXL);
    EXPECT_TRUE(channel2);
    EXPECT_TRUE(multi);
    EXPECT_TRUE(baud500);
}

TEST_F(StartupTest, WhenTheDialogShows)
{
    struct Case {
        const char *autoConfig;
        const char *type;
        int dialogs;
    };
    // The dialog shows unless AutoConfig is exactly "Done", and it always shows for TEQCANTCPIP.
    const Case cases[] = {
        {"Done", "CANpari", 0},
        {"done", "CANpari", 1},     // compared with case
        {"", "CANpari", 1},         // unset
        {"Done", "TEQCANTCPIP", 1}, // the TCP/IP gateway always asks
    };
    for (const Case &c : cases) {
        // Labels any failure with the case it belongs to.
        SCOPED_TRACE(std::string(c.autoConfig) + " / " + c.type);
        // Resets the program state so that each Main starts fresh.
        ResetApplicationState();
        store("Init", "AutoConfig", QString::fromLatin1(c.autoConfig));
        store("CAN_HW", "Type", QString::fromLatin1(c.type));
        configDialogs = 0;
        cancelDialog();
        Main();
        EXPECT_EQ(configDialogs, c.dialogs);
        // Without a dialog the loop is granted; with one, the cancel ends it as DialogCancelled.
        EXPECT_EQ(LastConfigLoopExit(), c.dialogs ? ConfigLoopExit::DialogCancelled : ConfigLoopExit::Granted);
    }
}

// Confirming writes the done mark, and the settings the dialog shows are the ones that run.
TEST_F(StartupTest, ConfirmedDialogMarksTheConfigurationDone)
{
    store("Init", "AutoConfig", QString());
    confirmDialog();

    Main();

    EXPECT_EQ(configDialogs, 1);
    EXPECT_EQ(ini("Init", "AutoConfig"), QStringLiteral("Done"));
    EXPECT_EQ(LastConfigLoopExit(), ConfigLoopExit::Granted);
    // What the dialog confirmed is what runs: the stored multi-BMI system.
    EXPECT_EQ(ini("Setup", "System"), QStringLiteral("Multi-BMI"));
    EXPECT_EQ(MainForm().sbStato->panel(kPanelSysConf)->text(), QStringLiteral("Multi 250K CANpari"));
}

// ---- Adapter and system type -----------------------------------------------------------------

TEST_F(StartupTest, UnknownTypeAndSystemFallBackWithTheirBoxes)
{
    // An unknown adapter type and a system text that differs only in case each show their own box,
    // and the values fall back.
    store("CAN_HW", "Type", QStringLiteral("CANpariX"));
    store("Setup", "System", QStringLiteral("multi-bmi")); // exact text only

    Main();

    ASSERT_TRUE(ends.empty());
    ASSERT_GE(dialogs->shown.size(), 2u);
    EXPECT_EQ(dialogs->shown[0].text,
              QStringLiteral("System configuration not found in .INI!\nCANpari on channel 1 selected by default."));
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Warning);
    EXPECT_EQ(dialogs->shown[1].text,
              QStringLiteral("Cannot read BMI system configuration!\nAssuming single system at 125 Kbps."));
    EXPECT_EQ(dialogs->shown[1].icon, MsgIcon::Error);
    EXPECT_EQ(CanHardwareType, 3);
    // The box speaks of channel 1 while CanChannel is 0: channels count from 0 inside the program.
    EXPECT_EQ(CanChannel, 0);
    EXPECT_EQ(SystemType, 0);
    EXPECT_FALSE(MultiBmiSystem);
    EXPECT_EQ(MainForm().sbStato->panel(kPanelSysConf)->text(), QStringLiteral("Single 125K CANpari"));
}

TEST_F(StartupTest, TypeInAnyCaseSelectsTheAdapterAndItsChannel)
{
    // The type matches in any case, and the stored channel 2 becomes CanChannel 1, shown as CH2 in
    // the status bar.
    store("CAN_HW", "Type", QStringLiteral("cancardxle"));
    store("CAN_HW", "Channel", QStringLiteral("2"));
    store("Setup", "System", QStringLiteral("Multi-BMI-125"));

    Main();

    ASSERT_TRUE(ends.empty());
    EXPECT_TRUE(dialogs->shown.empty()) << dialogs->texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(CanHardwareType, 43);
    EXPECT_EQ(CanChannel, 1);
    EXPECT_EQ(SystemType, 3);
    EXPECT_EQ(MainForm().sbStato->panel(kPanelSysConf)->text(), QStringLiteral("Multi 125K CANcardXLe CH2"));
}

// ---- Fatal errors end the program ---------------------------------------------------------------

TEST_F(StartupTest, MissingAdapterBackingEndsTheProgram)
{
    // A PeakUSB type with a bare unix: interface shows the missing-driver box and ends the loop as
    // Ended, before the data pool is built and with the instance lock released.
    store("CAN_HW", "Type", QStringLiteral("PeakUSB"));
    store("CAN_HW", "Interface", QStringLiteral("unix:"));

    Main();

    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("Peak CAN-USB DLLs not found in application or system "
                                                           "path!\nYou have to install Peak drivers before proceeding.")});
    EXPECT_EQ(LastConfigLoopExit(), ConfigLoopExit::Ended);
    EXPECT_EQ(ends, std::vector<int>{0});
    EXPECT_TRUE(ExitStarted());
    EXPECT_FALSE(DataPoolBuilt());
    EXPECT_FALSE(HoldsInstanceLock());
}

TEST_F(StartupTest, ASecondInstanceEndsWithoutTouchingTheFirst)
{
    // The test takes the instance lock first, as a running instance would.
    QLockFile first(ProgramPath(QStringLiteral("TARVOmonitor.lock")));
    ASSERT_TRUE(first.tryLock(0));
    // A prior log lets the test show that the second instance neither writes to it nor makes a
    // backup.
    const QStringList firstLog{QStringLiteral("---- User Events Log File"), QStringLiteral("---- first"), QString(),
                               QStringLiteral("10:00:00 the first instance")};
    ASSERT_TRUE(WriteTextFile(ProgramPath(QStringLiteral("UserEvents.log")), firstLog));

    Main();

    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("You cannot start multiple instances of TARVOmonitor!")});
    EXPECT_EQ(ends, std::vector<int>{0});
    EXPECT_EQ(ReadTextFile(ProgramPath(QStringLiteral("UserEvents.log"))), firstLog);
    EXPECT_FALSE(QFile::exists(ProgramPath(QStringLiteral("UserEvents_bak.log"))));
    EXPECT_EQ(storage->packs, 0);
    EXPECT_TRUE(first.isLocked());
    EXPECT_EQ(bench->clientCount(), 0);
}

TEST_F(StartupTest, MissingConfigurationFileEndsBeforeAnyDatabaseStep)
{
    // Without the configuration file the program ends after its box, before anything is packed or
    // the acquisition root is created.
    ASSERT_TRUE(QFile::remove(IniFilePath()));

    Main();

    EXPECT_EQ(dialogs->texts(),
              QStringList{QStringLiteral("'TARVOmonitor.ini' file not found in application path!")});
    EXPECT_EQ(ends, std::vector<int>{0});
    EXPECT_EQ(storage->packs, 0);
    EXPECT_FALSE(QDir(AcqRootDir()).exists());
}

TEST_F(StartupTest, UnusableCryptoLibraryEndsTheProgram)
{
    // The first probe reports failure, which leads to the crypto library box; the second answers
    // free space with freeMB.
    SetStartupProbes({[] { return false; }, [this](const QString &) { return freeMB; }});

    Main();

    EXPECT_EQ(dialogs->texts(),
              QStringList{QStringLiteral("'advapi32.dll' not found in application or system path!")});
    EXPECT_EQ(ends, std::vector<int>{0});
    EXPECT_EQ(storage->packs, 1); // the acquisition root was known by then
    EXPECT_EQ(bench->clientCount(), 0);
}

TEST_F(StartupTest, DecliningOldBmiSoftwareEndsThroughTheShutDown)
{
    // BMI 7 is identified last, with software value 0x14, which counts as old; Yes answers its
    // warning and No declines the second one.
    bench->addBmi(IdentityBmi(7, 0x14)); // identified last, old software
    dialogs->answers = {MsgAnswer::Yes, MsgAnswer::No};

    Main();

    ASSERT_EQ(dialogs->shown.size(), 2u);
    EXPECT_TRUE(dialogs->shown[0].text.startsWith(QStringLiteral("BMI7 - Warning:")));
    EXPECT_TRUE(dialogs->shown[1].text.startsWith(
        QStringLiteral("Warning: you are using a new version of TARVOmonitor with an old version of BMI software.\r\n")));
    EXPECT_EQ(ends, std::vector<int>{0});
    EXPECT_TRUE(storage->stores.empty());
    // Log-out, level 1, then the log-out of the shut-down that the No started.
    EXPECT_EQ(accessRequests(3), (std::vector<int>{-1, 1, -1}));
    EXPECT_FALSE(CanIsOpen());
    EXPECT_EQ(MainForm().treeBMI->topLevelItemCount(), 0);
}

// ---- Values of the configuration file --------------------------------------------------------------

TEST(IniValues, SynchTime)
{
    // Text that is not a number gives 1000, values are kept within 10..10000, and fractions are
    // rounded with halves to the even number: 12.5 gives 12, 13.5 gives 14 and 99.6 gives 100.
    const std::pair<const char *, int> cases[] = {
        {"***", 1000}, {"", 1000},   {"abc", 1000},     {"250", 250},   {"5", 10},    {"20000", 10000},
        {"-7", 10},    {"12.5", 12}, {"13.5", 14},      {"99.6", 100},  {"1e9", 10000}, {"99999999999", 10000},
    };
    for (const auto &[text, ms] : cases)
        EXPECT_EQ(SynchTimeOfIni(QString::fromLatin1(text)), ms) << text;
}

TEST(IniValues, DataSpaceLimit)
{
    struct Case {
        const char *dataSpace;
        int freeMB;
        double limit;
    };
    // For example, 100 requested with 500 MB free gives 100 but with 60 MB free gives 50, while
    // "-1" or "lots" with 500 MB free gives 30.
    const Case cases[] = {
        {"***", 25, 15},   {"***", 8, 0},     {"100", 500, 100}, {"-1", 500, 30},  {"-5", 500, 30},
        {"lots", 500, 30}, {"100", 60, 50},   {"0", 500, 0},     {"***", 10, 0},   {"12.5", 500, 12.5},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DataSpaceLimitOf(DataSpaceOfIni(QString::fromLatin1(c.dataSpace)), Fixed4(c.freeMB)),
                  *Fixed4::fromDouble(c.limit))
            << c.dataSpace << " with " << c.freeMB << " MB free";
    // Only whole free megabytes count.
    EXPECT_EQ(DataSpaceLimitOf(std::nullopt, Fixed4::fromUnits(259999)), Fixed4(15));
}

TEST_F(StartupTest, ValuesThatAreNoNumbersNeverStopStartUp)
{
    // None of these values is a number, and the width is far out of range, yet start-up must show
    // no box and be granted.
    store("Setup", "SynchTime", QStringLiteral("fast"));
    store("Acquisition", "DataSpace", QStringLiteral("plenty"));
    store("CAN_HW", "Type", QStringLiteral("CANcardX"));
    store("CAN_HW", "Channel", QStringLiteral("first"));
    store("GUI", "MainWindowState", QStringLiteral("9"));
    store("GUI", "MainWindowLeft", QStringLiteral("left"));
    store("GUI", "MainWindowWidth", QStringLiteral("-99999999999"));
    // With 25 MB free the unreadable data space gives the 15 checked below.
    freeMB = Fixed4(25);

    Main();

    ASSERT_TRUE(ends.empty());
    EXPECT_TRUE(dialogs->shown.empty()) << dialogs->texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(LastConfigLoopExit(), ConfigLoopExit::Granted);
    EXPECT_EQ(SynchTimeMs, 1000);
    EXPECT_EQ(DataSpaceLimit, Fixed4(15));
    EXPECT_EQ(CanHardwareType, 2);
    EXPECT_EQ(CanChannel, 0);
    EXPECT_TRUE(MainForm().isEnabled());
    // The width that is a number, far below any usable one, gives the
    // smallest usable width; the left that is none leaves the place alone.
    EXPECT_EQ(MainForm().width(), TwipsToPxX(&MainForm(), kMinFrameWidthTwips));
}

TEST_F(StartupTest, AcquisitionFolders)
{
    const QString data = dir.file(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(data));
    QFile last(data + QStringLiteral("/run1.txt"));
    ASSERT_TRUE(last.open(QIODevice::WriteOnly));
    last.close();
    store("Acquisition", "DataPath", data);
    store("Acquisition", "LastFile", QStringLiteral("run1.txt"));
    // An ExcelApp path that does not exist leaves ExcelAppPath empty.
    store("Acquisition", "ExcelApp", dir.file(QStringLiteral("no-such-program")));
    // 5 is below the minimum, so it becomes 10, as in the SynchTime table.
    store("Setup", "SynchTime", QStringLiteral("5"));

    // StartEarly runs the early part of start-up only, so the main window is still disabled when
    // it returns.
    ASSERT_TRUE(StartEarly());
    EXPECT_EQ(AcqDataDir, data + QLatin1Char('/'));
    EXPECT_EQ(LastAcqFile, QStringLiteral("run1.txt"));
    EXPECT_EQ(ExcelAppPath, QString());
    EXPECT_EQ(SynchTimeMs, 10);
    EXPECT_TRUE(QDir(AcqRootDir()).exists());
    EXPECT_FALSE(MainForm().isEnabled()); // enabled only at the end of start-up

    // A data path that is not a folder is replaced by the acquisition root,
    // and the last file is forgotten when it is not there.
    ResetApplicationState();
    store("Acquisition", "DataPath", dir.file(QStringLiteral("gone")));
    store("Acquisition", "LastFile", QStringLiteral("run2.txt"));
    ASSERT_TRUE(StartEarly());
    EXPECT_EQ(AcqDataDir, AcqRootDir());
    // The replacement is also written back to the configuration file.
    EXPECT_EQ(ini("Acquisition", "DataPath"), AcqRootDir());
    EXPECT_EQ(LastAcqFile, QString());
}

} // namespace
} // namespace tarvo::test
