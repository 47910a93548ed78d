// The value edit against the bench: from the selected row through the
// dialogs to the written value, its cell, its log line and its follow-ups.
#include "ui/bmi/valueedit.h"

#include "core/ini.h"
#include "dictionary/datapool.h"
#include "ui/bmi/bench_fixture.h"
#include "ui/bmi/bitdialogs.h"
#include "ui/bmi/frminput.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QThread>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// The BMI window as the edit sees it.
class FakeWindow : public EditHost {
public:
    // The window's BMI number. The bench indexes BMIs from 0, so BMI 3 is bench index 2 and BMI 1
    // is index 0.
    int number = 3;
    QString page = QStringLiteral("PARAMETERS");
    BmiVarList vars;
    // The node numbers of the system in tree order; a write into all BMIs goes to each of them.
    std::vector<int> nodes{1, 3};
    // Records the host calls in order, so that tests can check how the exchange is bracketed.
    QStringList calls;
    QString cellText, cellTip;
    bool cellRed = false;
    std::map<QString, QString> rowCells, rowTips;
    std::vector<int> resets;
    std::vector<int> resetVersions; // the software version each reset was sent for
    int rescans = 0;
    bool busy = false;

    int BmiNumber() const override { return number; }
    QString PageKey() const override { return page; }
    BmiVarPtr PageVar(const QString &key) const override { return vars.Item(key); }
    std::vector<int> BmiNodeNumbers() const override { return nodes; }
    void TimerOff() override { calls << "TimerOff"; }
    void TimerOn() override { calls << "TimerOn"; }
    // While busy is set, the exchange is refused.
    bool BeginExchange() override
    {
        calls << "Begin";
        return !busy;
    }
    void EndExchange() override { calls << "End"; }
    void SetEditedCell(const QString &text, const QString &tip, bool red, Fixed4, const std::vector<Fixed4> &) override
    {
        cellText = text;
        cellTip = tip;
        cellRed = red;
    }
    void SetRowCell(const QString &tag, const QString &text, const QString &tip, Fixed4) override
    {
        rowCells[tag] = text;
        rowTips[tag] = tip;
    }
    // Records the wait instead of sleeping, which keeps the tests fast and lets them check each
    // wait's length.
    void WaitWithProgressBar(int ms) override { calls << QStringLiteral("Wait %1").arg(ms); }
    void RefreshPage() override { calls << "RefreshPage"; }
    // A longer reset is recorded with a " longer" suffix, which tests search for.
    void ResetBMIs(int n, bool longer, std::uint8_t sw) override
    {
        resets.push_back(n);
        resetVersions.push_back(sw);
        calls << QStringLiteral("Reset %1%2").arg(n).arg(longer ? " longer" : "");
    }
    void ShowSysConf() override { calls << "ShowSysConf"; }
    void RequestRescan() override { ++rescans; }
};

class ValueEdit : public BenchTest {
protected:
    void configure(bmisim::BenchConfig &config) override
    {
        // Two bench BMIs, numbers 1 and 3, given the same set of variables below.
        config.bmis = {bmisim::IdentityBmi(1, 0x31, 101), bmisim::IdentityBmi(3, 0x31, 303)};
        for (auto &b : config.bmis) {
            // The second number is the starting value the tests read back; for example, 463 starts
            // at 1000 and 403 at 60.
            b.variables[40] = {6, 100, 0, 1};   // a constant
            b.variables[463] = {6, 1000, 0, 1}; // a parameter
            b.variables[403] = {2, 60, 0, 2};
            b.variables[381] = {2, 0, 0, 2};
            for (const std::uint16_t h : {405, 406, 407})
                b.variables[h] = {2, 0, 0, 2};
            b.variables[487] = {6, 0, 0, 1};
            b.variables[488] = {4, 0, 0, 2};
            b.variables[592] = {10, 0, 0, 2};
            b.variables[593] = {10, 0, 0, 2};
            b.variables[389] = {2, 0, 0, 1};
            b.variables[378] = {2, 5, 0, 1};
        }
    }
    void SetUp() override
    {
        BenchTest::SetUp();
        // The data pool is set up before any variable is added and released in TearDown.
        InitDataPool();
        // Program-side variables as handle, type and write level; 403 needs access level 2.
        addVar(40, 6, 1);
        addVar(463, 6, 1);
        addVar(403, 2, 2);
        addVar(389, 2, 1);
        auto soc = addVar(487, 6, 1);
        // Writing 487 first asks for the service lock.
        soc->BMIdynPassword = true;
        SynchTimeMs = 500;
        // One hook answers every dialog: first the lock, then the entry dialog with `typed` and
        // the write-all box, then the sensor dialog. Any other dialog, such as a message, is
        // closed with 0.
        dialogs->onDialog = [this](QDialog &d) {
            int result = 0;
            if (handleLock(d, result))
                return result;
            if (auto *input = dynamic_cast<frmInput *>(&d)) {
                ++inputsShown;
                // An empty `typed` closes the entry dialog at once. It is still counted, but
                // nothing is written.
                if (typed.isEmpty())
                    return 0;
                input->txtVal->setText(typed);
                input->Check1->setChecked(writeAll);
                // The box is ticked before Cancel, so tests can see which messages come even after
                // a cancel.
                if (cancelInput) {
                    input->cmdCancel_Click();
                    return 0;
                }
                input->cmdWrite_Click();
                return input->result();
            }
            if (auto *pt = dynamic_cast<frmPT1000 *>(&d)) {
                if (cancelPt)
                    pt->CancelButton_Click();
                else
                    pt->ModifyButton_Click();
                return pt->result();
            }
            return 0;
        };
    }
    void TearDown() override
    {
        ReleaseDataPool();
        BenchTest::TearDown();
    }
    BmiVarPtr addVar(std::int32_t handle, std::int16_t type, std::int16_t writeLevel)
    {
        auto v = std::make_shared<clsBMIvar>();
        v->BMIvarName = QStringLiteral("Var %1").arg(handle);
        v->BMIvarHandle = handle;
        v->BMIvarType = type;
        v->BMIvarReadLevel = 0;
        v->BMIvarWriteLevel = writeLevel;
        // Stored under Key(), which PageVar looks up; handle 403 gives the key "H0403", as
        // HandleKey does for row().
        window.vars.Add(v, v->Key());
        return v;
    }
    // By default a row is filled and black with cell "0"; black false stands for a red or blue
    // cell that must not be edited.
    EditRow row(std::int32_t handle, const char *cell = "0", bool filled = true, bool black = true)
    {
        return EditRow{clsBMIvar::HandleKey(handle), QString::fromLatin1(cell), filled, black};
    }
    std::int64_t benchValue(int index, std::uint16_t handle) { return bench->variable(index, handle)->value; }
    // Write requests the program sent to a handle of a BMI index.
    int writesTo(int index, std::uint16_t handle)
    {
        int n = 0;
        // Program frames for bench index i go to CAN id 0x520 + i, with the handle in the first
        // two bytes, low byte first. More than two bytes is a write and exactly two a read. For
        // handle 463 (0x01CF), data[0] is 0xCF and data[1] is 0x01.
        for (const auto &s : bench->seen())
            if (s.source != bmisim::kBenchSource && s.frame.can_id == 0x520u + unsigned(index) &&
                s.frame.can_dlc > 2 && (s.frame.data[0] | s.frame.data[1] << 8) == handle)
                ++n;
        return n;
    }

    // Read requests the program sent to a handle of a BMI index.
    int readsOf(int index, std::uint16_t handle)
    {
        int n = 0;
        // The same filter as writesTo, but a frame of exactly two bytes carries only the handle,
        // which makes it a read request.
        for (const auto &s : bench->seen())
            if (s.source != bmisim::kBenchSource && s.frame.can_id == 0x520u + unsigned(index) &&
                s.frame.can_dlc == 2 && (s.frame.data[0] | s.frame.data[1] << 8) == handle)
                ++n;
        return n;
    }

    FakeWindow window;
    QString typed;
    bool writeAll = false;
    bool cancelInput = false;
    bool cancelPt = false;
    int inputsShown = 0;
};

TEST_F(ValueEdit, WritesWithReadBackShowsTheCellAndLogs)
{
    // Level 1 suffices for 463, whose write level is 1.
    AccessLevel = 1;
    typed = QStringLiteral("1234");
    EditSelectedValue(window, row(463, "1000"));
    // BMI 3 is bench index 2.
    EXPECT_EQ(benchValue(2, 463), 1234);
    EXPECT_EQ(benchValue(0, 463), 1000); // the other BMI is untouched
    EXPECT_EQ(window.cellText, QStringLiteral("1234"));
    EXPECT_EQ(window.cellTip, QStringLiteral("RAW 1234"));
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(userEvents().last(), QStringLiteral("BMI 3 - write H0463 = 1234 ok"));
    // The timer goes off first and comes back last, and the bus exchange sits between them.
    EXPECT_EQ(window.calls, (QStringList{"TimerOff", "Begin", "End", "TimerOn"}));
    EXPECT_FALSE(CommBusy);
    // ConstantsChanged is indexed by BMI number.
    EXPECT_FALSE(ConstantsChanged[3]); // 463 is no constant
    EXPECT_FALSE(CurrentBMIvar);

    // A failed write: the message and a "failed" line.
    bench->setFault(2, bmisim::Fault::Silent);
    typed = QStringLiteral("5");
    EditSelectedValue(window, row(463, "1234"));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("BMI write error!")});
    EXPECT_EQ(userEvents().last(), QStringLiteral("BMI 3 - write H0463 = 5 failed"));
}

TEST_F(ValueEdit, ConstantsMarkTheBmiAndWriteInAllReachesEveryNode)
{
    AccessLevel = 1;
    typed = QStringLiteral("7");
    writeAll = true;
    EditSelectedValue(window, row(40, "100"));
    EXPECT_EQ(benchValue(0, 40), 7);
    EXPECT_EQ(benchValue(2, 40), 7);
    // Both BMIs are marked, by their numbers 1 and 3.
    EXPECT_TRUE(ConstantsChanged[1]);
    EXPECT_TRUE(ConstantsChanged[3]);
    const QStringList lines = userEvents();
    EXPECT_EQ(lines.mid(lines.size() - 2),
              (QStringList{"BMI 1 - write H0040 = 7 ok", "BMI 3 - write H0040 = 7 ok"}));

    // In a single-BMI system the mark is entry 0, and write-in-all is refused.
    ConstantsChanged.fill(false);
    MultiBmiSystem = false;
    window.number = 1;
    window.nodes = {1};
    typed = QStringLiteral("8");
    EditSelectedValue(window, row(40, "7"));
    // The message comes, yet the value still reaches the selected BMI.
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Write All BMI Not Allowed! only on selected BMI writed! ")});
    EXPECT_EQ(benchValue(0, 40), 8);
    EXPECT_TRUE(ConstantsChanged[0]);
    EXPECT_FALSE(ConstantsChanged[1]);
}

TEST_F(ValueEdit, RowsThatAreNotEditable)
{
    AccessLevel = 1;
    typed = QStringLiteral("9");
    EditSelectedValue(window, row(463, "[no CAN response]", true, false)); // red
    EditSelectedValue(window, row(463, "1000", true, false));              // blue file value
    EditSelectedValue(window, row(403, "60"));                             // level 2 only
    EditSelectedValue(window, std::nullopt);                               // no row selected
    EXPECT_EQ(inputsShown, 0);
    EXPECT_TRUE(messages().isEmpty());
    // An unfilled cell is the only refusal here that shows a message.
    EditSelectedValue(window, row(463, "", false));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Value not loaded yet!")});
    // On the error stack page nothing is edited: no dialog, no message, no write.
    window.page = QStringLiteral("ERRORSTACK");
    EditSelectedValue(window, row(463, "1000"));
    EXPECT_EQ(inputsShown, 0);
    EXPECT_EQ(writesTo(2, 463), 0);
}

TEST_F(ValueEdit, RefusalsKeepTheEntryDialogAndCancelWritesNothing)
{
    AccessLevel = 1;
    typed = QStringLiteral("70000"); // beyond 16 bits
    cancelInput = false;
    EditSelectedValue(window, row(463, "1000"));
    // The entry dialog refuses the value, and no write is sent.
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Input value out of range!")});
    EXPECT_EQ(writesTo(2, 463), 0);
    // The write-in-all message comes also after Cancel, for a variable that
    // is never written into all BMIs; nothing is written. (Level 2: no lock.)
    AccessLevel = 2;
    // Clears the shown dialogs so that only the messages of this edit are compared.
    dialogs->shown.clear();
    cancelInput = true;
    writeAll = true;
    typed = QStringLiteral("5");
    EditSelectedValue(window, row(487, "0"));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Write All BMI Not Allowed! only on selected BMI writed! ")});
    EXPECT_EQ(writesTo(2, 487), 0);
}

TEST_F(ValueEdit, GuardedWriteAtLevelOneNeedsTheRightAnswer)
{
    AccessLevel = 1;
    typed = QStringLiteral("500");
    QStringList challenges;
    // The lock is answered wrongly, and every challenge it shows is collected.
    answerLock(false, &challenges);
    EditSelectedValue(window, row(487, "0"));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Wrong password!")});
    EXPECT_EQ(inputsShown, 0);
    EXPECT_EQ(writesTo(2, 487), 0);
    ASSERT_EQ(challenges.size(), 1);
    EXPECT_TRUE(challenges[0].startsWith(QStringLiteral("SOC")));
    // The refusal comes before any bus exchange, so there is no Begin or End.
    EXPECT_EQ(window.calls, (QStringList{"TimerOff", "TimerOn"}));

    // At level 2 no lock is shown.
    AccessLevel = 2;
    EditSelectedValue(window, row(487, "0"));
    // The counter still stands at 1 from the level 1 attempt.
    EXPECT_EQ(locksShown, 1);
    EXPECT_EQ(benchValue(2, 487), 500);
}

TEST_F(ValueEdit, StateOfChargeDerivesItsValues)
{
    AccessLevel = 1;
    typed = QStringLiteral("555");
    writeAll = true; // refused for 487: only the window's BMI
    answerLock(true);
    EditSelectedValue(window, row(487, "0"));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Write All BMI Not Allowed! only on selected BMI writed! ")});
    EXPECT_EQ(benchValue(2, 487), 555);
    EXPECT_EQ(writesTo(0, 487), 0);
    for (const std::uint16_t h : {405, 406, 407})
        EXPECT_EQ(benchValue(2, h), 56) << h; // 55.5 written, a half to even
    EXPECT_EQ(benchValue(2, 592), 1198800);
    EXPECT_EQ(benchValue(2, 593), 1198800);
    EXPECT_EQ(benchValue(2, 488), 445);
    EXPECT_EQ(window.rowTips[QStringLiteral("H0405")], QStringLiteral("RAW: 55.5"));
    EXPECT_EQ(window.rowTips[QStringLiteral("H0488")], QStringLiteral("RAW: 445"));
    // The depth of discharge follows a second after the capacity.
    std::int64_t at593 = -1, at488 = -1;
    // For each of the two handles the last write frame wins, with its time in microseconds.
    for (const auto &s : bench->seen()) {
        if (s.source == bmisim::kBenchSource || s.frame.can_dlc <= 2)
            continue;
        const int h = s.frame.data[0] | s.frame.data[1] << 8;
        if (h == 593)
            at593 = s.atUs;
        if (h == 488)
            at488 = s.atUs;
    }
    // 950 ms instead of a full second leaves room for timer slack.
    EXPECT_GE(at488 - at593, 950000);
}

TEST_F(ValueEdit, BmiNumberFollowUps)
{
    AccessLevel = 2;
    addVar(351, 2, 2);
    // This advice follows every edit of the BMI number, even one that changes nothing.
    const QString advice = QStringLiteral(
        "If during the following system rescanning doesn't appear the new BMI address, please remove the power on "
        "pin 10 and 11 of 16poles connector or disconnect all the connector for 20sec roughly, and then repeat the "
        "rescan.");
    const struct {
        bool multi;
        const char *value;
        std::vector<int> resets;
        const char *system; // nullptr: not written
        bool multiAfter;
    } cases[] = {{false, "0", {}, nullptr, false}, {true, "5", {5}, "Multi-BMI", true}, {true, "0", {0}, "Single-BMI", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        MultiBmiSystem = c.multi;
        window.number = c.multi ? 3 : 1;
        window.nodes = c.multi ? std::vector<int>{1, 3} : std::vector<int>{1};
        window.resets.clear();
        window.rescans = 0;
        // With the ini removed, an absent System entry reads back as the empty default.
        QFile::remove(ProgramPath(QStringLiteral("TARVOmonitor.ini")));
        typed = QString::fromLatin1(c.value);
        EditSelectedValue(window, row(351, c.multi ? "3" : "0"));
        EXPECT_EQ(messages(), QStringList{advice});
        EXPECT_EQ(window.resets, c.resets);
        EXPECT_EQ(window.rescans, c.system ? 1 : 0);
        EXPECT_EQ(MultiBmiSystem, c.multiAfter);
        EXPECT_EQ(ProfileRead(QStringLiteral("Setup"), QStringLiteral("System"), QString(),
                              ProgramPath(QStringLiteral("TARVOmonitor.ini"))),
                  c.system ? QString::fromLatin1(c.system) : QString());
        dialogs->shown.clear();
    }
}

TEST_F(ValueEdit, ANewNumberIsWrittenOnceAndResetsWithTheRenumberedBmisVersion)
{
    AccessLevel = 2;
    addVar(351, 2, 2);
    // BMI 3 (new software) becomes BMI 5, where nobody was scanned; then BMI
    // 3 leaves the multi-BMI system (0) while node 1 comes after it in the tree.
    BmiSwVersion[2] = 0x31;
    // BmiSwVersion is indexed by BMI number minus 1: entry 2 is BMI 3, entry 4 is the unscanned
    // number 5 and entry 0 is node 1.
    BmiSwVersion[4] = 0;
    BmiSwVersion[0] = 0x10;
    const struct {
        const char *value;
        int reset;
    } cases[] = {{"5", 5}, {"0", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        MultiBmiSystem = true;
        window.number = 3;
        window.nodes = {3, 1};
        window.resets.clear();
        window.resetVersions.clear();
        window.calls.clear();
        window.rescans = 0;
        dialogs->shown.clear();
        bench->clearSeen();
        typed = QString::fromLatin1(c.value);
        EditSelectedValue(window, row(351, "3"));
        // Written once, and only to BMI 3, although node 1 follows it in the node list.
        EXPECT_EQ(writesTo(2, 351), 1);
        EXPECT_EQ(writesTo(0, 351), 0);
        EXPECT_EQ(window.resets, std::vector<int>{c.reset});
        // Every reset carries the renumbered BMI 3's version, not the entry of its new number or
        // of node 1.
        EXPECT_EQ(window.resetVersions, std::vector<int>{0x31});
        EXPECT_EQ(messages().size(), 1);
        EXPECT_EQ(window.rescans, 1);
        // Exactly one 5000 ms wait follows the change of number.
        EXPECT_EQ(window.calls.count(QStringLiteral("Wait 5000")), 1);
    }
}

TEST_F(ValueEdit, ChargerVersionAndSerialResetTheirBmiAndRescan)
{
    AccessLevel = 2;
    addVar(378, 2, 1);
    addVar(350, 6, 1);
    const struct {
        int handle;
        const char *value;
        bool writeAll;
        std::vector<int> resets;
        const char *wait;
        int readBacks;       // 378 goes without its read-back
        bool refusedInAll;   // 350 is never written into all BMIs
    } cases[] = {
        // (378 last: the acknowledgements of its writes are not awaited.)
        {350, "4321", true, {3}, "Wait 3000", 1, true},
        {378, "7", false, {3}, "Wait 5000", 0, false},
        {378, "8", true, {1, 3}, "Wait 5000", 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.handle << " all " << c.writeAll);
        window.nodes = {1, 3};
        window.resets.clear();
        window.calls.clear();
        window.rescans = 0;
        dialogs->shown.clear();
        bench->clearSeen();
        typed = QString::fromLatin1(c.value);
        writeAll = c.writeAll;
        EditSelectedValue(window, row(c.handle, "5"));
        EXPECT_EQ(window.resets, c.resets);
        // One wait per reset: 3000 ms after 350 and 5000 ms after 378.
        EXPECT_EQ(int(window.calls.count(QString::fromLatin1(c.wait))), int(c.resets.size()));
        EXPECT_EQ(window.rescans, 1);
        EXPECT_EQ(readsOf(2, std::uint16_t(c.handle)), c.readBacks);
        // A write without read-back is not awaited: give the bench a moment.
        const int value = QString::fromLatin1(c.value).toInt();
        const bool inAll = c.writeAll && !c.refusedInAll;
        QElapsedTimer waited;
        waited.start();
        // Polls every 5 ms for up to 2 s, until BMI 3 holds the value and BMI 1 holds it exactly
        // when the value went into all BMIs.
        while ((benchValue(2, std::uint16_t(c.handle)) != value ||
                (benchValue(0, std::uint16_t(c.handle)) == value) != inAll) &&
               waited.elapsed() < 2000)
            QThread::msleep(5);
        EXPECT_EQ(benchValue(2, std::uint16_t(c.handle)), value);
        EXPECT_EQ(benchValue(0, std::uint16_t(c.handle)) == value, inAll);
        EXPECT_EQ(messages(), c.refusedInAll ? QStringList{QStringLiteral(
                                                   "Write All BMI Not Allowed! only on selected BMI writed! ")}
                                             : QStringList{});
        // Every reset is the longer one.
        for (const int n : c.resets)
            EXPECT_TRUE(window.calls.contains(QStringLiteral("Reset %1 longer").arg(n)));
    }
}

TEST_F(ValueEdit, NumberSerialAndChargerAreRefusedOverTheRemoteGateway)
{
    AccessLevel = 2;
    addVar(351, 2, 2);
    addVar(378, 2, 1);
    addVar(350, 6, 1);
    typed = QStringLiteral("7");
    // With this hardware type each of the three handles is refused before the entry dialog opens.
    CanHardwareType = 103;
    for (const int handle : {350, 351, 378}) {
        SCOPED_TRACE(handle);
        dialogs->shown.clear();
        EditSelectedValue(window, row(handle, "5"));
        EXPECT_EQ(messages(), QStringList{QStringLiteral("Function not available using a remote connection!")});
        EXPECT_EQ(inputsShown, 0);
    }
    // Other variables are edited over it; the serial gateway refuses nothing.
    dialogs->shown.clear();
    typed.clear(); // the entry dialog is left at once
    EditSelectedValue(window, row(463, "1000"));
    EXPECT_EQ(inputsShown, 1);
    CanHardwareType = 102;
    // Type 102 lets 351 through to the entry dialog; because `typed` is empty, nothing is written
    // and no reset follows.
    EditSelectedValue(window, row(351, "5"));
    EXPECT_EQ(inputsShown, 2);
    EXPECT_TRUE(messages().isEmpty());
    // Set back, so that the global hardware type does not stay on a gateway value.
    CanHardwareType = 3;
    EXPECT_TRUE(window.resets.empty());
}

TEST_F(ValueEdit, CapacityIsSplitFromVersion46)
{
    AccessLevel = 2;
    BmiSwVersion[2] = 46;
    typed = QStringLiteral("300");
    EditSelectedValue(window, row(403, "60"));
    // From version 46, 300 is split: 300 = 1 × 256 + 44, with 44 into 403 and 1 into 381, and the
    // page is refreshed.
    EXPECT_EQ(benchValue(2, 403), 44);
    EXPECT_EQ(benchValue(2, 381), 1);
    EXPECT_TRUE(window.calls.contains(QStringLiteral("RefreshPage")));
    // The variable's type is unchanged after the refresh.
    EXPECT_EQ(window.vars.Item(QStringLiteral("H0403"))->BMIvarType, 2);

    BmiSwVersion[2] = 45;
    window.calls.clear();
    typed = QStringLiteral("200");
    // At version 45 the whole 200 goes into 403; 381 keeps the 1 from before, and the page is not
    // refreshed.
    EditSelectedValue(window, row(403, "44"));
    EXPECT_EQ(benchValue(2, 403), 200);
    EXPECT_EQ(benchValue(2, 381), 1);
    EXPECT_FALSE(window.calls.contains(QStringLiteral("RefreshPage")));
}

TEST_F(ValueEdit, SensorDialogComesFirst)
{
    AccessLevel = 1;
    typed = QStringLiteral("2");
    cancelPt = true;
    // The sensor dialog opens before the entry dialog; cancelling it ends the edit with no entry
    // dialog and no message.
    EditSelectedValue(window, row(389, "0042H"));
    EXPECT_EQ(inputsShown, 0);
    EXPECT_TRUE(messages().isEmpty());
    cancelPt = false;
    // With the lock guard set on 389, the lock and the entry dialog each appear once, and the
    // typed 2 reaches the bench.
    window.vars.Item(QStringLiteral("H0389"))->BMIdynPassword = true;
    answerLock(true);
    EditSelectedValue(window, row(389, "0042H"));
    EXPECT_EQ(locksShown, 1);
    EXPECT_EQ(inputsShown, 1);
    EXPECT_EQ(benchValue(2, 389), 2);
}

} // namespace
