// The BMI window over the Teq gateway: the page goes out in batches of at most
// 30 requests (a row's requests always together), the active faults in
// batches of 30, a failed batch exchange, Esc and the link restart. The batch
// exchange is scripted; the gateway link is a recording binding.
#include "ui/bmi/bmiwindowlogic.h"
#include "ui/bmi/errorstackpage.h"
#include "ui/bmi/frmbmi.h"
#include "ui/bmi/valuecell.h"

#include "common/setupvars.h"
#include "common/testsupport.h"
#include "core/globals.h"
#include "bmi/bmibatch.h"
#include "can/gatewaybinding.h"
#include "dictionary/datapool.h"
#include "model/codesets.h"
#include "ui/main/frmmain.h"

#include <QAction>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <set>

namespace tarvo::test {
namespace {

// Stands in for the gateway link. Open and close always succeed with status 0 and are only
// counted, so tests can see how many times the link was restarted.
class RecordingBinding : public GatewayBinding {
public:
    int opens = 0, closes = 0;
    // Tracks the last open or close call, and isOpen reports it.
    bool linkOpen = false;
    bool available() override { return true; }
    bool open(std::int32_t &status) override
    {
        ++opens;
        linkOpen = true;
        status = 0;
        return true;
    }
    bool close(std::int32_t &status) override
    {
        ++closes;
        linkOpen = false;
        status = 0;
        return true;
    }
    bool isOpen() const override { return linkOpen; }
};

// Reports Escape as held only while esc is set and returns true. Every other key always reads as
// released.
class Keys : public KeyState {
public:
    std::function<bool()> esc;
    bool isDown(int key) override { return key == Qt::Key_Escape && esc && esc(); }
};

class GatewayWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        binding = std::make_shared<RecordingBinding>();
        // The recording binding is installed as the gateway seam before any window exists, so
        // every open and close the window makes is counted.
        SetGatewayBindingSeam(binding);
        SetKeySeam(keys);
        // Sets the hardware type these tests run the window under. Exchanges go through the
        // scripted batch hook below, and TearDown sets the type back to 0.
        CanHardwareType = 102;
        AccessLevel = 1;
        BmiSwVersion.fill(0x31);
        InitDataPool();
        // Only the exchange hook is filled. Every batch the window sends is answered by exchange()
        // on this fixture.
        SetBmiBatchHooks({{}, [this](clsDictionary &requests) { return exchange(requests); }, {}, {}});
        main = &MainForm();
        main->mnBMIonlyActive->setChecked(true);
        window = new BmiWindow;
        BmiWindows[3] = window;
        window->SetTag(QStringLiteral("BMI03"));
        window->ShowWindow(); // lists REALTIME, reads nothing
    }
    void TearDown() override
    {
        // The window is unloaded before the main form. The hooks are cleared before the data pool
        // is released. Shared globals such as CommBusy and CommError are reset so a failed test
        // cannot leak state into the next one.
        UnloadBmiWindow(3);
        UnloadMainForm();
        SetBmiBatchHooks({});
        ReleaseDataPool();
        SetKeySeam(nullptr);
        SetGatewayBindingSeam(nullptr);
        CanHardwareType = 0;
        CommBusy = false;
        CommError = false;
        BmiSwVersion.fill(0);
    }

    // One batch: answered from `values`; a handle without a value stays
    // unanswered with no CAN response. Batch number `failing` fails.
    bool exchange(clsDictionary &requests)
    {
        // The batch size is recorded before any scripted failure, so batches also lists a batch
        // that throws or fails. Batch numbers start at 1, which is why failing and throwing left
        // at 0 never trigger.
        batches.push_back(requests.Count());
        // For example, throwing = 1 records the first batch and then throws. The window is left to
        // handle the exception.
        if (int(batches.size()) == throwing)
            throw std::runtime_error("the link went away");
        // Every request comes back unanswered with the id-mismatch code, yet the exchange itself
        // reports success.
        if (mismatchAll) {
            for (int i = 1; i <= requests.Count(); ++i) {
                requests.Item(i)->setRisposta(false);
                requests.Item(i)->setBMIerrCode(BmiErrIdMismatch);
            }
            return true;
        }
        // A failed exchange: each request is marked out of range and the call returns false. The
        // rows then show "[CAN reception error]" instead of a per-request text.
        if (int(batches.size()) == failing) {
            for (int i = 1; i <= requests.Count(); ++i)
                requests.Item(i)->setBMIerrCode(BmiErrIdOutOfRange);
            return false;
        }
        // Normal answer: a handle found in values is answered with that raw value as Fixed4. A
        // missing handle is left unanswered with the no-response code.
        for (int i = 1; i <= requests.Count(); ++i) {
            const DicMsgPtr r = requests.Item(i);
            const auto it = values.find(r->var());
            if (it != values.end()) {
                r->setRisposta(true);
                r->setVarValue(Fixed4(it->second));
            } else {
                r->setRisposta(false);
                r->setBMIerrCode(BmiErrNoResponse);
            }
        }
        return true;
    }

    // The SETUP page replaced by `singles` single variables (handles
    // 900...) and, last, one composite of one further handle (950, 951).
    void setupPage(int singles, bool composite)
    {
        // Clearing first means the page holds exactly the requested variables. Handles start at
        // 900, so H0900 is the first single and the composite's row is H0950.
        colSetup->Clear();
        for (int i = 0; i < singles; ++i)
            AddSetupVar(900 + i);
        if (composite)
            AddSetupVar(950, 1);
    }

    std::shared_ptr<RecordingBinding> binding;
    std::shared_ptr<Keys> keys = std::make_shared<Keys>();
    ScopedDialogs dialogs;
    ScopedClock clock;
    frmMain *main = nullptr;
    BmiWindow *window = nullptr;
    // Size of each exchanged batch, in order of sending.
    std::vector<int> batches;
    // Raw answer for each handle. A handle absent here is never answered.
    std::map<int, std::int64_t> values;
    int failing = 0;
    int throwing = 0;
    bool mismatchAll = false;
};

// Showing the window and switching to the SETUP page only build rows: no batch is sent, the first
// value cell stays Unfilled and the refresh timer stays off.
TEST_F(GatewayWindow, TheFirstActivationAndTheTabSwitchOnlyList)
{
    EXPECT_GT(window->lstvwValori->topLevelItemCount(), 0);
    EXPECT_TRUE(batches.empty());
    window->SelectPage(2);
    EXPECT_TRUE(batches.empty());
    EXPECT_EQ(CellState(window->lstvwValori->topLevelItem(0)), ValueState::Unfilled);
    EXPECT_FALSE(window->tmrUpdate->isActive());
}

// 29 singles plus a composite of two requests make 31 requests. A batch holds at most 30 and a
// row's requests are not split, so the composite moves whole into a second batch, giving {29, 2}.
TEST_F(GatewayWindow, TwentyNineSinglesAndACompositeGoAsTwoBatches)
{
    setupPage(29, true);
    for (int h = 900; h < 929; ++h)
        values[h] = h;
    values[950] = 5;
    values[951] = 7;
    window->SelectPage(2);
    EXPECT_TRUE(window->DoUpdate(false));
    EXPECT_EQ(batches, (std::vector<int>{29, 2}));
    // H0928 is the 29th single and the last row of the first batch, answered with its own handle.
    EXPECT_EQ(window->RowByTag(QStringLiteral("H0928"))->text(kValueColumn), QStringLiteral("928"));
    // The composite row's tooltip lists the raw values of both of its parts.
    EXPECT_EQ(window->RowByTag(QStringLiteral("H0950"))->toolTip(kValueColumn), QStringLiteral("RAW 5, 7"));
    // Batch exchanges need no link open through the binding.
    EXPECT_EQ(binding->opens, 0);
}

TEST_F(GatewayWindow, AnUnansweredPartFailsTheRowWithTheOwnRequestsKind)
{
    setupPage(1, true);
    values[900] = 1;
    values[950] = 5; // 951 unanswered
    window->SelectPage(2);
    window->DoUpdate(false);
    const QTreeWidgetItem *row = window->RowByTag(QStringLiteral("H0950"));
    EXPECT_EQ(CellState(row), ValueState::Error);
    // The own request was answered: its kind is 0, the mismatch text.
    EXPECT_EQ(row->text(kValueColumn), BmiErrorText(BmiErrIdMismatch));
}

// With the only batch failing, all three rows show the reception error. The pass still releases
// CommBusy and re-enables the main form.
TEST_F(GatewayWindow, AFailedExchangeShowsReceptionErrors)
{
    setupPage(3, false);
    failing = 1;
    window->SelectPage(2);
    window->DoUpdate(false);
    for (const char *tag : {"H0900", "H0901", "H0902"})
        EXPECT_EQ(window->RowByTag(QString::fromLatin1(tag))->text(kValueColumn), QStringLiteral("[CAN reception error]"));
    EXPECT_FALSE(CommBusy);
    EXPECT_TRUE(main->isEnabled());
}

// 70 singles would go as 30, 30 and 10.
TEST_F(GatewayWindow, EscStopsThePassAndRestartsTheLink)
{
    setupPage(70, false);
    for (int h = 900; h < 970; ++h)
        values[h] = 1;
    // Escape reads as held once the first batch has been recorded, so the pass stops before
    // sending the second batch.
    keys->esc = [this] { return batches.size() >= 1; };
    window->SelectPage(2);
    window->DoUpdate(false);
    EXPECT_EQ(batches, (std::vector<int>{30}));
    // Stopping with Escape closes and reopens the link exactly once.
    EXPECT_EQ(binding->closes, 1);
    EXPECT_EQ(binding->opens, 1);
    // H0940 is the 41st row and belongs to the unsent second batch, so it was never filled.
    EXPECT_EQ(CellState(window->RowByTag(QStringLiteral("H0940"))), ValueState::Unfilled);
}

// The diagnostic page has 169 faults, which go as five batches of 30 and one of 19. failing = 4
// makes positions 91 to 120 fail. Only faults with a value of 1 are listed afterwards.
TEST_F(GatewayWindow, ActiveFaultsInBatchesOfThirtyAndAFailedFourth)
{
    ASSERT_EQ(colDiagnostic->Count(), 169);
    const int at95 = colDiagnostic->Item(95)->BMIvarHandle;
    const int at125 = colDiagnostic->Item(125)->BMIvarHandle;
    for (const BmiVarPtr &v : *colDiagnostic)
        values[v->BMIvarHandle] = 0;
    values[at95] = 1;
    values[at125] = 1;
    values[159] = 1; // position 41
    values[218] = 1; // position 100, in the failed batch
    failing = 4;
    window->SelectPage(7);
    window->DoUpdate(false);
    EXPECT_EQ(batches, (std::vector<int>{30, 30, 30, 30, 30, 19}));
    std::set<QString> listed;
    for (int r = 0; r < window->lstvwValori->topLevelItemCount(); ++r)
        listed.insert(RowTag(window->lstvwValori->topLevelItem(r)));
    // Item 95 falls in positions 91 to 120, the failed fourth batch, so its active value is never
    // seen. Item 125 is in the fifth batch and is listed.
    EXPECT_EQ(listed.count(clsBMIvar::HandleKey(at95)), 0u); // in the failed fourth batch
    EXPECT_EQ(listed.count(clsBMIvar::HandleKey(at125)), 1u);
    EXPECT_EQ(listed.count(QStringLiteral("H0159")), 1u);
    EXPECT_EQ(listed.count(QStringLiteral("H0218")), 0u);
    EXPECT_EQ(DynPwdContext, 2);
}

TEST_F(GatewayWindow, MoreThanTenMismatchedRowsRestartTheLinkAfterThePass)
{
    // Rows over two batches, every own request answered with a mismatch.
    mismatchAll = true;
    // With 10 mismatched rows the link is left alone. With 11 or 40 it is restarted once after the
    // pass. 40 rows also need a second batch.
    for (const int rows : {10, 11, 40}) {
        SCOPED_TRACE(rows);
        setupPage(rows, false);
        // Switching away and back re-lists the SETUP page that setupPage just rebuilt.
        window->SelectPage(1);
        window->SelectPage(2);
        // The counters are reset after the page switch, so only the restarts made by this pass are
        // counted.
        binding->opens = binding->closes = 0;
        batches.clear();
        window->DoUpdate(false);
        EXPECT_EQ(binding->closes, rows > 10 ? 1 : 0);
        EXPECT_EQ(binding->opens, rows > 10 ? 1 : 0);
        EXPECT_EQ(window->RowByTag(QStringLiteral("H0900"))->text(kValueColumn), BmiErrorText(BmiErrIdMismatch));
        EXPECT_EQ(int(batches.size()), rows > 30 ? 2 : 1);
        EXPECT_FALSE(CommBusy);
    }
}

// The first batch of 40 rows throws. Its message is shown once, and the second batch of 10 is
// still exchanged.
TEST_F(GatewayWindow, AFailureInsideABatchEndsThePassWithItsMessage)
{
    setupPage(40, false);
    for (int h = 900; h < 940; ++h)
        values[h] = 1;
    throwing = 1;
    window->SelectPage(2);
    window->DoUpdate(false);
    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("Error: \r\nthe link went away\r\nThe procedure will be terminated!")});
    // The pass goes on with its next batch.
    EXPECT_EQ(batches, (std::vector<int>{30, 10}));
    // H0935 is in the second batch, so its answered value shows despite the earlier exception.
    EXPECT_EQ(window->RowByTag(QStringLiteral("H0935"))->text(kValueColumn), QStringLiteral("1"));
    EXPECT_FALSE(CommBusy);
    EXPECT_TRUE(main->isEnabled());
}

// A pending value typed into a row survives both a failed exchange and an unanswered request. Only
// the tooltip changes to the latest failure, while the row beside it shows its error as usual.
TEST_F(GatewayWindow, ALoadedValueOutlivesFailedReads)
{
    setupPage(2, false);
    window->SelectPage(2);
    QTreeWidgetItem *row = window->RowByTag(QStringLiteral("H0900"));
    ASSERT_NE(row, nullptr);
    ShowCellPending(row, QStringLiteral("77"), Fixed4(77));
    // A failed exchange, then an unanswered request: the value stays to be
    // written, each failure in its tooltip.
    failing = 1;
    window->DoUpdate(false);
    EXPECT_EQ(row->text(kValueColumn), QStringLiteral("77"));
    EXPECT_EQ(row->toolTip(kValueColumn), QStringLiteral("[CAN reception error]"));
    failing = 0;
    window->DoUpdate(false);
    EXPECT_EQ(CellState(row), ValueState::Pending);
    EXPECT_EQ(row->text(kValueColumn), QStringLiteral("77"));
    EXPECT_EQ(CellRaw(row), Fixed4(77));
    EXPECT_EQ(row->toolTip(kValueColumn), BmiErrorText(BmiErrNoResponse));
    // The row beside it shows its failure as ever.
    EXPECT_EQ(window->RowByTag(QStringLiteral("H0901"))->text(kValueColumn), BmiErrorText(BmiErrNoResponse));
}

// ---- The last-20-errors page -------------------------------------------------------------------

class GatewayErrorStack : public GatewayWindow {
protected:
    // Handle 420 is set to 500. For each slot k from 1 to 20, handle 296+k answers k and handle
    // 595+k answers 500-k. With these values the tests expect slot k to be dated k days before the
    // clock's now, for example 499 giving one day.
    void SetUp() override
    {
        GatewayWindow::SetUp();
        InstallErrorStackPage();
        values[420] = 500;
        for (int k = 1; k <= 20; ++k) {
            values[296 + k] = k;
            values[595 + k] = 500 - k;
        }
        window->SelectPage(9);
        // 20 slots of two rows each make the 40 rows.
        ASSERT_EQ(window->lstvwValori->topLevelItemCount(), 40);
    }
    // r counts rows from 1. The function returns that row's value-column text.
    QString date(int r) const { return window->lstvwValori->topLevelItem(r - 1)->text(kValueColumn); }
};

TEST_F(GatewayErrorStack, ARowWithoutItsVariableEndsTheReadAndLeavesTheFailure)
{
    // The stamp of slot 3 (row 6) no longer in the page's list.
    ASSERT_EQ(colErrorStack->Item(6)->BMIvarHandle, 598);
    // Item 6 is the stamp of slot 3, which has handle 598.
    colErrorStack->Remove(6);
    // The read stops at the row whose variable is gone. DoUpdate returns false and sets CommError,
    // and no dialog is raised.
    EXPECT_FALSE(window->DoUpdate(false));
    EXPECT_TRUE(CommError);
    // What was asked before it is shown; nothing after it is asked.
    EXPECT_EQ(batches, std::vector<int>{6});
    EXPECT_EQ(date(1), ClockSeam().now().date().addDays(-1).toString(QStringLiteral("dd/MM/yyyy")));
    EXPECT_EQ(date(2), ClockSeam().now().date().addDays(-2).toString(QStringLiteral("dd/MM/yyyy")));
    EXPECT_EQ(date(4), QString());
    EXPECT_FALSE(CommBusy);
    EXPECT_TRUE(dialogs->texts().isEmpty()) << dialogs->texts();
}

// The exception in the first batch of 30 ends the read with one message. CommBusy is released and
// the main form and page tabs are re-enabled.
TEST_F(GatewayErrorStack, AFailureInsideTheReadEndsItWithItsMessage)
{
    throwing = 1;
    window->DoUpdate(false);
    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("Error: \r\nthe link went away\r\nThe procedure will be terminated!")});
    EXPECT_EQ(batches, std::vector<int>{30});
    EXPECT_FALSE(CommBusy);
    EXPECT_TRUE(main->isEnabled());
    EXPECT_TRUE(window->tabPagine->isEnabled());
    // Read again: every slot shows.
    throwing = 0;
    batches.clear();
    EXPECT_TRUE(window->DoUpdate(false));
    // A clean read sends 41 requests, one more than the page's 40 rows, split as 30 and 11.
    EXPECT_EQ(batches, (std::vector<int>{30, 11}));
    EXPECT_EQ(date(20), ClockSeam().now().date().addDays(-20).toString(QStringLiteral("dd/MM/yyyy")));
}

} // namespace
} // namespace tarvo::test
