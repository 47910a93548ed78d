// The gateway read of a grid against the bench's gateway on TCP loopback:
// the request sets each long message carries, the answers in the cells, a
// row whose variable is missing and an exchange that fails as a whole.
#include "acquisition/cellread.h"
#include "acquisition/gridread.h"
#include "acquisition/listmodel.h"
#include "acq_bench.h"
#include "bmi/bmibatch.h"

namespace tarvo::test {
namespace {

using bmisim::BenchConfig;

class ShowSink : public GridReadSink {
public:
    explicit ShowSink(MultiBmiList &list) : m_list(list) {}
    int values = 0;
    void cellRead(int row, int col, const CellRead &read) override
    {
        ShowCellRead(m_list, row, col, read);
        // Counts only the cells that read a good value.
        values += read.ok() ? 1 : 0;
    }

private:
    MultiBmiList &m_list;
};

// Ten real-time variables of type 4 and their bench values.
const std::vector<std::uint16_t> kHandles{463, 521, 522, 523, 518, 625, 520, 519, 487, 488};

class GatewayRead : public AcqBenchTest {
protected:
    bool overGateway() const override { return true; }
    void configure(BenchConfig &config) override
    {
        for (const int n : {1, 2, 3}) {
            std::vector<std::pair<std::uint16_t, std::int64_t>> values;
            for (const std::uint16_t h : kHandles)
                values.emplace_back(h, 100 * n + (h % 100));
            // Every BMI holds the same composite parts.
            values.emplace_back(375, 1536);
            values.emplace_back(376, 12);
            values.emplace_back(377, 7);
            config.bmis.push_back(BenchBmi(n, values));
        }
    }
    // Rows of the first `n` handles.
    void listRows(int n)
    {
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(list.CaricaItem(QStringLiteral("H%1").arg(kHandles[std::size_t(i)], 4, 10, QLatin1Char('0')), 1));
    }
    bool read(bool rowByRow, BatchedReadStats *stats = nullptr)
    {
        // Clears what the gateway received, so recordsPerMessage counts only this read's messages.
        gateway.clearReceived();
        ShowSink sink(list);
        const bool ok = ReadGridBatched(GridOfList(list), sink, rowByRow, stats);
        values = sink.values;
        return ok;
    }

    MultiBmiList list{ListKind::AllBmis};
    int values = 0;
};

TEST_F(GatewayRead, TenRowsOnThreeBmisGoInOneMessageOfThirtyRequests)
{
    list.SetBmiColumns({1, 2, 3});
    listRows(10);
    BatchedReadStats stats;
    EXPECT_TRUE(read(false, &stats));
    // 10 rows × 3 BMIs = 30 requests, which fill one message.
    EXPECT_EQ(recordsPerMessage(), (std::vector<int>{30}));
    EXPECT_EQ(stats.exchanges, 1);
    EXPECT_EQ(values, 30);
    EXPECT_EQ(list.Cell(0, 0).text, QStringLiteral("16.3")); // 100 + 63
    EXPECT_EQ(list.Cell(9, 2).text, QStringLiteral("38.8"));  // 300 + 88
    EXPECT_EQ(list.Cell(9, 2).toolTip, QStringLiteral("BMI3: RAW 388"));
}

TEST_F(GatewayRead, ThirtyOneCellsTakeASecondMessageAndRowByRowOneMessagePerRow)
{
    list.SetBmiColumns({1, 2, 3});
    listRows(10);
    // The composite row asks 3 requests in each of its 3 cells: 30 + 9 = 39 does not fit in one
    // message, so 30 go first and 9 follow.
    ASSERT_TRUE(list.CaricaItem(QStringLiteral("H0375"), 2)); // 3 requests per cell
    EXPECT_TRUE(read(false));
    EXPECT_EQ(recordsPerMessage(), (std::vector<int>{30, 9}));
    EXPECT_EQ(list.Cell(10, 1).toolTip, QStringLiteral("BMI2: RAW 1536, 12, 7"));

    EXPECT_TRUE(read(true));
    std::vector<int> perRow(10, 3);
    perRow.push_back(9);
    // Row by row, each single-request row makes a message of 3 and the composite row a message of
    // 9.
    EXPECT_EQ(recordsPerMessage(), perRow);
}

TEST_F(GatewayRead, ARowWhoseVariableIsMissingFailsWithErrorAndAsksNothing)
{
    list.SetBmiColumns({1, 2});
    listRows(1);
    list.DropRows(DraggedRows{QStringLiteral("BMIHWTEST"), {{QStringLiteral("1 - odd"), QStringLiteral("H0600"), {}, {}, {}}}});
    listRows(2);
    EXPECT_TRUE(read(false)) << "the last cell was good";
    // The missing variable's cells send no request, so the message holds only the four cells of
    // the rows that were found.
    EXPECT_EQ(recordsPerMessage(), (std::vector<int>{4}));
    EXPECT_EQ(list.Cell(1, 0).text, QStringLiteral("[error]"));
    EXPECT_EQ(list.Cell(1, 1).colour, CellColour::Red);
    EXPECT_EQ(list.Cell(2, 1).text, QStringLiteral("22.1"));
}

TEST_F(GatewayRead, AFailedExchangeShowsReceptionErrorsInTheColourTheCellsHad)
{
    list.SetBmiColumns({1, 2});
    listRows(2);
    list.SetCell(0, 1, ListCell{QStringLiteral("[no CAN response]"), CellColour::Red, {}});
    // The exchange fails as a whole (as when no answer message can be taken).
    int exchanges = 0;
    // Replaces the exchange with one that always fails and counts its calls.
    SetBmiBatchHooks(BmiBatchHooks{{}, [&exchanges](clsDictionary &) {
                                       ++exchanges;
                                       return false;
                                   }, {}, {}});
    BatchedReadStats stats;
    EXPECT_FALSE(read(false, &stats));
    // Cleared right after the read, so the failing hook cannot reach later reads.
    SetBmiBatchHooks({});
    EXPECT_EQ(exchanges, 1);
    EXPECT_EQ(stats.failedSets, 1);
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 2; ++col)
            EXPECT_EQ(list.Cell(row, col).text, QStringLiteral("[CAN reception error]"));
    // Each cell keeps the colour it had before: red where a red error text was shown, black
    // elsewhere.
    EXPECT_EQ(list.Cell(0, 1).colour, CellColour::Red);
    EXPECT_EQ(list.Cell(0, 0).colour, CellColour::Black);
}

} // namespace
} // namespace tarvo::test
