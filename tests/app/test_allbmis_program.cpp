// The all-BMIs window in the program against the bench: the tree's ALL node
// opens it, three rows dragged from a BMI window's real-time page land in
// it, its Update fills every cell, and the menus reset the faults of every
// BMI.

#include "listwindowprogram.h"

#include "core/eventlog.h"
#include "dictionary/datapool.h"
#include "ui/acquisition/frmallbmis.h"
#include "ui/main/testlistwindow.h"

#include <QAction>
#include <QMdiArea>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>

namespace tarvo::test {
namespace {

class AllBmisProgram : public ListWindowProgram {
protected:
    void resetWindowState() override { ResetAllBmisRunState(); }
    void TearDown() override
    {
        UnloadAllBmisForm();
        ListWindowProgram::TearDown();
    }
};

TEST_F(AllBmisProgram, RowsDraggedFromABmiWindowAreReadOnEveryBmi)
{
    main->treeBMI_NodeClick(FindTreeNode(main->treeBMI, QStringLiteral("ALL")));
    frmAllBMIs *all = AllBmisForm();
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->ColumnKeys(), (QStringList{"COL_NAME", "COL_UNIT", "COL_BMI01", "COL_BMI02", "COL_BMI05"}));

    // A BMI window on its real-time page; three of its rows selected and
    // dragged over the list, as the window packs them.
    ASSERT_NO_FATAL_FAILURE(dragRealTimeRows(all->lstvwValori, 3));
    ASSERT_EQ(all->RowCount(), 3);
    EXPECT_EQ(all->RowPageKey(0), QStringLiteral("REALTIME"));
    EXPECT_EQ(all->List().Row(0).text, colRealTime->Item(1)->BMIvarName);

    main->mdiArea->setActiveSubWindow(all->SubWindow());
    bench->clearSeen();
    all->cmdUpdate->click();
    for (int row = 0; row < 3; ++row) {
        const BmiVarPtr var = all->List().VariableOfRow(row);
        ASSERT_TRUE(var);
        for (int col = 0; col < 3; ++col) {
            const std::int16_t index = all->List().BmiIndexOfColumn(col);
            FormatBmiIndex = index;
            EXPECT_EQ(all->List().Cell(row, col).text, var->BuildOutput(Fixed4(index + 7)).value_or(QStringLiteral("?")))
                << row << " " << col;
            EXPECT_EQ(all->List().Cell(row, col).colour, CellColour::Black);
        }
    }
    EXPECT_EQ(sentTo(0x520).size() + sentTo(0x521).size() + sentTo(0x524).size(), 9u);
    EXPECT_FALSE(CommBusy);
    EXPECT_TRUE(main->isEnabled());
}

TEST_F(AllBmisProgram, TheMenusResetTheFaultsOfEveryBmi)
{
    main->treeBMI_NodeClick(FindTreeNode(main->treeBMI, QStringLiteral("ALL")));
    ASSERT_NE(AllBmisForm(), nullptr);
    main->RunCommand(QStringLiteral("mnAllBMIresetFaults"));
    EXPECT_EQ(dialogs->texts(), QStringList{"All BMIs fault reset ok!"});
    EXPECT_EQ(userEvents().filter(QStringLiteral("Faults reset done")),
              (QStringList{"Faults reset done for BMI 1", "Faults reset done for BMI 2", "Faults reset done for BMI 5"}));
    EXPECT_TRUE(main->sbStato->panel(kPanelApp)->text().isEmpty());
}

TEST_F(AllBmisProgram, ARescanBringsTheWindowBackWithItsValuesList)
{
    main->treeBMI_NodeClick(FindTreeNode(main->treeBMI, QStringLiteral("ALL")));
    frmAllBMIs *all = AllBmisForm();
    ASSERT_NE(all, nullptr);
    const QString path = ProgramPath(QStringLiteral("list.tvd"));
    ASSERT_TRUE(WriteTextFile(path, {QStringLiteral("TARVO MONITOR"), QStringLiteral("01 H0463"),
                                     QStringLiteral("01 H0520")}));
    QStringList fileDialogs;
    AnswerFileDialogs(*dialogs, path, fileDialogs);
    main->MenuItem(QStringLiteral("mnAllLoadList"))->trigger();
    ASSERT_EQ(all->RowCount(), 2);
    // A column chosen away and a row dropped in by hand are not kept.
    all->List().SetBmiColumns({2});
    all->DropRows(DraggedRows{QStringLiteral("REALTIME"), {{QStringLiteral("1 - x"), QStringLiteral("H0521"), {}, {}, {}}}});

    main->RescanTreeView(false, kAllBmiNumbers);

    all = AllBmisForm();
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->ColumnKeys(), (QStringList{"COL_NAME", "COL_UNIT", "COL_BMI01", "COL_BMI02", "COL_BMI05"}));
    EXPECT_EQ(all->RowTag(0), QStringLiteral("H0463"));
    EXPECT_EQ(all->RowTag(1), QStringLiteral("H0520"));
    EXPECT_EQ(all->RowCount(), 2);
    EXPECT_EQ(all->FileListName(), path);
}

} // namespace
} // namespace tarvo::test
