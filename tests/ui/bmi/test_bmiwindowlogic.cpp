// The BMI window's rules without a window: where windows go, which variables
// a page lists and how their rows look, the value cells' states, the refresh
// clock and the drag's packing.
#include "ui/bmi/bmiwindowlogic.h"
#include "ui/bmi/valuecell.h"

#include "bmi/bmivaraccess.h"
#include "dictionary/datapool.h"
#include "ui/main/bmitree.h"
#include "common/testsupport.h"

#include <QFont>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

using namespace tarvo;

namespace {

// Window placement from the window count and the area size. The first window gets 60 and 60 for
// its first two values and the area less 120 for the other two, so 20000 by 15000 gives 19880 and
// 14880. Each later window moves 1000 right from base 60 and its third value shrinks by the same
// 1000. When the area is too small, the last two values fall back to 5000 and 8000.
TEST(BmiWindowPlacement, FirstSecondTooSmallAndTheCountAfterAClose)
{
    // n is the window's count, sw and sh are the area's size, and baseLeft and baseTop are the
    // placement of the first window.
    struct Case {
        int n, sw, sh, baseLeft, baseTop;
        TwipsRect want;
    };
    const Case cases[] = {
        {1, 20000, 15000, 0, 0, {60, 60, 19880, 14880}},       // the first fills the area less 120
        {2, 20000, 15000, 60, 60, {1060, 60, 18880, 14880}},   // one step right, that much narrower
        {3, 20000, 15000, 60, 60, {2060, 60, 17880, 14880}},   // closing 2 of 3 and opening one: count 3
        {1, 100, 15000, 0, 0, {60, 60, 5000, 8000}},           // too narrow
        {1, 20000, 120, 0, 0, {60, 60, 5000, 8000}},           // too low
        {3, 2000, 15000, 60, 60, {760, 60, 5000, 8000}},       // no width left: 350 per window
        {2, 20000, 100, 60, 60, {410, 60, 5000, 8000}},        // no height left
    };
    for (const Case &c : cases)
        EXPECT_EQ(BmiWindowPlacement(c.n, c.sw, c.sh, c.baseLeft, c.baseTop), c.want)
            << c.n << " " << c.sw << "x" << c.sh;
}

// Builds a standalone variable with only the fields that listing reads. The unit defaults to "V"
// and the tooltip to empty.
std::shared_ptr<clsBMIvar> variable(int handle, const char *name, int readLevel, int writeLevel,
                                    const char *unit = "V", const char *tip = "")
{
    auto v = std::make_shared<clsBMIvar>();
    v->BMIvarHandle = handle;
    v->BMIvarName = QString::fromLatin1(name);
    v->BMIvarReadLevel = std::int16_t(readLevel);
    v->BMIvarWriteLevel = std::int16_t(writeLevel);
    v->BMIvarUnit = QString::fromLatin1(unit);
    v->BMIvarTooltip = QString::fromLatin1(tip);
    return v;
}

// Cases tabulated: a variable is listed when its read level is from 0 up to the user level. Hidden
// variables are listed at any level, even -1, but at -1 nothing else is. WRITABLE needs a write
// level from 0 up to the user level. On DIAGNOSTIC the tooltips "Ignition reset" and "PC reset"
// select CHIAVEOK and LAPTOPOK instead, and ERRORSTACK never gets an icon.
TEST(PageListing, ReadLevelHiddenModeIconsAndRowNumbers)
{
    struct Case {
        int level;
        int readLevel;
        int writeLevel;
        bool hidden;
        const char *page;
        const char *tip;
        bool listed;
        const char *icon;
    };
    const Case cases[] = {
        {0, 0, 0, false, "REALTIME", "", true, "WRITABLE"},
        {0, 1, 1, false, "REALTIME", "", false, ""},
        {2, 2, 2, false, "SETUP", "", true, "WRITABLE"},
        {1, 0, 2, false, "SETUP", "", true, ""},
        {2, -1, 0, false, "SETUP", "", false, ""},
        {2, 0, -1, false, "SETUP", "", true, ""},
        {2, 3, 3, false, "SETUP", "", false, ""},
        {0, 3, 3, true, "SETUP", "", true, ""},  // hidden variables at every level ...
        {-1, 3, 0, true, "SETUP", "", true, ""}, // ... also while logged out
        {-1, 0, 0, false, "SETUP", "", false, ""},
        {2, 0, 0, false, "ERRORSTACK", "", true, ""}, // never WRITABLE there
        {2, 0, -1, false, "DIAGNOSTIC", "Ignition reset", true, "CHIAVEOK"},
        {2, 0, 0, false, "DIAGNOSTIC", "PC reset", true, "LAPTOPOK"}, // replaces WRITABLE
        {2, 0, -1, false, "DIAGNOSTIC", "Reset Immediate", true, ""},
        {2, 0, -1, false, "SETUP", "PC reset", true, ""},
    };
    for (const Case &c : cases) {
        BmiVarList list;
        // Each case lists a single variable with handle 7 tagged H0007. Its empty unit checks that
        // the unit column is filled with a space.
        list.Add(variable(7, "first", c.readLevel, c.writeLevel, "", c.tip), QStringLiteral("H0007"));
        const QString page = QString::fromLatin1(c.page);
        const std::vector<PageRow> rows = ListPageRows(list, page, c.level, c.hidden);
        ASSERT_EQ(rows.size(), c.listed ? 1u : 0u) << c.level << " " << c.readLevel << " " << c.page;
        if (!c.listed)
            continue;
        EXPECT_EQ(rows[0].icon, QString::fromLatin1(c.icon)) << c.level << " " << c.writeLevel << " " << c.page;
        EXPECT_EQ(rows[0].tag, QStringLiteral("H0007"));
        EXPECT_EQ(rows[0].text, page == QLatin1String("ERRORSTACK") ? QStringLiteral("first")
                                                                     : QStringLiteral("1 - first"));
        EXPECT_EQ(rows[0].unit, QStringLiteral(" ")); // never an empty cell
        EXPECT_EQ(rows[0].unitToolTip, QString());
    }

    // A skipped variable takes no number.
    BmiVarList list;
    // Variable b needs read level 2 and the user has 1, so it is skipped. c becomes "2 - c", and
    // its non-empty unit is repeated as the unit's tooltip.
    list.Add(variable(1, "a", 0, 2), QStringLiteral("H0001"));
    list.Add(variable(2, "b", 2, 2), QStringLiteral("H0002"));
    list.Add(variable(463, "c", 0, 2, "mV", "tip"), QStringLiteral("H0463"));
    const std::vector<PageRow> rows = ListPageRows(list, QStringLiteral("SETUP"), 1, false);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].text, QStringLiteral("2 - c"));
    EXPECT_EQ(rows[1].unit, QStringLiteral("mV"));
    EXPECT_EQ(rows[1].unitToolTip, QStringLiteral("mV"));
    EXPECT_EQ(rows[1].toolTip, QStringLiteral("tip"));
    EXPECT_EQ(rows[1].tag, QStringLiteral("H0463"));
}

// ERRORSTACK has its own three headers, including the trailing space in "ERROR NAME ". DIAGNOSTIC
// changes only the unit header, and any other page uses DATA, UNIT, VALUE.
TEST(PageListing, HeadersByPage)
{
    const PageHeaders stack = HeadersForPage(QStringLiteral("ERRORSTACK"));
    EXPECT_EQ(stack.name, QStringLiteral("INDEX"));
    EXPECT_EQ(stack.unit, QStringLiteral("ERROR NAME "));
    EXPECT_EQ(stack.value, QStringLiteral("RAISING DATE"));
    EXPECT_EQ(HeadersForPage(QStringLiteral("DIAGNOSTIC")).unit, QStringLiteral("CATEGORY"));
    const PageHeaders other = HeadersForPage(QStringLiteral("MONITORING"));
    EXPECT_EQ(other.name + other.unit + other.value, QStringLiteral("DATAUNITVALUE"));
}

class DictionaryPages : public ::testing::Test {
protected:
    // Each test gets a freshly loaded data pool and releases it afterwards.
    void SetUp() override { InitDataPool(); }
    void TearDown() override { ReleaseDataPool(); }
};

// At level 0 the dictionary's 169 diagnostic faults are all listed, with both reset icons present.
// The error stack lists 40 rows that alternate H0297 and H0596 at the start, all without name text
// or icon.
TEST_F(DictionaryPages, DiagnosticIconsAndTheErrorStacksFortyUnnamedRows)
{
    const std::vector<PageRow> faults = ListPageRows(*colDiagnostic, QStringLiteral("DIAGNOSTIC"), 0, false);
    ASSERT_EQ(faults.size(), 169u);
    int ignition = 0, pc = 0;
    for (const PageRow &r : faults) {
        ignition += r.icon == QLatin1String("CHIAVEOK");
        pc += r.icon == QLatin1String("LAPTOPOK");
        EXPECT_TRUE(r.icon.isEmpty() || r.icon == QLatin1String("CHIAVEOK") || r.icon == QLatin1String("LAPTOPOK"))
            << r.tag;
    }
    EXPECT_GT(ignition, 0);
    EXPECT_GT(pc, 0);
    const auto h159 = std::find_if(faults.begin(), faults.end(), [](const PageRow &r) { return r.tag == "H0159"; });
    ASSERT_NE(h159, faults.end());
    EXPECT_EQ(h159->icon, QStringLiteral("LAPTOPOK"));

    const std::vector<PageRow> stack = ListPageRows(*colErrorStack, QStringLiteral("ERRORSTACK"), 0, false);
    ASSERT_EQ(stack.size(), 40u);
    EXPECT_EQ(stack[0].tag, QStringLiteral("H0297"));
    EXPECT_EQ(stack[1].tag, QStringLiteral("H0596"));
    for (const PageRow &r : stack) {
        EXPECT_EQ(r.text, QString());
        EXPECT_EQ(r.icon, QString());
        EXPECT_EQ(r.unit, QStringLiteral(" "));
    }
    // Nothing at all while logged out.
    EXPECT_TRUE(ListPageRows(*colErrorStack, QStringLiteral("ERRORSTACK"), -1, false).empty());
}

TEST(ValueCells, StateDecidesColourAndWeight)
{
    QTreeWidgetItem row;
    // A cleared cell is Unfilled and has no raw value.
    ClearCell(&row);
    EXPECT_EQ(CellState(&row), ValueState::Unfilled);
    EXPECT_FALSE(CellRaw(&row));

    // The text "FAULT" turns the cell into a Fault: red, bold and keeping its raw value.
    ShowCellValue(&row, QStringLiteral("FAULT"), Fixed4(1), {}, QStringLiteral("RAW 1"));
    EXPECT_EQ(CellState(&row), ValueState::Fault);
    EXPECT_EQ(row.foreground(kValueColumn).color(), QColor(255, 0, 0));
    EXPECT_TRUE(row.font(kValueColumn).bold());
    EXPECT_EQ(*CellRaw(&row), Fixed4(1));

    // A failed read: red, the weight and the tooltip stay, no raw value.
    ShowCellError(&row, QStringLiteral("[no CAN response]"));
    EXPECT_EQ(CellState(&row), ValueState::Error);
    EXPECT_EQ(row.foreground(kValueColumn).color(), QColor(255, 0, 0));
    EXPECT_TRUE(row.font(kValueColumn).bold());
    EXPECT_EQ(row.toolTip(kValueColumn), QStringLiteral("RAW 1"));
    EXPECT_FALSE(CellRaw(&row));

    // A plain number gives Normal: black, not bold, with the composite's parts kept apart from the
    // main raw value.
    ShowCellValue(&row, QStringLiteral("12.5"), Fixed4(125), {Fixed4(7), Fixed4(0)}, QStringLiteral("RAW 125, 7, 0"));
    EXPECT_EQ(CellState(&row), ValueState::Normal);
    EXPECT_EQ(row.foreground(kValueColumn).color(), QColor(0, 0, 0));
    EXPECT_FALSE(row.font(kValueColumn).bold());
    EXPECT_EQ(CellParts(&row), (std::vector<Fixed4>{Fixed4(7), Fixed4(0)}));

    // A pending value is shown in blue.
    ShowCellPending(&row, QStringLiteral("13"), Fixed4(130));
    EXPECT_EQ(CellState(&row), ValueState::Pending);
    EXPECT_EQ(row.foreground(kValueColumn).color(), QColor(0, 0, 255));
}

TEST(Values, RawTooltipsFaultTextsAndUpperBytes)
{
    // The main raw value comes first, then each part, separated by commas.
    EXPECT_EQ(RawToolTip(Fixed4(1234), {Fixed4(7), Fixed4(0)}), QStringLiteral("RAW 1234, 7, 0"));
    EXPECT_EQ(RawToolTip(Fixed4(-5), {}), QStringLiteral("RAW -5"));
    EXPECT_TRUE(IsFaultText(QStringLiteral("EMERGENCY")));
    // Fault texts match exactly, so "Fault" in mixed case is not one.
    EXPECT_FALSE(IsFaultText(QStringLiteral("Fault")));
    // Only the handle and value pairs shown give an upper-byte handle. Changing either number by
    // one gives 0.
    EXPECT_EQ(UpperByteHandle(404, 46), 427);
    EXPECT_EQ(UpperByteHandle(403, 50), 381);
    EXPECT_EQ(UpperByteHandle(404, 45), 0);
    EXPECT_EQ(UpperByteHandle(405, 50), 0);
}

// Milliseconds round to whole seconds with halves going to even: 10500 gives 10 and 11500 gives
// 12, while 10501 gives 11. A refresh is due only once more than ten seconds have passed, so 10
// seconds after noon is not due and 11 seconds is.
TEST(Refresh, WholeSecondsHalvesToEvenAndMoreThanTen)
{
    EXPECT_EQ(WholeSeconds(10499), 10);
    EXPECT_EQ(WholeSeconds(10500), 10);
    EXPECT_EQ(WholeSeconds(11500), 12);
    EXPECT_EQ(WholeSeconds(10501), 11);
    const std::int64_t noon = WholeSeconds(12LL * 3600 * 1000);
    EXPECT_FALSE(RefreshDue(WholeSeconds(12LL * 3600 * 1000 + 10000), noon));
    EXPECT_TRUE(RefreshDue(WholeSeconds(12LL * 3600 * 1000 + 11000), noon));
}

// Packed rows unpack to the same page key and row fields.
TEST(DraggedRowsPacking, RoundTripAndForeignData)
{
    DraggedRows rows;
    rows.pageKey = QStringLiteral("MONITORING");
    rows.rows.push_back({QStringLiteral("3 - Cell voltage"), QStringLiteral("H0463"), QStringLiteral("tip"),
                         QStringLiteral("mV"), QStringLiteral("mV")});
    DraggedRows back;
    ASSERT_TRUE(UnpackDraggedRows(PackDraggedRows(rows), back));
    EXPECT_EQ(back.pageKey, rows.pageKey);
    ASSERT_EQ(back.rows.size(), 1u);
    EXPECT_EQ(back.rows[0].tag, QStringLiteral("H0463"));
    EXPECT_EQ(back.rows[0].unit, QStringLiteral("mV"));
    // Bytes that PackDraggedRows did not produce are rejected with false.
    EXPECT_FALSE(UnpackDraggedRows(QByteArray("not rows"), back));
}

} // namespace
