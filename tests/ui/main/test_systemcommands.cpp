// The main window's system commands against a scripted bus: the System
// Enable keep-alive and its end, the BMI reset, the isolation-test sequences
// and the tree's command and test nodes with their one gate.

#include "ui/main/systemcommands.h"

#include "bmi/bmi_fixture.h"
#include "bmi/bmicommands.h"
#include "core/waitdisplay.h"
#include "ui/dialogs/frmselectbmis.h"
#include "ui/main/bmitree.h"
#include "ui/main/frmmain.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace tarvo::test {
namespace {

// Records what the wait display is asked to do instead of showing anything: it counts opens and
// closes, keeps every action text in order, and lends a real progress bar, so tests can read the
// maximum and the values the code under test sets and check that each open is matched by a close.
class RecordingDisplay : public WaitDisplay {
public:
    QProgressBar progress;
    QStringList actions;
    int opens = 0;
    int closes = 0;
    void open() override { ++opens; }
    void setAction(const QString &text) override { actions << text; }
    QProgressBar *bar() override { return &progress; }
    void close() override { ++closes; }
};

// Keeps every setMainEnabled value in call order; the pulsed isolation test expects exactly
// {false, true}, the window disabled for the run and enabled again after it.
class EnableUi : public RecordingUi {
public:
    std::vector<bool> enabled;
    void setMainEnabled(bool e) override { enabled.push_back(e); }
};

// Each test gets a fresh main window and its own recorders, and the shared globals for System
// Enable, access level and system type are set to known values, because these globals outlive any
// one test.
class SystemCommands : public BmiTest {
protected:
    void SetUp() override
    {
        BmiTest::SetUp();
        main = std::make_unique<frmMain>();
        // Both seams point at the fixture's recorders, so waits and enable changes made by the
        // commands are caught here rather than shown.
        SetWaitDisplaySeam(&display);
        SetLinkUiSeam(&enableUi);
        SysEnableActive = false;
        SysEnableMask = 0;
        SysEnableBlinkCount = 0;
        SysEnableFrameOn = true; // the isolation frames need not learn it
        IsoTestFrameOn = false;
        MultiBmiSystem = true;
        AccessLevel = 1;
        // The BMIs answer the System Enable variable with "on".
        peer->respond = [](const BusFrame &req) -> std::vector<BusFrame> {
            // The request's identifier picks the BMI: for example, 0x523 gives index 3.
            // Identifiers outside 0x520..0x52F, or requests whose data is not two bytes, get no
            // answer at all.
            const int index = req.id - 0x520;
            if (index < 0 || index > 15 || req.data.size() != 2)
                return {};
            return {ValueAnswer(index, HandleOf(req), 0, 1)};
        };
        // The rescan command only bumps a counter, so the reset tests can count how often the
        // reset path asks for a rescan.
        main->SetCommandHandler(QStringLiteral("mnSystemRescan"), [this] { ++rescans; });
    }
    void TearDown() override
    {
        // The selection dialog is unloaded and the window destroyed before the display seam is
        // cleared.
        UnloadSelectBMIsForm();
        main.reset();
        SetWaitDisplaySeam(nullptr);
        SysEnableActive = false;
        SysEnableMask = 0;
        SysEnableFrameOn = false;
        IsoTestFrameOn = false;
        // The isolation tests set software dates; clearing them keeps one test's dates out of the
        // next.
        BmiSwDate.fill(QDate());
        BmiTest::TearDown();
    }

    // BMI nodes for the numbers given, then the command nodes.
    void buildTree(std::initializer_list<int> numbers)
    {
        // Any tree built by an earlier call is cleared first, since the outcome tests build a tree
        // again in every loop pass.
        QTreeWidget *tree = main->treeBMI;
        tree->clear();
        for (int n : numbers) {
            auto *bmi = new QTreeWidgetItem(tree);
            bmi->setData(0, kTreeKeyRole, BmiNodeKey(n));
            bmi->setData(0, kTreeTagRole, QStringLiteral("ON"));
            // Twelve page nodes per BMI, keyed with a two-digit page number: BMI 2 page 10 becomes
            // BmiNodeKey(2) + "_PAG10", which the tests reach as "BMI02_PAG10".
            for (int p = 1; p <= 12; ++p) {
                auto *page = new QTreeWidgetItem(bmi);
                page->setData(0, kTreeKeyRole,
                              BmiNodeKey(n) + QStringLiteral("_PAG%1").arg(p, 2, 10, QLatin1Char('0')));
            }
        }
        // The command nodes all start with the SYSDISABLE image, so a test can see the System
        // Enable node switch its image and switch back.
        for (const char *key : {"ALL", "ACQ", "RST", "SYSENABLE"}) {
            auto *node = new QTreeWidgetItem(tree);
            node->setData(0, kTreeKeyRole, QString::fromLatin1(key));
            node->setData(0, kTreeImageRole, QStringLiteral("SYSDISABLE"));
        }
    }
    QTreeWidgetItem *treeNode(const QString &key) { return FindTreeNode(main->treeBMI, key); }
    // The System Enable panel's picture is the blink the keep-alive toggles.
    bool sysEnablePicture() { return main->sbStato->panel(kPanelSysEnable)->hasPicture(); }

    // The selection dialog's answer: tick these boxes and press Ok, or
    // press Cancel (empty), or leave without a button (nullopt).
    void chooseBmis(std::optional<std::vector<int>> numbers)
    {
        // The choice is captured by value because the dialog opens only later, inside the command
        // under test; the lambda's return value becomes the dialog's result.
        dialogs->onDialog = [numbers](QDialog &d) {
            auto &dlg = dynamic_cast<frmSelectBMIs &>(d);
            // No button at all: the dialog returns 0 as if closed another way. In the reset
            // command this still leads to a rescan, while Cancel does not.
            if (!numbers)
                return 0;
            if (numbers->empty()) {
                dlg.cmdCancel->click();
                return 0;
            }
            // Only enabled boxes are cleared, the ones a user could change.
            for (QCheckBox *box : dlg.chkBMI)
                if (box->isEnabled())
                    box->setChecked(false);
            // BMI numbers are 1-based and the boxes 0-based: BMI 3 ticks chkBMI[2].
            for (int n : *numbers)
                dlg.chkBMI[std::size_t(n - 1)]->setChecked(true);
            dlg.cmdOk->click();
            return 1;
        };
    }
    // The texts of all message boxes shown so far, in the order shown.
    QStringList messages()
    {
        QStringList out;
        for (const auto &m : dialogs->shown)
            out << m.text;
        return out;
    }
    // Drops the first nine characters of each line of the user event log and skips lines no longer
    // than that, so the tests compare only the text that follows.
    QStringList userEvents() const
    {
        QStringList out;
        for (const QString &line : ReadTextFile(ProgramPath(QStringLiteral("UserEvents.log"))))
            if (line.size() > 9)
                out << line.mid(9);
        return out;
    }
    // The isolation frames sent (0x310 + index).
    std::vector<BusFrame> sysEnableFrames(int index) const { return peer->sentTo(0x310 + index); }

    // Held by pointer so SetUp can build the window after BmiTest::SetUp and TearDown can destroy
    // it before the globals are reset.
    std::unique_ptr<frmMain> main;
    RecordingDisplay display;
    EnableUi enableUi;
    int rescans = 0;
};

// ---- Keep-alive ----------------------------------------------------------------------------

TEST_F(SystemCommands, KeepAliveSendsToTheMaskOnceACycleIsDue)
{
    // Mask 0b101 selects BMIs 1 and 3, which are sent to 0x310 and 0x312.
    SysEnableMask = 0b101;
    SysEnableLastRound = now();
    // The keep-alive goes out even though CommBusy is set, and it leaves the flag set.
    CommBusy = true; // another exchange is waiting
    // At exactly 300 ms after the last round nothing is due; one more millisecond makes the cycle
    // due.
    clock->ms += 300;
    tmrSysEnab_Timer();
    EXPECT_TRUE(peer->sent.empty());

    clock->ms += 1;
    tmrSysEnab_Timer();
    ASSERT_EQ(peer->sent.size(), 2u);
    EXPECT_EQ(peer->sent[0], (BusFrame{0x310, {0, 0, 1}}));
    EXPECT_EQ(peer->sent[1], (BusFrame{0x312, {0, 0, 1}}));
    EXPECT_EQ(SysEnableLastRound, now());
    EXPECT_TRUE(CommBusy);

    // The panel's picture on every second cycle: counts 1, 2, 3, 0.
    const bool shown[] = {false, true, false, true};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        if (k > 0) {
            clock->ms += 301;
            tmrSysEnab_Timer();
        }
        EXPECT_EQ(SysEnableBlinkCount, (k + 1) % 4);
        EXPECT_EQ(sysEnablePicture(), shown[k]);
    }
}

// The timer is configured for 100 ms ticks but stays stopped until System Enable is switched on.
TEST_F(SystemCommands, TimerTicksEvery100MsWhileOn)
{
    EXPECT_EQ(main->tmrSysEnab->interval(), 100);
    EXPECT_FALSE(main->tmrSysEnab->isActive());
}

// Mask 0b110 sends the off frame (last byte 0, where the keep-alive sends 1) to BMIs 2 and 3, then
// waits 2 to 2.1 s before clearing the flag, the mask, the timer, the tree image and the panel
// picture.
TEST_F(SystemCommands, SwitchOffDisablesTheMaskThenWaitsTwoSeconds)
{
    buildTree({2, 3});
    SysEnableActive = true;
    SysEnableMask = 0b110;
    SysEnableBlinkCount = 1;
    main->tmrSysEnab->start();
    treeNode("SYSENABLE")->setData(0, kTreeImageRole, QStringLiteral("SYSENABLE"));
    main->sbStato->panel(kPanelSysEnable)->setPicture(main->imgSysEnabSignal->pixmap());

    const std::int64_t t0 = now();
    SwitchOffSysEnab();
    EXPECT_EQ(peer->sent, (std::vector<BusFrame>{{0x311, {0, 0, 0}}, {0x312, {0, 0, 0}}}));
    EXPECT_GE(now() - t0, 2000);
    EXPECT_LT(now() - t0, 2100);
    EXPECT_FALSE(SysEnableActive);
    EXPECT_EQ(SysEnableMask, 0);
    EXPECT_FALSE(main->tmrSysEnab->isActive());
    EXPECT_EQ(TreeNodeImage(treeNode("SYSENABLE")), "SYSDISABLE");
    EXPECT_FALSE(sysEnablePicture());
}

// Choosing BMI 4 sets bit 3, so the mask is 0b1000. Activation itself sends nothing; the first
// frames wait for the timer's cycle.
TEST_F(SystemCommands, SysEnableNodeAsksChoosesAndStartsTheKeepAlive)
{
    buildTree({1, 4});
    dialogs->answers = {MsgAnswer::Yes};
    chooseBmis(std::vector<int>{4});
    EXPECT_TRUE(SystemNodeClick(treeNode("SYSENABLE")));
    EXPECT_EQ(messages(), (QStringList{"Do you confirm the System Enable activation?",
                                       "Remember! Disconnect the MBS before going on."}));
    EXPECT_EQ(dialogs->shown[1].icon, MsgIcon::Warning);
    EXPECT_TRUE(SysEnableActive);
    EXPECT_EQ(SysEnableMask, 0b1000);
    EXPECT_EQ(SysEnableLastRound, now());
    EXPECT_TRUE(main->tmrSysEnab->isActive());
    EXPECT_EQ(TreeNodeImage(treeNode("SYSENABLE")), "SYSENABLE");
    EXPECT_FALSE(SelectBMIsFormLoaded());
    EXPECT_TRUE(peer->sent.empty());

    // The second click switches it off without a question.
    dialogs->shown.clear();
    // Because System Enable is already active, the click switches it off without asking, with one
    // off frame to 0x313 for BMI 4.
    EXPECT_TRUE(SystemNodeClick(treeNode("SYSENABLE")));
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_FALSE(SysEnableActive);
    EXPECT_EQ(peer->sent, (std::vector<BusFrame>{{0x313, {0, 0, 0}}}));
}

// The dialog always has 16 boxes. Only those of BMIs in the tree are enabled (BMIs 2 and 5, boxes
// 1 and 4), and none are pre-ticked, even though the old mask holds BMI 3.
TEST_F(SystemCommands, SysEnableChoiceOffersTheBmiNodesOnly)
{
    buildTree({2, 5});
    QList<bool> enabled;
    bool selectButtonsShown = true;
    dialogs->onDialog = [&](QDialog &d) {
        auto &dlg = dynamic_cast<frmSelectBMIs &>(d);
        for (QCheckBox *box : dlg.chkBMI) {
            enabled << box->isEnabled();
            EXPECT_FALSE(box->isChecked());
        }
        selectButtonsShown = dlg.cmdSelAll->isVisibleTo(&dlg) || dlg.cmdDeselAll->isVisibleTo(&dlg);
        dlg.cmdCancel->click();
        return 0;
    };
    SysEnableMask = 0b100;
    SystemEnableActivate();
    ASSERT_EQ(enabled.size(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(enabled[i], i == 1 || i == 4) << i;
    EXPECT_FALSE(selectButtonsShown);
    // A cancelled choice leaves it off and the mask as it was.
    EXPECT_FALSE(SysEnableActive);
    EXPECT_EQ(SysEnableMask, 0b100);
    EXPECT_FALSE(main->tmrSysEnab->isActive());
    EXPECT_FALSE(SelectBMIsFormLoaded());
}

// ---- BMI reset -------------------------------------------------------------------------------

TEST_F(SystemCommands, ResetFrameByVersionAndSystem)
{
    // Each case fixes the system type, the BMI number, its software version and the adapter, and
    // expects one reset frame, one action text and a wait of a set length.
    struct Case {
        const char *name;
        bool multi;
        std::int16_t n;
        std::uint8_t version;
        std::int16_t adapter;
        bool longer;
        BusFrame frame;
        const char *action;
        int waitMs;
    };
    // Version 20 uses identifier 0x081 and version 21 uses 0x581. A single-BMI system sends BMI 0
    // in the frame but shows "BMI 1", and the longer flag raises the wait from 10000 to 15000 ms.
    const Case cases[] = {
        {"old software", true, 5, 20, 3, false, {0x081, {0xFF, 5}}, "Reset of BMI 5 in progress...", 10000},
        {"new software", true, 5, 21, 3, false, {0x581, {0xFF, 5}}, "Reset of BMI 5 in progress...", 10000},
        {"single BMI", false, 0, 0x31, 3, false, {0x581, {0xFF, 0}}, "Reset of BMI 1 in progress...", 10000},
        {"longer wait", true, 2, 0x31, 3, true, {0x581, {0xFF, 2}}, "Reset of BMI 2 in progress...", 15000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        peer->sent.clear();
        display.actions.clear();
        MultiBmiSystem = c.multi;
        BmiSwVersion.fill(0x31);
        // BMI number 0 (single system) reads the first version slot, as BMI 1 does.
        BmiSwVersion[std::size_t(c.n > 0 ? c.n - 1 : 0)] = c.version;
        CanHardwareType = c.adapter;
        // ResetBMIs leaves the caller's CommBusy as it found it.
        CommBusy = true; // the caller's exchange
        const std::int64_t t0 = now();
        EXPECT_TRUE(ResetBMIs(c.n, c.longer));
        EXPECT_EQ(peer->sent, std::vector<BusFrame>{c.frame});
        EXPECT_EQ(display.actions, QStringList{QString::fromLatin1(c.action)});
        EXPECT_EQ(display.progress.maximum(), c.waitMs);
        EXPECT_GE(now() - t0, c.waitMs);
        EXPECT_LT(now() - t0, c.waitMs + 200);
        EXPECT_TRUE(CommBusy);
        CommBusy = false;
    }
    EXPECT_EQ(display.opens, display.closes);
}

TEST_F(SystemCommands, ResetOverTheGatewayWaitsLongerAndTellsAnUnsentFrame)
{
    // The frame cannot go out: the log says so, the wait follows all the same.
    peer->status.always("vbTransmit", 1);
    const std::int64_t t0 = now();
    EXPECT_FALSE(ResetBMIs(3));
    EXPECT_GE(now() - t0, 10000);
    EXPECT_FALSE(CommBusy);
    EXPECT_TRUE(logEntries().contains("0000H BMI RESET: BMI RESET error"));

    // Adapter type 102 stretches the wait to between 11.5 and 11.7 s.
    CanHardwareType = 102;
    const std::int64_t t1 = now();
    ResetBMIs(3);
    EXPECT_GE(now() - t1, 11500);
    EXPECT_LT(now() - t1, 11700);
}

// With System Enable active on BMI 1, the reset first switches it off (2 s wait), then resets BMIs
// 1 and 3 for 10 s each: at least 2000 + 2 * 10000 = 22000 ms in all, followed by one rescan.
TEST_F(SystemCommands, ResetCommandResetsTheChosenBmisThenRescans)
{
    buildTree({1, 3});
    SysEnableActive = true;
    SysEnableMask = 0b1;
    dialogs->answers = {MsgAnswer::Yes};
    chooseBmis(std::vector<int>{1, 3});
    SelezionaBMIreset();
    ASSERT_GE(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, "Remember to disconnect the AC before resetting.\n(After reset, wait at least "
                                      "10sec before wake up BMIs!)\nDo you want to proceed?");
    // System Enable ends first, then the resets one after the other.
    EXPECT_EQ(peer->sent, (std::vector<BusFrame>{{0x310, {0, 0, 0}}, {0x581, {0xFF, 1}}, {0x581, {0xFF, 3}}}));
    EXPECT_FALSE(SysEnableActive);
    EXPECT_GE(now(), 2000 + 2 * 10000);
    EXPECT_EQ(userEvents(), (QStringList{"BMI1:BMI has been reset ", "BMI3:BMI has been reset "}));
    EXPECT_EQ(rescans, 1);
    EXPECT_FALSE(SelectBMIsFormLoaded());
}

TEST_F(SystemCommands, ResetCommandOutcomes)
{
    struct Case {
        const char *name;
        MsgAnswer question;
        std::optional<std::vector<int>> choice;
        int rescans;
    };
    // A declined question or a cancelled choice ends without a rescan; closing the dialog without
    // a button sends nothing but still rescans once.
    const Case cases[] = {
        {"question declined", MsgAnswer::No, std::vector<int>{1}, 0},
        {"cancelled", MsgAnswer::Yes, std::vector<int>{}, 0},
        {"closed another way", MsgAnswer::Yes, std::nullopt, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        buildTree({1});
        rescans = 0;
        dialogs->answers = {c.question};
        chooseBmis(c.choice);
        SelezionaBMIreset();
        EXPECT_TRUE(peer->sent.empty());
        EXPECT_EQ(rescans, c.rescans);
        EXPECT_FALSE(SelectBMIsFormLoaded());
    }
}

// A single-BMI system logs its events as BMI0, and a failed send is logged as not sent, but the
// rescan still follows.
TEST_F(SystemCommands, ResetInASingleBmiSystemNamesBmiZero)
{
    MultiBmiSystem = false;
    buildTree({1});
    dialogs->answers = {MsgAnswer::Yes};
    chooseBmis(std::vector<int>{1});
    peer->status.always("vbTransmit", 1);
    SelezionaBMIreset();
    EXPECT_EQ(userEvents(), QStringList{"BMI0:BMI reset frame not sent"});
    EXPECT_EQ(rescans, 1);
}

// ---- Isolation tests ------------------------------------------------------------------------

TEST(IsolationChoice, BySoftwareVersionAndDate)
{
    struct Case {
        std::uint8_t version;
        QDate date;
        IsoTestKind kind;
    };
    // Traced cases: version 47 gives Timed for 2004-01-10 but Pulsed for 2003-12-03; 46 dated
    // 2003-12-04 is Timed; 45 and undated 48 are Pulsed; 49 and 0x31 are Request for the dates
    // given.
    const Case cases[] = {
        {47, QDate(2004, 1, 10), IsoTestKind::Timed},   {47, QDate(2003, 12, 3), IsoTestKind::Pulsed},
        {46, QDate(2003, 12, 4), IsoTestKind::Timed},   {45, QDate(2005, 1, 1), IsoTestKind::Pulsed},
        {48, QDate(), IsoTestKind::Pulsed},             {49, QDate(1900, 1, 1), IsoTestKind::Request},
        {0x31, QDate(2010, 1, 1), IsoTestKind::Request},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChooseIsolationTest(c.version, c.date), c.kind) << int(c.version) << ' ' << c.date.toString().toStdString();
}

// BMI 3 is index 2, so its frames go to 0x312. A second byte of 32 marks an on frame, and the
// third byte stays 1 throughout.
TEST_F(SystemCommands, PulsedTestSendsFourPhases)
{
    BmiSwVersion[2] = 45;
    CommBusy = true;
    int highest = 0;
    QObject::connect(&display.progress, &QProgressBar::valueChanged, [&highest](int v) { highest = std::max(highest, v); });
    const std::int64_t t0 = now();
    IsoTestPulsed(3);
    const auto frames = sysEnableFrames(2);
    ASSERT_GE(frames.size(), 30u);
    // The flag byte by phase: on 2 s, off 3 s, on 2 s, off 3 s.
    std::vector<bool> phases;
    for (const BusFrame &f : frames) {
        ASSERT_EQ(f.data.size(), 3u);
        EXPECT_EQ(f.data[2], 1);
        const bool on = f.data[1] == 32;
        if (phases.empty() || phases.back() != on)
            phases.push_back(on);
        const std::int64_t at = f.atMs - t0;
        // The first 150 ms are left out of the check; every frame from then until 2 s must be on.
        if (at > 150 && at < 2000)
            EXPECT_TRUE(on) << at;
    }
    EXPECT_EQ(phases, (std::vector<bool>{true, false, true, false}));
    // Within one phase, frames follow each other 275 to 300 ms apart; frames at a phase change are
    // skipped.
    for (std::size_t k = 1; k < frames.size(); ++k) {
        if (frames[k].data[1] != frames[k - 1].data[1])
            continue;
        EXPECT_GE(frames[k].atMs - frames[k - 1].atMs, 275);
        EXPECT_LT(frames[k].atMs - frames[k - 1].atMs, 300);
    }
    EXPECT_GE(now() - t0, 10000);
    EXPECT_LT(now() - t0, 12500);
    // The progress bar runs to 10000, and its highest value must pass 7000 without going over the
    // maximum.
    EXPECT_EQ(display.progress.maximum(), 10000);
    EXPECT_LE(highest, 10000);
    EXPECT_GT(highest, 7000);
    EXPECT_EQ(display.actions, QStringList{"Isolation test in progress..."});
    EXPECT_EQ(enableUi.enabled, (std::vector<bool>{false, true}));
    EXPECT_TRUE(CommBusy);
}

// BMI 1 gets one on frame and, 6 to 6.1 s later, one off frame; the run lasts at least 7 s, and
// CommBusy ends cleared.
TEST_F(SystemCommands, TimedTestSendsTwoFramesSixSecondsApart)
{
    BmiSwVersion[0] = 47;
    const std::int64_t t0 = now();
    IsoTestTimed(1);
    const auto frames = sysEnableFrames(0);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].data, (Bytes{0, 32, 1}));
    EXPECT_EQ(frames[1].data, (Bytes{0, 0, 1}));
    EXPECT_GE(frames[1].atMs - frames[0].atMs, 6000);
    EXPECT_LT(frames[1].atMs - frames[0].atMs, 6100);
    EXPECT_GE(now() - t0, 7000);
    EXPECT_EQ(display.progress.maximum(), 6000);
    EXPECT_FALSE(CommBusy);
}

// ---- Tree nodes and their gate -----------------------------------------------------------------

TEST_F(SystemCommands, NodesRefuseBelowLevelOneAndOverTheRemoteGateway)
{
    buildTree({2});
    const QString notLevel = QStringLiteral("Function not available at this level!");
    const QString notRemote = QStringLiteral("Function not available using a remote connection!");
    const QString askReset = QStringLiteral(
        "Remember to disconnect the AC before resetting.\n(After reset, wait at least 10sec before wake up "
        "BMIs!)\nDo you want to proceed?");
    const QString askSysEnable = QStringLiteral("Do you confirm the System Enable activation?");
    const QString askSwitchOff = QStringLiteral("Do you confirm the manual switch-off error?");
    const QString askIso = QStringLiteral("Do you confirm the Isolation test execution?");
    struct NodeCase {
        const char *key;
        QString question;
        bool levelFirst; // else the adapter and the question come before the level
    };
    // Reset, System Enable and the two page nodes check the level first. Node PAG12 (isolation)
    // checks the remote adapter 103 first, then asks, and only after a Yes checks the level.
    const NodeCase nodes[] = {
        {"RST", askReset, true},
        {"SYSENABLE", askSysEnable, true},
        {"BMI02_PAG10", QString(), true},
        {"BMI02_PAG11", askSwitchOff, true},
        {"BMI02_PAG12", askIso, false},
    };
    BmiSwVersion[1] = 47;
    BmiSwDate[1] = QDate(2004, 1, 10);
    for (const NodeCase &node : nodes) {
        for (std::int16_t level : {-1, 0, 1}) {
            for (std::int16_t adapter : {3, 103}) {
                SCOPED_TRACE(QStringLiteral("%1 level %2 adapter %3").arg(node.key).arg(level).arg(adapter).toStdString());
                dialogs->shown.clear();
                // Yes to the isolation question, No to any other.
                dialogs->answers = {node.levelFirst ? MsgAnswer::No : MsgAnswer::Yes};
                AccessLevel = level;
                CanHardwareType = adapter;
                QStringList expected;
                if (node.levelFirst) {
                    // Below level 1 only the level refusal appears. At level 1 with adapter 103,
                    // only nodes with a question are refused as remote; PAG10 shows nothing at
                    // all.
                    if (level < 1)
                        expected << notLevel;
                    else if (adapter == 103 && !node.question.isEmpty())
                        expected << notRemote;
                    else if (!node.question.isEmpty())
                        expected << node.question;
                } else if (adapter == 103) {
                    expected << notRemote;
                } else if (level < 1) {
                    expected << askIso << notLevel;
                } else {
                    // Level 1 would run the test: asked, declined.
                    dialogs->answers = {MsgAnswer::No};
                    expected << askIso;
                }
                // SystemNodeClick returns true for each of these nodes even when it refuses, and
                // nothing may be sent or switched on.
                EXPECT_TRUE(SystemNodeClick(treeNode(QString::fromLatin1(node.key))));
                EXPECT_EQ(messages(), expected);
                EXPECT_TRUE(peer->sent.empty());
                EXPECT_FALSE(SysEnableActive);
            }
        }
    }
}

TEST_F(SystemCommands, IsolationNodeRunsTheTestTheSoftwareCallsFor)
{
    buildTree({2});
    // BMI 2 with version 47: the 2004-01-10 date picks the timed test (two frames to 0x311), and
    // 2003-12-03 picks the pulsed one.
    BmiSwVersion[1] = 47;
    BmiSwDate[1] = QDate(2004, 1, 10);
    dialogs->answers = {MsgAnswer::Yes};
    EXPECT_TRUE(SystemNodeClick(treeNode("BMI02_PAG12")));
    EXPECT_EQ(sysEnableFrames(1).size(), 2u); // the timed test

    peer->sent.clear();
    BmiSwDate[1] = QDate(2003, 12, 3);
    dialogs->answers = {MsgAnswer::Yes};
    EXPECT_TRUE(SystemNodeClick(treeNode("BMI02_PAG12")));
    EXPECT_GT(sysEnableFrames(1).size(), 20u); // the four phases
}

TEST_F(SystemCommands, OtherNodesAreNotSystemNodes)
{
    buildTree({2});
    // BMI nodes, ordinary pages and the ALL and ACQ nodes are not system nodes. They and a null
    // node return false without showing any dialog.
    for (const char *key : {"ALL", "ACQ", "BMI02", "BMI02_PAG01", "BMI02_PAG09"})
        EXPECT_FALSE(SystemNodeClick(treeNode(QString::fromLatin1(key)))) << key;
    EXPECT_FALSE(SystemNodeClick(nullptr));
    EXPECT_TRUE(dialogs->shown.empty());
}

} // namespace
} // namespace tarvo::test
