#pragma once
// A list window in the program against the bench: the main window shown
// with the tree of a scan, the BMI windows and the list windows plugged in,
// every real-time variable of BMIs 1, 2 and 5 answering with its BMI index
// + 7, and the rows of a BMI window's real-time page dragged onto a list.

#include "appfixture.h"

#include "ui/acquisition/droponlist.h"
#include "ui/acquisition/listwindows.h"
#include "ui/bmi/frmbmi.h"
#include "ui/bmi/valuecell.h"

#include <QTreeView>
#include <QTreeWidget>

namespace tarvo::test {

class ListWindowProgram : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        logInOnBench();
        if (HasFatalFailure())
            return;
        resetWindowState();
        OpenUserEventsLog();
        main = &MainForm();
        main->resize(1400, 900);
        main->show();
        main->SetAutoStoreHandler([] {});
        InstallBmiWindowFactory();
        InstallListWindows();
        installWindow();
        main->PopolaTreeView(false, kAllBmiNumbers);
        for (const int index : {0, 1, 4})
            bench->update(index, [index](bmisim::SimBmi &bmi) {
                for (const BmiVarPtr &v : *colRealTime)
                    bmi.variables[std::uint16_t(v->BMIvarHandle)] =
                        bmisim::SimVariable{std::uint8_t(v->BMIvarType), index + 7, 0, 2};
            });
        bench->clearSeen();
    }
    void TearDown() override
    {
        SetListWindowsPort(nullptr);
        SetBmiWindowFactory(nullptr);
        ProgramTest::TearDown();
    }

    // The window's state of a new run, and its own plugging in (after the
    // list windows' port, before the tree is built).
    virtual void resetWindowState() {}
    virtual void installWindow() {}

    // BMI 2's window opened from the tree on its real-time page, and its
    // first `count` rows dragged onto `list` as the window packs them.
    void dragRealTimeRows(QTreeView *list, int count)
    {
        FindTreeNode(main->treeBMI, QStringLiteral("BMI02"))->setExpanded(true);
        auto *bmi = dynamic_cast<BmiWindow *>(BmiWindows[2]);
        ASSERT_NE(bmi, nullptr);
        bmi->SelectPage(1);
        ASSERT_GE(bmi->lstvwValori->topLevelItemCount(), count);
        DraggedRows rows;
        rows.pageKey = bmi->SelectedPageKey();
        for (int i = 0; i < count; ++i) {
            QTreeWidgetItem *item = bmi->lstvwValori->topLevelItem(i);
            rows.rows.push_back({item->text(kNameColumn), RowTag(item), item->toolTip(kNameColumn),
                                 item->text(kUnitColumn), item->toolTip(kUnitColumn)});
        }
        ASSERT_TRUE(DragAndDropRows(list, rows));
    }

    frmMain *main = nullptr;
};

} // namespace tarvo::test
