// A rescan puts the list windows back with their values list loaded again;
// after a recipe was shown the all-BMIs window comes back empty.
#include "appfixture.h"
#include "dictionary/datapool.h"
#include "ui/main/listcommands.h"
#include "ui/main/testlistwindow.h"

#include <QAction>
#include <QFile>

namespace tarvo::test {
namespace {

// The two list windows as the tree and the rescan see them. Each window
// object goes with its unload; its file name stays, as the real windows keep
// theirs.
class TestListWindows : public ListWindowsPort {
public:
    explicit TestListWindows(frmMain &main) : m_main(main) {}
    // Clears both command seams before the port goes, so neither still refers to a window this
    // port created.
    ~TestListWindows() override
    {
        SetAllBmisCommands(nullptr);
        SetAcqCommands(nullptr);
    }
    bool IsOpen(ListWindow which) const override { return window(which) != nullptr; }
    void Show(ListWindow which) override
    {
        // A window is created only when none is open; a reopened one takes the file-list name
        // remembered at its last unload, empty the first time.
        if (!window(which)) {
            const bool all = which == ListWindow::AllBmis;
            auto *w = new TestListWindow(all ? QStringLiteral("frmAllBMIs") : QStringLiteral("frmAcquisizione"), {2});
            // m_names is indexed by the bool: [1] for the all-BMIs window, [0] for the acquisition
            // window.
            w->SetFileListName(m_names[all]);
            (all ? m_all : m_acq) = w;
            all ? SetAllBmisCommands(w) : SetAcqCommands(w);
        }
        // Called on every Show, so showing an open window brings it up again without creating a
        // second one.
        window(which)->showIn(m_main);
    }
    void Focus(ListWindow which) override { m_main.mdiArea->setActiveSubWindow(window(which)->sub); }
    void ShowNormal(ListWindow) override {}
    void Unload(ListWindow which) override
    {
        const bool all = which == ListWindow::AllBmis;
        TestListWindow *&w = all ? m_all : m_acq;
        // The name is saved before the window is deleted, so the next Show can hand it back, as
        // the real windows keep theirs across a rescan.
        m_names[all] = w->FileListName();
        // The command seam is cleared before the delete, so it is never left pointing at a freed
        // window.
        all ? SetAllBmisCommands(nullptr) : SetAcqCommands(nullptr);
        delete w->sub;
        w = nullptr;
    }
    void Drop(ListWindow, const DraggedRows &) override {}

    TestListWindow *window(ListWindow which) const { return which == ListWindow::AllBmis ? m_all : m_acq; }

private:
    frmMain &m_main;
    TestListWindow *m_all = nullptr;
    TestListWindow *m_acq = nullptr;
    QString m_names[2];
};

class ListWindowsRescan : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        logInOnBench();
        if (HasFatalFailure())
            return;
        main = &MainForm();
        main->show();
        // A no-op handler, so nothing is stored automatically while the test works the menus.
        main->SetAutoStoreHandler([] {});
        main->PopolaTreeView(false, kAllBmiNumbers);
        lists = std::make_unique<TestListWindows>(*main);
        // From here the menus and the rescan reach the list windows through this port; TearDown
        // removes it before the windows are destroyed.
        SetListWindowsPort(lists.get());
    }
    void TearDown() override
    {
        SetListWindowsPort(nullptr);
        lists.reset();
        ProgramTest::TearDown();
    }
    void answerFile(const QString &path) { AnswerFileDialogs(*dialogs, path, fileDialogs); }
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = ProgramPath(name);
        QFile f(path);
        // EXPECT rather than ASSERT, because the helper returns a value.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QStringList tags(ListWindow which) const
    {
        QStringList out;
        // A closed window yields an empty list rather than a failure.
        if (const TestListWindow *w = lists->window(which))
            for (int i = 0; i < w->RowCount(); ++i)
                out << w->RowTag(i);
        return out;
    }

    frmMain *main = nullptr;
    std::unique_ptr<TestListWindows> lists;
    QStringList fileDialogs;
};

TEST_F(ListWindowsRescan, ValuesListsComeBackRecipesDoNot)
{
    const QString list = writeFile(QStringLiteral("list.tvd"), "TARVO MONITOR\r\n01 H0403\r\n04 H0012\r\n");
    // The recipe line carries a value (5) after its tag, unlike the values list.
    const QString recipe = writeFile(QStringLiteral("RECEIPE.tvr"), "TARVO MONITOR\r\n04 H0012  5 \r\n");

    // The acquisition window with a values list, the all-BMIs window with a recipe.
    lists->Show(ListWindow::Acquisition);
    answerFile(list);
    main->MenuItem(QStringLiteral("mnAcqLoadList"))->trigger();
    lists->Show(ListWindow::AllBmis);
    answerFile(recipe);
    // Yes answers the question the recipe load asks; it is the only dialog expected by the end of
    // the test.
    dialogs->answers = {MsgAnswer::Yes};
    main->MenuItem(QStringLiteral("mnAllBMIsShowReceipe"))->trigger();
    ASSERT_EQ(tags(ListWindow::Acquisition), (QStringList{"H0403", "H0012"}));
    ASSERT_EQ(tags(ListWindow::AllBmis), QStringList{"H0012"});

    // Both windows are closed and put back; only the values list is read again.
    main->RescanTreeView(false, kAllBmiNumbers);

    ASSERT_TRUE(lists->IsOpen(ListWindow::AllBmis));
    ASSERT_TRUE(lists->IsOpen(ListWindow::Acquisition));
    EXPECT_EQ(tags(ListWindow::Acquisition), (QStringList{"H0403", "H0012"}));
    EXPECT_EQ(lists->window(ListWindow::Acquisition)->FileListName(), list);
    EXPECT_TRUE(tags(ListWindow::AllBmis).isEmpty());
    // The recipe's name is still kept even though its rows are not loaded again.
    EXPECT_EQ(lists->window(ListWindow::AllBmis)->FileListName(), recipe);
    // The rescan itself shows no dialog; this is the question asked when the recipe was loaded.
    EXPECT_EQ(dialogs->texts(), QStringList{"Do You want work with Receipe = variables and values? "});
}

} // namespace
} // namespace tarvo::test
