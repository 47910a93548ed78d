// The hardware test dialog: its controls, the verdict rows it reads on every
// activation, the test its Execute button runs (through the procedures
// seam), and the BMI tree's three test nodes.

#include "ui/main/frmbmihwtest.h"

#include "bmi/bmi_fixture.h"
#include "bmi/bmibatch.h"
#include "bmi/hwtests.h"
#include "ui/main/bmitree.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidgetItem>

#include <map>
#include <set>

namespace tarvo::test {
namespace {

class EnableUi : public RecordingUi {
public:
    // Each setMainEnabled call is appended in order, so a test can check that the main window was
    // disabled and then enabled again.
    std::vector<bool> enabled;
    void setMainEnabled(bool e) override { enabled.push_back(e); }
};

// A loaded BMI window as the tree sees it.
class FakeBmiWindow : public BmiWindowPort {
public:
    // Records only TimerOff, TimerOn and Focus, in call order. The other overrides do nothing or
    // return fixed values.
    QStringList calls;
    void TimerOff() override { calls << "TimerOff"; }
    void TimerOn() override { calls << "TimerOn"; }
    void CaricaVars() override {}
    bool DoUpdate(bool) override { return true; }
    QString SelectedPageKey() const override { return QStringLiteral("REALTIME"); }
    void Unload() override {}
    void Focus() override { calls << "Focus"; }
};

// A wait display that shows nothing. bar() returns nullptr, so any code that uses the bar must
// accept that.
class NullDisplay : public WaitDisplay {
public:
    void open() override {}
    void setAction(const QString &) override {}
    QProgressBar *bar() override { return nullptr; }
    void close() override {}
};

// Fixture for the dialog tests. A fake BMI answers bus reads and writes from `values`. The
// procedures seam records which test ran instead of driving the bus. Each modal run of the dialog
// takes a snapshot and then plays one step of `script`.
class HwTestDialog : public BmiTest {
protected:
    void SetUp() override
    {
        BmiTest::SetUp();
        // The seams are global, so they are set here before any dialog opens and reset in
        // TearDown.
        SetLinkUiSeam(&enableUi);
        SetWaitDisplaySeam(&display);
        // 760 starts at 0 and shows "False". 761 is non-zero and shows "True". 762 has no entry,
        // so reads of it get no answer.
        values = {{760, 0}, {761, 3}};
        // The request's index comes from its id: 0x523 gives index 3. Ids below 0x520 or above
        // 0x52F get no answer.
        peer->respond = [this](const BusFrame &req) -> std::vector<BusFrame> {
            const int index = req.id - 0x520;
            const int handle = HandleOf(req);
            if (index < 0 || index > 15)
                return {};
            // Frames with more than two data bytes are writes. The fake stores data[3] (or 0 if it
            // is missing) and echoes data[2] in its answer. Two-byte frames are reads and are
            // answered with 2 and the stored value.
            if (req.data.size() > 2) {
                values[handle] = req.data.size() > 3 ? req.data[3] : 0;
                return {ValueAnswer(index, std::uint16_t(handle), req.data[2], values[handle])};
            }
            if (!values.count(handle))
                return {};
            return {ValueAnswer(index, std::uint16_t(handle), 2, values[handle])};
        };
        HwTestProcedures procs;
        // `execing` is false whenever the dialog is not inside a modal run. So pushing !execing
        // records true exactly when the procedure ran while the dialog was closed.
        procs.runFan = [this](std::int16_t index) {
            ran << QStringLiteral("fan %1").arg(index);
            hiddenWhileRunning.push_back(!execing);
        };
        // kind 1, 2 or 3 sets handle 760, 761 or 762 to 1. For example, kind 2 writes 1 at 761, so
        // the next activation shows the second row as "True".
        procs.runPwmHeater = [this](std::int16_t index, std::int16_t kind) {
            ran << QStringLiteral("kind %1 on %2").arg(kind).arg(index);
            hiddenWhileRunning.push_back(!execing);
            // The BMI finds a problem in the test just run.
            values[759 + kind] = 1;
        };
        SetHwTestProcedures(procs);
        // Each modal run of the dialog plays the next step of the script.
        dialogs->onDialog = [this](QDialog &d) {
            auto &dlg = dynamic_cast<frmBmiHwTest &>(d);
            // This flag stays set for the whole modal run, including the script step, so a
            // procedure called from there would record false.
            execing = true;
            // The snapshot is taken before the script step runs, so it holds what the dialog's
            // activation put on screen.
            snapshots.push_back(Snapshot{dlg.lblBmiToTest->text(), dlg.lblEsit1->text(), dlg.lblEsit2->text(),
                                         dlg.lblEsit3->text(), dlg.optFanTest->isEnabled()});
            // Step 0 is the first modal run. Once the script is used up, Close is clicked, which
            // ends the series of reopenings that Execute causes.
            const std::size_t step = snapshots.size() - 1;
            if (step < script.size())
                script[step](dlg);
            else
                dlg.cmdClose->click();
            execing = false;
            return dlg.result();
        };
    }
    void TearDown() override
    {
        // These seams and hooks are globals shared by all tests, and BmiWindows may still point at
        // a fixture's FakeBmiWindow. All of them are cleared before the base teardown.
        SetHwTestProcedures({});
        SetWaitDisplaySeam(nullptr);
        SetBmiBatchHooks({});
        BmiWindows.fill(nullptr);
        BmiTest::TearDown();
    }

    // The handles read, in order.
    std::vector<int> reads() const
    {
        // Only two-byte frames are reads. Writes carry more bytes and are skipped.
        std::vector<int> out;
        for (const BusFrame &f : peer->sent)
            if (f.data.size() == 2)
                out.push_back(HandleOf(f));
        return out;
    }
    QStringList messages()
    {
        QStringList out;
        for (const auto &m : dialogs->shown)
            out << m.text;
        return out;
    }
    // Builds a script step. A null member pointer clicks Execute with no option checked.
    static std::function<void(frmBmiHwTest &)> execute(QRadioButton *frmBmiHwTest::*option)
    {
        return [option](frmBmiHwTest &d) {
            if (option)
                (d.*option)->setChecked(true);
            d.cmdExecute->click();
        };
    }

    struct Snapshot {
        QString bmi, esit1, esit2, esit3;
        bool fanEnabled;
    };
    // Handle to value, as answered by the fake BMI. The procedures and the tests may change it
    // between activations.
    std::map<int, std::int64_t> values;
    std::vector<std::function<void(frmBmiHwTest &)>> script;
    std::vector<Snapshot> snapshots;
    QStringList ran;
    std::vector<bool> hiddenWhileRunning;
    bool execing = false;
    EnableUi enableUi;
    NullDisplay display;
};

// ---- Controls ---------------------------------------------------------------------

TEST_F(HwTestDialog, ControlsCarryTheirTexts)
{
    frmBmiHwTest d;
    EXPECT_EQ(d.windowTitle(), "Manual Test Of BMI's HW (Fan, PWM1, PWM2,DCheater)");
    EXPECT_EQ(d.lblBmiInfo->text(), "Selected BMI");
    EXPECT_EQ(d.optFanTest->text(), "FAN Test:   Execute the test with Pin4 shorted can damage the MBI !! ");
    EXPECT_EQ(d.optPWM1Test->text(), "PWM1 Test (Test  of Pin 12, like charger command)");
    EXPECT_EQ(d.optPWM2Test->text(), "PWM2 Test (Test of Pin 13, like DcDc command)");
    const QString dc = d.optDChTest->text();
    EXPECT_TRUE(dc.startsWith(QStringLiteral("DC HEATER Test (must be  DC heater  connected,  AC =0FF, SOC >5%, T>240") +
                              QChar(0x00B0) + QStringLiteral("C, ")));
    EXPECT_TRUE(dc.endsWith(" DISC=CLOSE, V>2,32V/c, no cooling active)"));
    EXPECT_EQ(d.Label1->text(), "BMI's sw >= V3B4R16 for full functionality of the test");
    EXPECT_EQ(d.lblRes1->text(), "Found problem on PWM1?");
    EXPECT_EQ(d.lblRes2->text(), "Found problem on PWM2?");
    EXPECT_EQ(d.lblRes3->text(), "Found problem on DC heater?");
    EXPECT_EQ(d.cmdExecute->text(), "&Execute Selected Test on Selected BMI");
    EXPECT_EQ(d.cmdClose->text(), "&Close");
    EXPECT_TRUE(d.isModal());
    // One option at most.
    d.optPWM1Test->setChecked(true);
    d.optDChTest->setChecked(true);
    // The four options are exclusive radio buttons. Checking the DC heater option unchecks PWM1.
    EXPECT_FALSE(d.optPWM1Test->isChecked());
}

// ---- Opening and activation ------------------------------------------------------------

TEST_F(HwTestDialog, OpenShowsTheBmiAndItsVerdictsWithTheMainWindowDisabled)
{
    struct Case {
        bool multi;
        std::int16_t number;
        const char *shown;
        int answerId;
    };
    // In a multi-BMI system, BMI 5 is shown as "5" and its first frame goes to id 0x524. In a
    // single-BMI system it is shown as "0" and its first frame goes to 0x520.
    for (const Case &c : {Case{true, 5, "5", 0x534}, Case{false, 5, "0", 0x530}}) {
        SCOPED_TRACE(c.shown);
        MultiBmiSystem = c.multi;
        snapshots.clear();
        peer->sent.clear();
        enableUi.enabled.clear();
        // The script is empty, so the first modal run clicks Close.
        OpenBmiHwTest(c.number);
        ASSERT_EQ(snapshots.size(), 1u);
        EXPECT_EQ(snapshots[0].bmi, c.shown);
        // 762 gets no answer: its row keeps its text.
        EXPECT_EQ(snapshots[0].esit1, "False");
        EXPECT_EQ(snapshots[0].esit2, "True");
        EXPECT_EQ(snapshots[0].esit3, "");
        EXPECT_TRUE(snapshots[0].fanEnabled);
        // One read per verdict row, in row order.
        EXPECT_EQ(reads(), (std::vector<int>{760, 761, 762}));
        EXPECT_EQ(peer->sent.front().id, c.answerId - 0x10);
        EXPECT_EQ(enableUi.enabled, (std::vector<bool>{false, true}));
        EXPECT_TRUE(ran.isEmpty());
    }
}

TEST_F(HwTestDialog, RemoteGatewayReadsInOneBatchAndOffersNoFanTest)
{
    // Both adapters read through the batch hook. Only adapter 103 disables the fan option.
    for (std::int16_t adapter : {102, 103}) {
        SCOPED_TRACE(adapter);
        CanHardwareType = adapter;
        snapshots.clear();
        int batches = 0;
        BmiBatchHooks hooks;
        // Every request is marked answered. 762 gets 1 and the others get 0, so only the third row
        // shows "True".
        hooks.readBatch = [&batches](clsDictionary &requests) {
            ++batches;
            for (int i = 1; i <= requests.Count(); ++i) {
                requests.Item(i)->setRisposta(true);
                requests.Item(i)->setVarValue(Fixed4(requests.Item(i)->var() == 762 ? 1 : 0));
            }
            return true;
        };
        SetBmiBatchHooks(hooks);
        script = {execute(&frmBmiHwTest::optPWM2Test)};
        OpenBmiHwTest(1);
        ASSERT_EQ(snapshots.size(), 2u);
        EXPECT_EQ(snapshots[0].esit3, "True");
        EXPECT_EQ(snapshots[0].esit1, "False");
        EXPECT_EQ(snapshots[0].fanEnabled, adapter != 103);
        EXPECT_EQ(snapshots[1].fanEnabled, adapter != 103);
        // Activation, Execute and the second activation use the batch (the
        // direct read of the test's own verdict is covered on a direct
        // adapter below).
        EXPECT_EQ(batches, 3);
        EXPECT_EQ(ran, QStringList{"kind 2 on 0"}); // single-BMI system
        ran.clear();
    }
}

// ---- Execute -------------------------------------------------------------------------------------

TEST_F(HwTestDialog, ExecuteRunsTheFirstSelectedTestAndShowsItsVerdict)
{
    // With a multi-BMI system, BMI 3 is passed to the procedures as index 2, as the expected
    // strings show.
    MultiBmiSystem = true;
    struct Case {
        QRadioButton *frmBmiHwTest::*option;
        const char *ran;
        int verdictHandle; // read directly after the test; 0 for none
        std::string esit;  // which row turns "True"
    };
    const Case cases[] = {
        {&frmBmiHwTest::optFanTest, "fan 2", 0, ""},
        {&frmBmiHwTest::optPWM1Test, "kind 1 on 2", 760, "1"},
        {&frmBmiHwTest::optPWM2Test, "kind 2 on 2", 761, "2"},
        {&frmBmiHwTest::optDChTest, "kind 3 on 2", 762, "3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ran);
        // Reset for each case, because the previous case's procedure left a 1 at its own handle.
        values = {{760, 0}, {761, 0}, {762, 0}};
        snapshots.clear();
        ran.clear();
        hiddenWhileRunning.clear();
        script = {execute(c.option)};
        OpenBmiHwTest(3);
        EXPECT_EQ(ran, QStringList{c.ran});
        // Exactly one procedure ran, and it ran while the dialog was closed.
        EXPECT_EQ(hiddenWhileRunning, std::vector<bool>{true});
        // The dialog comes back, and its activation shows the verdicts again.
        ASSERT_EQ(snapshots.size(), 2u);
        const auto r = reads();
        // Two rounds of verdict reads come before the test. The test's own verdict handle follows
        // if the test has one; the fan test has none. Then the reopened dialog reads the three
        // rows again.
        std::vector<int> expected{760, 761, 762, 760, 761, 762};
        if (c.verdictHandle)
            expected.push_back(c.verdictHandle);
        for (int h : {760, 761, 762})
            expected.push_back(h);
        EXPECT_EQ(r, expected);
        EXPECT_EQ(snapshots[1].esit1, c.esit == "1" ? "True" : "False");
        EXPECT_EQ(snapshots[1].esit2, c.esit == "2" ? "True" : "False");
        EXPECT_EQ(snapshots[1].esit3, c.esit == "3" ? "True" : "False");
        peer->sent.clear();
    }
    // A selected test runs without any message box.
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(HwTestDialog, ExecuteWithoutOptionAsksForOneAndComesBack)
{
    // The first run clicks Execute with nothing checked. This raises an error box and the dialog
    // reopens. The second run executes PWM1, and the third run closes the dialog, which gives
    // three snapshots.
    script = {execute(nullptr), execute(&frmBmiHwTest::optPWM1Test)};
    OpenBmiHwTest(0);
    EXPECT_EQ(messages(), QStringList{"Please select one test to be executed! "});
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Error);
    // BMI 0 in a single-BMI system reaches the procedure as index 0.
    EXPECT_EQ(ran, QStringList{"kind 1 on 0"});
    EXPECT_EQ(snapshots.size(), 3u);
}

TEST_F(HwTestDialog, RealProceduresRunBehindTheDialog)
{
    // Without the seam the dialog drives the PWM1 test on the bus.
    SetHwTestProcedures({});
    values = {{760, 0}, {761, 0}, {762, 0}};
    // The BMI finds a problem on PWM1 once the test has run.
    auto bmi = peer->respond;
    // Wraps the fake BMI so that a write to 757 also sets the PWM1 verdict that the reopened
    // dialog reads.
    peer->respond = [this, bmi](const BusFrame &req) {
        auto answers = bmi(req);
        if (HandleOf(req) == 757 && req.data.size() > 2)
            values[760] = 1;
        return answers;
    };
    script = {execute(&frmBmiHwTest::optPWM1Test)};
    OpenBmiHwTest(0);
    EXPECT_EQ(snapshots[0].esit1, "False");
    ASSERT_EQ(snapshots.size(), 2u);
    EXPECT_EQ(snapshots[1].esit1, "True");
    std::vector<int> writes;
    for (const BusFrame &f : peer->sent)
        if (f.data.size() > 2)
            writes.push_back(HandleOf(f));
    // The real PWM1 procedure writes to 757 only. Everything else it sends is a read.
    EXPECT_EQ(writes, std::vector<int>{757});
    // The procedure waits on the test clock, so the clock must have reached at least 28000 by the
    // end.
    EXPECT_GE(now(), 28000);
    EXPECT_EQ(snapshots.size(), 2u);
}

// ---- Tree nodes ------------------------------------------------------------------------------------

class HwTestNodes : public HwTestDialog {
protected:
    // Page node p under the node of BMI n.
    QTreeWidgetItem *node(int n, int p, const QString &tag = QStringLiteral("ON"))
    {
        // The BMI node is owned through `roots`. The page node is its child and is freed with it.
        // Page numbers are zero-padded to two digits, so p = 9 gives "_PAG09".
        auto *bmi = new QTreeWidgetItem;
        bmi->setData(0, kTreeKeyRole, BmiNodeKey(n));
        bmi->setData(0, kTreeTagRole, tag);
        auto *page = new QTreeWidgetItem(bmi);
        page->setData(0, kTreeKeyRole, BmiNodeKey(n) + QStringLiteral("_PAG%1").arg(p, 2, 10, QLatin1Char('0')));
        roots.emplace_back(bmi);
        return page;
    }
    std::vector<std::unique_ptr<QTreeWidgetItem>> roots;
    FakeBmiWindow window;
};

TEST_F(HwTestNodes, RefusalsAndConfirmationsComeBeforeAnyFrame)
{
    // Pages 10, 11 and 12 are the hardware test, switch-off and isolation nodes. Each case lists
    // the message boxes expected, in order, for one click.
    struct Case {
        const char *name;
        int page;
        std::int16_t level, adapter;
        std::uint8_t sw;
        std::deque<MsgAnswer> answers;
        QStringList messages;
    };
    const QString notLevel = QStringLiteral("Function not available at this level!");
    const QString notRemote = QStringLiteral("Function not available using a remote connection!");
    const QString askSwitchOff = QStringLiteral("Do you confirm the manual switch-off error?");
    const QString askIso = QStringLiteral("Do you confirm the Isolation test execution?");
    const Case cases[] = {
        {"hw test at level 0", 10, 0, 3, 0x31, {}, {notLevel}},
        {"switch-off at level 0", 11, 0, 3, 0x31, {}, {notLevel}},
        {"switch-off remote", 11, 1, 103, 0x31, {}, {notRemote}},
        {"switch-off declined", 11, 1, 3, 0x31, {MsgAnswer::No}, {askSwitchOff}},
        {"isolation remote", 12, 2, 103, 0x31, {}, {notRemote}},
        {"isolation declined", 12, 2, 3, 0x31, {MsgAnswer::No}, {askIso}},
        {"isolation at level 0", 12, 0, 3, 49, {MsgAnswer::Yes}, {askIso, notLevel}},
        // The older sequences need level 1 as well; the refusal comes after
        // the question.
        {"old isolation at level 0", 12, 0, 3, 48, {MsgAnswer::Yes}, {askIso, notLevel}},
        {"old isolation logged out", 12, -1, 3, 45, {MsgAnswer::Yes}, {askIso, notLevel}},
        {"hw test logged out", 10, -1, 3, 0x31, {}, {notLevel}},
        {"switch-off logged out", 11, -1, 3, 0x31, {}, {notLevel}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs->shown.clear();
        dialogs->answers = c.answers;
        AccessLevel = c.level;
        CanHardwareType = c.adapter;
        // BMI 2's software version is kept at index 1.
        BmiSwVersion[1] = c.sw;
        BmiWindows[2] = &window;
        EXPECT_TRUE(HwTestNodeClick(node(2, c.page)));
        EXPECT_EQ(messages(), c.messages);
        // Confirmation questions use the question icon. Refusals use the error icon.
        for (std::size_t i = 0; i < dialogs->shown.size(); ++i)
            EXPECT_EQ(dialogs->shown[i].icon,
                      dialogs->shown[i].text.startsWith("Do you") ? MsgIcon::Question : MsgIcon::Error);
        // Whether a case is refused or declined, no frame goes out and the dialog never opens.
        EXPECT_TRUE(peer->sent.empty());
        EXPECT_TRUE(snapshots.empty());
    }
    // The window's timer is only touched once a command really runs.
    EXPECT_TRUE(window.calls.isEmpty());
}

TEST_F(HwTestNodes, ConfirmedCommandsRunWithTheWindowTimerOff)
{
    AccessLevel = 1;
    // BMI 4's software version is at index 3, and its frames use id 0x523.
    BmiSwVersion[3] = 0x31;
    BmiWindows[4] = &window;

    dialogs->answers = {MsgAnswer::Yes};
    EXPECT_TRUE(HwTestNodeClick(node(4, 11)));
    ASSERT_FALSE(peer->sent.empty());
    EXPECT_EQ(peer->sent.front(), (BusFrame{0x523, {0xA4, 0x02, 0, 1}}));
    EXPECT_EQ(messages().back(), "Switch-off error raised!");
    // The timer is switched off before the command and switched back on afterwards, and then the
    // window gets the focus.
    EXPECT_EQ(window.calls, (QStringList{"TimerOff", "TimerOn", "Focus"}));

    peer->sent.clear();
    window.calls.clear();
    dialogs->answers = {MsgAnswer::Yes};
    EXPECT_TRUE(HwTestNodeClick(node(4, 12)));
    ASSERT_FALSE(peer->sent.empty());
    EXPECT_EQ(peer->sent.front(), (BusFrame{0x523, {0xD7, 0x02, 0, 1}}));
    EXPECT_EQ(messages().back(), "Isolation test result can be checked!");
    EXPECT_EQ(window.calls, (QStringList{"TimerOff", "TimerOn", "Focus"}));

    window.calls.clear();
    // Set to multi-BMI so that the dialog's BMI label shows "4" instead of "0".
    MultiBmiSystem = true;
    EXPECT_TRUE(HwTestNodeClick(node(4, 10)));
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0].bmi, "4");
    EXPECT_EQ(window.calls, (QStringList{"TimerOff", "TimerOn", "Focus"}));
}

TEST_F(HwTestNodes, OtherNodesAreLeftToTheTree)
{
    // Level 2 passes every level check, so only the missing window stops the hardware test.
    AccessLevel = 2;
    // No BMI window: the hardware test node does nothing.
    EXPECT_TRUE(HwTestNodeClick(node(6, 10)));
    EXPECT_TRUE(snapshots.empty());

    // Page 9 is not one of the three nodes. A node whose BMI tag is empty is not handled either.
    EXPECT_FALSE(HwTestNodeClick(node(6, 9)));
    EXPECT_FALSE(HwTestNodeClick(node(6, 11, QString())));
    auto root = std::make_unique<QTreeWidgetItem>();
    root->setData(0, kTreeKeyRole, QStringLiteral("ALL"));
    EXPECT_FALSE(HwTestNodeClick(root.get()));
    // A null item or a root keyed "ALL" returns false without sending a frame or showing a
    // message.
    EXPECT_FALSE(HwTestNodeClick(nullptr));
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_TRUE(peer->sent.empty());
}

} // namespace
} // namespace tarvo::test
