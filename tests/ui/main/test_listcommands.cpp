// The values-list commands of the main window against the test list windows:
// save and load through the menus and the toolbar, the load's failures, clear,
// remove and select all, and the reload after a rescan. The commands that
// involve the acquisition window run here against the test window and in
// tests/ui/acquisition against the real one (listcommands_suite.h).

#include "ui/main/listcommands_suite.h"

#include "model/listfiles.h"

namespace tarvo::test {

// The acquisition window of these tests: the small test window.
struct TestAcqWindow {
    using Window = TestListWindow;
    static Window *make(frmMain &)
    {
        auto *w = new TestListWindow(QStringLiteral("frmAcquisizione"), {1});
        SetAcqCommands(w);
        return w;
    }
    static void show(frmMain &main, Window &w) { w.showIn(main); }
    static QStringList rows(const Window &w) { return w.rows(); }
    static QStringList selectedTags(const Window &w) { return w.selectedTags(); }
    static QMdiSubWindow *sub(const Window &w) { return w.sub; }
    static int focusCalls(const Window &w) { return int(w.calls.count(QStringLiteral("FocusList"))); }
    // A shown window belongs to the frame; one never shown is deleted here.
    static void drop(Window *w)
    {
        if (w && !w->sub)
            delete w;
    }
};

INSTANTIATE_TYPED_TEST_SUITE_P(TestWindow, ListCommands, TestAcqWindow);

namespace {

using ListCommandsHere = ListCommands<TestAcqWindow>;

TEST_F(ListCommandsHere, LoadFailuresAndSilentlyDroppedRecords)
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


TEST_F(ListCommandsHere, AFileOverTheSizeLimitIsNamedAndNotLoaded)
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

TEST_F(ListCommandsHere, CommandsNeedAnActiveListWindow)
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


TEST_F(ListCommandsHere, ASaveThatFailsIsSaid)
{
    allBmis->showIn(*main);
    allBmis->CaricaItem(QStringLiteral("H0403"), 1);
    answerFiles(file(QStringLiteral("no-such-folder/list.tvd")));
    run("mnAllSaveList");
    EXPECT_EQ(messages(), QStringList{"Cannot save values list!"});
    EXPECT_TRUE(main->sbStato->panel(kPanelApp)->text().isEmpty());
}


} // namespace
} // namespace tarvo::test
