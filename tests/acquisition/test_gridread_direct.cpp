// The direct read of a grid against the bench: order of the requests, the
// cell rules (composites, byte pairs, failures, "NOT USED") and Esc.
#include "acquisition/cellread.h"
#include "acquisition/gridread.h"
#include "acquisition/listmodel.h"
#include "acq_bench.h"
#include "model/codesets.h"

namespace tarvo::test {
namespace {

using bmisim::BenchConfig;

// Shows every cell in the list; holds Esc down after `escAfter` cells.
class ListSink : public GridReadSink {
public:
    // Shows each read cell in the list it was given, and can press Esc through the shared held
    // keys.
    ListSink(MultiBmiList &list, HeldKeys &keys) : m_list(list), m_keys(keys) {}
    // -1 never matches, because shown counts up from 0.
    int escAfter = -1;
    int started = 0;
    int shown = 0;
    void cellStarting(int, int) override { ++started; }
    void cellRead(int row, int col, const CellRead &read) override
    {
        ShowCellRead(m_list, row, col, read);
        // Esc is pressed after the cell is shown, so the read sees it only before the next cell.
        if (++shown == escAfter)
            m_keys.escDown = true;
    }

private:
    MultiBmiList &m_list;
    HeldKeys &m_keys;
};

class DirectRead : public AcqBenchTest {
protected:
    void configure(BenchConfig &config) override
    {
        // BMI 4 answers -15 for 521 and holds the composite parts 375 to 377; BMIs 1 and 9 hold
        // 404, and only BMI 1 also holds 427.
        config.bmis = {BenchBmi(1, {{463, 251}, {521, 210}, {522, 220}, {404, 0x10}, {427, 0x02}}),
                       BenchBmi(4, {{463, 252}, {521, -15}, {522, 221}, {375, 1536}, {376, 12}, {377, 7}}),
                       BenchBmi(9, {{463, 253}, {521, 212}, {522, 222}, {404, 0x10}})};
    }
    QString cell(int row, int col) const { return list.Cell(row, col).text; }
    CellColour colour(int row, int col) const { return list.Cell(row, col).colour; }

    MultiBmiList list{ListKind::AllBmis};
};

TEST_F(DirectRead, ReadsRowMajorAndShowsEveryCellWithItsTooltip)
{
    list.SetBmiColumns({1, 4, 9});
    for (const char *key : {"H0463", "H0521", "H0522"})
        ASSERT_TRUE(list.CaricaItem(QString::fromLatin1(key), 1));
    ListSink sink(list, *keys);
    EXPECT_TRUE(ReadGridDirect(GridOfList(list), sink));

    // Row-major: every column of a row is asked before the next row starts.
    EXPECT_EQ(readRequests(), (QStringList{"1:463", "4:463", "9:463", "1:521", "4:521", "9:521", "1:522", "4:522",
                                           "9:522"}));
    EXPECT_EQ(sink.started, 9);
    // The raw 251 is shown with one decimal place.
    EXPECT_EQ(cell(0, 0), QStringLiteral("25.1"));
    EXPECT_EQ(cell(1, 1), QStringLiteral("-1.5"));
    EXPECT_EQ(cell(2, 2), QStringLiteral("22.2"));
    EXPECT_EQ(list.Cell(1, 1).toolTip, QStringLiteral("BMI2: RAW -15"));
    EXPECT_EQ(colour(2, 2), CellColour::Black);
    // The definition keeps the last value read of its row.
    EXPECT_EQ(list.VariableOfRow(2)->BMIvarLastValue, Fixed4(222));
}

TEST_F(DirectRead, ACompositeReadsItsPartsFirstAndListsThemInTheTooltip)
{
    list.SetBmiColumns({1, 4});
    ASSERT_TRUE(list.CaricaItem(QStringLiteral("H0375"), 2));
    ListSink sink(list, *keys);
    ReadGridDirect(GridOfList(list), sink);
    // The raw values of 375, 376 and 377 are listed in that order.
    EXPECT_EQ(list.Cell(0, 1).toolTip, QStringLiteral("BMI2: RAW 1536, 12, 7"));
    EXPECT_EQ(colour(0, 1), CellColour::Black);
    // BMI 1 has no such parts: its first part fails the cell and the handle
    // itself is not asked.
    EXPECT_EQ(cell(0, 0), QStringLiteral("[invalid handle]"));
    EXPECT_EQ(colour(0, 0), CellColour::Red);
    // BMI 4 is asked its parts first and the handle last; BMI 1's cell stops at its failed first
    // part.
    EXPECT_EQ(readRequests(), (QStringList{"1:376", "4:376", "4:377", "4:375"}));
}

TEST_F(DirectRead, NameplateCapacityTakesItsHighByteFromSoftware46On)
{
    struct Case {
        std::uint8_t sw;
        int bmi;
        QString text;
        QStringList requests;
    };
    // With software 46 the high byte 0x02 comes from 427: 2 × 256 + 0x10 = 528. With 45, 404 alone
    // gives 16.
    const std::vector<Case> cases{
        {45, 1, QStringLiteral("16"), {"1:404"}},
        {46, 1, QStringLiteral("528"), {"1:404", "1:427"}},
        // BMI 9 has no 427: the low byte alone, as a good cell.
        {46, 9, QStringLiteral("16"), {"9:404", "9:427"}},
    };
    ASSERT_TRUE(list.CaricaItem(QStringLiteral("H0404"), 1));
    for (const Case &c : cases) {
        list.SetBmiColumns({c.bmi});
        // Indexed by address less one.
        BmiSwVersion[std::size_t(c.bmi - 1)] = c.sw;
        // Clears the bench's log, so readRequests holds only this case's requests.
        bench->clearSeen();
        ListSink sink(list, *keys);
        EXPECT_TRUE(ReadGridDirect(GridOfList(list), sink));
        EXPECT_EQ(cell(0, 0), c.text) << int(c.sw) << " BMI " << c.bmi;
        EXPECT_EQ(colour(0, 0), CellColour::Black);
        EXPECT_EQ(readRequests(), c.requests);
    }
}

TEST_F(DirectRead, ASilentBmiFailsItsCellsInRedExceptInNotUsedRows)
{
    // Index 3 is BMI 4, the second column.
    bench->setFault(3, bmisim::Fault::Silent);
    list.SetBmiColumns({1, 4});
    ASSERT_TRUE(list.CaricaItem(QStringLiteral("H0463"), 1));
    // Adds a row labelled NOT USED; its BMI 4 cell is given an old black text, which the silent
    // BMI must leave as it is.
    list.DropRows(DraggedRows{QStringLiteral("REALTIME"),
                              {{QStringLiteral("2 - NOT USED"), QStringLiteral("H0521"), {}, {}, {}}}});
    list.SetCell(1, 1, ListCell{QStringLiteral("old"), CellColour::Black, {}});
    ListSink sink(list, *keys);
    // The result follows the last cell: BMI 4's cell in the NOT USED row failed, though its text
    // was kept.
    EXPECT_FALSE(ReadGridDirect(GridOfList(list), sink)) << "the last cell failed";
    EXPECT_EQ(cell(0, 1), QStringLiteral("[no CAN response]"));
    EXPECT_EQ(colour(0, 1), CellColour::Red);
    EXPECT_EQ(cell(1, 1), QStringLiteral("old"));
    EXPECT_EQ(colour(1, 1), CellColour::Black);
    // BMI 1 still answers 210 for 521, shown as 21.0.
    EXPECT_EQ(cell(1, 0), QStringLiteral("21.0"));
}

TEST_F(DirectRead, EscEndsTheReadAfterTheCellUnderWay)
{
    list.SetBmiColumns({1, 4, 9});
    for (const char *key : {"H0463", "H0521"})
        ASSERT_TRUE(list.CaricaItem(QString::fromLatin1(key), 1));
    ListSink sink(list, *keys);
    // Esc comes after the fourth cell, BMI 1 in row 1; no further request is sent.
    sink.escAfter = 4;
    ReadGridDirect(GridOfList(list), sink);
    EXPECT_EQ(sink.shown, 4);
    EXPECT_EQ(readRequests(), (QStringList{"1:463", "4:463", "9:463", "1:521"}));
    EXPECT_EQ(cell(1, 1), QStringLiteral(" ")) << "cells not read keep their text";
}

TEST_F(DirectRead, ARowWhoseVariableIsNotFoundFailsItsCells)
{
    list.SetBmiColumns({1});
    list.DropRows(DraggedRows{QStringLiteral("BMIHWTEST"), {{QStringLiteral("1 - odd"), QStringLiteral("H0463"), {}, {}, {}}}});
    // No request is made, so the failed cell shows the text of the error already set.
    BmiLastError = BmiErrNoResponse;
    ListSink sink(list, *keys);
    EXPECT_FALSE(ReadGridDirect(GridOfList(list), sink));
    EXPECT_EQ(colour(0, 0), CellColour::Red);
    EXPECT_EQ(cell(0, 0), QStringLiteral("[no CAN response]"));
    EXPECT_TRUE(readRequests().isEmpty());
}

} // namespace
} // namespace tarvo::test

namespace tarvo::test {
namespace {

TEST_F(DirectRead, ADefinitionOfMoreThanFivePartsFailsWithoutAsking)
{
    list.SetBmiColumns({4});
    ASSERT_TRUE(list.CaricaItem(QStringLiteral("H0375"), 2));
    // Raises the part count of the shared definition beyond five.
    colSetup->Item(QStringLiteral("H0375"))->BMIvarNhandle = 6;
    ListSink sink(list, *keys);
    EXPECT_FALSE(ReadGridDirect(GridOfList(list), sink));
    EXPECT_EQ(cell(0, 0), QStringLiteral("[error]"));
    EXPECT_EQ(colour(0, 0), CellColour::Red);
    EXPECT_TRUE(readRequests().isEmpty());
    // The count is 0 for such a definition, so no request would be planned.
    EXPECT_EQ(CellRequestCount(*colSetup->Item(QStringLiteral("H0375")), 3), 0);
}

} // namespace
} // namespace tarvo::test
