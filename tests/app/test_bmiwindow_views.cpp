// The BMI window's pages against the bench: the MONITORING view boxes and the
// tab switch that clears their program-wide flags, the tree that follows a
// tab clicked with the mouse, and a composite value whose part fails in the
// direct pass.

#include "bmiwindowfixture.h"

#include "common/setupvars.h"
#include "model/codesets.h"

#include <QCheckBox>
#include <QTabBar>
#include <QtTest/QTest>

namespace tarvo::test {
namespace {

class BmiWindowViews : public BmiWindowTest {
protected:
    void SetUp() override
    {
        BmiWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        MonitoringUIOn = MonitoringTempOn = MonitoringMiscOn = false;
        // Level 2 lists the monitoring views whole.
        ASSERT_TRUE(BmiSetAccessLevel(2, false));
        // The views' variables answer on BMI 3 as well.
        bench->update(2, [](bmisim::SimBmi &bmi) {
            for (const VarListPtr &list : {colMonitoringUI, colMonitoringTemp, colMonitoringMisc})
                for (const BmiVarPtr &v : *list)
                    if (!bmi.variables.count(std::uint16_t(v->BMIvarHandle)))
                        bmi.variables[std::uint16_t(v->BMIvarHandle)] =
                            bmisim::SimVariable{std::uint8_t(v->BMIvarType), 0, 0, 2};
        });
    }
    void TearDown() override
    {
        MonitoringUIOn = MonitoringTempOn = MonitoringMiscOn = false;
        BmiWindowTest::TearDown();
    }

    // The tags the window lists, and those a list gives at this level.
    static QStringList listedTags(const BmiWindow *w)
    {
        QStringList out;
        for (int r = 0; r < w->lstvwValori->topLevelItemCount(); ++r)
            out << RowTag(w->lstvwValori->topLevelItem(r));
        return out;
    }
    static QStringList tagsOf(const VarListPtr &list)
    {
        QStringList out;
        for (const PageRow &row : ListPageRows(*list, QStringLiteral("MONITORING"), AccessLevel, ShowHiddenVars))
            out << row.tag;
        return out;
    }
    struct Boxes {
        bool ui, temp, misc;
        friend bool operator==(const Boxes &, const Boxes &) = default;
    };
    static Boxes ticked(const BmiWindow *w)
    {
        return {w->chkUI->isChecked(), w->chkTemp->isChecked(), w->chkMisc->isChecked()};
    }
    static Boxes flags() { return {MonitoringUIOn, MonitoringTempOn, MonitoringMiscOn}; }
};

TEST_F(BmiWindowViews, OneViewAtATimeAndAnyTabSwitchBringsTheFullList)
{
    BmiWindow *w = open(3);
    ASSERT_NE(w, nullptr);
    w->SelectPage(5);
    ASSERT_EQ(w->SelectedPageKey(), QStringLiteral("MONITORING"));
    EXPECT_TRUE(w->chkUI->isVisible() && w->chkTemp->isVisible() && w->chkMisc->isVisible());
    EXPECT_EQ(listedTags(w), tagsOf(colMonitoring));

    struct Step {
        QCheckBox *BmiWindow::*box;
        Boxes after;
        VarListPtr *list;
    };
    const Step steps[] = {
        {&BmiWindow::chkTemp, {false, true, false}, &colMonitoringTemp},
        {&BmiWindow::chkUI, {true, false, false}, &colMonitoringUI}, // takes over from Temperature
        {&BmiWindow::chkMisc, {false, false, true}, &colMonitoringMisc},
        {&BmiWindow::chkMisc, {false, false, false}, &colMonitoring}, // unticked: the full list
    };
    for (const Step &s : steps) {
        QCheckBox *box = w->*s.box;
        SCOPED_TRACE(box->text().toStdString());
        bench->clearSeen();
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_EQ(ticked(w), s.after);
        EXPECT_EQ(flags(), s.after);
        EXPECT_EQ(listedTags(w), tagsOf(*s.list));
        // The view is read at once.
        EXPECT_EQ(CellState(w->lstvwValori->topLevelItem(0)), ValueState::Normal);
        EXPECT_FALSE(requests(2).empty());
    }

    // A view chosen, then another page and MONITORING again: no box, the full list.
    QTest::mouseClick(w->chkTemp, Qt::LeftButton);
    ASSERT_TRUE(MonitoringTempOn);
    w->SelectPage(4);
    EXPECT_EQ(flags(), (Boxes{false, false, false}));
    EXPECT_FALSE(w->chkTemp->isVisible());
    w->SelectPage(5);
    EXPECT_EQ(ticked(w), (Boxes{false, false, false}));
    EXPECT_EQ(listedTags(w), tagsOf(colMonitoring));

    // The flags are the program's: a tab switch in another window clears them too.
    QTest::mouseClick(w->chkUI, Qt::LeftButton);
    ASSERT_TRUE(MonitoringUIOn);
    BmiWindow *other = open(5);
    ASSERT_NE(other, nullptr);
    other->SelectPage(2);
    EXPECT_EQ(flags(), (Boxes{false, false, false}));
}

TEST_F(BmiWindowViews, TheTreeFollowsATabClickedWithTheMouse)
{
    BmiWindow *w = open(3);
    ASSERT_NE(w, nullptr);
    for (const int page : {4, 9, 1}) {
        SCOPED_TRACE(page);
        QTest::mouseClick(w->tabPagine, Qt::LeftButton, {}, w->tabPagine->tabRect(page - 1).center());
        QCoreApplication::processEvents();
        EXPECT_EQ(w->SelectedPageIndex(), page);
        ASSERT_NE(main->treeBMI->currentItem(), nullptr);
        EXPECT_EQ(TreeNodeKey(main->treeBMI->currentItem()), QStringLiteral("BMI03_PAG%1").arg(page, 2, 10, QLatin1Char('0')));
    }
}

TEST_F(BmiWindowViews, AFailingPartOfACompositeLeavesItsOwnHandleUnread)
{
    // A page of a single, a composite of three further handles and a single.
    colSetup->Clear();
    AddSetupVar(900);
    AddSetupVar(950, 3);
    AddSetupVar(960);
    for (const int h : {900, 950, 951, 952, 953, 960})
        setValue(2, h, 6, h - 900);
    BmiWindow *w = open(3);
    ASSERT_NE(w, nullptr);
    w->SelectPage(2);
    const QTreeWidgetItem *composite = w->RowByTag(QStringLiteral("H0950"));
    ASSERT_NE(composite, nullptr);
    EXPECT_EQ(composite->toolTip(kValueColumn), QStringLiteral("RAW 50, 51, 52, 53"));
    EXPECT_EQ(CellState(composite), ValueState::Normal);

    // The second part is refused: the own handle is not asked, the row fails
    // with the part's kind, and the next row is read as usual.
    bench->update(2, [](bmisim::SimBmi &bmi) { bmi.variables[952].readLevel = 3; });
    BmiRetries = 0;
    bench->clearSeen();
    w->DoUpdate(false);
    const std::vector<int> asked = requests(2);
    EXPECT_EQ(asked, (std::vector<int>{900, 951, 952, 960}));
    EXPECT_EQ(CellState(composite), ValueState::Error);
    EXPECT_EQ(composite->text(kValueColumn), BmiErrorText(BmiErrAccessDenied));
    EXPECT_EQ(CellState(w->RowByTag(QStringLiteral("H0960"))), ValueState::Normal);
    EXPECT_EQ(w->RowByTag(QStringLiteral("H0960"))->text(kValueColumn), QStringLiteral("60"));
    EXPECT_FALSE(CommBusy);
    EXPECT_TRUE(main->isEnabled());
}

} // namespace
} // namespace tarvo::test
