// The list model of the two list windows: rows by key and page, rows by
// drop, the BMI columns and the page look-up of the reads.
#include "acquisition/listmodel.h"
#include "common/testsupport.h"
#include "core/globals.h"
#include "dictionary/datapool.h"

#include <QColor>

#include <functional>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// Exercises MultiBmiList against the dictionary built by InitDataPool. It covers loading rows by
// key and page through CaricaItem, taking rows dropped from another list, setting the BMI columns,
// and the model data a Qt view reads. Each test starts from a fresh data pool and releases it at
// the end. The three monitoring view flags are cleared before and after each test, so
// SelectPageCollection picks the full monitoring list unless a test switches a view on. The rows
// helper joins each row's page key, tag, text and unit with bars, so one comparison checks the
// whole list in order.
class ListModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitDataPool();
        // These flags are globals shared by all tests, so clearing them here stops a flag one test
        // sets from reaching the next.
        MonitoringUIOn = MonitoringTempOn = MonitoringMiscOn = false;
    }
    void TearDown() override
    {
        ReleaseDataPool();
        MonitoringUIOn = MonitoringTempOn = MonitoringMiscOn = false;
    }
    QStringList rows(const MultiBmiList &list) const
    {
        QStringList out;
        // Rows are read by index through RowCount and Row, so the strings come out in the list's
        // own insertion order.
        for (int r = 0; r < list.RowCount(); ++r)
            out << list.Row(r).pageKey + QLatin1Char('|') + list.Row(r).tag + QLatin1Char('|') + list.Row(r).text +
                       QLatin1Char('|') + list.Row(r).unit;
        return out;
    }
};

TEST_F(ListModel, CaricaItemAddsEachKeyOnceAndPassesOverUnknownKeysAndPages)
{
    // Both list kinds must load in the same way, so the whole check runs once for each kind.
    for (const ListKind kind : {ListKind::AllBmis, ListKind::Acquisition}) {
        MultiBmiList list(kind);
        // With two BMI columns every loaded row carries two cells, which lets the last check read
        // cell 1.
        list.SetBmiColumns({1, 4});
        struct Case {
            QString key;
            int page;
        };
        // Every case must return true, even those that add nothing, so only the row list shows
        // which keys were taken.
        const std::vector<Case> cases{
            {QStringLiteral("H0463"), 1}, // added
            {QStringLiteral("H0463"), 1}, // duplicate
            {QStringLiteral("H0463"), 4}, // the tag alone decides: still one row
            {QStringLiteral("H9999"), 1}, // not in the page
            {QStringLiteral("H0520"), 0}, // no page 0
            {QStringLiteral("H0520"), 10},
            {QStringLiteral("H0375"), 2}, // a composite of the setup page
        };
        for (const Case &c : cases)
            EXPECT_TRUE(list.CaricaItem(c.key, c.page)) << c.key.toStdString() << " " << c.page;
        // Only the first H0463 and the setup composite remain: the duplicates, the unknown key and
        // pages 0 and 10 add no row.
        EXPECT_EQ(rows(list), (QStringList{QStringLiteral("REALTIME|H0463|Battery temp. mean|°C"),
                                           QStringLiteral("SETUP|H0375|Delivery date|dd/mm/yy")}));
        // CaricaItem leaves the global CurrentBMIvar on the last variable it loaded, which is
        // H0375 with handle 375.
        EXPECT_EQ(CurrentBMIvar->BMIvarHandle, 375);
        EXPECT_EQ(list.Row(0).toolTip, QStringLiteral("if T1 and T2 valid and Tmean not=> check errors set"));
        EXPECT_EQ(list.Row(0).unitToolTip, QStringLiteral("°C"));
        // Every BMI cell starts as one blank.
        EXPECT_EQ(list.Cell(1, 1).text, QStringLiteral(" "));
    }
}

TEST_F(ListModel, AnEmptyUnitShowsOneBlankAndItsTooltipStaysEmpty)
{
    MultiBmiList list(ListKind::AllBmis);
    ASSERT_TRUE(list.CaricaItem(QStringLiteral("H0368"), 2)); // Battery ID: no unit
    // An empty unit shows the same single blank as an empty BMI cell, while its tooltip stays a
    // null QString.
    EXPECT_EQ(list.Row(0).unit, QStringLiteral(" "));
    EXPECT_EQ(list.Row(0).unitToolTip, QString());
}

TEST_F(ListModel, MonitoringRowsComeFromTheFullListAndAreReadInTheChosenView)
{
    // A key of the full monitoring list that the voltage-and-current view
    // lacks.
    QString onlyFull;
    // Walks the full monitoring collection and stops at its first key that the voltage-and-current
    // view does not hold.
    for (const BmiVarPtr &v : *colMonitoring)
        if (!colMonitoringUI->Exists(v->Key())) {
            onlyFull = v->Key();
            break;
        }
    // Without such a key the test could not tell the two sources apart.
    ASSERT_FALSE(onlyFull.isEmpty());
    const QString inView = colMonitoringUI->Item(1)->Key();

    // With this flag on, the MONITORING page resolves to the view collection instead of the full
    // list.
    MonitoringUIOn = true;
    MultiBmiList list(ListKind::AllBmis);
    // The key that is missing from the view still loads, so loading draws on the full list even
    // while the view is chosen.
    ASSERT_TRUE(list.CaricaItem(onlyFull, 5));
    ASSERT_TRUE(list.CaricaItem(inView, 5));
    ASSERT_EQ(list.RowCount(), 2);
    EXPECT_EQ(SelectPageCollection(QStringLiteral("MONITORING")), colMonitoringUI);
    // In the view: the view's definition; not in it: the full list's.
    EXPECT_EQ(list.VariableOfRow(1), colMonitoringUI->Item(inView));
    EXPECT_EQ(list.VariableOfRow(0), colMonitoring->Item(onlyFull));
    // The flag is cleared before the last checks, so they see the full list again.
    MonitoringUIOn = false;
    EXPECT_EQ(SelectPageCollection(QStringLiteral("MONITORING")), colMonitoring);
    // A page with no collection gives null, and RowVariable on such a page gives null for any tag.
    EXPECT_EQ(SelectPageCollection(QStringLiteral("BMIHWTEST")), nullptr);
    EXPECT_EQ(RowVariable(QStringLiteral("BMIHWTEST"), QStringLiteral("H0463")), nullptr);
}

TEST_F(ListModel, DroppedRowsKeepTheSourceTextsAndSkipListedTagsAndTheErrorStack)
{
    MultiBmiList list(ListKind::Acquisition);
    // With only BMI 2 as a column, each row added below gets exactly one cell.
    list.SetBmiColumns({2});
    ASSERT_TRUE(list.CaricaItem(QStringLiteral("H0463"), 1));

    DraggedRows errors{QStringLiteral("ERRORSTACK"), {{QStringLiteral("Overvoltage"), QStringLiteral("H0297"), {}, {}, {}}}};
    // Rows dragged from the error stack are all refused, so the count of added rows is 0.
    EXPECT_EQ(list.DropRows(errors), 0);

    DraggedRows diagnostic{QStringLiteral("DIAGNOSTIC"),
                           {{QStringLiteral("12 - Cell overvoltage"), QStringLiteral("H0901"), QStringLiteral("tip"),
                             QStringLiteral("FAULT"), QStringLiteral("fault class")},
                            {QStringLiteral("3 - again"), QStringLiteral("H0463"), {}, {}, {}},
                            {QStringLiteral("Xno dash"), QStringLiteral("H0902"), {}, QStringLiteral("W"), {}},
                            {QStringLiteral("7 -x-y"), QStringLiteral("H0903"), {}, {}, {}}}};
    // Three of the four rows are added, because H0463 is already listed. The shown text starts two
    // characters after the first dash: "12 - Cell overvoltage" gives "Cell overvoltage", and "7
    // -x-y" gives "-y". With no dash the text loses its first character, so "Xno dash" becomes "no
    // dash".
    EXPECT_EQ(list.DropRows(diagnostic), 3);
    // The unit is the fourth dragged field as given, so H0903's empty field stays empty rather
    // than becoming the blank a dictionary row gets.
    EXPECT_EQ(rows(list), (QStringList{QStringLiteral("REALTIME|H0463|Battery temp. mean|°C"),
                                       QStringLiteral("DIAGNOSTIC|H0901|Cell overvoltage|FAULT"),
                                       QStringLiteral("DIAGNOSTIC|H0902|no dash|W"),
                                       QStringLiteral("DIAGNOSTIC|H0903|-y|")}));
    // The row and unit tooltips come from the third and fifth dragged fields.
    EXPECT_EQ(list.Row(1).toolTip, QStringLiteral("tip"));
    EXPECT_EQ(list.Row(1).unitToolTip, QStringLiteral("fault class"));
    ASSERT_EQ(list.Row(1).cells.size(), 1u);
    EXPECT_EQ(list.Cell(1, 0).text, QStringLiteral(" "));
}

TEST_F(ListModel, BmiColumnsAreAscendingUniqueAndOnlyForBmis1To16)
{
    MultiBmiList list(ListKind::AllBmis);
    ASSERT_TRUE(list.CaricaItem(QStringLiteral("H0463"), 1));
    // 0 and 17 fall outside 1 to 16 and are dropped, the second 9 collapses into the first, and
    // the rest are sorted into 1, 4, 9.
    list.SetBmiColumns({9, 1, 9, 0, 17, 4});
    // Two fixed columns come before the BMI columns, so model column 2 is BMI 1 and column 4 is
    // BMI 9.
    EXPECT_EQ(list.ColumnKeys(), (QStringList{QStringLiteral("COL_NAME"), QStringLiteral("COL_UNIT"),
                                              QStringLiteral("COL_BMI01"), QStringLiteral("COL_BMI04"),
                                              QStringLiteral("COL_BMI09")}));
    EXPECT_EQ(list.headerData(4, Qt::Horizontal).toString(), QStringLiteral("BMI 9"));
    EXPECT_EQ(list.headerData(0, Qt::Horizontal).toString(), QStringLiteral("DATA"));
    // The argument counts BMI columns only: the third one, BMI 9, gives the zero-based index 8.
    EXPECT_EQ(list.BmiIndexOfColumn(2), 8);
    // The columns were set after the row was loaded, yet the row's cells already match the three
    // BMI columns.
    EXPECT_EQ(list.Row(0).cells.size(), 3u);

    struct KeyCase {
        const char *key;
        int number;
    };
    // Only COL_BMI followed by 01 to 16 gives a number; 00, 17, 99, a negative, another key or a
    // bare digit all give 0.
    for (const KeyCase &c : {KeyCase{"COL_BMI01", 1}, KeyCase{"COL_BMI16", 16}, KeyCase{"COL_BMI00", 0},
                             KeyCase{"COL_BMI17", 0}, KeyCase{"COL_BMI99", 0}, KeyCase{"COL_NAME", 0},
                             KeyCase{"7", 0}, KeyCase{"COL_BMI-1", 0}})
        EXPECT_EQ(BmiNumberOfKey(QString::fromLatin1(c.key)), c.number) << c.key;
}

TEST_F(ListModel, TheViewSeesCellsColoursAndTooltips)
{
    MultiBmiList list(ListKind::AllBmis);
    list.SetBmiColumns({3});
    // The icon provider is given the row's page key, so column 0's decoration shows that H0520
    // came from REALTIME.
    list.SetIconProvider([](const QString &page) { return QVariant(page + QStringLiteral(" icon")); });
    ASSERT_TRUE(list.CaricaItem(QStringLiteral("H0520"), 1));
    // SetCell counts BMI cells from 0, so cell (0, 0) appears at model column 2.
    list.SetCell(0, 0, ListCell{QStringLiteral("[no CAN response]"), CellColour::Red, QString()});
    const QModelIndex cell = list.index(0, 2);
    EXPECT_EQ(list.data(cell).toString(), QStringLiteral("[no CAN response]"));
    EXPECT_EQ(list.data(cell, Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(list.data(list.index(0, 0), Qt::DecorationRole).toString(), QStringLiteral("REALTIME icon"));
    // SetCellText replaces only the text; the colour set before stays red.
    list.SetCellText(0, 0, QStringLiteral("[CAN reception error]"));
    EXPECT_EQ(list.Cell(0, 0).colour, CellColour::Red);
    list.RemoveRow(0);
    EXPECT_EQ(list.rowCount(), 0);
}

// The row of a tag follows the rows as they are appended, removed and
// cleared; of two rows with one tag the first is found, and a key removed
// from the list can be loaded again.
TEST_F(ListModel, FindTagFollowsAppendsRemovalsAndClearing)
{
    MultiBmiList list(ListKind::AllBmis);
    // Appends a bare row carrying only a tag, which skips CaricaItem's duplicate check, so two
    // H0001 rows can coexist.
    const auto append = [&list](const char *tag) {
        ListRow row;
        row.tag = QString::fromLatin1(tag);
        list.AppendRow(row);
    };
    for (const char *tag : {"H0001", "H0002", "H0001", "H0003"})
        append(tag);
    struct Step {
        const char *what;
        std::function<void()> change;
        std::vector<std::pair<const char *, int>> found;
    };
    // The changes build on each other, so each step's expectations depend on all earlier steps.
    // FindTag returns the first row of a duplicated tag, matches case-sensitively (so "h0001" is
    // not found), and returns -1 for a tag that is absent.
    const std::vector<Step> steps{
        {"appended", [] {}, {{"H0001", 0}, {"H0002", 1}, {"H0003", 3}, {"H0004", -1}, {"h0001", -1}}},
        {"first H0001 removed", [&] { list.RemoveRow(0); }, {{"H0002", 0}, {"H0001", 1}, {"H0003", 2}}},
        {"out of range", [&] { list.RemoveRow(7); }, {{"H0002", 0}, {"H0001", 1}, {"H0003", 2}}},
        {"middle removed", [&] { list.RemoveRow(1); }, {{"H0002", 0}, {"H0001", -1}, {"H0003", 1}}},
        {"cleared", [&] { list.ClearRows(); }, {{"H0002", -1}, {"H0003", -1}}},
        {"appended again", [&] { append("H0003"); }, {{"H0003", 0}}},
    };
    for (const Step &step : steps) {
        // SCOPED_TRACE adds the step name to any failure reported inside the loop.
        SCOPED_TRACE(step.what);
        step.change();
        for (const auto &[tag, row] : step.found)
            EXPECT_EQ(list.FindTag(QString::fromLatin1(tag)), row) << tag;
    }

    // CaricaItem asks the same look-up: a removed key loads again.
    MultiBmiList loaded(ListKind::Acquisition);
    ASSERT_TRUE(loaded.CaricaItem(QStringLiteral("H0463"), 1));
    ASSERT_TRUE(loaded.CaricaItem(QStringLiteral("H0375"), 2));
    // After H0463 is removed it loads again, now after H0375, while loading H0375 a second time
    // still adds nothing.
    loaded.RemoveRow(0);
    ASSERT_TRUE(loaded.CaricaItem(QStringLiteral("H0375"), 2));
    ASSERT_TRUE(loaded.CaricaItem(QStringLiteral("H0463"), 1));
    EXPECT_EQ(rows(loaded), (QStringList{QStringLiteral("SETUP|H0375|Delivery date|dd/mm/yy"),
                                         QStringLiteral("REALTIME|H0463|Battery temp. mean|°C")}));
}

} // namespace
} // namespace tarvo::test
