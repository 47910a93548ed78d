// The orderly shut-down after a granted start-up: its order, the exit
// question with BMIs whose constants changed, the main window's close box,
// an exit asked for while an exchange runs, a termination signal, and a
// battery database that cannot be opened.

#include "appfixture.h"

#include "app/termsignals.h"
#include "dictionary/datapool.h"
#include "ui/main/frmavvio.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <QtTest/qtestspontaneevent.h>

#include <csignal>
#include <unistd.h>

namespace tarvo::test {
namespace {

// Fixture that starts the program through Main and requires a granted start-up at access level 1
// with a non-empty BMI tree, then forgets the dialogs and bench traffic seen so far, so that each
// test observes only what its own shut-down does.
class ShutdownTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        Main();
        // An empty ends shows the program did not end during start-up; later checks such as ends
        // == {0} rely on it starting empty.
        ASSERT_TRUE(ends.empty());
        ASSERT_EQ(AccessLevel, 1);
        ASSERT_GT(MainForm().treeBMI->topLevelItemCount(), 0);
        // Clearing here lets the tests assert that the shut-down itself shows no message box.
        dialogs->shown.clear();
        bench->clearSeen();
    }
    // What holds when a step runs.
    QString state() const
    {
        // Packs link, pool and level into one string so that a recorded call keeps the state of
        // that moment, e.g. "link 1 pool 1 level 1" while still logged in and "link 0 pool 0 level
        // -1" after the log-out and close.
        return QStringLiteral("link %1 pool %2 level %3")
            .arg(CanIsOpen())
            .arg(DataPoolBuilt())
            .arg(AccessLevel);
    }
};

// Every observable step appends to calls, so the expected list fixes the order: the system enable
// hook first, packing while the link, pool, level and BMI window 2 still exist, the BMI windows
// unloaded by number, and the child windows hook last, after the log-out and close.
TEST_F(ShutdownTest, StepsRunInOrderAndEndTheProcess)
{
    QStringList calls;
    FakeBmiWindow w2(2, calls, QStringLiteral("REALTIME"));
    FakeBmiWindow w5(5, calls, QStringLiteral("SETUP"));
    // Recording the state right after window 2 unloads shows the link and the pool are still up
    // while BMI windows close.
    w2.onUnload = [&] { calls << state(); };
    // The second and third hooks only record their call; the third also records the state, which
    // places it after the link closed and the pool was freed.
    SetShutdownHooks({[] { return true; }, [&] { calls << QStringLiteral("system enable off"); },
                      [&] { calls << QStringLiteral("child windows ") + state(); }});
    // The window flag makes the expected "window 1" prove that packing happens before any BMI
    // window is unloaded.
    storage->onPack = [&] { calls << QStringLiteral("pack ") + state() + QStringLiteral(" window %1").arg(BmiFormExists(2)); };

    ExitApplication();

    EXPECT_EQ(calls, QStringList({"system enable off", "pack link 1 pool 1 level 1 window 1", "unload 2",
                                  "link 1 pool 1 level 1", "unload 5", "child windows link 0 pool 0 level -1"}));
    EXPECT_FALSE(BmiFormExists(2));
    EXPECT_EQ(MainForm().treeBMI->topLevelItemCount(), 0);
    // The single request, level -1, is the log-out sent by the shut-down; the bench was cleared in
    // SetUp.
    EXPECT_EQ(accessRequests(1), std::vector<int>{-1});
    EXPECT_FALSE(CanIsOpen());
    EXPECT_FALSE(DataPoolBuilt());
    EXPECT_EQ(MainForm().sbStato->panel(kPanelAccLevel)->text(), QStringLiteral("Access level rst"));
    EXPECT_FALSE(MainForm().isVisible());
    // After the main window is hidden the start form is loaded and shown again.
    EXPECT_TRUE(StartFormLoaded());
    EXPECT_TRUE(StartForm().isVisible());
    EXPECT_FALSE(HoldsInstanceLock());
    // ends holds one exit code per end; exactly one 0 means the process ended once, normally.
    EXPECT_EQ(ends, std::vector<int>{0});
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(ShutdownTest, ThePackingHoldsTheBusyMarkWithTheMainWindowDisabled)
{
    std::vector<std::pair<bool, bool>> during;
    // Samples the busy mark and whether the main window takes input at the moment packing runs.
    storage->onPack = [&] { during.emplace_back(CommBusy, MainForm().isEnabled()); };
    CommBusy = false;
    ExitApplication();
    EXPECT_EQ(during, (std::vector<std::pair<bool, bool>>{{true, false}}));
    EXPECT_FALSE(CommBusy);
    EXPECT_EQ(ends, std::vector<int>{0});
}

// Without battery databases nothing is packed, a user event says so, and the program still ends
// with code 0.
TEST_F(ShutdownTest, WithoutBatteryDatabasesThePackingIsSkippedAndLogged)
{
    storage->available = false;
    ExitApplication();
    EXPECT_EQ(storage->packs, 0);
    EXPECT_TRUE(userEvents().contains(QStringLiteral("Battery databases not available: nothing to pack at exit")));
    EXPECT_EQ(ends, std::vector<int>{0});
}

// ConstantsChanged is indexed by BMI number; the answers are taken in order, so the first quit
// gets No and keeps the program running with the link open, and the second gets Yes and ends it.
TEST_F(ShutdownTest, TheExitQuestionNamesTheBmisWithChangedConstants)
{
    ConstantsChanged[2] = true;
    ConstantsChanged[5] = true;
    dialogs->answers = {MsgAnswer::No, MsgAnswer::Yes};

    MainForm().RunCommand(QStringLiteral("mnQuit"));
    ASSERT_EQ(dialogs->shown.size(), 1u);
    // The question names the changed BMIs 2 and 5, which appear in its text as "BMI25".
    EXPECT_TRUE(dialogs->shown[0].text.contains(QStringLiteral("BMI25"))) << dialogs->shown[0].text;
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Question);
    EXPECT_EQ(dialogs->shown[0].buttons, MsgButtons::YesNo);
    EXPECT_TRUE(ends.empty());
    EXPECT_TRUE(CanIsOpen());

    MainForm().RunCommand(QStringLiteral("mnQuit"));
    EXPECT_EQ(ends, std::vector<int>{0});
    EXPECT_EQ(accessRequests(1), std::vector<int>{-1});
    EXPECT_FALSE(CanIsOpen());
}

// A quit while CommBusy is set only marks the exit deferred: nothing ends, the link and the pool
// stay, and no log-out is sent until the busy mark drops.
TEST_F(ShutdownTest, AnExitDuringAnExchangeWaitsForItsEnd)
{
    CommBusy = true; // the user closes the window from inside a wait
    MainForm().RunCommand(QStringLiteral("mnQuit"));

    EXPECT_TRUE(ExitDeferred());
    EXPECT_TRUE(ends.empty());
    EXPECT_TRUE(CanIsOpen());
    EXPECT_TRUE(DataPoolBuilt());
    EXPECT_TRUE(accessRequests().empty());
    // qWait runs the event loop for 100 ms, so an exit that fired on a timer would have had the
    // chance; ends staying empty shows it waits for the busy mark.
    QTest::qWait(100);
    EXPECT_TRUE(ends.empty()); // still busy

    CommBusy = false;
    // Once the mark is cleared the deferred exit must run within 5000 ms of processed events.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !ends.empty(); }, 5000));
    EXPECT_EQ(ends, std::vector<int>{0});
    EXPECT_FALSE(ExitDeferred());
    EXPECT_EQ(accessRequests(1), std::vector<int>{-1});
    EXPECT_FALSE(CanIsOpen());
}

TEST_F(ShutdownTest, TheCloseBoxAsksAndYesRunsTheShutDown)
{
    // Delivers a spontaneous QCloseEvent to the main window and returns whether the window
    // accepted the close.
    const auto closeBox = [] {
        QCloseEvent event;
        // As the window system delivers it (sendEvent would make it the
        // program's own).
        QSpontaneKeyEvent::setSpontaneous(&event);
        QCoreApplication::instance()->notify(&MainForm(), &event);
        return event.isAccepted();
    };
    dialogs->answers = {MsgAnswer::No};
    // A No answer rejects the close, so the window stays visible and the link open.
    EXPECT_FALSE(closeBox());
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("Do you really want to exit the application?"));
    EXPECT_TRUE(ends.empty());
    EXPECT_TRUE(MainForm().isVisible());
    EXPECT_TRUE(CanIsOpen());

    dialogs->answers = {MsgAnswer::Yes};
    closeBox();
    // Two boxes in all means Yes was asked once more and the shut-down added no box of its own.
    EXPECT_EQ(dialogs->shown.size(), 2u);
    EXPECT_EQ(ends, std::vector<int>{0});
    EXPECT_EQ(accessRequests(1), std::vector<int>{-1});
    EXPECT_FALSE(CanIsOpen());
    EXPECT_EQ(storage->packs, 1);
    EXPECT_FALSE(HoldsInstanceLock());
    EXPECT_FALSE(MainForm().isVisible());
}

// Parameterized by signal number; termination handling is installed after the granted start-up and
// removed before the base tear-down, so it does not outlast the test.
class TerminationSignal : public ShutdownTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        ShutdownTest::SetUp();
        InstallTerminationSignals();
    }
    void TearDown() override
    {
        RemoveTerminationSignals();
        ShutdownTest::TearDown();
    }
    // Returns whether the program ended within 5000 ms, processing events meanwhile.
    bool ended() { return QTest::qWaitFor([this] { return !ends.empty(); }, 5000); }
};

TEST_P(TerminationSignal, EndsThroughTheShutDownWithoutAsking)
{
    // The lock file exists while the instance lock is held; its removal is checked once the
    // program has ended.
    const QString lock = ProgramPath(QStringLiteral("TARVOmonitor.lock"));
    ASSERT_TRUE(QFileInfo::exists(lock));

    // Sends the signal under test to this process; a 0 return only means the signal was sent.
    ASSERT_EQ(::kill(::getpid(), GetParam()), 0);

    ASSERT_TRUE(ended());
    EXPECT_EQ(ends, std::vector<int>{0});
    EXPECT_TRUE(dialogs->shown.empty()) << dialogs->texts();
    EXPECT_EQ(accessRequests(1), std::vector<int>{-1});
    EXPECT_FALSE(CanIsOpen());
    EXPECT_EQ(storage->packs, 1);
    EXPECT_FALSE(HoldsInstanceLock());
    EXPECT_FALSE(QFileInfo::exists(lock));
    // Maps the signal number to the name the user-event line is expected to begin with.
    const QString name = GetParam() == SIGTERM ? QStringLiteral("SIGTERM")
                         : GetParam() == SIGINT ? QStringLiteral("SIGINT")
                                                : QStringLiteral("SIGHUP");
    EXPECT_TRUE(userEvents().contains(name + QStringLiteral(" received: the program ends"))) << userEvents();

    // A further signal while the program ends changes nothing.
    ASSERT_EQ(::kill(::getpid(), GetParam()), 0);
    // 50 ms of events gives the second signal time to act; ends must still hold the single 0.
    QTest::qWait(50);
    EXPECT_EQ(ends, std::vector<int>{0});
}

// Runs the signal test once each for SIGTERM, SIGINT and SIGHUP.
INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

// Uses the parameterized fixture without a parameter and sends SIGTERM only.
TEST_F(TerminationSignal, DuringAnExchangeWaitsForItsEnd)
{
    CommBusy = true; // the signal comes while the program is inside a wait
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    // Waits until the signal has been turned into a deferred exit, which must then hold while
    // CommBusy stays set.
    EXPECT_TRUE(QTest::qWaitFor([] { return ExitDeferred(); }, 5000));
    QTest::qWait(100);
    EXPECT_TRUE(ends.empty());
    EXPECT_TRUE(CanIsOpen());
    EXPECT_TRUE(accessRequests().empty());

    CommBusy = false;
    ASSERT_TRUE(ended());
    EXPECT_EQ(ends, std::vector<int>{0});
    EXPECT_TRUE(dialogs->shown.empty()) << dialogs->texts();
    EXPECT_EQ(accessRequests(1), std::vector<int>{-1});
    EXPECT_FALSE(HoldsInstanceLock());
}

} // namespace
} // namespace tarvo::test
