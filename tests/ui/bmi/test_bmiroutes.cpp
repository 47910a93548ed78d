// The main window's routes to the BMI commands of the active BMI window.
#include "ui/bmi/bmiroutes.h"

#include "core/globals.h"
#include "can/indicators.h"
#include "common/testsupport.h"
#include "ui/main/bmitree.h"
#include "ui/main/frmmain.h"
#include "ui/main/statusbar.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// A BMI window as the routes and the tree see it.
class FakeBmiWindow : public QWidget, public BmiWindowPort, public BmiCommandTarget {
public:
    // The fake keeps a reference to the frame so that each recorded command can capture the status
    // panel text at the moment the route calls it.
    explicit FakeBmiWindow(frmMain &frame) : m_frame(frame) {}
    // Names of the command methods in the order the routes reached them, one entry for each call.
    QStringList calls;
    // APP_PANEL text seen at each call, in step with calls. The first test's expectations show
    // that a route sets its status before it calls the window, and that the panel is empty again
    // afterwards.
    QStringList statuses;
    void TimerOff() override {}
    void TimerOn() override {}
    void CaricaVars() override {}
    bool DoUpdate(bool) override { return true; }
    // The page key is fixed, so whatever asks the window always gets "DIAGNOSTIC".
    QString SelectedPageKey() const override { return QStringLiteral("DIAGNOSTIC"); }
    void Unload() override {}
    void DoResetFault() override { record(QStringLiteral("DoResetFault")); }
    void DoUpdateConst() override { record(QStringLiteral("DoUpdateConst")); }
    void DoEEPROMvers() override { record(QStringLiteral("DoEEPROMvers")); }

private:
    // Called only from the three command overrides. The others return without recording, so calls
    // lists only command traffic.
    void record(const QString &call)
    {
        calls << call;
        statuses << m_frame.sbStato->panel(QStringLiteral("APP_PANEL"))->text();
    }
    frmMain &m_frame;
};

class Routes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Hardware type 3 is accepted for the constants update.
        // ConstantsUpdateIsRefusedOverTheRemoteGateway switches it to 103 to get the refusal.
        CanHardwareType = 3;
        // Access level 0 is the lowest level used here. The RESET button still reaches the window
        // because no level test applies to a BMI window.
        AccessLevel = 0;
        window = new FakeBmiWindow(main);
        // A five-character Tag marks the widget as a BMI window.
        // WithoutABmiWindowOnlyTheStatusShows uses "BMI3" to fall outside that rule.
        window->setProperty("Tag", QStringLiteral("BMI03"));
        BmiWindows[3] = window;
        // The subwindow is made active before the routes are installed, so every route in the
        // tests resolves to this window.
        main.mdiArea->setActiveSubWindow(main.mdiArea->addSubWindow(window));
        InstallBmiCommandRoutes(main);
    }
    // The global slot would otherwise keep pointing at a window destroyed along with main, leaving
    // a dangling entry for the next test.
    void TearDown() override { BmiWindows[3] = nullptr; }

    // dir and dialogs are declared before main, so they are built before the frame and destroyed
    // after it.
    TempProgramDir dir;
    ScopedDialogs dialogs;
    frmMain main;
    FakeBmiWindow *window = nullptr;
};

// Each command is reached once from the menu and, for reset and constants, once more from the
// toolbar. All of them end at the same window methods without any dialog.
TEST_F(Routes, MenusAndToolbarReachTheActiveBmiWindow)
{
    main.RunCommand(QStringLiteral("mnBMIresetFaults"));
    main.ToolButton(QStringLiteral("RESET"))->trigger(); // no level test for a BMI window
    main.RunCommand(QStringLiteral("mnBMIupdateConst"));
    main.ToolButton(QStringLiteral("FLASH"))->trigger();
    main.RunCommand(QStringLiteral("mnBMIEEPROMvers"));
    EXPECT_EQ(window->calls, (QStringList{"DoResetFault", "DoResetFault", "DoUpdateConst", "DoUpdateConst",
                                          "DoEEPROMvers"}));
    // Only the EEPROM version command shows no status while it runs, so its entry is empty.
    EXPECT_EQ(window->statuses, (QStringList{"Resetting BMI faults...", "Resetting BMI faults...",
                                             "Updating BMI constants...", "Updating BMI constants...", ""}));
    EXPECT_TRUE(main.sbStato->panel(QStringLiteral("APP_PANEL"))->text().isEmpty());
    EXPECT_TRUE(dialogs->shown.empty());
}

// With the remote hardware type, both the FLASH button and the menu command are refused before
// reaching the window. Each refusal shows its own dialog, so two are recorded.
TEST_F(Routes, ConstantsUpdateIsRefusedOverTheRemoteGateway)
{
    CanHardwareType = 103;
    main.ToolButton(QStringLiteral("FLASH"))->trigger();
    main.RunCommand(QStringLiteral("mnBMIupdateConst"));
    EXPECT_TRUE(window->calls.isEmpty());
    ASSERT_EQ(dialogs->shown.size(), 2u);
    EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("Function not available using a remote connection!"));
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Error);
}

// The active subwindow has a four-character Tag, so neither command finds a BMI window. The
// registered fake, which is no longer active, receives nothing.
TEST_F(Routes, WithoutABmiWindowOnlyTheStatusShows)
{
    auto *other = new QWidget;
    other->setProperty("Tag", QStringLiteral("BMI3")); // not five characters
    main.mdiArea->setActiveSubWindow(main.mdiArea->addSubWindow(other));
    main.RunCommand(QStringLiteral("mnBMIresetFaults"));
    main.RunCommand(QStringLiteral("mnBMIEEPROMvers"));
    EXPECT_TRUE(window->calls.isEmpty());
}

} // namespace
