// The promises of the list windows' interface (ListWindowCommands), kept by
// the small list window of the main window's tests and by the real all-BMIs
// window alike: the same cases through the main window's values-list and
// recipe commands, run once against each.
#include "allbmis_fixture.h"

#include "ui/main/listcommands.h"
#include "ui/main/recipecommands.h"
#include "ui/main/testlistwindow.h"

#include <QAction>
#include <QFile>

namespace tarvo::test {
namespace {

// The small list window of the main window's tests, writing into the bench.
struct TestWindowRig {
    TestListWindow *window = nullptr;
    bmisim::Bench *bench = nullptr;
    // Creates the window with BMI columns 1 and 4, shows it inside the main window and registers
    // it as the target of the all-BMIs commands, so the main window's menus act on it; the
    // returned reference is the interface the contract tests drive.
    ListWindowCommands &open(frmMain &main, bmisim::Bench &b)
    {
        bench = &b;
        window = new TestListWindow(QStringLiteral("frmAllBMIs"), {1, 4});
        window->showIn(main);
        SetAllBmisCommands(window);
        // Stands in for the bus write: a write succeeds only when the bench has the variable at
        // that index and handle and its write level is not above the global AccessLevel; at
        // AccessLevel 2 a variable with write level 2 is written, while one with level 3 is
        // refused and keeps its value.
        window->writer = [this](int index, int handle, qlonglong value) {
            if (!bench->variable(index, std::uint16_t(handle)) ||
                bench->variable(index, std::uint16_t(handle))->writeLevel > AccessLevel)
                return false;
            // The whole variable is copied, changed and stored back, so its other fields, such as
            // writeLevel, keep their values.
            bmisim::SimVariable v = *bench->variable(index, std::uint16_t(handle));
            v.value = value;
            bench->setVariable(index, std::uint16_t(handle), v);
            return true;
        };
        return *window;
    }
    // This window is read at column 2 and the all-BMIs list at column 0; both must give the value
    // the recipe test expects in the first row.
    QString firstCell(int row) const { return window->cell(row, 2); }
    // This window only records the commands it receives, so a constants update shows up as a
    // recorded DoUpdateConst call; the all-BMIs rig checks the bench instead.
    bool constantsUpdated() const { return window->calls.contains(QStringLiteral("DoUpdateConst")); }
    void close()
    {
        // The registration is cleared before the window's sub is deleted, so the commands are not
        // left pointing at a deleted window.
        SetAllBmisCommands(nullptr);
        delete window->sub;
    }
};

// The all-BMIs window, writing over the bus.
struct AllBmisRig {
    frmAllBMIs *window = nullptr;
    bmisim::Bench *bench = nullptr;
    ListWindowCommands &open(frmMain &main, bmisim::Bench &b)
    {
        bench = &b;
        // Clicking the tree's ALL node is how the main window opens the all-BMIs window;
        // AllBmisForm then returns that instance.
        main.treeBMI_NodeClick(FindTreeNode(main.treeBMI, QStringLiteral("ALL")));
        window = AllBmisForm();
        // These are the same columns as the test window's {1, 4}, so both rigs report the same
        // column keys and write into the same bench BMIs.
        window->List().SetBmiColumns({1, 4});
        return *window;
    }
    QString firstCell(int row) const { return window->List().Cell(row, 0).text; }
    // Counts the constants updates seen by the bench's first BMI, the one behind column 1.
    bool constantsUpdated() const { return bench->bmi(0)->record.constantsUpdates > 0; }
    void close() { UnloadAllBmisForm(); }
};

template <typename Rig>
class ListWindowContract : public AllBmisTest {
protected:
    void SetUp() override
    {
        AllBmisTest::SetUp();
        // After a fatal failure in the base setup there is no main window or bench to open the rig
        // on.
        if (HasFatalFailure())
            return;
        window = &rig.open(*main, *bench);
    }
    void TearDown() override
    {
        // The rig is closed while the base fixture's main window and bench still exist.
        rig.close();
        AllBmisTest::TearDown();
    }
    QString file(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }
    void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Builds one "PAGEKEY|TAG" string per row, in row order, so a single comparison checks both
    // which rows exist and their order.
    QStringList tags() const
    {
        QStringList out;
        for (int r = 0; r < window->RowCount(); ++r)
            out << window->RowPageKey(r) + QLatin1Char('|') + window->RowTag(r);
        return out;
    }

    Rig rig;
    ListWindowCommands *window = nullptr;
    QStringList fileDialogs;
};

using Rigs = ::testing::Types<TestWindowRig, AllBmisRig>;
// Every TYPED_TEST below runs once for each rig type.
TYPED_TEST_SUITE(ListWindowContract, Rigs);

TYPED_TEST(ListWindowContract, RowsByKeyColumnsAndFileName)
{
    ListWindowCommands &w = *this->window;
    EXPECT_TRUE(w.CaricaItem(QStringLiteral("H0463"), 1));
    // Loading the same tag a second time still returns true but adds no row; the unknown tag H9999
    // and the page 12 item also return true without a row, so only two rows remain.
    EXPECT_TRUE(w.CaricaItem(QStringLiteral("H0463"), 1));
    EXPECT_TRUE(w.CaricaItem(QStringLiteral("H9999"), 1));
    EXPECT_TRUE(w.CaricaItem(QStringLiteral("H0520"), 12));
    EXPECT_TRUE(w.CaricaItem(QStringLiteral("H0107"), 4));
    EXPECT_EQ(this->tags(), (QStringList{"REALTIME|H0463", "PARAMETERS|H0107"}));
    EXPECT_EQ(w.ColumnKeys(), (QStringList{"COL_NAME", "COL_UNIT", "COL_BMI01", "COL_BMI04"}));
    w.SetRowSelected(1, true);
    EXPECT_FALSE(w.RowSelected(0));
    EXPECT_TRUE(w.RowSelected(1));
    w.SetFileListName(QStringLiteral("/a/b.tvd"));
    EXPECT_EQ(w.FileListName(), QStringLiteral("/a/b.tvd"));
    // Removing row 0 moves the PARAMETERS row up to index 0.
    w.RemoveRow(0);
    EXPECT_EQ(this->tags(), QStringList{"PARAMETERS|H0107"});
    w.ClearRows();
    EXPECT_EQ(w.RowCount(), 0);
}

TYPED_TEST(ListWindowContract, AValuesListSavedAndLoadedThroughTheMenus)
{
    ListWindowCommands &w = *this->window;
    ASSERT_TRUE(w.CaricaItem(QStringLiteral("H0463"), 1));
    ASSERT_TRUE(w.CaricaItem(QStringLiteral("H0550"), 5));
    // The save dialog is given a name with no extension, yet the load below finds the file as
    // pair.tvd, so saving adds the extension.
    AnswerFileDialogs(*this->dialogs, this->file(QStringLiteral("pair")), this->fileDialogs);
    this->main->MenuItem(QStringLiteral("mnAllSaveList"))->trigger();
    // Clearing the list also clears its file name.
    this->main->MenuItem(QStringLiteral("mnAllClearList"))->trigger();
    EXPECT_EQ(w.RowCount(), 0);
    EXPECT_TRUE(w.FileListName().isEmpty());
    AnswerFileDialogs(*this->dialogs, this->file(QStringLiteral("pair.tvd")), this->fileDialogs);
    this->main->MenuItem(QStringLiteral("mnAllLoadList"))->trigger();
    EXPECT_EQ(this->tags(), (QStringList{"REALTIME|H0463", "MONITORING|H0550"}));
    EXPECT_EQ(w.FileListName(), this->file(QStringLiteral("pair.tvd")));
    this->main->MenuItem(QStringLiteral("mnAllBMIsSelectAllValues"))->trigger();
    EXPECT_TRUE(w.RowSelected(0) && w.RowSelected(1));
    // With only row 1 still selected, the remove command drops just the MONITORING row.
    w.SetRowSelected(0, false);
    this->main->MenuItem(QStringLiteral("mnAllBMIsRemoveValues"))->trigger();
    EXPECT_EQ(this->tags(), QStringList{"REALTIME|H0463"});
    EXPECT_TRUE(this->dialogs->texts().isEmpty()) << this->dialogs->texts().join(QLatin1Char('/')).toStdString();
}

TYPED_TEST(ListWindowContract, ARecipeShownAndDownloadedIntoEveryBmiColumn)
{
    ListWindowCommands &w = *this->window;
    // AccessLevel 2 is the level the writers compare against during the download below.
    AccessLevel = 2;
    // After the header line, each recipe line gives the page number, the tag and the value: here
    // page 4, H0107 and 85.
    this->writeFile(QStringLiteral("RECEIPE1.tvr"), "TARVO MONITOR\r\n04 H0107  85 \r\n");
    AnswerFileDialogs(*this->dialogs, this->file(QStringLiteral("RECEIPE1.tvr")), this->fileDialogs);
    this->main->MenuItem(QStringLiteral("mnAllBMIsShowReceipe"))->trigger();
    EXPECT_EQ(this->tags(), QStringList{"PARAMETERS|H0107"});
    EXPECT_EQ(this->rig.firstCell(0), QStringLiteral("85"));
    EXPECT_EQ(this->bench->variable(0, 107)->value, 10) << "showing writes nothing";

    // Yes to the start question, Yes to the download.
    this->dialogs->answers = {MsgAnswer::Yes, MsgAnswer::Yes};
    this->main->MenuItem(QStringLiteral("mnAllBMIsDownloadReceipe"))->trigger();
    // Columns 1 and 4 map to bench indices 0 and 3, and both receive the value, while index 8 has
    // no column and stays at 10.
    EXPECT_EQ(this->bench->variable(0, 107)->value, 85);
    EXPECT_EQ(this->bench->variable(3, 107)->value, 85);
    EXPECT_EQ(this->bench->variable(8, 107)->value, 10) << "BMI 9 has no column";
    EXPECT_TRUE(this->rig.constantsUpdated());
    EXPECT_EQ(w.RowCount(), 1);

    // A read-only variable is refused and ends the download.
    this->writeFile(QStringLiteral("RECEIPE2.tvr"), "TARVO MONITOR\r\n01 H0463  7 \r\n04 H0107  60 \r\n");
    AnswerFileDialogs(*this->dialogs, this->file(QStringLiteral("RECEIPE2.tvr")), this->fileDialogs);
    this->dialogs->answers = {MsgAnswer::Yes, MsgAnswer::Yes};
    this->dialogs->shown.clear();
    this->main->MenuItem(QStringLiteral("mnAllBMIsDownloadReceipe"))->trigger();
    EXPECT_EQ(this->bench->variable(0, 107)->value, 85);
    EXPECT_TRUE(this->dialogs->texts().contains(QStringLiteral("Download procedure was interruped")));
}

} // namespace
} // namespace tarvo::test
