// The values-list commands of the main window against the test list windows:
// save and load through the menus and the toolbar, the load's failures, clear,
// remove and select all, and the reload after a rescan.

#include "ui/main/listcommands.h"

#include "core/eventlog.h"
#include "core/globals.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "common/testsupport.h"
#include "dictionary/datapool.h"
#include "model/listfiles.h"
#include "ui/main/frmmain.h"
#include "ui/main/testlistwindow.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

class ListCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitDataPool();
        main = std::make_unique<frmMain>();
        allBmis = new TestListWindow(QStringLiteral("frmAllBMIs"), {1, 3});
        acq = new TestListWindow(QStringLiteral("frmAcquisizione"), {1});
        SetAllBmisCommands(allBmis);
        SetAcqCommands(acq);
    }
    void TearDown() override
    {
        SetAllBmisCommands(nullptr);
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
    TestListWindow *acq = nullptr;
    QStringList fileDialogs;
};

TEST_F(ListCommands, SavedListLoadsIntoTheOtherWindowInOrder)
{
    allBmis->showIn(*main);
    ASSERT_TRUE(allBmis->CaricaItem(QStringLiteral("H0550"), 5));
    ASSERT_TRUE(allBmis->CaricaItem(QStringLiteral("H0297"), 9));
    ASSERT_TRUE(allBmis->CaricaItem(QStringLiteral("H0403"), 1));
    ASSERT_EQ(allBmis->RowCount(), 3);

    answerFiles(file(QStringLiteral("mylist")));
    main->MenuItem(QStringLiteral("mnAllSaveList"))->trigger();
    EXPECT_EQ(readFile(QStringLiteral("mylist.tvd")), QByteArray("TARVO MONITOR\r\n05 H0550\r\n09 H0297\r\n01 H0403\r\n"));
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_TRUE(allBmis->FileListName().isEmpty()); // saving names no file
    EXPECT_TRUE(main->sbStato->panel(kPanelApp)->text().isEmpty());

    // The toolbar's LISTLOAD works on the active list window.
    acq->showIn(*main);
    answerFiles(file(QStringLiteral("mylist.tvd")));
    main->tbStrumenti_ButtonClick(QStringLiteral("LISTLOAD"));
    EXPECT_EQ(acq->rows(), (QStringList{"MONITORING|H0550|" + ListForPageNumber(5)->Item("H0550")->BMIvarName,
                                        "ERRORSTACK|H0297|" + ListForPageNumber(9)->Item("H0297")->BMIvarName,
                                        "REALTIME|H0403|Capacity fullcharged"}));
    EXPECT_EQ(acq->FileListName(), file(QStringLiteral("mylist.tvd")));
    EXPECT_EQ(acq->calls, QStringList{"FocusList"});
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(allBmis->RowCount(), 3);

    EXPECT_EQ(fileDialogs,
              (QStringList{"Specify a file name for saving the values list...|TARVOmonitor values list file (*.tvd)|tvd|"
                           "save|program folder|",
                           "Specify values list file to load...|TARVOmonitor values list file (*.tvd)|tvd|open|"
                           "program folder|"}));
}

TEST_F(ListCommands, LoadFailuresAndSilentlyDroppedRecords)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        QStringList tags;    // rows afterwards
        QStringList messages;
    };
    const QString loadError = QStringLiteral("Error while loading the values list file!");
    const std::vector<Case> cases{
        {"header only", "TARVO MONITOR\r\n", {}, {loadError}},
        {"wrong header", "TARVO MONITOR \r\n01 H0403\r\n", {}, {"Invalid values list file!"}},
        {"empty line ends the load", "TARVO MONITOR\r\n01 H0403\r\n\r\n01 H0404\r\n", {"H0403"}, {loadError}},
        {"page not a number", "TARVO MONITOR\r\n01 H0403\r\nxx H0404\r\n", {"H0403"}, {loadError}},
        {"duplicate key gives one row", "TARVO MONITOR\r\n01 H0403\r\n01 H0403\r\n", {"H0403"}, {}},
        {"trailing blank and unknown page dropped", "TARVO MONITOR\r\n01 H0403 \r\n12 H0404\r\n 1 H0404\n", {"H0404"}, {}},
        {"a recipe adds nothing, silently", "TARVO MONITOR\r\n04 H0010  85 \r\n", {}, {}},
    };
    allBmis->showIn(*main);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        allBmis->ClearRows();
        allBmis->calls.clear();
        dialogs->shown.clear();
        writeFile(QStringLiteral("case.tvd"), c.bytes);
        answerFiles(file(QStringLiteral("case.tvd")));
        run("mnAllLoadList");
        QStringList tags;
        for (int i = 0; i < allBmis->RowCount(); ++i)
            tags << allBmis->RowTag(i);
        EXPECT_EQ(tags, c.tags);
        EXPECT_EQ(messages(), c.messages);
        // The file is named before its header is looked at.
        EXPECT_EQ(allBmis->FileListName(), file(QStringLiteral("case.tvd")));
        // The list gets the focus unless the load failed.
        EXPECT_EQ(allBmis->calls.contains("FocusList"), c.messages.value(0) != loadError);
        EXPECT_TRUE(main->sbStato->panel(kPanelApp)->text().isEmpty());
    }

    // A row the window fails to add ends the load with the error.
    allBmis->failKey = QStringLiteral("H0404");
    writeFile(QStringLiteral("case.tvd"), "TARVO MONITOR\r\n01 H0403\r\n01 H0404\r\n01 H0405\r\n");
    dialogs->shown.clear();
    run("mnAllLoadList");
    EXPECT_EQ(allBmis->RowCount(), 1);
    EXPECT_EQ(messages(), QStringList{loadError});
}

TEST_F(ListCommands, AFileOverTheSizeLimitIsNamedAndNotLoaded)
{
    // A good list padded with repeated records past the limit: nothing of
    // it is loaded, and the message names the file.
    QByteArray bytes = "TARVO MONITOR\r\n01 H0403\r\n";
    while (bytes.size() <= kListFileMaxBytes)
        bytes += "01 H0403\r\n";
    writeFile(QStringLiteral("big.tvd"), bytes);
    allBmis->showIn(*main);
    answerFiles(file(QStringLiteral("big.tvd")));
    run("mnAllLoadList");
    EXPECT_EQ(allBmis->RowCount(), 0);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].contains(file(QStringLiteral("big.tvd")))) << messages()[0].toStdString();
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Error);
    EXPECT_FALSE(allBmis->calls.contains("FocusList"));
    EXPECT_TRUE(main->sbStato->panel(kPanelApp)->text().isEmpty());
}

TEST_F(ListCommands, CommandsNeedAnActiveListWindow)
{
    // No list window active: the load's choice is dropped, nothing else runs.
    writeFile(QStringLiteral("l.tvd"), "TARVO MONITOR\r\n01 H0403\r\n");
    allBmis->SetFileListName(QStringLiteral("before"));
    answerFiles(file(QStringLiteral("l.tvd")));
    for (const char *key : {"LISTLOAD", "LISTSAVE", "LISTCLEAR", "DELVAL"})
        main->tbStrumenti_ButtonClick(QString::fromLatin1(key));
    EXPECT_EQ(fileDialogs.size(), 1); // the load's dialog only
    EXPECT_EQ(allBmis->FileListName(), "before");
    EXPECT_EQ(allBmis->RowCount(), 0);
    EXPECT_TRUE(messages().isEmpty());

    // An empty list is neither saved nor has values to remove.
    allBmis->showIn(*main);
    run("mnAllSaveList");
    run("mnAllBMIsRemoveValues");
    EXPECT_EQ(messages(), (QStringList{"No values list to save!", "No values to remove!"}));
    EXPECT_EQ(fileDialogs.size(), 1);

    // A cancelled dialog changes nothing.
    allBmis->CaricaItem(QStringLiteral("H0403"), 1);
    answerFiles(QString());
    run("mnAllLoadList");
    run("mnAllSaveList");
    EXPECT_EQ(allBmis->RowCount(), 1);
    EXPECT_EQ(allBmis->FileListName(), "before");
}

TEST_F(ListCommands, ASaveThatFailsIsSaid)
{
    allBmis->showIn(*main);
    allBmis->CaricaItem(QStringLiteral("H0403"), 1);
    answerFiles(file(QStringLiteral("no-such-folder/list.tvd")));
    run("mnAllSaveList");
    EXPECT_EQ(messages(), QStringList{"Cannot save values list!"});
    EXPECT_TRUE(main->sbStato->panel(kPanelApp)->text().isEmpty());
}

TEST_F(ListCommands, ClearRemoveAndSelectAll)
{
    allBmis->showIn(*main);
    for (const char *key : {"H0403", "H0404", "H0405"})
        allBmis->CaricaItem(QString::fromLatin1(key), 1);
    allBmis->SetFileListName(QStringLiteral("x.tvd"));

    // Some selected: they go, the first remaining row is selected.
    allBmis->SetRowSelected(0, true);
    allBmis->SetRowSelected(2, true);
    main->tbStrumenti_ButtonClick(QStringLiteral("DELVAL"));
    EXPECT_EQ(allBmis->rows(), QStringList{"REALTIME|H0404|Nameplate capacity"});
    EXPECT_EQ(allBmis->selectedTags(), QStringList{"H0404"});

    // Select all works on the menu's own window, whichever is active.
    allBmis->CaricaItem(QStringLiteral("H0405"), 1);
    acq->CaricaItem(QStringLiteral("H0403"), 1);
    acq->showIn(*main);
    run("mnAllBMIsSelectAllValues");
    EXPECT_EQ(allBmis->selectedTags(), (QStringList{"H0404", "H0405"}));
    EXPECT_TRUE(acq->selectedTags().isEmpty());

    // Everything selected: the list ends empty.
    allBmis->sub->setFocus();
    main->mdiArea->setActiveSubWindow(allBmis->sub);
    run("mnAllBMIsRemoveValues");
    EXPECT_EQ(allBmis->RowCount(), 0);

    // Clear empties the rows and the file name, without a question.
    acq->SetFileListName(QStringLiteral("y.tvd"));
    main->mdiArea->setActiveSubWindow(acq->sub);
    main->tbStrumenti_ButtonClick(QStringLiteral("LISTCLEAR"));
    EXPECT_EQ(acq->RowCount(), 0);
    EXPECT_TRUE(acq->FileListName().isEmpty());
    EXPECT_EQ(allBmis->FileListName(), "x.tvd");
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(ListCommands, ReloadAfterRescanSkipsRecipes)
{
    writeFile(QStringLiteral("l.tvd"), "TARVO MONITOR\r\n01 H0403\r\n05 H0550\r\n");
    writeFile(QStringLiteral("RECEIPE.tvr"), "TARVO MONITOR\r\n01 H0403 1 \r\n");
    allBmis->showIn(*main);

    allBmis->SetFileListName(file(QStringLiteral("l.tvd")));
    allBmis->CaricaItem(QStringLiteral("H0404"), 1);
    ReloadValuesList();
    EXPECT_EQ(allBmis->RowCount(), 2);
    EXPECT_EQ(allBmis->RowTag(1), "H0550");
    EXPECT_EQ(allBmis->FileListName(), file(QStringLiteral("l.tvd")));

    // A recipe's file (".tvr" in exact case) is not loaded again: no rows.
    allBmis->SetFileListName(file(QStringLiteral("RECEIPE.tvr")));
    ReloadValuesList();
    EXPECT_EQ(allBmis->RowCount(), 0);
    EXPECT_EQ(allBmis->FileListName(), file(QStringLiteral("RECEIPE.tvr")));
    EXPECT_TRUE(messages().isEmpty());

    // No active list window: nothing.
    acq->CaricaItem(QStringLiteral("H0404"), 1);
    acq->SetFileListName(file(QStringLiteral("l.tvd")));
    main->mdiArea->setActiveSubWindow(nullptr);
    ReloadValuesList();
    EXPECT_EQ(acq->RowCount(), 1);
}

} // namespace
} // namespace tarvo::test
