// The main window frame: menus, toolbar, dock, the level functions, the
// configuration panel, geometry in [GUI], the exit question, the command
// dispatch, the configuration command, help and documents, About and the
// Windows menu.
#include "ui/main/frmavvio.h"
#include "can/canlink.h"
#include "ui/main/frmmain.h"

#include "core/eventlog.h"
#include "core/globals.h"
#include "core/ini.h"
#include "core/utilities.h"
#include "ui/config/frmconfiguration.h"
#include "can/canmonitor.h"
#include "common/testsupport.h"
#include "ui/dialogs/frmselectbmis.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QCoreApplication>
#include <QDockWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QTreeWidget>

#include <cmath>
#include <ostream>

using namespace tarvo;

namespace {

// Gives every frame test a fresh frmMain together with a temporary program folder, a scoped clock
// and scripted message boxes. SetUp sets the global state the frame reads. TearDown puts back each
// global hook and flag that a test may have changed, so no test sees what an earlier one left
// behind.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test starts at access level 1. The level-gated tests below raise or lower it
        // themselves, and TearDown sets it to -1.
        AccessLevel = 1;
        // With no BMI marked as changed, the exit question is the plain one. FrameExit checks how
        // marks change its text.
        ConstantsChanged.fill(false);
        // Replaces the desktop opener so no real program is started. Each call records the path
        // and the application status text at that moment, then returns openerWorks, so a test can
        // make the opener fail.
        SetDocumentOpener([this](const QString &path) {
            opened << path;
            // The text is read during the call because LogFilesWithTheirStatusText expects it to
            // be set while opening and empty afterwards.
            statusWhileOpening << main.sbStato->panel(kPanelApp)->text();
            return openerWorks;
        });
    }
    // The order matters: hooks and link operations are cleared first, then the CAN monitor and
    // start form that some tests create are unloaded, and only then are the flags reset.
    void TearDown() override
    {
        SetExitHook(nullptr);
        SetDocumentOpener(nullptr);
        // An empty set removes the link operations that SysConfCommand installs.
        SetConfigLinkOps({});
        UnloadCANmonitor();
        UnloadStartForm();
        ConstantsChanged.fill(false);
        AccessLevel = -1;
    }

    // Reads a key of the [GUI] section with "<unset>" as the default, so a missing key is distinct
    // from an empty value.
    QString ini(const char *key) const
    {
        return ReadIniString(QStringLiteral("GUI"), QString::fromLatin1(key), QStringLiteral("<unset>"),
                             IniFilePath());
    }
    // Writes the value as raw text, which lets the restore cases store things that are not
    // numbers, such as "wide" or "1e30".
    void storeGui(const char *key, const char *value)
    {
        WriteIniString(QStringLiteral("GUI"), QString::fromLatin1(key), QString::fromLatin1(value), IniFilePath());
    }
    // Gets the message part of each user-event line by dropping the 9-character "hh:nn:ss "
    // prefix. Lines of 9 characters or fewer are skipped. For example "12:00:01 Command..." gives
    // "Command...".
    QStringList logEntries() const
    {
        QStringList out;
        for (const QString &line : ReadTextFile(ProgramPath(QStringLiteral("UserEvents.log"))))
            if (line.size() > 9)
                out << line.mid(9); // after "hh:nn:ss "
        return out;
    }
    // Sends the activation event synchronously, because the frame stores no geometry until its
    // first activation.
    void activate()
    {
        QEvent e(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&main, &e);
    }
    // Pixels to twips at the window's logical DPI, rounded to the nearest integer. At 96 DPI, 720
    // px gives 720 * 1440 / 96 = 10800 twips.
    int twipsX(int px) const { return int(std::lround(px * 1440.0 / main.logicalDpiX())); }
    int twipsY(int px) const { return int(std::lround(px * 1440.0 / main.logicalDpiY())); }
    // Twips to pixels at the same DPI. At 96 DPI, 9000 twips gives 9000 * 96 / 1440 = 600 px.
    int pxX(double twips) const { return int(std::lround(twips * main.logicalDpiX() / 1440.0)); }
    int pxY(double twips) const { return int(std::lround(twips * main.logicalDpiY() / 1440.0)); }

    // Members are built in declaration order and destroyed in reverse. So the temporary folder,
    // clock and scripted dialogs exist before main is built and still exist while it is destroyed.
    test::TempProgramDir dir;
    test::ScopedClock clock;
    test::ScopedDialogs dialogs;
    QStringList opened;
    QStringList statusWhileOpening;
    // Read by the opener on each call. A test sets it to false to make the desktop refuse the
    // file.
    bool openerWorks = true;
    // Declared last so the frame's constructor and destructor run while the folder and dialog
    // scripting are in place.
    frmMain main;
};

// ---- Menus -------------------------------------------------------------------------

struct MenuRow {
    // The action's object name, compared exactly.
    const char *name;
    // For a separator row the name is still checked, because separators carry object names too.
    const char *caption; // nullptr: separator
};

// The expected menu bar in order: each top-level menu with its items. Captions are compared
// character for character, trailing spaces included.
const std::vector<std::pair<MenuRow, std::vector<MenuRow>>> kMenuTable = {
    {{"mnFile", "&File "},
     {{"mnSaveLDM", "Save lifedata memory (LDM)"},
      {"mnSaveBatteryData", "Save service battery data"},
      {"mnSaveDatabaseData", "Save TARVO database"},
      {"mndis1", nullptr},
      {"mnQuit", "Quit        "}}},
    {{"mnBMI", "&BMI "},
     {{"mnBMIpageLoad", "Load page"},
      {"mnBMIpageSave", "Save page"},
      {"mnBMIpageSend", "Send values to BMI"},
      {"mndis2", nullptr},
      {"mnBMIonlyActive", "Show only active faults"},
      {"mndis3", nullptr},
      {"mnBMIresetFaults", "Reset faults        "},
      {"mnBMIupdateConst", "Update constants        "},
      {"mndis300", nullptr},
      {"mnBMIEEPROMvers", "BMI identification"},
      {"mndis350", nullptr},
      {"mnStorePwr", "Store power meth. values"},
      {"mn351", nullptr},
      {"mnOCVEXTRA", "OCV extrapolation"}}},
    {{"mnAllBMIs", "&All BMIs "},
     {{"mnAllBMIresetFaults", "Reset all faults        "},
      {"mnAllBMIupdateConst", "Update all constants        "},
      {"mndis4", nullptr},
      {"mnAllBMIsRemoveValues", "Remove selected values        "},
      {"mnAllBMIsSelectAllValues", "Select all values        "},
      {"mndis5", nullptr},
      {"mnAllClearList", "Clear list        "},
      {"mnAllLoadList", "Load list        "},
      {"mnAllSaveList", "Save list        "},
      {"mndis6", nullptr},
      {"mnAllBMIsSelectBMIs", "Select target BMIs        "},
      {"mndis7", nullptr},
      {"mnAllBMIsAutoUpdating", "Auto updating        "},
      {"mndis71", nullptr},
      {"mnAllBMIsShowReceipe", "Show Recipe from file"},
      {"mnAllBMIsSaveReceipe", "Save Recipe from one BMI to file"},
      {"mnAllBMIsDownloadReceipe", "Download Recipe from file to all BMI "}}},
    {{"mnDataAcquisition", "&Data acquisition "},
     {{"mnAcqRemoveValues", "Remove selected values        "},
      {"mnAcqSelectAllValues", "Select all values        "},
      {"mndis8", nullptr},
      {"mnAcqClearList", "Clear list        "},
      {"mnAcqLoadList", "Load list        "},
      {"mnAcqSaveList", "Save list        "},
      {"mndis9", nullptr},
      {"mnAcqSelectBMIs", "Select target BMIs        "},
      {"mndis10", nullptr},
      {"mnAcqRefresh", "Refresh during acquisition        "},
      {"mnAcqFile", "Open last acquired data file        "}}},
    {{"mnSystem", "&System "},
     {{"mnSetLevel", "Set access level        "},
      {"mnSystemRescan", "Rescan        "},
      {"mndis11", nullptr},
      {"mnSysConf", "System configuration"}}},
    {{"mnOptions", "&Options "},
     {{"mnUserLogFile", "Open user events log file        "},
      {"mnLogFile", "Open CAN/BMI events log file        "},
      {"mndis100", nullptr},
      {"mnCANmonitor", "CAN monitor        "}}},
    {{"mnWindows", "&Windows "},
     {{"mnWinHtile", "Tile horizontally"},
      {"mnWinVtile", "Tile vertically"},
      {"mnWinCascade", "Cascade"},
      {"mnWinIconsArrange", "Arrange icons"}}},
    {{"mnHelp", "&Help"},
     {{"mnErrListEng", "Errors list description (english)"},
      {"mnuTMHelp", "TARVOmonitor Help              F1"},
      {"mndis90", nullptr},
      {"mnAbout", "About TARVOmonitor..."}}},
};

// Items of the submenu reached from mnOCVEXTRA. It is checked on its own because the bar walk only
// covers the first level. Captions are compared exactly as written, leading slashes included.
const std::vector<MenuRow> kOcvItems = {
    {"mnClearAll3Curves", "Clear All 3 Curves"},
    {"mnReadOcvTable1", "Read ocv table 1"},
    {"mnReadOcvTable2", "//(Read ocv table 2"},
    {"mnReadOcvTable3", "//Read ocv table 3"},
    {"mnReadCurrentsVoltagesTable1", "Read currents voltages table 1"},
    {"mnReadCurrentsVoltagesTable2", "//Read currents voltages table 2"},
    {"mnReadCurrentsVoltagesTable3", "//Read currents voltages table 3"},
};

// Compares a menu's actions with the rows in order. The count is an ASSERT, so a wrong count ends
// only this helper and no out-of-range index is read. Every action, separators too, must have no
// shortcut, so "F1" in the help caption is plain text.
void expectItems(const QMenu *menu, const std::vector<MenuRow> &rows)
{
    const QList<QAction *> actions = menu->actions();
    ASSERT_EQ(actions.size(), qsizetype(rows.size())) << menu->objectName().toStdString();
    for (size_t i = 0; i < rows.size(); ++i) {
        const QAction *a = actions[qsizetype(i)];
        EXPECT_EQ(a->objectName(), QString::fromLatin1(rows[i].name));
        EXPECT_EQ(a->isSeparator(), rows[i].caption == nullptr) << rows[i].name;
        if (rows[i].caption) {
            EXPECT_EQ(a->text(), QString::fromLatin1(rows[i].caption)) << rows[i].name;
        }
        EXPECT_TRUE(a->shortcut().isEmpty()) << rows[i].name;
    }
}

// Walks the bar's actions against kMenuTable and requires Menu(name) to return the same QMenu the
// bar holds. It also gathers the separator names in table order.
TEST_F(FrameTest, MenuBarWithExactCaptionsInOrder)
{
    const QList<QAction *> bar = main.menuBar()->actions();
    ASSERT_EQ(bar.size(), qsizetype(kMenuTable.size()));
    QStringList separators;
    for (size_t m = 0; m < kMenuTable.size(); ++m) {
        const auto &[menuRow, items] = kMenuTable[m];
        EXPECT_EQ(bar[qsizetype(m)]->text(), QString::fromLatin1(menuRow.caption));
        const QMenu *menu = bar[qsizetype(m)]->menu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu, main.Menu(QString::fromLatin1(menuRow.name)));
        expectItems(menu, items);
        for (const MenuRow &r : items)
            if (!r.caption)
                separators << QString::fromLatin1(r.name);
    }
    // The OCV submenu sits under an item of the BMI menu, so it is checked apart from the bar.
    expectItems(main.Menu(QStringLiteral("mnOCVEXTRA")), kOcvItems);
    // The separator names in the order the menus hold them, across all menus.
    EXPECT_EQ(separators, QStringList({"mndis1", "mndis2", "mndis3", "mndis300", "mndis350", "mn351", "mndis4",
                                       "mndis5", "mndis6", "mndis7", "mndis71", "mndis8", "mndis9", "mndis10",
                                       "mndis11", "mndis100", "mndis90"}));
}

// States right after construction. Only the names listed are disabled, checked or checkable, and
// every other item must show the opposite.
TEST_F(FrameTest, MenuStatesWhenCreated)
{
    const QStringList disabled{"mnBMI", "mnAllBMIs", "mnDataAcquisition", "mnBMIpageLoad", "mnBMIpageSave",
                               "mnBMIpageSend"};
    const QStringList checked{"mnBMIonlyActive", "mnAcqRefresh"};
    // mnAllBMIsAutoUpdating is checkable but starts unchecked, because it is absent from the
    // checked list.
    const QStringList checkable{"mnBMIonlyActive", "mnAcqRefresh", "mnAllBMIsAutoUpdating"};
    for (const auto &[menuRow, items] : kMenuTable) {
        // The top-level menu's own action follows the same disabled list as its items.
        const QAction *menuAction = main.MenuItem(QString::fromLatin1(menuRow.name));
        ASSERT_NE(menuAction, nullptr);
        EXPECT_EQ(menuAction->isEnabled(), !disabled.contains(QString::fromLatin1(menuRow.name))) << menuRow.name;
        for (const MenuRow &r : items) {
            // Separators carry no state worth checking.
            if (!r.caption)
                continue;
            const QString name = QString::fromLatin1(r.name);
            const QAction *a = main.MenuItem(name);
            ASSERT_NE(a, nullptr) << r.name;
            EXPECT_EQ(a->isEnabled(), !disabled.contains(name)) << r.name;
            EXPECT_EQ(a->isChecked(), checked.contains(name)) << r.name;
            EXPECT_EQ(a->isCheckable(), checkable.contains(name)) << r.name;
        }
    }
    // The OCV items are enabled even though the BMI menu that holds them starts disabled.
    for (const MenuRow &r : kOcvItems)
        EXPECT_TRUE(main.MenuItem(QString::fromLatin1(r.name))->isEnabled()) << r.name;
}

// ---- Toolbar, pictures, dock ------------------------------------------------------------

TEST_F(FrameTest, ToolbarButtonsWithKeysPicturesAndTooltips)
{
    // key is the ToolButton lookup key, image is the imglstPuls key, and tip is the exact tooltip.
    // A null image marks a separator.
    struct Button {
        const char *key, *image, *tip;
    };
    const Button buttons[] = {
        {"RESET", "MEDICINE", "reset the faults of the current BMI window"},
        {"FLASH", "PALLOTTOLIERE", "update the constants into FLASH memory"},
        {"", nullptr, nullptr},
        {"DELVAL", "ICS", "remove the selected items from the values list"},
        {"LISTCLEAR", "CLEARLIST", "clear the current values list"},
        {"LISTLOAD", "LOADLIST", "load a values list file"},
        {"LISTSAVE", "SAVELIST", "save the current values list into a file"},
        {"TARGETBMI", "TARGETBMI", "select the target BMIs"},
        {"", nullptr, nullptr},
        {"CALLEXCEL", "GRIGLIA", "view the last acquired data file with Microsoft Excel"},
        {"", nullptr, nullptr},
        {"LEVEL", "CHIAVE", "change the BMI access level"},
        {"RESCAN", "BACCHETTA", "rescan the BMI system"},
        {"SYSCONF", "CAVO", "system configuration"},
        {"", nullptr, nullptr},
        {"LOGUSER", "PERSONA", "open the user events log file"},
        {"LOGERROR", "PERICOLO", "open the CAN_BMI error log file"},
        {"CANMON", "OCCHIO", "open the low-level CAN message monitor window"},
        {"", nullptr, nullptr},
        {"BATTERYDATA", "BATTERYDATA", "save all BMI values to a file"},
        {"", nullptr, nullptr},
        {"DBLDM", "DB1", "save lifedata memory (LDM) file"},
        {"DBSERVICE", "DB3", "save service battery data"},
        {"DBBATTERY", "DB2", "save TARVO database"},
    };
    // All toolbar actions in order, separators included, so the positions of the separators are
    // checked too.
    const QList<QAction *> actions = main.tbStrumenti->actions();
    ASSERT_EQ(actions.size(), qsizetype(std::size(buttons)));
    for (size_t i = 0; i < std::size(buttons); ++i) {
        const Button &b = buttons[i];
        const QAction *a = actions[qsizetype(i)];
        EXPECT_EQ(a->isSeparator(), b.image == nullptr) << i;
        if (!b.image)
            continue;
        // Looking up the key must give back this very action, not an equal one.
        EXPECT_EQ(a, main.ToolButton(QString::fromLatin1(b.key))) << b.key;
        EXPECT_EQ(a->toolTip(), QString::fromLatin1(b.tip)) << b.key;
        EXPECT_TRUE(a->isEnabled()) << b.key;
        // The button's picture key must be in the toolbar picture list, and the action must carry
        // a non-null icon.
        EXPECT_TRUE(main.imglstPuls.contains(QString::fromLatin1(b.image))) << b.image;
        EXPECT_FALSE(a->icon().isNull()) << b.key;
    }
    // An unknown key gives nullptr rather than a placeholder action.
    EXPECT_EQ(main.ToolButton(QStringLiteral("NOPE")), nullptr);
}

// Checks each picture list for its key count, its picture size, and that every picture is drawn
// and distinct from the others in its list.
TEST_F(FrameTest, PictureListsHoldADrawnPictureOfItsOwnPerKey)
{
    struct List {
        const char *name;
        const ImageList &images;
        int count;
        QSize size;
    };
    const List lists[] = {{"imglstPuls", main.imglstPuls, 20, QSize(20, 20)},
                          {"imglstTree", main.imglstTree, 18, QSize(16, 16)},
                          {"imglstTabs", main.imglstTabs, 12, QSize(16, 16)}};
    for (const List &l : lists) {
        const QStringList keys = l.images.keys();
        EXPECT_EQ(keys.size(), l.count) << l.name;
        // Indexed by the picture's raw pixel bytes, so two keys with identical pictures are
        // caught.
        QHash<QString, QString> byLook; // the picture's pixels -> its key
        for (const QString &key : keys) {
            // Converted to ARGB32 so the alpha test and the byte comparison do not depend on how
            // the picture is stored.
            const QImage image = l.images.picture(key).toImage().convertToFormat(QImage::Format_ARGB32);
            EXPECT_EQ(image.size(), l.size) << l.name << ' ' << key.toStdString();
            // Drawn: visible pixels of more than one colour (a tile and its
            // mark, or a theme's picture).
            QSet<QRgb> colours;
            // Only pixels with alpha of 128 or more count as visible, so a faint edge does not
            // make a blank picture look drawn.
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(image.pixel(x, y)) >= 128)
                        colours.insert(image.pixel(x, y));
            // At least two visible colours, so a plain filled square fails.
            EXPECT_GE(colours.size(), 2) << l.name << ' ' << key.toStdString();
            // Each key looks different from every other key of its list.
            const QString look = QString::fromLatin1(
                QByteArray(reinterpret_cast<const char *>(image.constBits()), int(image.sizeInBytes())).toBase64());
            // On a clash the message names the earlier key with the same pixels.
            EXPECT_FALSE(byLook.contains(look))
                << l.name << ": " << key.toStdString() << " looks like " << byLook.value(look).toStdString();
            byLook.insert(look, key);
        }
    }
    // An unknown key gives a null picture.
    EXPECT_TRUE(main.imglstTree.picture(QStringLiteral("NOPE")).isNull());
}

// The dock must sit at the left, hold the BMI tree with no items, not be closable, and leave the
// enable timer stopped at its 100 ms interval.
TEST_F(FrameTest, DockWithAnEmptyTreeAtTheLeft)
{
    main.resize(1000, 700);
    main.show();
    EXPECT_EQ(main.dockWidgetArea(main.picDock), Qt::LeftDockWidgetArea);
    EXPECT_EQ(main.picDock->widget(), main.treeBMI);
    EXPECT_EQ(main.treeBMI->topLevelItemCount(), 0);
    EXPECT_EQ(main.treeBMI->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(main.treeBMI->rootIsDecorated());
    EXPECT_FALSE(main.picDock->features() & QDockWidget::DockWidgetClosable);
    // About 2000 twips wide, never narrower than 1000.
    EXPECT_NEAR(main.picDock->width(), pxX(2000), pxX(300));
    // The tree's minimum width is at least 1000 twips, which is about 67 px at 96 DPI.
    EXPECT_GE(main.treeBMI->minimumWidth(), pxX(1000));
    EXPECT_FALSE(main.tmrSysEnab->isActive());
    EXPECT_EQ(main.tmrSysEnab->interval(), 100);
}

// ---- Level functions and the configuration panel -------------------------------------------------

TEST_F(FrameTest, LevelFunctionsGoTogether)
{
    // The three items the level functions switch, read together so one comparison covers all of
    // them.
    const auto states = [this] {
        return std::array<bool, 3>{main.mnSetLevel->isEnabled(), main.ToolButton(QStringLiteral("LEVEL"))->isEnabled(),
                                   main.mnSaveBatteryData->isEnabled()};
    };
    EXPECT_EQ(states(), (std::array<bool, 3>{true, true, true}));
    // The free functions act on this test's frame, as the states it reads show.
    DisableLevelFunctions();
    EXPECT_EQ(states(), (std::array<bool, 3>{false, false, false}));
    // Nothing else is touched.
    EXPECT_TRUE(main.MenuItem(QStringLiteral("mnSaveDatabaseData"))->isEnabled());
    EXPECT_TRUE(main.ToolButton(QStringLiteral("DBSERVICE"))->isEnabled());
    EXPECT_TRUE(main.ToolButton(QStringLiteral("RESCAN"))->isEnabled());
    EXPECT_TRUE(main.MenuItem(QStringLiteral("mnSystemRescan"))->isEnabled());
    EnableLevelFunctions();
    EXPECT_EQ(states(), (std::array<bool, 3>{true, true, true}));

    // A disabled item does not run its command.
    bool ran = false;
    // The handler lets the test see whether the command really runs once its item is disabled.
    main.SetCommandHandler(QStringLiteral("mnSetLevel"), [&ran] { ran = true; });
    main.DisableLevelFunctions();
    // Both the menu item and the LEVEL key are triggered while disabled, and neither may reach the
    // handler.
    main.mnSetLevel->trigger();
    main.ToolButton(QStringLiteral("LEVEL"))->trigger();
    EXPECT_FALSE(ran);
    main.EnableLevelFunctions();
    main.ToolButton(QStringLiteral("LEVEL"))->trigger();
    EXPECT_TRUE(ran);
}

// Global settings fed to ShowSysConf, with the status text they must give.
struct SysConfCase {
    std::int32_t system;
    std::int16_t hardware;
    std::int16_t channel;
    const char *text;
};
// gtest prints a failing case by its expected text.
std::ostream &operator<<(std::ostream &os, const SysConfCase &c) { return os << c.text; }

class SysConfPanel : public FrameTest, public ::testing::WithParamInterface<SysConfCase> {};

TEST_P(SysConfPanel, BusPartThenAdapterPart)
{
    // ShowSysConf reads these globals, so they are set before the call and reset to 0 after it.
    SystemType = GetParam().system;
    CanHardwareType = GetParam().hardware;
    CanChannel = GetParam().channel;
    ShowSysConf();
    EXPECT_EQ(main.sbStato->panel(kPanelSysConf)->text(), QString::fromLatin1(GetParam().text));
    // Reset here because the fixture's TearDown does not touch these globals.
    SystemType = 0;
    CanHardwareType = 0;
    CanChannel = 0;
}

// The cases show the bus part followed by the adapter part, with a channel suffix only on some
// adapters. System 6 gives only "CANpari", hardware 7 leaves a trailing space with no adapter, and
// system -1 with hardware 0 gives an empty panel.
INSTANTIATE_TEST_SUITE_P(
    Configurations, SysConfPanel,
    ::testing::Values(SysConfCase{4, 15, 0, "Multi 250K CANcardXL CH1"}, SysConfCase{0, 3, 0, "Single 125K CANpari"},
                      SysConfCase{1, 2, 1, "Single 250K CANcardX CH2"}, SysConfCase{2, 101, 0, "Single 500K CAN-USB"},
                      SysConfCase{3, 102, 0, "Multi 125K Teq CAN-Serial"},
                      SysConfCase{5, 103, 0, "Multi 500K Teq CAN-TcpIp"},
                      SysConfCase{5, 43, 1, "Multi 500K CANcardXLe CH2"}, SysConfCase{0, 7, 0, "Single 125K "},
                      SysConfCase{6, 3, 0, "CANpari"}, SysConfCase{-1, 0, 0, ""}));

// ---- Geometry --------------------------------------------------------------------------------------

TEST_F(FrameTest, NothingStoredBeforeTheFirstActivation)
{
    // Before activation, resizing and state changes must write nothing, and FrameLoading stays
    // true.
    main.show();
    main.resize(700, 500);
    main.setWindowState(Qt::WindowMaximized);
    main.setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(main.FrameLoading());
    EXPECT_EQ(ini("MainWindowState"), QStringLiteral("<unset>"));
    EXPECT_EQ(ini("MainWindowWidth"), QStringLiteral("<unset>"));
    // Activation ends loading. From then on each change is written.
    activate();
    EXPECT_FALSE(main.FrameLoading());
    main.resize(710, 510);
    EXPECT_EQ(ini("MainWindowState"), QStringLiteral("0"));
    // At 96 DPI the 710 px width is stored as 10650 twips.
    EXPECT_EQ(ini("MainWindowWidth"), QString::number(twipsX(710)));
}

// State "0", "1" and "2" stand for normal, minimised and maximised as this test asserts. The
// position and size last written in the normal state are kept.
TEST_F(FrameTest, GeometryStoredInTwipsAndKeptWhileMinimisedOrMaximised)
{
    main.show();
    activate();
    main.move(30, 45);
    main.resize(720, 480);
    EXPECT_EQ(ini("MainWindowState"), QStringLiteral("0"));
    EXPECT_EQ(ini("MainWindowLeft"), QString::number(twipsX(main.x())));
    EXPECT_EQ(ini("MainWindowTop"), QString::number(twipsY(main.y())));
    EXPECT_EQ(ini("MainWindowWidth"), QString::number(twipsX(720)));
    EXPECT_EQ(ini("MainWindowHeight"), QString::number(twipsY(480)));
    // Kept to prove that the maximised size never overwrites them.
    const QString width = ini("MainWindowWidth");
    const QString left = ini("MainWindowLeft");

    main.setWindowState(Qt::WindowMinimized);
    EXPECT_EQ(ini("MainWindowState"), QStringLiteral("1"));
    main.setWindowState(Qt::WindowMaximized);
    EXPECT_EQ(ini("MainWindowState"), QStringLiteral("2"));
    // The maximised size reaches the window: only the state is written.
    QCoreApplication::processEvents();
    ASSERT_TRUE(main.isMaximized());
    // Makes sure the size did change, otherwise the unchanged-width check would prove nothing.
    ASSERT_NE(main.width(), 720);
    EXPECT_EQ(ini("MainWindowState"), QStringLiteral("2"));
    // The last normal position and size stay in the file.
    EXPECT_EQ(ini("MainWindowWidth"), width);
    EXPECT_EQ(ini("MainWindowLeft"), left);
}

// Each pointer is the raw value stored under one key. The expected values are in twips, and -1
// means the value from before the restore is kept.
struct RestoreCase {
    const char *state, *left, *top, *width, *height; // nullptr: key absent
    bool maximised;
    // Expected in twips at the resolution of the test screen; -1: unchanged.
    double x, y, w, h;
};
// Prints the stored values, with "-" for an absent key.
std::ostream &operator<<(std::ostream &os, const RestoreCase &c)
{
    const auto s = [](const char *v) { return v ? v : "-"; };
    return os << s(c.state) << ' ' << s(c.left) << ' ' << s(c.top) << ' ' << s(c.width) << ' ' << s(c.height);
}

class RestoreGeometry : public FrameTest, public ::testing::WithParamInterface<RestoreCase> {};

// The last case shows the restored size raised to at least 6000 by 4500 twips, which is 400 by 300
// px at 96 DPI. The left value -1e30 lands at 0. A non-number is left out key by key.
TEST_P(RestoreGeometry, DefaultsAndClamps)
{
    const RestoreCase &c = GetParam();
    // A known position and size before showing, so the expected "unchanged" values have a fixed
    // base.
    main.move(15, 20);
    main.resize(500, 400);
    main.show();
    const QRect before(main.pos(), main.size());
    // Writes only the keys the case gives, so absent keys stay absent.
    const auto put = [this](const char *key, const char *v) {
        if (v)
            storeGui(key, v);
    };
    put("MainWindowState", c.state);
    put("MainWindowLeft", c.left);
    put("MainWindowTop", c.top);
    put("MainWindowWidth", c.width);
    put("MainWindowHeight", c.height);
    main.RestoreGeometry();
    EXPECT_EQ(main.isMaximized(), c.maximised);
    // For a maximised window the position keys are not read, so only the state is compared.
    if (c.maximised)
        return;
    // -1 compares with the old value; any other twips value is turned into pixels first.
    EXPECT_EQ(main.x(), c.x < 0 ? before.x() : pxX(c.x));
    EXPECT_EQ(main.y(), c.y < 0 ? before.y() : pxY(c.y));
    EXPECT_EQ(main.width(), c.w < 0 ? before.width() : pxX(c.w));
    EXPECT_EQ(main.height(), c.h < 0 ? before.height() : pxY(c.h));
}

// The test screen is larger than 800 by 600 pixels.
INSTANTIATE_TEST_SUITE_P(
    Stored, RestoreGeometry,
    ::testing::Values(
        RestoreCase{"0", "1500", "750", "9000", "6000", false, 1500, 750, 9000, 6000},
        RestoreCase{nullptr, "1500", "750", "9000", "6000", false, 1500, 750, 9000, 6000},
        RestoreCase{nullptr, nullptr, nullptr, "9000", nullptr, false, -1, -1, 9000, -1},
        // Maximised: the position keys are not read.
        RestoreCase{"2", "1500", "750", "9000", "6000", true, 0, 0, 0, 0},
        // Not numbers are left out; a state that is no state is left out.
        RestoreCase{"max", "left", "750", "wide", "6000", false, -1, 750, -1, 6000},
        RestoreCase{"7", "1500", "750", "9000", "6000", false, 1500, 750, 9000, 6000},
        // Before the left or top edge, too small: on the screen at a usable size.
        RestoreCase{"0", "-4500", "-300", "9000", "6000", false, 0, 0, 9000, 6000},
        RestoreCase{"0", "-1e30", "750", "150", "75", false, 0, 750, 6000, 4500}));

// Restores that would leave the window partly off the available screen area.
TEST_F(FrameTest, RestoreKeepsTheWindowOnTheScreen)
{
    // The available geometry, without the taskbar and similar areas, is what the restore must stay
    // within.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    main.show();
    // Larger than the screen: the screen's size.
    storeGui("MainWindowLeft", "0");
    storeGui("MainWindowTop", "0");
    // Both sizes are far too large, 1e30 included, so the result is exactly the available area.
    storeGui("MainWindowWidth", "999999");
    storeGui("MainWindowHeight", "1e30");
    main.RestoreGeometry();
    EXPECT_EQ(QRect(main.pos(), main.size()), screen);

    // Beyond the right and bottom edges: moved back onto the screen.
    storeGui("MainWindowLeft", QByteArray::number(twipsX(screen.right() + 500)).constData());
    storeGui("MainWindowTop", "99999999");
    storeGui("MainWindowWidth", "9000");
    storeGui("MainWindowHeight", "6000");
    main.RestoreGeometry();
    // The window is pushed back until its right edge meets the screen's: x = left + width - window
    // width, and the same for y.
    EXPECT_EQ(main.x(), screen.left() + screen.width() - pxX(9000));
    EXPECT_EQ(main.y(), screen.top() + screen.height() - pxY(6000));
    EXPECT_EQ(main.size(), QSize(pxX(9000), pxY(6000)));
}

// Restoring after activation writes the geometry back. At 96 DPI, 1500 twips gives 100 px and then
// 1500 twips again, so the values must come back unchanged.
TEST_F(FrameTest, RestoredGeometryIsWrittenBackUnchanged)
{
    storeGui("MainWindowState", "0");
    storeGui("MainWindowLeft", "1500");
    storeGui("MainWindowTop", "750");
    storeGui("MainWindowWidth", "9000");
    storeGui("MainWindowHeight", "6000");
    main.show();
    activate();
    main.RestoreGeometry();
    EXPECT_EQ(ini("MainWindowLeft"), QStringLiteral("1500"));
    EXPECT_EQ(ini("MainWindowTop"), QStringLiteral("750"));
    EXPECT_EQ(ini("MainWindowWidth"), QStringLiteral("9000"));
    EXPECT_EQ(ini("MainWindowHeight"), QStringLiteral("6000"));
}

// ClampWindowRect with its area and minimum given directly. In the third row the area's right edge
// is 900 and its bottom is 650, so a 500 by 400 window moves to (400, 250). A negative size gets
// the 400 by 300 minimum, and an oversized window gets the area itself.
TEST(FrameGeometry, ClampKeepsTheWindowOnTheArea)
{
    const QRect area(100, 50, 800, 600);
    const QSize minimum(400, 300);
    struct Row {
        QRect wanted, expected;
    };
    const Row rows[] = {{QRect(150, 60, 500, 400), QRect(150, 60, 500, 400)},
                        {QRect(0, 0, 500, 400), QRect(100, 50, 500, 400)},
                        {QRect(700, 500, 500, 400), QRect(400, 250, 500, 400)},
                        {QRect(150, 60, 2000, 2000), QRect(100, 50, 800, 600)},
                        {QRect(150, 60, 10, -5), QRect(150, 60, 400, 300)}};
    // The message names the wanted position, so a failing row can be told apart.
    for (const Row &r : rows)
        EXPECT_EQ(ClampWindowRect(r.wanted, area, minimum), r.expected) << r.wanted.x() << ',' << r.wanted.y();
    // An area smaller than the minimum: the area itself.
    EXPECT_EQ(ClampWindowRect(QRect(0, 0, 50, 50), QRect(0, 0, 200, 100), minimum), QRect(0, 0, 200, 100));
}

// ---- Exit question -------------------------------------------------------------------------------------

TEST(FrameExit, QuestionNamesTheBmisWithChangedConstants)
{
    // marks lists the indices set to true, and start is the start of the expected question.
    struct Row {
        std::initializer_list<int> marks;
        const char *start;
    };
    // The rows show the marked BMIs named after one "BMI" with no separator and in ascending index
    // order. For example {2, 12} gives "BMI212" and {1, 16} gives "BMI116".
    const Row rows[] = {{{0, 1}, "BMI11"}, {{2, 12}, "BMI212"}, {{2, 5}, "BMI25"}, {{0}, "BMI1"},
                        {{16}, "BMI16"},   {{1, 16}, "BMI116"}};
    for (const Row &r : rows) {
        // The empty braces start all 17 marks as false.
        std::array<bool, 17> marks{};
        for (int m : r.marks)
            marks[size_t(m)] = true;
        EXPECT_EQ(ExitQuestionText(marks),
                  QString::fromLatin1(r.start) +
                      QStringLiteral(" constants have been changed.\nYou must perform an update before quitting! "
                                     "Quit anywhere?"))
            << r.start;
    }
    // With no mark set, the plain exit question is asked.
    EXPECT_EQ(ExitQuestionText({}), QStringLiteral("Do you really want to exit the application?"));
}

// Answers are taken from the queue one per message box.
TEST_F(FrameTest, NoKeepsTheWindowYesRunsTheExitHook)
{
    int exits = 0;
    SetExitHook([&exits] { ++exits; });
    main.show();

    dialogs->answers = {MsgAnswer::No};
    // No returns false, the hook does not run, and the window stays visible.
    EXPECT_FALSE(main.ConfirmExit());
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("Do you really want to exit the application?"));
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Question);
    EXPECT_EQ(dialogs->shown[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(main.isVisible());

    // Marking BMI 3 changes the question to name it.
    ConstantsChanged[3] = true;
    dialogs->answers = {MsgAnswer::Yes};
    EXPECT_TRUE(main.ConfirmExit());
    EXPECT_EQ(exits, 1);
    ASSERT_EQ(dialogs->shown.size(), 2u);
    EXPECT_EQ(dialogs->shown[1].text,
              QStringLiteral("BMI3 constants have been changed.\nYou must perform an update before quitting! Quit "
                             "anywhere?"));
}

// QueryUnload returns true to cancel the close. Only mode 0 asks the question. Modes 1 to 3 go on
// without a message box.
TEST_F(FrameTest, OnlyTheUsersOwnCloseAsks)
{
    int exits = 0;
    SetExitHook([&exits] { ++exits; });
    dialogs->answers = {MsgAnswer::No, MsgAnswer::Yes};
    // The queue answers No first and Yes second, so the two calls take opposite paths.
    EXPECT_TRUE(main.QueryUnload(0)); // No: the close is cancelled
    EXPECT_FALSE(main.QueryUnload(0)); // Yes: the hook ran, the close goes on
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(dialogs->shown.size(), 2u);
    for (int mode : {1, 2, 3}) {
        EXPECT_FALSE(main.QueryUnload(mode));
    }
    EXPECT_EQ(dialogs->shown.size(), 2u);

    // The program's own close asks nothing.
    main.show();
    // The frame's own close asks nothing and still hides the window.
    EXPECT_TRUE(main.close());
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(dialogs->shown.size(), 2u);
}

// No exit hook is installed, so a Yes runs the default one, and the window is no longer visible.
TEST_F(FrameTest, QuitMenuAsksAndTheDefaultHookClosesTheWindow)
{
    main.show();
    dialogs->answers = {MsgAnswer::No};
    main.MenuItem(QStringLiteral("mnQuit"))->trigger();
    EXPECT_EQ(dialogs->shown.size(), 1u);
    EXPECT_TRUE(main.isVisible());

    dialogs->answers = {MsgAnswer::Yes};
    main.MenuItem(QStringLiteral("mnQuit"))->trigger();
    EXPECT_EQ(dialogs->shown.size(), 2u);
    EXPECT_FALSE(main.isVisible());
}

// ---- Dispatch ----------------------------------------------------------------------------------------------

TEST_F(FrameTest, CommandWithoutHandlerIsOnlyLogged)
{
    // Makes sure the File menu is on, so its item really runs.
    main.mnFile->setEnabled(true);
    main.MenuItem(QStringLiteral("mnSaveLDM"))->trigger();
    main.ToolButton(QStringLiteral("BATTERYDATA"))->trigger();
    main.MenuItem(QStringLiteral("mnReadOcvTable2"))->trigger();
    // Entries from menu items carry the caption and then the name in brackets. The BATTERYDATA
    // key, which has no menu item in the table, logs its command name alone.
    EXPECT_EQ(logEntries(), QStringList({"Command not available in this version: Save lifedata memory (LDM) (mnSaveLDM)",
                                         "Command not available in this version: mnSaveAllBatteryData_Click",
                                         "Command not available in this version: //(Read ocv table 2 "
                                         "(mnReadOcvTable2)"}));
    EXPECT_TRUE(dialogs->shown.empty());

    // Once its owner installs a handler, the command runs it and logs nothing.
    int runs = 0;
    // The DBLDM key runs the same command as the menu item, so one handler counts both.
    main.SetCommandHandler(QStringLiteral("mnSaveLDM"), [&runs] { ++runs; });
    main.MenuItem(QStringLiteral("mnSaveLDM"))->trigger();
    main.ToolButton(QStringLiteral("DBLDM"))->trigger();
    EXPECT_EQ(runs, 2);
    // Still 3: a command with a handler adds nothing to the log.
    EXPECT_EQ(logEntries().size(), 3);
    // Setting nullptr removes the handler.
    main.SetCommandHandler(QStringLiteral("mnSaveLDM"), nullptr);
    EXPECT_FALSE(main.HasCommandHandler(QStringLiteral("mnSaveLDM")));
}

// Each key is triggered in turn and the handlers record their command names. The equal, ordered
// lists pair each key with its command.
TEST_F(FrameTest, ToolbarKeysRouteToTheirCommands)
{
    QStringList ran;
    const QStringList commands{"mnSetLevel",     "mnSystemRescan",        "ClearValuesList", "LoadValuesList",
                               "SaveValuesList", "RemoveSelectedValues",  "mnAcqFile",       "mnSysConf",
                               "mnUserLogFile",  "mnLogFile",             "mnCANmonitor",    "mnSaveAllBatteryData_Click",
                               "mnSaveLDM",      "mnSaveBatteryData",     "mnSaveDatabaseData"};
    // c is copied into the lambda, so each handler keeps its own name after the loop moves on.
    for (const QString &c : commands)
        main.SetCommandHandler(c, [&ran, c] { ran << c; });
    const char *keys[] = {"LEVEL",  "RESCAN",  "LISTCLEAR", "LISTLOAD", "LISTSAVE",    "DELVAL", "CALLEXCEL", "SYSCONF",
                          "LOGUSER", "LOGERROR", "CANMON",  "BATTERYDATA", "DBLDM", "DBSERVICE", "DBBATTERY"};
    for (const char *k : keys)
        main.ToolButton(QString::fromLatin1(k))->trigger();
    EXPECT_EQ(ran, commands);
}

// A child window's object name and Tag, the access level, and the command each key must run. An
// empty string means none, and warned means the level warning was shown.
struct ChildCase {
    const char *objectName;
    const char *tag;
    std::int16_t level;
    const char *reset, *flash, *target; // the command each key ran ("" none)
    bool warned;
};
std::ostream &operator<<(std::ostream &os, const ChildCase &c) { return os << c.objectName << '/' << c.tag; }

class ActiveChildKeys : public FrameTest, public ::testing::WithParamInterface<ChildCase> {};

// The active MDI child decides what RESET, FLASH and TARGETBMI run. The cases show the level
// deciding RESET on the all-BMIs window: level 1 warns instead of running it.
TEST_P(ActiveChildKeys, ResetFlashAndTargetFollowTheActiveWindow)
{
    const ChildCase &c = GetParam();
    QString ran;
    for (const char *name : {"mnBMIresetFaults", "mnBMIupdateConst", "mnAllBMIresetFaults", "mnAllBMIupdateConst",
                             "mnAllBMIsSelectBMIs", "mnAcqSelectBMIs"}) {
        const QString n = QString::fromLatin1(name);
        main.SetCommandHandler(n, [&ran, n] { ran = n; });
    }
    AccessLevel = c.level;
    // An empty object name leaves the area with no child.
    if (*c.objectName) {
        auto *w = new QWidget;
        w->setObjectName(QString::fromLatin1(c.objectName));
        // The frame reads the tag from the "Tag" property. "BMI03" is taken, while "BMI3" runs
        // nothing.
        w->setProperty("Tag", QString::fromLatin1(c.tag));
        QMdiSubWindow *sub = main.mdiArea->addSubWindow(w);
        main.mdiArea->setActiveSubWindow(sub);
    }
    const std::pair<const char *, const char *> expected[] = {{"RESET", c.reset}, {"FLASH", c.flash},
                                                              {"TARGETBMI", c.target}};
    for (const auto &[key, command] : expected) {
        // Cleared for each key so a command left from an earlier key is not counted.
        ran.clear();
        main.ToolButton(QString::fromLatin1(key))->trigger();
        EXPECT_EQ(ran, QString::fromLatin1(command)) << key;
    }
    ASSERT_EQ(dialogs->shown.size(), c.warned ? 1u : 0u);
    if (c.warned) {
        EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("Not possible at this level"));
        EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Warning);
    }
    // The log stays empty even when a key runs nothing, so such keys are not logged as
    // unavailable.
    EXPECT_TRUE(logEntries().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Children, ActiveChildKeys,
    ::testing::Values(
        ChildCase{"", "", 2, "", "", "", false},
        ChildCase{"frmBMI", "BMI03", 0, "mnBMIresetFaults", "mnBMIupdateConst", "", false},
        ChildCase{"frmBMI", "BMI3", 2, "", "", "", false}, // not a BMI window's tag
        ChildCase{"frmAllBMIs", "", 2, "mnAllBMIresetFaults", "mnAllBMIupdateConst", "mnAllBMIsSelectBMIs", false},
        ChildCase{"frmAllBMIs", "", 1, "", "mnAllBMIupdateConst", "mnAllBMIsSelectBMIs", true},
        ChildCase{"frmAcquisizione", "", 2, "", "", "mnAcqSelectBMIs", false}));

// ---- System configuration command -----------------------------------------------------------------------------

class SysConfCommand : public FrameTest {
protected:
    // Every link operation succeeds, and the configuration starts from known values. The rescan
    // handler records "full list" for each rescan.
    void SetUp() override
    {
        FrameTest::SetUp();
        // Three operations that report success and one that returns nothing.
        SetConfigLinkOps({[] { return true; }, [] { return true; }, [] { return true; }, [] {}});
        CanHardwareType = 3;
        SystemType = 0;
        MultiBmiSystem = false;
        BmiRetries = 8;
        // QString::number turns the bool into "1" or "0".
        main.SetRescanHandler([this](bool full, const QString &list) {
            rescans << (QString::number(full) + QLatin1Char(' ') + list);
        });
    }
    // Resets the globals this fixture sets, then runs the base TearDown.
    void TearDown() override
    {
        CanHardwareType = 0;
        SystemType = 0;
        MultiBmiSystem = false;
        BmiRetries = 0;
        FrameTest::TearDown();
    }
    QStringList rescans;
};

TEST_F(SysConfCommand, OkShowsTheNewConfigurationAndRescansTheChosenBmis)
{
    // Called for each modal dialog shown, with the dialog's result code as its return value.
    // Pressing cmdSelectBMI opens the BMI selection, which comes back through this same callback.
    dialogs->onDialog = [](QDialog &shown) {
        if (auto *sel = qobject_cast<frmSelectBMIs *>(&shown)) {
            // Checks only the first three of the 16 boxes, which gives the rescan list "1-2-3".
            for (int i = 0; i < 16; ++i)
                sel->chkBMI[size_t(i)]->setChecked(i < 3);
            sel->cmdOk->click();
            return 1;
        }
        auto *dlg = qobject_cast<frmConfiguration *>(&shown);
        if (!dlg)
            return 0;
        dlg->optCANcardXL->click();
        dlg->optMultiBMI->click();
        dlg->optBaud250K->click();
        dlg->cmdSelectBMI->click();
        dlg->cmdOk->click();
        // The result the configuration dialog got from its own Ok button.
        return dlg->result();
    };
    main.ToolButton(QStringLiteral("SYSCONF"))->trigger();
    EXPECT_EQ(main.sbStato->panel(kPanelSysConf)->text(), QStringLiteral("Multi 250K CANcardXL CH1"));
    // One full rescan of the chosen BMIs.
    EXPECT_EQ(rescans, QStringList({"1 1-2-3"}));
    // The selection dialog is unloaded after its use.
    EXPECT_FALSE(SelectBMIsFormLoaded());
}

TEST_F(SysConfCommand, CancelChangesNothing)
{
    // A known text shows that Cancel leaves the panel alone.
    main.sbStato->panel(kPanelSysConf)->setText(QStringLiteral("as before"));
    dialogs->onDialog = [](QDialog &shown) {
        if (auto *dlg = qobject_cast<frmConfiguration *>(&shown)) {
            // An option is clicked before Cancel, to prove that clicked options are not applied.
            dlg->optPeakUSB->click();
            dlg->cmdCancel->click();
        }
        return 0;
    };
    main.MenuItem(QStringLiteral("mnSysConf"))->trigger();
    EXPECT_EQ(main.sbStato->panel(kPanelSysConf)->text(), QStringLiteral("as before"));
    EXPECT_TRUE(rescans.isEmpty());
    EXPECT_EQ(CanHardwareType, 3);
    EXPECT_EQ(BmiRetries, 8);
}

// With no rescan handler, the frame's own rescan runs through the link operations from SetUp.
TEST_F(SysConfCommand, WithoutAHandlerTheRescanRunsAndGivesTheWindowBack)
{
    main.SetRescanHandler(nullptr);
    dialogs->onDialog = [](QDialog &shown) {
        if (auto *dlg = qobject_cast<frmConfiguration *>(&shown))
            dlg->cmdOk->click();
        return 1;
    };
    main.MenuItem(QStringLiteral("mnSysConf"))->trigger();
    // Whatever the link did, the main window is enabled again.
    EXPECT_TRUE(main.isEnabled());
    EXPECT_EQ(main.sbStato->panel(kPanelSysConf)->text(), QStringLiteral("Single 125K CANpari"));
    // Closes the link and clears the failure flags the real rescan may have set, so later tests
    // start clean.
    CanClose();
    DriverOpenFailed = false;
    BmiAccessDenied = false;
}

// ---- Help and documents -------------------------------------------------------------------------------------------

TEST_F(FrameTest, HelpFromTheProgramFolder)
{
    // The help file is looked for in the program folder, which is the temporary folder here.
    const QString help = dir.file(QStringLiteral("help.chm"));
    // No help file: a message names it, nothing is handed to the desktop.
    main.MenuItem(QStringLiteral("mnuTMHelp"))->trigger();
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("Cannot open the file ") + help + ": it does not exist.");
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Error);

    // Once the file exists, it goes to the opener and no new message box is shown.
    ASSERT_TRUE(WriteTextFile(help, {QStringLiteral("help")}));
    main.MenuItem(QStringLiteral("mnuTMHelp"))->trigger();
    EXPECT_EQ(opened, QStringList({help}));
    EXPECT_EQ(dialogs->shown.size(), 1u);

    // Nothing to show it with.
    openerWorks = false;
    main.MenuItem(QStringLiteral("mnuTMHelp"))->trigger();
    ASSERT_EQ(dialogs->shown.size(), 2u);
    EXPECT_EQ(dialogs->shown[1].text, QStringLiteral("Cannot show the file ") + help + ": no program was found to open it.");
}

// The error-list document has its own texts: an information box when the file is missing, and an
// error box when the opener refuses it.
TEST_F(FrameTest, ErrorListDocument)
{
    main.MenuItem(QStringLiteral("mnErrListEng"))->trigger();
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("File not found. Please check."));
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Information);

    const QString path = dir.file(QStringLiteral("BMI_ErrorList_TM.PDF"));
    // The content does not matter; only the file's existence is checked before opening.
    ASSERT_TRUE(WriteTextFile(path, {QStringLiteral("%PDF")}));
    main.MenuItem(QStringLiteral("mnErrListEng"))->trigger();
    EXPECT_EQ(opened, QStringList({path}));
    EXPECT_EQ(dialogs->shown.size(), 1u);

    openerWorks = false;
    main.MenuItem(QStringLiteral("mnErrListEng"))->trigger();
    ASSERT_EQ(dialogs->shown.size(), 2u);
    EXPECT_EQ(dialogs->shown[1].text, QStringLiteral("You have to install Microsoft Internet Explorer before to continue."));
    EXPECT_EQ(dialogs->shown[1].icon, MsgIcon::Error);
}

// Each log file is opened with its own status text, and the panel is empty again after both.
TEST_F(FrameTest, LogFilesWithTheirStatusText)
{
    main.MenuItem(QStringLiteral("mnUserLogFile"))->trigger();
    main.ToolButton(QStringLiteral("LOGERROR"))->trigger();
    EXPECT_EQ(opened, QStringList({dir.file(QStringLiteral("UserEvents.log")), dir.file(QStringLiteral("CAN_BMI.log"))}));
    EXPECT_EQ(statusWhileOpening, QStringList({"Opening the user events log file...",
                                               "Opening the CAN_BMI error log file..."}));
    EXPECT_TRUE(main.sbStato->panel(kPanelApp)->text().isEmpty());
}

// At level 1 the monitor is refused with an error and not loaded. At level 2 the toolbar key loads
// and shows it with no message.
TEST_F(FrameTest, CanMonitorOnlyAtTheTechnicalLevel)
{
    AccessLevel = 1;
    main.MenuItem(QStringLiteral("mnCANmonitor"))->trigger();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("Function not available at this level!"));
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Error);
    EXPECT_FALSE(CANmonitorLoaded());

    AccessLevel = 2;
    main.ToolButton(QStringLiteral("CANMON"))->trigger();
    ASSERT_TRUE(CANmonitorLoaded());
    EXPECT_TRUE(CANmonitor().isVisible());
    EXPECT_EQ(dialogs->shown.size(), 1u);
}

// ---- About ------------------------------------------------------------------------------------------------------------

TEST_F(FrameTest, AboutCentredOverTheInnerArea)
{
    // The inner area's size and position are fixed before the About form is placed.
    main.resize(900, 700);
    main.show();
    main.MenuItem(QStringLiteral("mnAbout"))->trigger();
    ASSERT_TRUE(StartFormLoaded());
    frmAvvio &about = StartForm();
    EXPECT_TRUE(about.isVisible());
    EXPECT_EQ(about.windowTitle(), QStringLiteral(" About"));
    // The title comes from AppTitle, so it follows whatever that returns.
    EXPECT_EQ(about.lblTitolo->text(), AppTitle());
    EXPECT_EQ(about.lblRevision->text(), QStringLiteral("Rev. 6"));
    EXPECT_TRUE(about.lblInfos->text().startsWith(QStringLiteral("Project, design and development by ")));
    EXPECT_TRUE(about.lblInfos->text().contains(QStringLiteral("\nJuly 2011 - ")));
    EXPECT_TRUE(about.lblInfos->text().endsWith(QStringLiteral("    Int. Rev. date 2.05.2012 Ver. 2.7.6 Standard QV")));
    EXPECT_EQ(about.cmdOk->text(), QStringLiteral("&Ok"));

    // The form's centre must lie within 2 px, by Manhattan distance, of the MDI area's centre on
    // the screen.
    const QPoint inner = main.mdiArea->mapToGlobal(main.mdiArea->rect().center());
    const QPoint centre = about.pos() + QPoint(about.width() / 2, about.height() / 2);
    EXPECT_LE((inner - centre).manhattanLength(), 2);

    about.cmdOk->click();
    // Ok schedules the form's deletion. Running the deferred deletes lets the unload be seen at
    // once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(StartFormLoaded());
}

// ---- Windows menu ----------------------------------------------------------------------------------------------------------

class WindowsMenu : public FrameTest {
protected:
    // Three children of 200 by 150 px in a 1000 by 760 frame, with the middle one active.
    void SetUp() override
    {
        FrameTest::SetUp();
        main.resize(1000, 760);
        main.show();
        for (int i = 1; i <= 3; ++i) {
            auto *w = new QWidget;
            w->setWindowTitle(QStringLiteral("Child %1").arg(i));
            children << main.mdiArea->addSubWindow(w);
            children.back()->resize(200, 150);
            children.back()->show();
        }
        main.mdiArea->setActiveSubWindow(children[1]);
    }
    QList<QMdiSubWindow *> children;
};

// The list is rebuilt each time the menu is about to show. Two rounds prove the entries are
// replaced, not added: 4 items, a separator, then one "&n title" per child, 8 in all.
TEST_F(WindowsMenu, ListsTheChildWindowsBelowItsItems)
{
    for (int round = 0; round < 2; ++round) {
        emit main.mnWindows->aboutToShow();
        const QList<QAction *> actions = main.mnWindows->actions();
        ASSERT_EQ(actions.size(), 8) << round;
        EXPECT_EQ(actions[0]->objectName(), QStringLiteral("mnWinHtile"));
        EXPECT_TRUE(actions[4]->isSeparator());
        EXPECT_EQ(actions[5]->text(), QStringLiteral("&1 Child 1"));
        EXPECT_EQ(actions[6]->text(), QStringLiteral("&2 Child 2"));
        EXPECT_EQ(actions[7]->text(), QStringLiteral("&3 Child 3"));
        // The active child, "Child 2", is the one checked.
        EXPECT_TRUE(actions[6]->isChecked());
        EXPECT_FALSE(actions[5]->isChecked());
    }
    // Choosing "&3 Child 3" makes that child current.
    main.mnWindows->actions()[7]->trigger();
    EXPECT_EQ(main.mdiArea->currentSubWindow(), children[2]);
}

// Horizontal tiles span the full width and their heights add up to the viewport. Vertical tiles
// span the full height and their widths add up to it. Cascade gives each child a different left
// edge.
TEST_F(WindowsMenu, TileAndCascade)
{
    const QRect area = main.mdiArea->viewport()->rect();
    main.MenuItem(QStringLiteral("mnWinHtile"))->trigger();
    int covered = 0;
    for (QMdiSubWindow *c : children) {
        EXPECT_EQ(c->x(), area.x());
        EXPECT_EQ(c->width(), area.width());
        covered += c->height();
    }
    EXPECT_EQ(covered, area.height());

    main.MenuItem(QStringLiteral("mnWinVtile"))->trigger();
    covered = 0;
    for (QMdiSubWindow *c : children) {
        EXPECT_EQ(c->y(), area.y());
        EXPECT_EQ(c->height(), area.height());
        covered += c->width();
    }
    EXPECT_EQ(covered, area.width());

    main.MenuItem(QStringLiteral("mnWinCascade"))->trigger();
    QSet<int> lefts;
    for (QMdiSubWindow *c : children)
        lefts.insert(c->x());
    EXPECT_EQ(lefts.size(), 3);
}

// The two minimised children must sit with their bottoms on the viewport's bottom, at different x
// positions.
TEST_F(WindowsMenu, ArrangeIconsAlongTheBottom)
{
    children[0]->showMinimized();
    children[2]->showMinimized();
    main.MenuItem(QStringLiteral("mnWinIconsArrange"))->trigger();
    const QRect area = main.mdiArea->viewport()->rect();
    for (QMdiSubWindow *c : {children[0], children[2]}) {
        EXPECT_EQ(c->geometry().bottom(), area.bottom());
    }
    EXPECT_NE(children[0]->x(), children[2]->x());
}

// A height of 101 does not split evenly into 3, so the rows check that tiles touch without gaps
// and that the last one ends exactly at the area's edge.
TEST(FrameArrange, TilesCoverTheAreaWithoutGaps)
{
    const QRect area(5, 7, 100, 101);
    for (bool horizontal : {true, false}) {
        const QList<QRect> r = TileRects(3, area, horizontal);
        ASSERT_EQ(r.size(), 3);
        for (int i = 0; i < 3; ++i) {
            if (horizontal) {
                EXPECT_EQ(r[i].left(), area.left());
                EXPECT_EQ(r[i].width(), area.width());
                EXPECT_EQ(r[i].top(), i == 0 ? area.top() : r[i - 1].bottom() + 1);
            } else {
                EXPECT_EQ(r[i].top(), area.top());
                EXPECT_EQ(r[i].height(), area.height());
                EXPECT_EQ(r[i].left(), i == 0 ? area.left() : r[i - 1].right() + 1);
            }
        }
        EXPECT_EQ(horizontal ? r[2].bottom() : r[2].right(), horizontal ? area.bottom() : area.right());
    }
    // Zero windows give no tiles.
    EXPECT_TRUE(TileRects(0, area, true).isEmpty());

    // Icons of 40 by 20 px in a 100 by 200 area: two fit per row, since 100 / 40 rounds down to 2.
    // Rows start at y = 200 - 20 = 180 and rise by 20, so the fifth icon is at (0, 140).
    const QList<QPoint> icons = IconPositions(5, QRect(0, 0, 100, 200), QSize(40, 20));
    EXPECT_EQ(icons, QList<QPoint>({{0, 180}, {40, 180}, {0, 160}, {40, 160}, {0, 140}}));
}

} // namespace
