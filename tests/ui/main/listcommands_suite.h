#pragma once
// The values-list commands of the main window that involve the acquisition
// set-up window, as a typed suite: the fixture is written once, and each
// test executable instantiates it with its acquisition window (the small
// test window of testlistwindow.h, the real frmAcquisizione) through a
// traits class with:
//   using Window;                          the window's type
//   static Window *make(frmMain &);        created and registered (SetAcqCommands)
//   static void show(frmMain &, Window &); shown as the frame's active child
//   static QStringList rows(const Window &);   "page key|tag|name" per row
//   static QStringList selectedTags(const Window &);
//   static QMdiSubWindow *sub(const Window &);
//   static int focusCalls(const Window &); times the list got the focus
//   static void drop(Window *);            its end at the fixture's end
// The all-BMIs window is the test window in both.

#include "core/eventlog.h"
#include "core/globals.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "common/testsupport.h"
#include "dictionary/datapool.h"
#include "ui/main/frmmain.h"
#include "ui/main/listcommands.h"
#include "ui/main/testlistwindow.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

namespace tarvo::test {

template <class Acq>
class ListCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitDataPool();
        main = std::make_unique<frmMain>();
        allBmis = new TestListWindow(QStringLiteral("frmAllBMIs"), {1, 3});
        SetAllBmisCommands(allBmis);
        acq = Acq::make(*main);
    }
    void TearDown() override
    {
        SetAllBmisCommands(nullptr);
        Acq::drop(acq);
        SetAcqCommands(nullptr);
        main.reset();
        ReleaseDataPool();
    }

    void answerFiles(const QString &path) { AnswerFileDialogs(*dialogs, path, fileDialogs); }
    QStringList messages() { return dialogs->texts(); }
    QString file(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }
    void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray readFile(const QString &name)
    {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
    void run(const char *command) { main->RunCommand(QString::fromLatin1(command)); }

    TempProgramDir dir;
    ScopedDialogs dialogs;
    std::unique_ptr<frmMain> main;
    TestListWindow *allBmis = nullptr; // children of the frame once shown
    typename Acq::Window *acq = nullptr;
    // The acquisition window as the tests look at it.
    void showAcq() { Acq::show(*main, *acq); }
    QStringList acqRows() const { return Acq::rows(*acq); }
    QStringList acqSelectedTags() const { return Acq::selectedTags(*acq); }
    QMdiSubWindow *acqSub() const { return Acq::sub(*acq); }
    QStringList fileDialogs;
};

TYPED_TEST_SUITE_P(ListCommands);

TYPED_TEST_P(ListCommands, SavedListLoadsIntoTheOtherWindowInOrder)
{
    this->allBmis->showIn(*this->main);
    ASSERT_TRUE(this->allBmis->CaricaItem(QStringLiteral("H0550"), 5));
    ASSERT_TRUE(this->allBmis->CaricaItem(QStringLiteral("H0297"), 9));
    ASSERT_TRUE(this->allBmis->CaricaItem(QStringLiteral("H0403"), 1));
    ASSERT_EQ(this->allBmis->RowCount(), 3);

    this->answerFiles(this->file(QStringLiteral("mylist")));
    this->main->MenuItem(QStringLiteral("mnAllSaveList"))->trigger();
    EXPECT_EQ(this->readFile(QStringLiteral("mylist.tvd")), QByteArray("TARVO MONITOR\r\n05 H0550\r\n09 H0297\r\n01 H0403\r\n"));
    EXPECT_TRUE(this->messages().isEmpty());
    EXPECT_TRUE(this->allBmis->FileListName().isEmpty()); // saving names no file
    EXPECT_TRUE(this->main->sbStato->panel(kPanelApp)->text().isEmpty());

    // The toolbar's LISTLOAD works on the active list window.
    this->showAcq();
    this->answerFiles(this->file(QStringLiteral("mylist.tvd")));
    this->main->tbStrumenti_ButtonClick(QStringLiteral("LISTLOAD"));
    EXPECT_EQ(this->acqRows(), (QStringList{"MONITORING|H0550|" + ListForPageNumber(5)->Item("H0550")->BMIvarName,
                                        "ERRORSTACK|H0297|" + ListForPageNumber(9)->Item("H0297")->BMIvarName,
                                        "REALTIME|H0403|Capacity fullcharged"}));
    EXPECT_EQ(this->acq->FileListName(), this->file(QStringLiteral("mylist.tvd")));
    EXPECT_EQ(TypeParam::focusCalls(*this->acq), 1);
    EXPECT_TRUE(this->messages().isEmpty());
    EXPECT_EQ(this->allBmis->RowCount(), 3);

    EXPECT_EQ(this->fileDialogs,
              (QStringList{"Specify a file name for saving the values list...|TARVOmonitor values list file (*.tvd)|tvd|"
                           "save|program folder|",
                           "Specify values list file to load...|TARVOmonitor values list file (*.tvd)|tvd|open|"
                           "program folder|"}));
}


TYPED_TEST_P(ListCommands, ClearRemoveAndSelectAll)
{
    this->allBmis->showIn(*this->main);
    for (const char *key : {"H0403", "H0404", "H0405"})
        this->allBmis->CaricaItem(QString::fromLatin1(key), 1);
    this->allBmis->SetFileListName(QStringLiteral("x.tvd"));

    // Some selected: they go, the first remaining row is selected.
    this->allBmis->SetRowSelected(0, true);
    this->allBmis->SetRowSelected(2, true);
    this->main->tbStrumenti_ButtonClick(QStringLiteral("DELVAL"));
    EXPECT_EQ(this->allBmis->rows(), QStringList{"REALTIME|H0404|Nameplate capacity"});
    EXPECT_EQ(this->allBmis->selectedTags(), QStringList{"H0404"});

    // Select all works on the menu's own window, whichever is active.
    this->allBmis->CaricaItem(QStringLiteral("H0405"), 1);
    this->acq->CaricaItem(QStringLiteral("H0403"), 1);
    this->showAcq();
    this->run("mnAllBMIsSelectAllValues");
    EXPECT_EQ(this->allBmis->selectedTags(), (QStringList{"H0404", "H0405"}));
    EXPECT_TRUE(this->acqSelectedTags().isEmpty());

    // Everything selected: the list ends empty.
    this->allBmis->sub->setFocus();
    this->main->mdiArea->setActiveSubWindow(this->allBmis->sub);
    this->run("mnAllBMIsRemoveValues");
    EXPECT_EQ(this->allBmis->RowCount(), 0);

    // Clear empties the rows and the file name, without a question.
    this->acq->SetFileListName(QStringLiteral("y.tvd"));
    this->main->mdiArea->setActiveSubWindow(this->acqSub());
    this->main->tbStrumenti_ButtonClick(QStringLiteral("LISTCLEAR"));
    EXPECT_EQ(this->acq->RowCount(), 0);
    EXPECT_TRUE(this->acq->FileListName().isEmpty());
    EXPECT_EQ(this->allBmis->FileListName(), "x.tvd");
    EXPECT_TRUE(this->messages().isEmpty());
}


TYPED_TEST_P(ListCommands, ReloadAfterRescanSkipsRecipes)
{
    this->writeFile(QStringLiteral("l.tvd"), "TARVO MONITOR\r\n01 H0403\r\n05 H0550\r\n");
    this->writeFile(QStringLiteral("RECEIPE.tvr"), "TARVO MONITOR\r\n01 H0403 1 \r\n");
    this->allBmis->showIn(*this->main);

    this->allBmis->SetFileListName(this->file(QStringLiteral("l.tvd")));
    this->allBmis->CaricaItem(QStringLiteral("H0404"), 1);
    ReloadValuesList();
    EXPECT_EQ(this->allBmis->RowCount(), 2);
    EXPECT_EQ(this->allBmis->RowTag(1), "H0550");
    EXPECT_EQ(this->allBmis->FileListName(), this->file(QStringLiteral("l.tvd")));

    // A recipe's file (".tvr" in exact case) is not loaded again: no rows.
    this->allBmis->SetFileListName(this->file(QStringLiteral("RECEIPE.tvr")));
    ReloadValuesList();
    EXPECT_EQ(this->allBmis->RowCount(), 0);
    EXPECT_EQ(this->allBmis->FileListName(), this->file(QStringLiteral("RECEIPE.tvr")));
    EXPECT_TRUE(this->messages().isEmpty());

    // No active list window: nothing.
    this->acq->CaricaItem(QStringLiteral("H0404"), 1);
    this->acq->SetFileListName(this->file(QStringLiteral("l.tvd")));
    this->main->mdiArea->setActiveSubWindow(nullptr);
    ReloadValuesList();
    EXPECT_EQ(this->acq->RowCount(), 1);
}


REGISTER_TYPED_TEST_SUITE_P(ListCommands, SavedListLoadsIntoTheOtherWindowInOrder, ClearRemoveAndSelectAll,
                            ReloadAfterRescanSkipsRecipes);

} // namespace tarvo::test
