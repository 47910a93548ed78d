// The BMI window against the bench, as a user meets it: whichever way a
// window becomes the active one (the child area, a click into its list or its
// title bar, a tab click), its BMI commands are enabled, the window it took
// over from stops its refresh, and the tree follows its page; a cell its
// column cuts shows its whole text as a tooltip; the page report's name
// prompt shows the whole proposed name.

#include "appfixture.h"

#include "ui/bmi/bmiwindowlogic.h"
#include "ui/bmi/frmbmi.h"
#include "ui/bmi/pagereportcmd.h"
#include "ui/bmi/valuecell.h"
#include "ui/dialogs/celltips.h"

#include <QAction>
#include <QInputDialog>
#include <QLineEdit>
#include <QHelpEvent>
#include <QToolTip>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <functional>

namespace tarvo::test {
namespace {

class BmiGlueTest : public ProgramTest {
protected:
    std::vector<bmisim::SimBmi> Bmis() override { return {IdentityBmi(2), IdentityBmi(3)}; }

    void SetUp() override
    {
        ProgramTest::SetUp();
        InstallBmiWindowFactory();
        main = mainWithTree(QSize(1200, 900));
        ASSERT_NE(main, nullptr);
    }
    void TearDown() override
    {
        SetBmiWindowFactory(nullptr);
        ProgramTest::TearDown();
    }

    BmiWindow *open(int n)
    {
        FindTreeNode(main->treeBMI, BmiNodeKey(n))->setExpanded(true);
        return dynamic_cast<BmiWindow *>(BmiWindows[std::size_t(n)]);
    }
    bool bmiMenuOn() const { return main->MenuItem(QStringLiteral("mnBMI"))->isEnabled(); }
    bool flashOn() const { return main->ToolButton(QStringLiteral("FLASH"))->isEnabled(); }
    QString treeKey() const
    {
        const QTreeWidgetItem *item = main->treeBMI->currentItem();
        return item ? TreeNodeKey(item) : QString();
    }
    // Two windows side by side; BMI 3's, opened last, is the active one.
    void openTwoTiled(BmiWindow *&first, BmiWindow *&second)
    {
        first = open(2);
        second = open(3);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        main->mdiArea->tileSubWindows();
        main->mdiArea->setActiveSubWindow(second->SubWindow());
        QCoreApplication::processEvents();
        ASSERT_EQ(main->ActiveChild(), second->SubWindow());
        ASSERT_TRUE(bmiMenuOn());
    }

    frmMain *main = nullptr;
};

// Each way in, with the page the window shows afterwards.
struct WayIn {
    const char *name;
    std::function<void(frmMain *, BmiWindow *)> activate;
    int page;
};

TEST_F(BmiGlueTest, EveryWayIntoAWindowEnablesItsCommandsAndMovesTheTree)
{
    const WayIn ways[] = {
        {"the child area", [](frmMain *m, BmiWindow *w) { m->mdiArea->setActiveSubWindow(w->SubWindow()); }, 1},
        {"a click into the list",
         [](frmMain *, BmiWindow *w) {
             QTest::mouseClick(w->lstvwValori->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
         },
         1},
        {"a click on the title bar",
         [](frmMain *, BmiWindow *w) {
             QMdiSubWindow *sub = w->SubWindow();
             QStyleOptionTitleBar option;
             option.initFrom(sub);
             const int bar = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, sub);
             QTest::mouseClick(sub, Qt::LeftButton, {}, QPoint(sub->width() / 3, bar / 2));
         },
         1},
        {"a click on a tab",
         [](frmMain *, BmiWindow *w) {
             QTest::mouseClick(w->tabPagine, Qt::LeftButton, {}, w->tabPagine->tabRect(1).center());
         },
         2},
    };
    for (const WayIn &way : ways) {
        SCOPED_TRACE(way.name);
        BmiWindow *a = nullptr;
        BmiWindow *b = nullptr;
        openTwoTiled(a, b);
        if (HasFatalFailure())
            return;
        ASSERT_EQ(treeKey(), QStringLiteral("BMI03_PAG01"));

        way.activate(main, a);
        QCoreApplication::processEvents();

        EXPECT_EQ(main->ActiveChild(), a->SubWindow());
        EXPECT_EQ(a->SelectedPageIndex(), way.page);
        EXPECT_TRUE(bmiMenuOn());
        EXPECT_TRUE(flashOn());
        EXPECT_EQ(treeKey(), QStringLiteral("BMI02_PAG0%1").arg(way.page));
        // Only the active window refreshes, and only on its real-time page.
        EXPECT_EQ(a->tmrUpdate->isActive(), way.page == 1);
        EXPECT_FALSE(b->tmrUpdate->isActive());

        // And back to the other window the same way.
        way.activate(main, b);
        QCoreApplication::processEvents();
        EXPECT_EQ(main->ActiveChild(), b->SubWindow());
        EXPECT_TRUE(bmiMenuOn());
        EXPECT_TRUE(flashOn());
        EXPECT_EQ(treeKey(), QStringLiteral("BMI03_PAG0%1").arg(b->SelectedPageIndex()));
        EXPECT_FALSE(a->tmrUpdate->isActive());

        for (const int n : {2, 3})
            FindTreeNode(main->treeBMI, BmiNodeKey(n))->setExpanded(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(BmiWindowCount, 0);
    }
}

TEST_F(BmiGlueTest, TheCommandsGoGreyWhenNoBmiWindowIsActive)
{
    BmiWindow *a = nullptr;
    BmiWindow *b = nullptr;
    openTwoTiled(a, b);
    if (HasFatalFailure())
        return;
    // The reset follows the DIAGNOSTIC page and the level.
    EXPECT_FALSE(main->ToolButton(QStringLiteral("RESET"))->isEnabled());
    for (int i = 0; i < b->tabPagine->count(); ++i)
        if (b->tabPagine->tabData(i).toString() == QLatin1String("DIAGNOSTIC"))
            b->SelectPage(i + 1);
    QCoreApplication::processEvents();
    ASSERT_EQ(b->SelectedPageKey(), QStringLiteral("DIAGNOSTIC"));
    main->mdiArea->setActiveSubWindow(a->SubWindow());
    main->mdiArea->setActiveSubWindow(b->SubWindow());
    EXPECT_TRUE(main->ToolButton(QStringLiteral("RESET"))->isEnabled());
    EXPECT_EQ(treeKey(), QStringLiteral("BMI03_PAG%1").arg(b->SelectedPageIndex(), 2, 10, QLatin1Char('0')));

    // Another child in front: no BMI window is active any more.
    QWidget *other = new QWidget;
    QMdiSubWindow *sub = main->mdiArea->addSubWindow(other);
    sub->show();
    main->mdiArea->setActiveSubWindow(sub);
    QCoreApplication::processEvents();
    EXPECT_FALSE(bmiMenuOn());
    EXPECT_FALSE(flashOn());
    EXPECT_FALSE(main->ToolButton(QStringLiteral("RESET"))->isEnabled());
    sub->close();
    delete sub;
}

TEST_F(BmiGlueTest, ACutCellShowsItsWholeTextAndTheOwnTipStays)
{
    BmiWindow *w = open(2);
    ASSERT_NE(w, nullptr);
    QTreeWidget *list = w->lstvwValori;
    ASSERT_GT(list->topLevelItemCount(), 0);
    QTreeWidgetItem *row = list->topLevelItem(0);
    const QString own = row->toolTip(kNameColumn);
    const QString name = row->text(kNameColumn);

    // The window keeps its column widths: narrowed, the name is cut.
    list->setColumnWidth(kNameColumn, list->fontMetrics().horizontalAdvance(name) / 3);
    const QString cut = CutCellTip(list, row, kNameColumn);
    EXPECT_TRUE(cut.startsWith(name)) << cut.toStdString();
    if (!own.isEmpty() && own != name) {
        EXPECT_TRUE(cut.endsWith(QLatin1Char('\n') + own)) << cut.toStdString();
    }
    // Hovering the cell shows it.
    const QPoint at = list->visualItemRect(row).topLeft() + QPoint(4, 4);
    QHelpEvent hover(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list->viewport(), &hover);
    EXPECT_EQ(QToolTip::text(), cut);
    QToolTip::hideText();
    // Wide enough, it shows its own tooltip alone.
    list->setColumnWidth(kNameColumn, list->fontMetrics().horizontalAdvance(name) * 3);
    EXPECT_EQ(CutCellTip(list, row, kNameColumn), own);
    // The value cell's tooltip (its raw value) stays while its text fits.
    EXPECT_EQ(CutCellTip(list, row, kValueColumn), row->toolTip(kValueColumn));
}

TEST_F(BmiGlueTest, ThePageReportPromptShowsTheWholeProposedName)
{
    BmiWindow *w = open(2);
    ASSERT_NE(w, nullptr);
    QString proposed;
    int room = 0;
    int needed = 0;
    dialogs->onDialog = [&](QDialog &d) {
        auto &ask = dynamic_cast<QInputDialog &>(d);
        proposed = ask.textValue();
        ask.show();
        QCoreApplication::processEvents();
        const QLineEdit *box = ask.findChild<QLineEdit *>();
        if (box) {
            room = box->contentsRect().width();
            needed = box->fontMetrics().horizontalAdvance(proposed);
        }
        ask.hide();
        return int(QDialog::Rejected);
    };
    dialogs->answers = {MsgAnswer::Yes, MsgAnswer::No}; // on file, only this page
    PrintButton(*w);
    ASSERT_FALSE(proposed.isEmpty());
    EXPECT_GT(proposed.size(), 40) << proposed.toStdString();
    EXPECT_GT(room, needed) << proposed.toStdString();
}

} // namespace
} // namespace tarvo::test
