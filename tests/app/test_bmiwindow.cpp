// The BMI window against the bench: opened and closed through the tree, the
// direct read pass (texts, raw tooltips, faults, a silent BMI, mismatches,
// the 404/427 pair), the active faults, the refresh timer (silent while a
// store reads the BMI), the exchange lock and the rescan that puts the
// windows back.

#include "bmiwindowfixture.h"

#include "bmi/bmiidentity.h"
#include "dictionary/datapool.h"
#include "can/canbus.h"
#include "model/codesets.h"
#include "ui/dialogs/twips.h"
#include "ui/bmi/bmiwindowedit.h"
#include "ui/bmi/bmiwindowlogic.h"
#include "ui/bmi/frminput.h"
#include "ui/bmi/frmbmi.h"
#include "ui/bmi/valuecell.h"
#include "storage/dbstore.h"
#include "storage/frmldmdatacustomer.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <QLineEdit>
#include <QtTest/QTest>

#include <cstdio>
#include <set>

namespace tarvo::test {
namespace {

// ---- Tree events -----------------------------------------------------------------

TEST_F(BmiWindowTest, ExpandingOpensOneWindowThatReadsRealTime)
{
    // The window for BMI 3 is tagged BMI03, while the bench traffic is checked on index 2:
    // `setValue(2, ...)` later shows up in BMI 3's cells, so the bench addresses BMI number n at
    // index n - 1.
    BmiWindow *w = open(3);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Tag(), QStringLiteral("BMI03"));
    EXPECT_EQ(w->SubWindow()->windowTitle(), BmiDescription(3));
    EXPECT_EQ(w->SelectedPageKey(), QStringLiteral("REALTIME"));
    EXPECT_EQ(BmiWindowCount, 1);
    ASSERT_GT(w->lstvwValori->topLevelItemCount(), 0);
    // Read at once: every row has its answer.
    for (int r = 0; r < w->lstvwValori->topLevelItemCount(); ++r)
        EXPECT_EQ(CellState(w->lstvwValori->topLevelItem(r)), ValueState::Normal) << r;
    // A non-empty `requests(2)` shows the opening read reached the bench, and the busy mark and
    // the enabled main window show that the exchange lock was released afterwards.
    EXPECT_FALSE(requests(2).empty());
    EXPECT_TRUE(main->isEnabled());
    EXPECT_FALSE(CommBusy);

    // Expanding it again only gives it the focus.
    main->treeBMI_Expand(node("BMI03"));
    // The same pointer and an unchanged count prove that a second expand reuses the open window
    // instead of creating another.
    EXPECT_EQ(window(3), w);
    EXPECT_EQ(BmiWindowCount, 1);

    // A page node selects the page in the window.
    main->treeBMI_NodeClick(node("BMI03_PAG05"));
    // The node suffix PAG05 maps to the MONITORING page, the same page `SelectPage(5)` reaches in
    // the bus timing test.
    EXPECT_EQ(w->SelectedPageKey(), QStringLiteral("MONITORING"));
}

TEST_F(BmiWindowTest, EnterOnAParameterRowEditsAndWritesItIntoTheBmi)
{
    // Without this install, Return on a row would not reach the input dialog that the callback
    // below fills in.
    InstallBmiWindowEdit(*main);
    // "PWM max for battery charger": writable at level 1 in the list and in the BMI.
    bench->setVariable(2, 108, bmisim::SimVariable{2, 90, 0, 1});
    BmiWindow *w = open(3);
    ASSERT_NE(w, nullptr);
    // Page 4 is the one whose key is PARAMETERS, as the rescan test checks.
    w->SelectPage(4);
    QTreeWidgetItem *row = w->RowByTag(QStringLiteral("H0108"));
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(CellState(row), ValueState::Normal);
    w->lstvwValori->setCurrentItem(row);

    int inputs = 0;
    // Every modal dialog passes through here. A dialog that is not an input is rejected with 0,
    // and the input's own result is returned so the window sees what a user's Write would give.
    dialogs->onDialog = [&](QDialog &d) {
        auto *input = dynamic_cast<frmInput *>(&d);
        if (!input)
            return 0;
        ++inputs;
        input->txtVal->setText(QStringLiteral("80"));
        input->cmdWrite_Click();
        return input->result();
    };
    QTest::keyClick(w->lstvwValori, Qt::Key_Return);
    // Exactly one input dialog shows that one Return key press starts one edit.
    EXPECT_EQ(inputs, 1);
    EXPECT_EQ(bench->variable(2, 108)->value, 80);
    // The row's raw value follows the written 80, so the cell agrees with the bench after the
    // write.
    EXPECT_EQ(CellRaw(row), Fixed4(80));
    EXPECT_FALSE(CommBusy);
    EXPECT_TRUE(main->isEnabled());
}

TEST_F(BmiWindowTest, CollapseAndTheCloseBoxEachEndTheWindowOnce)
{
    open(3);
    // Collapsing the tree node unloads the window and brings the open-window count back to zero.
    node("BMI03")->setExpanded(false);
    EXPECT_FALSE(BmiFormExists(3));
    EXPECT_EQ(BmiWindowCount, 0);

    BmiWindow *w = open(3);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(BmiWindowCount, 1);
    // A `QPointer` is used because the subwindow is deleted later. It becomes null only after
    // `disconnectedEventsRun`, so the close box deletes it once, on a deferred pass.
    QPointer<QMdiSubWindow> sub = w->SubWindow();
    sub->close(); // the user's close box
    EXPECT_FALSE(BmiFormExists(3));
    // Closing from the window side also collapses its tree node, keeping the tree and the windows
    // in step.
    EXPECT_FALSE(node("BMI03")->isExpanded());
    EXPECT_EQ(BmiWindowCount, 0);
    disconnectedEventsRun();
    EXPECT_TRUE(sub.isNull());
}

TEST_F(BmiWindowTest, AWindowUnloadedInsideItsOwnHandlerLivesUntilTheHandlerReturns)
{
    BmiWindow *w = open(2);
    QPointer<BmiWindow> alive(w);
    bool stillThere = false;
    // The hook runs inside `EditSelectedValue`. Unloading there only marks the window as Closing;
    // the object must survive until the handler returns and is freed on the next deferred pass.
    SetBmiWindowHook(kHookEditSelectedValue, [&](BmiWindow &self) {
        UnloadBmiWindow(2);
        disconnectedEventsRun();
        stillThere = !alive.isNull() && self.Closing();
    });
    w->EditSelectedValue();
    SetBmiWindowHook(kHookEditSelectedValue, nullptr);
    EXPECT_TRUE(stillThere);
    disconnectedEventsRun();
    EXPECT_TRUE(alive.isNull());
}

TEST_F(BmiWindowTest, PlacementOfTheSecondWindowAndAfterAClose)
{
    // The helper converts a subwindow's pixel position into twips and rounds it, so the expected
    // positions below can be given in twips with a tolerance of 15.
    const auto twips = [this](QMdiSubWindow *s) {
        return QPoint(int(std::lround(PxToTwipsX(main, s->x()))), int(std::lround(PxToTwipsY(main, s->y()))));
    };
    BmiWindow *a = open(2);
    open(3);
    BmiWindow *c = open(5);
    ASSERT_TRUE(a && c);
    const QPoint third = twips(c->SubWindow());
    EXPECT_NEAR(twips(a->SubWindow()).x(), 60, 15);
    // The first window sits at 60 twips and the third at 2060, so each new window steps 1000 twips
    // to the right.
    EXPECT_NEAR(third.x(), 2060, 15);
    node("BMI03")->setExpanded(false);
    node("BMI05")->setExpanded(false);
    BmiWindow *again = open(5);
    EXPECT_EQ(BmiWindowCount, 2);
    // With one window still open, the reopened BMI 5 takes the second slot at 1060. Its place
    // follows how many windows are open, not its BMI number or its old place.
    EXPECT_NEAR(twips(again->SubWindow()).x(), 1060, 15);
}

// ---- Direct pass -------------------------------------------------------------------

TEST_F(BmiWindowTest, DirectPassTextsTooltipsAndFaults)
{
    setValue(2, 463, 4, 253);
    BmiWindow *w = open(3);
    // The raw 253 is shown as 25.3 in the cell, while the tooltip keeps the raw number.
    EXPECT_EQ(cell(w, "H0463"), QStringLiteral("25.3"));
    EXPECT_EQ(w->RowByTag(QStringLiteral("H0463"))->toolTip(kValueColumn), QStringLiteral("RAW 253"));
    // The read also stores the raw value in the shared real-time collection, not only in the row.
    EXPECT_EQ(colRealTime->Item(QStringLiteral("H0463"))->BMIvarLastValue, Fixed4(253));

    // All faults listed, one of them set.
    main->mnBMIonlyActive->setChecked(false);
    setValue(2, 218, 0, 1);
    w->SelectPage(7);
    // With only-active unchecked, page 7 lists every fault row, 169 here. With the menu checked,
    // only the set faults appear, as the active-faults test shows.
    ASSERT_EQ(w->lstvwValori->topLevelItemCount(), 169);
    const QTreeWidgetItem *fault = w->RowByTag(QStringLiteral("H0218"));
    EXPECT_EQ(fault->text(kValueColumn), QStringLiteral("FAULT"));
    EXPECT_EQ(CellState(fault), ValueState::Fault);
    // A fault cell is drawn red and bold, while the unset fault H0159 stays Normal.
    EXPECT_EQ(fault->foreground(kValueColumn).color(), QColor(255, 0, 0));
    EXPECT_TRUE(fault->font(kValueColumn).bold());
    EXPECT_EQ(fault->toolTip(kValueColumn), QStringLiteral("RAW 1"));
    EXPECT_EQ(CellState(w->RowByTag(QStringLiteral("H0159"))), ValueState::Normal);
}

TEST_F(BmiWindowTest, ASilentBmiCostsOneRead)
{
    SynchTimeMs = 50;
    BmiWindow *w = open(3);
    bench->setFault(2, bmisim::Fault::Silent);
    bench->clearSeen();
    w->DoUpdate(false);
    // One request plus its retries, for the whole pass: after the first unanswered request the
    // pass stops asking, yet every row is marked with the no-response text in the Error state.
    EXPECT_EQ(requests(2).size(), std::size_t(1 + BmiRetries));
    for (int r = 0; r < w->lstvwValori->topLevelItemCount(); ++r) {
        EXPECT_EQ(w->lstvwValori->topLevelItem(r)->text(kValueColumn), QStringLiteral("[no CAN response]")) << r;
        EXPECT_EQ(CellState(w->lstvwValori->topLevelItem(r)), ValueState::Error);
    }
    EXPECT_FALSE(CommBusy);
    EXPECT_TRUE(main->isEnabled());
}

TEST_F(BmiWindowTest, ElevenMismatchesRestartTheLinkAndTenDoNot)
{
    // A restart drops our connection to the bus and makes a new one, so the
    // frames after it come from another client of the bench.
    const auto firstClient = [this] {
        for (const bmisim::SeenFrame &f : bench->seen())
            if (f.source != bmisim::kBenchSource)
                return f.source;
        return -1;
    };
    BmiWindow *w = open(3);
    w->SelectPage(2);
    // For each row count, every row of the small setup page gets a wrong handle. With 10 rows the
    // link stays, with 11 it is restarted, so the threshold lies between the two.
    for (const int rows : {10, 11}) {
        smallSetupPage(rows);
        bench->setFault(2, bmisim::Fault::WrongHandle);
        bench->clearSeen();
        w->DoUpdate(true);
        ASSERT_EQ(w->lstvwValori->topLevelItemCount(), rows);
        EXPECT_EQ(cell(w, "H0900"), BmiErrorText(BmiErrIdMismatch));
        const int during = firstClient();
        bench->setFault(2, bmisim::Fault::None);
        bench->clearSeen();
        // The clean pass succeeds either way. Only its client source, compared with the one during
        // the faulty pass, tells whether the link was restarted.
        EXPECT_TRUE(w->DoUpdate(false));
        EXPECT_EQ(firstClient() != during, rows == 11) << rows;
    }
}

TEST_F(BmiWindowTest, UpperByteOf404ByVersion)
{
    // H0404 holds 0x10 (16) and handle 427 holds 0x02. When 427 supplies the upper byte, the
    // result is 2 × 256 + 16 = 528.
    setValue(2, 404, 2, 0x10);
    setValue(2, 427, 2, 0x02);
    struct Case {
        std::uint8_t sw;
        bool upperAnswers;
        const char *text;
    };
    // The order matters: handle 427 is erased only in the third case, after the first two cases
    // have read it.
    for (const Case c : {Case{45, true, "16"}, Case{46, true, "528"}, Case{46, false, "16"}}) {
        BmiSwVersion[2] = c.sw;
        if (!c.upperAnswers)
            bench->update(2, [](bmisim::SimBmi &bmi) { bmi.variables.erase(427); });
        bench->clearSeen();
        BmiWindow *w = window(3) ? window(3) : open(3);
        w->DoUpdate(false);
        EXPECT_EQ(cell(w, "H0404"), QString::fromLatin1(c.text)) << int(c.sw);
        EXPECT_EQ(CellState(w->RowByTag(QStringLiteral("H0404"))), ValueState::Normal) << int(c.sw);
        const std::vector<int> asked = requests(2);
        // Version 45 never asks for 427. Version 46 asks for it even when it is gone, and then the
        // cell falls back to the lower byte, 16, still in the Normal state.
        EXPECT_EQ(std::count(asked.begin(), asked.end(), 427) > 0, c.sw >= 46) << int(c.sw);
    }
}

TEST_F(BmiWindowTest, AMonitoringPassKeepsUpWithTheBusAt500kbit)
{
    // Level 2 lists the whole monitoring page.
    ASSERT_TRUE(BmiSetAccessLevel(2, false));
    BmiWindow *w = open(3);
    w->SelectPage(5);
    const int rows = w->lstvwValori->topLevelItemCount();
    // The bitrate applies only to the timed pass and is set back to 0 before the bus time is
    // summed.
    bench->setBitrate(500000);
    bench->clearSeen();
    // The program's own clock and waits, as in the field.
    SetClockSeam(nullptr);
    QElapsedTimer took;
    took.start();
    EXPECT_TRUE(w->DoUpdate(false));
    const qint64 passMs = took.elapsed();
    SetClockSeam(shift);
    bench->setBitrate(0);
    std::int64_t busUs = 0;
    // The bus time is the sum of each seen frame's theoretical length at 500 kbit. The printed aim
    // is 1.2 × bus time + 50 ms; for a bus time of 100 ms that is 170 ms, while the assertion
    // allows 2500 ms.
    for (const bmisim::SeenFrame &f : bench->seen())
        busUs += FrameTimeUs(f.frame.can_dlc, 500000);
    RecordProperty("rows", rows);
    RecordProperty("pass_ms", int(passMs));
    RecordProperty("bus_us", int(busUs));
    std::printf("MONITORING pass: %d rows in %lld ms; bus time %.1f ms (aim %.1f ms)\n", rows,
                static_cast<long long>(passMs), busUs / 1000.0, 1.2 * busUs / 1000.0 + 50);
    EXPECT_GE(rows, 100);
    // Only a loose bound here: the machine running the tests may be busy.
    EXPECT_LT(passMs, 5 * busUs / 1000 + 2000);
}

// ---- Active faults ------------------------------------------------------------------

TEST_F(BmiWindowTest, ActiveFaultsAndThePasswordContext)
{
    // Each case gives which of faults 159 and 218 are set, the rows the only-active page 7 should
    // list, and the expected password context and critical mark.
    struct Case {
        bool f159, f218;
        int rows;
        int context;
        bool critical;
    };
    BmiWindow *w = open(3);
    for (const Case c : {Case{false, false, 0, 0, false}, Case{true, false, 1, 2, true}, Case{false, true, 1, 3, true},
                         Case{true, true, 2, 3, true}}) {
        setValue(2, 159, 0, c.f159);
        setValue(2, 218, 0, c.f218);
        // Both globals are reset before each listing, so the values checked come from this listing
        // alone. The value 9 is a start that no case expects.
        CriticalFaultActive = false;
        DynPwdContext = 9;
        // Selecting page 1 first makes page 7 be listed anew in each round.
        w->SelectPage(1);
        w->SelectPage(7);
        EXPECT_EQ(w->lstvwValori->topLevelItemCount(), c.rows) << c.f159 << c.f218;
        // The context is 2 with only 159 set and 3 whenever 218 is set, so with both set 218
        // decides.
        EXPECT_EQ(DynPwdContext, c.context) << c.f159 << c.f218;
        EXPECT_EQ(CriticalFaultActive, c.critical) << c.f159 << c.f218;
    }
    // After the last case both faults are listed, H0159 first, so row 1 is H0218.
    const QTreeWidgetItem *row = w->lstvwValori->topLevelItem(1);
    EXPECT_EQ(RowTag(row), QStringLiteral("H0218"));
    EXPECT_EQ(row->text(kValueColumn), QStringLiteral("FAULT"));
    EXPECT_EQ(row->toolTip(kValueColumn), QStringLiteral("RAW 1"));
    EXPECT_TRUE(row->font(kValueColumn).bold());

    // The read never clears the critical mark.
    setValue(2, 159, 0, 0);
    setValue(2, 218, 0, 0);
    // A plain read with both faults cleared empties the list and sets the context to 0, yet the
    // critical mark stays set.
    w->DoUpdate(false);
    EXPECT_EQ(w->lstvwValori->topLevelItemCount(), 0);
    EXPECT_TRUE(CriticalFaultActive);
    EXPECT_EQ(DynPwdContext, 0);

    // Logged out: nothing is asked.
    AccessLevel = -1;
    bench->clearSeen();
    w->DoUpdate(false);
    EXPECT_TRUE(requests(2).empty());
}

// ---- Refresh ----------------------------------------------------------------------------

TEST_F(BmiWindowTest, TheRefreshReadsAfterMoreThanTenWholeSeconds)
{
    BmiWindow *w = open(3);
    // The second start is 5 s before midnight, so the reads at +10 s and +11 s fall on the next
    // day, and the elapsed check must hold across the day boundary.
    for (const std::int64_t start : {12LL * 3600 * 1000, 24LL * 3600 * 1000 - 5000}) {
        shift->setNow(start);
        w->DoUpdate(false);
        EXPECT_EQ(w->LastReadStart(), WholeSeconds(start));
        bench->clearSeen();
        shift->setNow(start + 10000);
        // At exactly 10 s nothing is asked; only at 11 s does the tick read, and the timer keeps
        // running after it.
        w->tmrUpdate_Timer();
        EXPECT_TRUE(requests(2).empty());
        shift->setNow(start + 11000);
        w->tmrUpdate_Timer();
        EXPECT_FALSE(requests(2).empty());
        EXPECT_TRUE(w->tmrUpdate->isActive());
    }
}

TEST_F(BmiWindowTest, TheTimerRunsOnRealTimeInTheActiveWindowOnly)
{
    BmiWindow *a = open(2);
    EXPECT_TRUE(a->tmrUpdate->isActive());
    BmiWindow *b = open(3);
    EXPECT_TRUE(b->tmrUpdate->isActive());
    // Opening a second window stops the first window's timer, so only the active window refreshes.
    EXPECT_FALSE(a->tmrUpdate->isActive());
    b->SelectPage(2);
    // Page 2 stops the timer and page 1 restarts it, so the timer runs on the real-time page only.
    EXPECT_FALSE(b->tmrUpdate->isActive());
    b->SelectPage(1);
    EXPECT_TRUE(b->tmrUpdate->isActive());
    // With this hardware type, `TimerOn` does not start the timer; the type is set back to 3
    // afterwards for the rest of the test.
    CanHardwareType = 102;
    b->TimerOff();
    b->TimerOn();
    EXPECT_FALSE(b->tmrUpdate->isActive());
    CanHardwareType = 3;
}

// ---- Exchange lock ------------------------------------------------------------------------

TEST_F(BmiWindowTest, DoUpdateWhileBusyChangesNothing)
{
    BmiWindow *w = open(3);
    const QString before = cell(w, "H0463");
    setValue(2, 463, 4, 999);
    bench->clearSeen();
    CommBusy = true;
    // While another exchange holds the busy mark, `DoUpdate` returns false at once. Nothing is
    // asked and the cell keeps its old text.
    EXPECT_FALSE(w->DoUpdate(true));
    CommBusy = false;
    EXPECT_TRUE(requests(2).empty());
    EXPECT_EQ(cell(w, "H0463"), before);
    EXPECT_TRUE(main->isEnabled());

    // An exchange that begins while the lock lets events run: everything the
    // lock disabled is enabled again.
    QTimer::singleShot(0, [] { CommBusy = true; });
    EXPECT_FALSE(w->DoUpdate(false));
    CommBusy = false;
    EXPECT_TRUE(main->isEnabled());
    EXPECT_TRUE(w->tabPagine->isEnabled());
    EXPECT_TRUE(w->cmdUpdate->isEnabled());
    EXPECT_TRUE(requests(2).empty());
}

TEST_F(BmiWindowTest, HiddenVariablesShowAtTheNextListing)
{
    smallSetupPage(2);
    // Read level 3 hides this row, so the page lists only one of its two rows.
    colSetup->Item(2)->BMIvarReadLevel = 3; // hidden
    BmiWindow *w = open(3);
    w->SelectPage(2);
    const int before = w->lstvwValori->topLevelItemCount();
    EXPECT_EQ(before, 1);
    // The Ctrl+Shift+F11 key release turns hidden variables on but leaves the current list as it
    // is. Only the relisting after switching pages shows both rows, and Ctrl+Shift+F12 turns them
    // off again.
    QKeyEvent press(QEvent::KeyRelease, Qt::Key_F11, Qt::ShiftModifier | Qt::ControlModifier);
    QCoreApplication::sendEvent(w->lstvwValori, &press);
    EXPECT_TRUE(ShowHiddenVars);
    EXPECT_EQ(w->lstvwValori->topLevelItemCount(), before);
    w->SelectPage(1);
    w->SelectPage(2);
    EXPECT_EQ(w->lstvwValori->topLevelItemCount(), 2);
    QKeyEvent off(QEvent::KeyRelease, Qt::Key_F12, Qt::ShiftModifier | Qt::ControlModifier);
    QCoreApplication::sendEvent(w->lstvwValori, &off);
    EXPECT_FALSE(ShowHiddenVars);
}

// ---- A store while the window refreshes ---------------------------------------------------------

TEST_F(BmiWindowTest, TheRefreshAsksNothingWhileAStoreReadsTheBmi)
{
    // The battery-data store of BMI 3 into a fresh database.
    {
        QFile secrets(SecretsFilePath());
        // The store needs a battery-data password in the secrets file, so a Database section is
        // appended to it.
        ASSERT_TRUE(secrets.open(QIODevice::Append));
        secrets.write("[Database]\nBatteryDataPassword=qzk\n");
    }
    QDir().mkpath(AcqRootDir());
    PresentBmiMask = 1u << 3;
    BatteryIdText[2] = QStringLiteral("30X12008577");
    BatterySerial[2] = QStringLiteral("00513");
    dialogs->onDialog = OkOnVehicleData;
    const auto handlesAsked = [this] {
        std::set<int> out;
        for (const int h : requests(2))
            out.insert(h);
        return out;
    };

    // What the store reads, asked with no window open.
    ASSERT_EQ(mnSaveBatteryData_Click().kind, StoreResult::Kind::Stored) << dialogs->texts().join(QLatin1Char('|'));
    // The first store runs with no window open, so every handle asked during it belongs to the
    // store.
    const std::set<int> storeHandles = handlesAsked();
    ASSERT_FALSE(storeHandles.empty());

    BmiWindow *w = open(3);
    ASSERT_NE(w, nullptr);
    // These are real-time handles that the store never reads. Any of them asked during the store
    // can only come from the window's refresh.
    std::set<int> windowOnly;
    for (const BmiVarPtr &v : *colRealTime)
        if (!storeHandles.count(v->BMIvarHandle))
            windowOnly.insert(v->BMIvarHandle);
    ASSERT_FALSE(windowOnly.empty());

    // Slow answers, and a refresh due at every tick of the running timer.
    bench->setAnswerDelay(2, 15);
    bench->clearSeen();
    shift->setNow(48LL * 3600 * 1000);
    ASSERT_TRUE(w->tmrUpdate->isActive());
    int ticksWhileStoring = 0;
    // This extra slot counts the timer ticks that fall while the busy mark is set, proving that
    // the refresh was due during the store.
    QObject::connect(w->tmrUpdate, &QTimer::timeout, w, [&] {
        if (CommBusy)
            ++ticksWhileStoring;
    });
    dialogs->shown.clear();
    EXPECT_EQ(mnSaveBatteryData_Click().kind, StoreResult::Kind::Stored);
    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("Data successfully stored!")});
    EXPECT_GT(ticksWhileStoring, 0) << "the refresh timer never ticked during the store";

    // Between the store's first and last request only the store asked.
    std::vector<std::pair<std::int64_t, int>> asked;
    // Only frames the program sent to 0x522 are kept. The handle is rebuilt with data[0] as the
    // low byte and data[1] as the high byte, so bytes 0xCF, 0x01 give 463.
    for (const bmisim::SeenFrame &f : bench->seen())
        if (f.source != bmisim::kBenchSource && (f.frame.can_id & CAN_SFF_MASK) == 0x522)
            asked.emplace_back(f.atUs, f.frame.data[0] | f.frame.data[1] << 8);
    std::int64_t first = -1;
    std::int64_t last = -1;
    // The first and last store-only handles bound the span of time in which the store was reading.
    for (const auto &[at, handle] : asked)
        if (storeHandles.count(handle) && !windowOnly.count(handle)) {
            if (first < 0)
                first = at;
            last = at;
        }
    ASSERT_GT(last, first);
    // Timestamps are in microseconds, so 1000000 is one second.
    EXPECT_GT(last - first, 1000000) << "the store's reads should take over a second";
    int windowRequests = 0;
    // Window-only handles asked inside that span would mean the refresh ran during the store, so
    // none are allowed.
    for (const auto &[at, handle] : asked)
        if (at >= first && at <= last && windowOnly.count(handle))
            ++windowRequests;
    EXPECT_EQ(windowRequests, 0);
    EXPECT_TRUE(main->isEnabled());
    EXPECT_FALSE(CommBusy);
}

// ---- Rescan ---------------------------------------------------------------------------------

TEST_F(BmiWindowTest, TheRescanReopensOnlyListedWindowsOnTheirTab)
{
    open(2)->SelectPage(4);
    open(5);
    // A full rescan limited to 1-2 reopens the BMI 2 window on its PARAMETERS tab. It drops BMI 5,
    // whose node is gone too, and leaves the access level at 1.
    main->RescanTreeView(true, QStringLiteral("1-2"));
    ASSERT_TRUE(BmiFormExists(2));
    EXPECT_FALSE(BmiFormExists(5));
    EXPECT_EQ(window(2)->SelectedPageKey(), QStringLiteral("PARAMETERS"));
    EXPECT_EQ(BmiWindowCount, 1);
    EXPECT_TRUE(main->isEnabled());
    EXPECT_NE(node("BMI02"), nullptr);
    EXPECT_EQ(node("BMI05"), nullptr);
    EXPECT_EQ(AccessLevel, 1);
}

TEST_F(BmiWindowTest, ARescanEnteredLoggedOutLogsInAtZero)
{
    AccessLevel = -1;
    bench->clearSeen();
    main->RescanTreeView(false, kAllBmiNumbers);
    // A rescan started logged out first sends the logout level -1 and then logs in at 0.
    const std::vector<int> levels = accessRequests(2);
    ASSERT_GE(levels.size(), 2u);
    EXPECT_EQ(levels[0], -1);
    EXPECT_EQ(levels[1], 0);
    EXPECT_EQ(AccessLevel, 0);
}

TEST_F(BmiWindowTest, ARefusedLogInLeavesAnEmptyTreeAndAnEnabledWindow)
{
    open(3);
    // Only an all-zero access frame gets -1 from this hook; any other frame gets nullopt. The
    // rescan's log-in is then refused, and the program shows its message, empties the tree and
    // stays enabled.
    bench->setAccessHook([](const can_frame &f) -> std::optional<int> {
        const bool logout = std::all_of(f.data, f.data + 8, [](std::uint8_t b) { return b == 0; });
        return logout ? std::optional<int>(-1) : std::nullopt;
    });
    main->RescanTreeView(false, kAllBmiNumbers);
    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("Cannot set BMI access level!")});
    EXPECT_EQ(main->treeBMI->topLevelItemCount(), 0);
    EXPECT_TRUE(main->isEnabled());
}

TEST_F(BmiWindowTest, TheMenuRescanAsksClosesTheWindowsAndRescans)
{
    open(3);
    // With No the window is left as it was. With Yes from the toolbar, the windows are closed
    // before the rescan, so BMI 3's node comes back but its window does not, and the status panel
    // is cleared.
    dialogs->answers = {MsgAnswer::No};
    main->MenuItem(QStringLiteral("mnSystemRescan"))->trigger();
    EXPECT_TRUE(BmiFormExists(3));
    dialogs->answers = {MsgAnswer::Yes};
    main->tbStrumenti_ButtonClick(QStringLiteral("RESCAN"));
    EXPECT_EQ(dialogs->texts(), QStringList({"Confirm the system rescanning?", "Confirm the system rescanning?"}));
    EXPECT_FALSE(BmiFormExists(3)); // closed before the rescan, so not reopened
    EXPECT_NE(node("BMI03"), nullptr);
    EXPECT_TRUE(main->isEnabled());
    EXPECT_EQ(main->sbStato->panel(kPanelApp)->text(), QString());
}

} // namespace
} // namespace tarvo::test
