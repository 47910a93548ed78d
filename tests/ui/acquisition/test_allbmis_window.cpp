// The all-BMIs window in the main window against the bench: opening from the
// tree, columns and the selection dialog, the slider, the BMI windows moved
// aside, the read on the button, the keys and the auto update, the update
// lock, command enabling, drops, and the all-BMI commands' messages.
#include "allbmis_fixture.h"
#include "droponlist.h"

#include "acquisition/allbmicommands.h"
#include "bmi/bmibatch.h"
#include "ui/dialogs/frmattesa.h"
#include "ui/dialogs/frmselectbmis.h"
#include "ui/dialogs/twips.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QTreeView>
#include <QtTest/QTest>

#include <functional>
#include <stdexcept>

namespace tarvo::test {
namespace {

// Adds row loading, cell text and pixel-to-twips helpers to the all-BMIs fixture.
class AllBmisWindow : public AllBmisTest {
protected:
    void addRows(frmAllBMIs &w, std::initializer_list<const char *> keys)
    {
        // ASSERT_TRUE in a void helper returns only from the helper, so the calling test goes on
        // after a row that failed to load.
        for (const char *key : keys)
            ASSERT_TRUE(w.CaricaItem(QString::fromLatin1(key), 1));
    }
    QString cell(frmAllBMIs &w, int row, int col) const { return w.List().Cell(row, col).text; }
    // Converts using the main window's metrics, so the geometry checks below allow a tolerance of
    // 20 twips for rounding.
    double twipsX(double px) const { return PxToTwipsX(main.get(), px); }
};

TEST_F(AllBmisWindow, TheAllNodeOpensOneWindowWithAColumnPerTreeBmi)
{
    frmAllBMIs &w = open();
    EXPECT_TRUE(AllBmisWindowOpen());
    EXPECT_TRUE(ListWindows().IsOpen(ListWindow::AllBmis));
    EXPECT_EQ(AllBmisCommands(), &w);
    EXPECT_EQ(ActiveListKind(), ActiveList::AllBmis);
    // Two fixed columns, then one column per BMI in the tree (BMIs 1, 4 and 9 on this bench), in
    // ascending order.
    EXPECT_EQ(w.ColumnKeys(), (QStringList{"COL_NAME", "COL_UNIT", "COL_BMI01", "COL_BMI04", "COL_BMI09"}));
    EXPECT_EQ(w.SubWindow()->windowTitle(), QStringLiteral(" All BMIs"));
    // The right-hand 6000 twips of the inner area.
    const QRect g = w.SubWindow()->geometry();
    EXPECT_NEAR(twipsX(g.width()), 6000, 20);
    // The left edge sits 6060 twips in from the right of the inner area: the 6000-twip width plus
    // 60.
    EXPECT_NEAR(twipsX(g.x()), main->ScaleWidth() - 6060, 20);

    w.SetFileListName(QStringLiteral("/x/list.tvd"));
    // Opening again must return the existing window, which still holds the file name set just
    // before.
    open();
    EXPECT_EQ(main->mdiArea->subWindowList().size(), 1) << "a second click finds the open window";

    // Closed by its close box; the file name outlives it.
    w.SubWindow()->close();
    // The closed window is deleted later, so posted deletions are run before checking that it is
    // gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(AllBmisWindowOpen());
    EXPECT_EQ(AllBmisCommands(), nullptr);
    EXPECT_FALSE(main->mnAllBMIs->menuAction()->isEnabled());
    EXPECT_EQ(open().FileListName(), QStringLiteral("/x/list.tvd"));
}

TEST_F(AllBmisWindow, TheSelectionOffersTheTreeBmisAndGivesAscendingColumns)
{
    frmAllBMIs &w = open();
    addRows(w, {"H0463"});
    w.List().SetBmiColumns({4, 9});
    QStringList enabled, checked;
    // The handler records which of the 16 boxes are enabled and checked, then ticks only BMI 1 and
    // BMI 9 (indexes 0 and 8) and confirms.
    dialogs->onDialog = [&](QDialog &d) {
        auto &dialog = dynamic_cast<frmSelectBMIs &>(d);
        // Index i stands for BMI i + 1.
        for (int i = 0; i < 16; ++i) {
            if (dialog.chkBMI[std::size_t(i)]->isEnabled())
                enabled << QString::number(i + 1);
            if (dialog.chkBMI[std::size_t(i)]->isChecked())
                checked << QString::number(i + 1);
            dialog.chkBMI[std::size_t(i)]->setChecked(i == 0 || i == 8);
        }
        dialog.cmdOk->click();
        return int(QDialog::Accepted);
    };
    main->RunCommand(QStringLiteral("mnAllBMIsSelectBMIs"));
    // Only the tree's BMIs can be chosen, and the ticked ones are the current columns set above (4
    // and 9).
    EXPECT_EQ(enabled, (QStringList{"1", "4", "9"}));
    EXPECT_EQ(checked, (QStringList{"4", "9"}));
    EXPECT_EQ(w.ColumnKeys(), (QStringList{"COL_NAME", "COL_UNIT", "COL_BMI01", "COL_BMI09"}));
    EXPECT_EQ(w.List().headerData(2, Qt::Horizontal).toString(), QStringLiteral("BMI 1"));
    EXPECT_EQ(w.List().headerData(3, Qt::Horizontal).toString(), QStringLiteral("BMI 9"));
    // Changing the columns keeps the loaded rows; only their BMI cells change.
    EXPECT_EQ(w.RowCount(), 1) << "the rows stay";
    EXPECT_FALSE(SelectBMIsFormLoaded());

    // Cancel leaves the columns.
    dialogs->onDialog = [](QDialog &d) {
        dynamic_cast<frmSelectBMIs &>(d).cmdCancel->click();
        return int(QDialog::Rejected);
    };
    // Called directly, this opens the same selection dialog as the menu command.
    w.SelezionaBMI();
    EXPECT_EQ(w.ColumnKeys().size(), 4);
}

TEST_F(AllBmisWindow, TheSliderSetsEveryBmiColumnAndTheFirstActivationChangesNoWidth)
{
    // The fractional part checks that only the slider takes the rounded value 1234, while the
    // stored width is not written back when the window is first activated.
    BmiColumnWidth = 1234.4f;
    frmAllBMIs &w = open();
    EXPECT_EQ(w.sldResize->value(), 1234);
    EXPECT_FLOAT_EQ(BmiColumnWidth, 1234.4f) << "setting the slider at the first activation changed a width";
    w.sldResize->setValue(2000);
    EXPECT_FLOAT_EQ(BmiColumnWidth, 2000.0f);
    // Columns 2 to 4 are the three BMI columns; each takes the slider's width.
    for (int c = 2; c < 5; ++c)
        EXPECT_NEAR(w.ColumnWidthTwips(c), 2000, 20) << c;
    // The unit column keeps at least 500 twips, whatever the slider says.
    EXPECT_GE(w.ColumnWidthTwips(1), 500 - 20);
    w.sldResize->setValue(3000);
    EXPECT_GE(w.ColumnWidthTwips(1), 500 - 20) << "the unit column keeps its smallest width";
}

TEST_F(AllBmisWindow, BmiWindowsMakeRoomWhileTheWindowIsOpen)
{
    // Two windows 5000 twips wide (one of them minimized below) and one 2500 twips wide are open
    // before the all-BMIs window.
    FakeBmiWindow wide(*main, 1, 5000, 1500);
    FakeBmiWindow minimized(*main, 4, 5000, 1500);
    FakeBmiWindow narrow(*main, 9, 2500, 1500);
    minimized.sub->showMinimized();
    frmAllBMIs &w = open();
    // The 5000-twip windows are narrowed to 2000 twips to make room, the minimized one after it is
    // restored.
    EXPECT_NEAR(wide.widthTwips(), 2000, 20);
    EXPECT_FALSE(minimized.sub->isMinimized()) << "restored first";
    EXPECT_NEAR(minimized.widthTwips(), 2000, 20);
    EXPECT_LT(narrow.widthTwips(), 2500);
    // The 2500-twip window cannot reach 2000 twips, so it stops at its own smallest width.
    EXPECT_EQ(narrow.sub->width(), std::max(narrow.sub->minimumWidth(), narrow.sub->minimumSizeHint().width()))
        << "narrowed only to its smallest width";

    // Opened meanwhile: widened at the close like the others.
    FakeBmiWindow later(*main, 2, 3000, 1500);
    minimized.sub->showMinimized();
    const QRect minimizedBefore = minimized.sub->geometry();
    w.SubWindow()->close();
    EXPECT_NEAR(wide.widthTwips(), 5000, 20);
    EXPECT_NEAR(later.widthTwips(), 6000, 20);
    // A window minimized again before the close keeps its geometry, while the others are widened.
    EXPECT_EQ(minimized.sub->geometry(), minimizedBefore) << "a minimized window is left as it is";
}

TEST_F(AllBmisWindow, TheButtonTheKeysAndTheAutoUpdateReadEveryCell)
{
    frmAllBMIs &w = open();
    addRows(w, {"H0463", "H0521"});
    // One full cycle asks every row on every BMI column, row by row: the first handle on BMIs 1, 4
    // and 9, then the second.
    const QStringList oneCycle{"1:463", "4:463", "9:463", "1:521", "4:521", "9:521"};
    w.cmdUpdate->click();
    EXPECT_EQ(readRequests(), oneCycle);
    EXPECT_EQ(cell(w, 0, 1), QStringLiteral("4.3"));
    EXPECT_EQ(w.List().Cell(1, 2).toolTip, QStringLiteral("BMI3: RAW 91"));
    // After a read the progress bar is back at its minimum and the button is usable again.
    EXPECT_EQ(w.progMsg->value(), w.progMsg->minimum());
    EXPECT_TRUE(w.cmdUpdate->isEnabled());

    // Both U and Space on the list start the same full cycle.
    for (const Qt::Key key : {Qt::Key_U, Qt::Key_Space}) {
        bench->clearSeen();
        QTest::keyClick(w.lstvwValori, key);
        EXPECT_EQ(readRequests(), oneCycle) << key;
    }
    EXPECT_TRUE(w.List().RowCount() == 2);

    // Auto update: the button is off, the letter u still reads.
    main->mnAllBMIsAutoUpdating->setChecked(true);
    // The command reads the menu item's checked state, so it is ticked first.
    main->RunCommand(QStringLiteral("mnAllBMIsAutoUpdating"));
    EXPECT_FALSE(w.cmdUpdate->isEnabled());
    EXPECT_TRUE(w.tmrUpdate->isActive());
    bench->clearSeen();
    QTest::keyClick(w.lstvwValori, Qt::Key_U, Qt::NoModifier);
    EXPECT_EQ(readRequests(), oneCycle);
    EXPECT_FALSE(w.cmdUpdate->isEnabled()) << "the end of a read keeps the button off while auto updating";
}

TEST_F(AllBmisWindow, TheAutoUpdateReadsAtTheFirstTickAndThenMoreThanSevenSecondsApartAcrossMidnight)
{
    frmAllBMIs &w = open();
    addRows(w, {"H0463"});
    // No read has happened yet, so the first tick must read.
    ASSERT_FALSE(AllBmisLastUpdateMs());
    main->mnAllBMIsAutoUpdating->setChecked(true);
    main->RunCommand(QStringLiteral("mnAllBMIsAutoUpdating"));
    // A tick reads if it requests the one row on all three BMIs.
    const auto tickReads = [&] {
        bench->clearSeen();
        w.tmrUpdate_Timer();
        return readRequests().size() == 3;
    };
    EXPECT_TRUE(tickReads()) << "no read yet: the first tick reads";
    const std::int64_t first = *AllBmisLastUpdateMs();
    EXPECT_FALSE(tickReads());
    // 6000 ms after the first read is not enough, so no read.
    clock->skippedMs += 6000;
    EXPECT_FALSE(tickReads());
    // Past midnight on the time of day (the clock started at 23:59:58).
    clock->skippedMs += 1100;
    EXPECT_LT(clock->now().time(), QTime(0, 1));
    EXPECT_TRUE(tickReads());
    EXPECT_GT(*AllBmisLastUpdateMs(), first + 7000);
    EXPECT_TRUE(w.tmrUpdate->isActive());
}

TEST_F(AllBmisWindow, ABusyLinkRefusesTheReadAndLeavesEverythingAsItWas)
{
    frmAllBMIs &w = open();
    addRows(w, {"H0463"});
    // Records each switch of the link activity light; an empty list shows the refused read never
    // touched the link.
    struct Lights : LinkUi {
        std::vector<bool> busy;
        void showCanActivity(bool b, bool) override { busy.push_back(b); }
    } lights;
    SetLinkUiSeam(&lights);
    // With the lock already taken, the read is refused before any request or any change to the
    // controls.
    CommBusy = true;
    EXPECT_FALSE(w.DoUpdate());
    EXPECT_TRUE(readRequests().isEmpty());
    EXPECT_TRUE(lights.busy.empty());
    EXPECT_TRUE(w.cmdUpdate->isEnabled());

    // The lock taken by someone else while the window disabled its controls.
    CommBusy = false;
    // The single shot runs only once the read is under way on the event loop, after the window has
    // disabled its controls; the read must then fail and enable everything again.
    QTimer::singleShot(0, [] { CommBusy = true; });
    EXPECT_FALSE(w.DoUpdate());
    EXPECT_TRUE(readRequests().isEmpty());
    EXPECT_TRUE(main->isEnabled());
    EXPECT_TRUE(w.cmdUpdate->isEnabled());
    EXPECT_TRUE(w.chkRow->isEnabled());
    EXPECT_TRUE(w.sldResize->isEnabled());
    // The main window is the seam again, and the lock is freed for the tests that follow.
    SetLinkUiSeam(main.get());
    CommBusy = false;
}

TEST_F(AllBmisWindow, ActivationEnablesItsCommandsByAccessLevelAndDeactivationDisablesThem)
{
    struct Case {
        std::int16_t level;
        bool reset;
        bool update;
    };
    // Level 0 enables neither command, level 1 only the constants update, level 2 both fault reset
    // and update.
    for (const Case &c : {Case{0, false, false}, Case{1, false, true}, Case{2, true, true}}) {
        AccessLevel = c.level;
        frmAllBMIs &w = open();
        EXPECT_TRUE(main->mnAllBMIs->menuAction()->isEnabled());
        EXPECT_EQ(main->mnAllBMIresetFaults->isEnabled(), c.reset) << c.level;
        EXPECT_EQ(main->ToolButton(QStringLiteral("RESET"))->isEnabled(), c.reset) << c.level;
        EXPECT_EQ(main->mnAllBMIupdateConst->isEnabled(), c.update) << c.level;
        EXPECT_EQ(main->ToolButton(QStringLiteral("FLASH"))->isEnabled(), c.update) << c.level;
        // The list buttons and TARGETBMI follow the window, not the access level.
        for (const char *key : {"LISTCLEAR", "LISTLOAD", "LISTSAVE", "DELVAL", "TARGETBMI"})
            EXPECT_TRUE(main->ToolButton(QString::fromLatin1(key))->isEnabled()) << key;
        EXPECT_EQ(TreeNodeKey(main->treeBMI->currentItem()), QStringLiteral("ALL"));
        w.SubWindow()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Another child becomes active.
    frmAllBMIs &w = open();
    // Auto update is on so that deactivation can be seen to stop its timer.
    main->mnAllBMIsAutoUpdating->setChecked(true);
    main->RunCommand(QStringLiteral("mnAllBMIsAutoUpdating"));
    FakeBmiWindow other(*main, 1, 4000, 1500);
    // Making another child active deactivates this window, stopping the timer and disabling its
    // menu and buttons.
    main->mdiArea->setActiveSubWindow(other.sub);
    EXPECT_FALSE(w.Active());
    EXPECT_FALSE(w.tmrUpdate->isActive());
    EXPECT_FALSE(main->mnAllBMIs->menuAction()->isEnabled());
    for (const char *key : {"TARGETBMI", "LISTCLEAR", "LISTLOAD", "LISTSAVE", "DELVAL", "RESET", "FLASH"})
        EXPECT_FALSE(main->ToolButton(QString::fromLatin1(key))->isEnabled()) << key;
    main->mdiArea->setActiveSubWindow(w.SubWindow());
    EXPECT_TRUE(w.tmrUpdate->isActive()) << "the ticked auto update runs again";
}

TEST_F(AllBmisWindow, OnlyABmiWindowsRowsCanBeDropped)
{
    frmAllBMIs &w = open();
    QMimeData text;
    text.setText(QStringLiteral("H0463"));
    // Plain text is not a row from a BMI window, so the drop is refused.
    EXPECT_FALSE(DragAndDrop(w.lstvwValori, text));
    EXPECT_EQ(w.RowCount(), 0);

    // A row dragged from a BMI window; the list shows its name without the leading "1 - ".
    DraggedRows rows{QStringLiteral("REALTIME"),
                     {{QStringLiteral("1 - Battery temp. mean"), QStringLiteral("H0463"), QStringLiteral("tip"),
                       QStringLiteral("°C"), QStringLiteral("°C")}}};
    EXPECT_TRUE(DragAndDropRows(w.lstvwValori, rows));
    ASSERT_EQ(w.RowCount(), 1);
    EXPECT_EQ(w.List().Row(0).text, QStringLiteral("Battery temp. mean"));

    // The port's drop reaches the same list.
    rows.rows[0].tag = QStringLiteral("H0521");
    ListWindows().Drop(ListWindow::AllBmis, rows);
    EXPECT_EQ(w.RowCount(), 2);
}

TEST_F(AllBmisWindow, TheAllBmiCommandsEndWithTheirMessages)
{
    frmAllBMIs &w = open();
    // The successful fault reset still ends with a warning icon.
    w.DoResetFault();
    EXPECT_EQ(dialogs->texts(), QStringList{"All BMIs fault reset ok!"});
    EXPECT_EQ(dialogs->shown.back().icon, MsgIcon::Warning);

    int barMaximum = 0;
    // Polling every millisecond records the wait form's bar maximum while it is shown, since the
    // form is gone once the update ends.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&barMaximum] {
        if (WaitFormLoaded())
            barMaximum = WaitForm().progbarDoing->maximum();
    });
    watch.start(1);
    // The delayed answers give the event loop time to run the polling timer.
    bench->setAnswerDelay(0, 50); // the wait lets the timer run
    w.DoUpdateConst();
    bench->setAnswerDelay(0, 0);
    watch.stop();
    EXPECT_EQ(barMaximum, ConstantsBarMaximum(true));
    EXPECT_EQ(dialogs->texts().back(), QStringLiteral("All BMIs constants update ok!"));
    EXPECT_FALSE(WaitFormLoaded());

    // The fault-reset count of the ninth BMI is kept so the test can show the walk never reached
    // it.
    const int ninthResets = bench->bmi(8)->record.faultResets;
    // A silent BMI 4 (index 3) makes the reset fail there, with an error icon, the lock freed and
    // the main window enabled again.
    bench->setFault(3, bmisim::Fault::Silent);
    w.DoResetFault();
    EXPECT_EQ(dialogs->texts().back(), QStringLiteral("All BMIs fault reset error!"));
    EXPECT_EQ(dialogs->shown.back().icon, MsgIcon::Error);
    EXPECT_FALSE(CommBusy);
    EXPECT_TRUE(main->isEnabled());
    EXPECT_EQ(bench->bmi(8)->record.faultResets, ninthResets) << "the walk ended at BMI 4";
}

TEST_F(AllBmisWindow, OverTheGatewayRowByRowSendsOneSetPerRow)
{
    frmAllBMIs &w = open();
    addRows(w, {"H0463", "H0521"});
    std::vector<int> sets;
    // The hook counts the requests in each set and answers each with a value built from its BMI
    // and the last digit of its variable, so a cell shows which request filled it.
    SetBmiBatchHooks(BmiBatchHooks{{}, [&sets](clsDictionary &requests) {
                                       sets.push_back(requests.Count());
                                       for (int i = 1; i <= requests.Count(); ++i) {
                                           const DicMsgPtr r = requests.Item(i);
                                           r->setRisposta(true);
                                           r->setVarValue(Fixed4(100 * (r->BMI() + 1) + r->var() % 10));
                                       }
                                       return true;
                                   }, {}, {}});
    // Hardware type 103 sends the reads in batches through the hook; type 3 is set back at the
    // end.
    CanHardwareType = 103;
    w.chkRow->setChecked(true);
    EXPECT_TRUE(w.DoUpdate());
    // Row by row gives one set of three requests per row (one per BMI column); with the box
    // cleared both rows go in one set of six.
    EXPECT_EQ(sets, (std::vector<int>{3, 3}));
    EXPECT_EQ(cell(w, 1, 2), QStringLiteral("90.1")); // BMI 9, handle 521
    sets.clear();
    w.chkRow->setChecked(false);
    EXPECT_TRUE(w.DoUpdate());
    EXPECT_EQ(sets, std::vector<int>{6});
    CanHardwareType = 3;
    SetBmiBatchHooks({});
    EXPECT_TRUE(readRequests().isEmpty()) << "nothing read value by value";
}

} // namespace
} // namespace tarvo::test

namespace tarvo::test {
namespace {

// Esc asked during a command throws: the key seam stands for any step of a
// read or command that fails with an exception.
struct ThrowingKeys : KeyState {
    // Every key query throws, so any command that checks for Esc leaves by an exception.
    bool isDown(int) override { throw std::runtime_error("key state lost"); }
};

TEST_F(AllBmisWindow, ACommandLeftByAnExceptionGivesTheWindowAndTheLinkBack)
{
    struct Command {
        const char *name;
        std::function<void(frmAllBMIs &)> run;
    };
    // Each of the three commands is run in turn against a fresh window.
    const std::vector<Command> commands{
        {"read", [](frmAllBMIs &w) { w.DoUpdate(); }},
        {"fault reset", [](frmAllBMIs &w) { w.DoResetFault(); }},
        {"constants update", [](frmAllBMIs &w) { w.DoUpdateConst(); }},
    };
    for (const Command &c : commands) {
        SCOPED_TRACE(c.name);
        frmAllBMIs &w = open();
        addRows(w, {"H0463"});
        // The throwing seam is installed only around the command, and the fixture's keys are set
        // back before the checks.
        SetKeySeam(std::make_shared<ThrowingKeys>());
        EXPECT_THROW(c.run(w), std::runtime_error);
        SetKeySeam(keys);
        EXPECT_FALSE(CommBusy);
        EXPECT_TRUE(main->isEnabled());
        EXPECT_TRUE(w.cmdUpdate->isEnabled());
        EXPECT_TRUE(w.chkRow->isEnabled());
        EXPECT_TRUE(w.sldResize->isEnabled());
        // No busy cursor, wait form, disabled control or held lock is left behind by the
        // exception.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(WaitFormLoaded());
        // Not running any more: the window closes, and opens again.
        EXPECT_TRUE(w.Unload());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CommBusy = false;
    }
}

} // namespace
} // namespace tarvo::test
