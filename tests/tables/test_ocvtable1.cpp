// The OCV table 1 report over the direct link and over the bench's Teq
// gateway: the requests on the bus in their order (software 49 and 50), the
// files byte for byte, the serial-number line of each transport, failed
// points, failed batches, the single-BMI forms and the wait window.

#include "tablesfixture.h"

#include "tables/ocvtable1.h"

namespace tarvo::test {
namespace {

const QString kStamp = QStringLiteral("_Date_2026-03-14time09-05.txt");
const QStringList kTree = {QStringLiteral("ALL"), QStringLiteral("BMI02"), QStringLiteral("RST"), QStringLiteral("BMI05")};

QStringList reads(std::initializer_list<int> handles)
{
    QStringList out;
    for (const int h : handles)
        out << QStringLiteral("R%1").arg(h);
    return out;
}

// The requests of one BMI as the report sends them: the battery values, the
// selection of table 1, the points block by block (kind 0 only from
// software 50 on), the trailer values.
QStringList expectedRequests(bool delta)
{
    QStringList out = reads({373, 374, 317, 331, 637, 638, 639, 588, 505, 335, 498, 416, 415, 417, 382});
    out << QStringLiteral("T230/0");
    const auto codes = [&out, delta](int from, int to, int flag) {
        if (flag == 0 && !delta)
            return;
        for (int c = from; c <= to; ++c)
            out << QStringLiteral("T%1/%2").arg(c).arg(flag);
    };
    const struct {
        int from, to, flag;
    } steps[] = {{111, 149, 1}, {111, 149, 0}, {150, 150, 1}, {150, 150, 0}, {151, 189, 1}, {151, 189, 0},
                 {190, 190, 1}, {190, 190, 0}, {191, 219, 1}, {191, 219, 0}, {220, 220, 1}, {220, 220, 0}};
    for (const auto &s : steps)
        codes(s.from, s.to, s.flag);
    out << reads({418, 619, 751, 338, 326, 769, 770, 771, 772, 773});
    return out;
}

// Batch reads that fail for BMI 2's battery batch and BMI 5's trailer batch
// (calls 1 and 4) and go over the gateway otherwise. A plain function: it
// takes its own hook away while it runs.
int g_batchCalls = 0;
BmiBatchHooks failingBatches();
bool failingBatch(clsDictionary &requests)
{
    ++g_batchCalls;
    if (g_batchCalls == 1 || g_batchCalls == 4)
        return false;
    SetBmiBatchHooks({});
    const bool ok = BmiReadBatch(requests);
    SetBmiBatchHooks(failingBatches());
    return ok;
}
BmiBatchHooks failingBatches()
{
    BmiBatchHooks hooks;
    hooks.readBatch = failingBatch;
    return hooks;
}

class Ocv1Test : public TablesTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        TablesTest::SetUp();
        if (gatewayRun())
            useGateway();
    }
    bool gatewayRun() const { return GetParam(); }
    QByteArray file(const QString &serial) const
    {
        return FileBytes(QDir(tableFolder()).filePath(QStringLiteral("OCV-EXTP_1BATT_SN_") + serial + kStamp));
    }
};

TEST_P(Ocv1Test, WritesTheReportOfEveryBmiWithItsRequestsInOrder)
{
    ASSERT_EQ(ReadOcvTable1(kTree), ReadoutOutcome::Completed);

    const QStringList sw49 = requests(1);
    const QStringList sw50 = requests(4);
    EXPECT_EQ(sw49.size(), 136);
    EXPECT_EQ(sw50.size(), 246);
    EXPECT_EQ(sw49, expectedRequests(false));
    EXPECT_EQ(sw50, expectedRequests(true));
    EXPECT_EQ(filesIn(tableFolder()), (QStringList{QStringLiteral("OCV-EXTP_1BATT_SN_12345") + kStamp,
                                                   QStringLiteral("OCV-EXTP_1BATT_SN_513") + kStamp}));
    // Both transports write the same bytes: 262 lines without DELTA, 373 with.
    EXPECT_EQ(file(QStringLiteral("12345")), FileBytes(GoldenPath(QStringLiteral("ocv1_sw49_bmi2.txt"))));
    EXPECT_EQ(file(QStringLiteral("513")), FileBytes(GoldenPath(QStringLiteral("ocv1_sw50_bmi5.txt"))));
    EXPECT_EQ(CrLfLines(file(QStringLiteral("12345"))).size(), 263);
    EXPECT_EQ(CrLfLines(file(QStringLiteral("513"))).size(), 374);
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_FALSE(CommBusy);

    if (gatewayRun()) {
        // Two batches per BMI (15 and 10 records); ten steps per BMI.
        EXPECT_EQ(gateway->batchesAnswered(), 4);
        QStringList expected{QStringLiteral("open"), QStringLiteral("action ReadOcvTable1")};
        for (int k = 1; k <= 20; ++k)
            expected << QStringLiteral("step %1/20").arg(k);
        expected << QStringLiteral("close");
        EXPECT_EQ(wait.calls, expected);
    } else {
        EXPECT_TRUE(wait.calls.isEmpty());
    }
}

// 374 unanswered, 373 = 57: BATT_SN_57; the direct transport still writes
// the serial-number line (000057), the gateway leaves it out.
TEST_P(Ocv1Test, SerialNumberWithoutItsHighPart)
{
    bench->update(1, [](bmisim::SimBmi &b) {
        b.variables.erase(374);
        b.variables[373].value = 57;
    });
    ASSERT_EQ(ReadOcvTable1({QStringLiteral("BMI02")}), ReadoutOutcome::Completed);
    const QStringList lines = CrLfLines(file(QStringLiteral("57")));
    QStringList golden = CrLfLines(FileBytes(GoldenPath(QStringLiteral("ocv1_sw49_bmi2.txt"))));
    const qsizetype at = golden.indexOf(QStringLiteral("Battery Serial Number= 012345"));
    ASSERT_GT(at, 0);
    if (gatewayRun())
        golden.removeAt(at);
    else
        golden[at] = QStringLiteral("Battery Serial Number= 000057");
    EXPECT_EQ(lines, golden);
}

// A point whose flag-1 request fails writes 00000 for its OCV and its R-INT
// (not what BMI 2 answered at that point); its DELTA is still read.
TEST_P(Ocv1Test, FailedPointWritesZerosForOcvAndRint)
{
    bench->update(4, [](bmisim::SimBmi &b) { b.tables[0].erase(110 + 56); });
    ASSERT_EQ(ReadOcvTable1(kTree), ReadoutOutcome::Completed);
    const QStringList lines = CrLfLines(file(QStringLiteral("513")));
    const QStringList golden = CrLfLines(FileBytes(GoldenPath(QStringLiteral("ocv1_sw50_bmi5.txt"))));
    ASSERT_EQ(lines.size(), golden.size());
    const qsizetype ocv = golden.indexOf(QStringLiteral("00007 _056"));
    const qsizetype rint = golden.indexOf(QStringLiteral("00566 _056"));
    ASSERT_GT(ocv, 0);
    ASSERT_GT(rint, ocv);
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], i == ocv || i == rint ? QStringLiteral("00000 _056") : golden[i]) << "line " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(Transports, Ocv1Test, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Gateway" : "Direct"; });

// Over the direct link only one read fails: the report is complete but for
// its line; 373 unanswered with 374 = 48 gives 012288.
TEST_F(TablesTest, DirectReportLeavesOutOnlyWhatFailed)
{
    bench->update(1, [](bmisim::SimBmi &b) { b.variables.erase(317); });
    bench->update(4, [](bmisim::SimBmi &b) {
        b.variables.erase(373);
        b.variables[374].value = 48;
    });
    ASSERT_EQ(ReadOcvTable1Direct(kTree), ReadoutOutcome::Completed);
    QStringList golden2 = CrLfLines(FileBytes(GoldenPath(QStringLiteral("ocv1_sw49_bmi2.txt"))));
    golden2.removeAll(QStringLiteral("SW version= 31HexHex"));
    EXPECT_EQ(CrLfLines(FileBytes(QDir(tableFolder()).filePath(QStringLiteral("OCV-EXTP_1BATT_SN_12345") + kStamp))),
              golden2);
    const QStringList lines5 =
        CrLfLines(FileBytes(QDir(tableFolder()).filePath(QStringLiteral("OCV-EXTP_1BATT_SN_12288") + kStamp)));
    EXPECT_TRUE(lines5.contains(QStringLiteral("Battery Serial Number= 012288")));
}

// Over the gateway a failed battery batch leaves the empty line alone and
// the serial 0; a failed trailer batch ends the file with point 110.
TEST_F(TablesTest, GatewayBatchFailures)
{
    useGateway();
    g_batchCalls = 0;
    SetBmiBatchHooks(failingBatches());
    ASSERT_EQ(ReadOcvTable1(kTree), ReadoutOutcome::Completed);
    EXPECT_EQ(g_batchCalls, 4);

    QStringList golden2 = CrLfLines(FileBytes(GoldenPath(QStringLiteral("ocv1_sw49_bmi2.txt"))));
    const qsizetype from = golden2.indexOf(QStringLiteral("Battery Serial Number= 012345"));
    const qsizetype to = golden2.indexOf(QStringLiteral("R-INT-SMLT-EQZ [DecineMilliOhmTot TenMilliOhmTot]"));
    golden2.remove(from, to - from);
    EXPECT_EQ(CrLfLines(FileBytes(QDir(tableFolder()).filePath(QStringLiteral("OCV-EXTP_1BATT_SN_0") + kStamp))), golden2);

    QStringList golden5 = CrLfLines(FileBytes(GoldenPath(QStringLiteral("ocv1_sw50_bmi5.txt"))));
    golden5.remove(golden5.indexOf(QStringLiteral("00620 _110")) + 1, 20);
    EXPECT_EQ(CrLfLines(FileBytes(QDir(tableFolder()).filePath(QStringLiteral("OCV-EXTP_1BATT_SN_513") + kStamp))), golden5);
}

// A single-BMI system: index 0 once, two blanks before "voltage" and a
// blank after the DELTA header; over the gateway the bar has ten steps.
TEST_F(TablesTest, SingleBmiReportForms)
{
    MultiBmiSystem = false;
    bench->addBmi(ReadoutBmi(0, 77, 50));
    BmiSwVersion[0] = 50;
    useGateway();
    ASSERT_EQ(ReadOcvTable1(kTree), ReadoutOutcome::Completed);
    EXPECT_EQ(requests(0).size(), 246);
    EXPECT_TRUE(requests(1).isEmpty());
    const QStringList lines =
        CrLfLines(FileBytes(QDir(tableFolder()).filePath(QStringLiteral("OCV-EXTP_1BATT_SN_77") + kStamp)));
    ASSERT_EQ(lines.size(), 374);
    EXPECT_EQ(lines[0], QStringLiteral("BMI1 OCV-EXTRPAPOLATED-DATA1  voltage [dV]"));
    EXPECT_EQ(lines[112], QStringLiteral("DELTA [DecineMicroPercentualeTot TenMicroPercentageTot] "));
    EXPECT_EQ(wait.calls.mid(2, 1), QStringList{QStringLiteral("step 1/10")});
    EXPECT_EQ(wait.calls.last(), QStringLiteral("close"));
}

} // namespace
} // namespace tarvo::test

namespace tarvo::test {
namespace {

// A file that cannot be opened over the gateway: one critical message
// naming it, and the run ends in order: the wait window closed, the busy
// flag given back, the next BMI not visited.
TEST_F(TablesTest, GatewayReportEndsInOrderWhenItsFileCannotBeOpened)
{
    useGateway();
    ASSERT_TRUE(QDir().mkpath(QDir(tableFolder()).filePath(QStringLiteral("OCV-EXTP_1BATT_SN_12345") + kStamp)));
    EXPECT_EQ(ReadOcvTable1(kTree), ReadoutOutcome::Failed);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Error);
    EXPECT_TRUE(dialogs->shown[0].text.startsWith(QStringLiteral("Cannot open the file '") +
                                                  QDir(tableFolder()).filePath(QStringLiteral("OCV-EXTP_1BATT_SN_12345") + kStamp)))
        << dialogs->shown[0].text;
    EXPECT_EQ(wait.calls.last(), QStringLiteral("close"));
    EXPECT_FALSE(wait.shown);
    EXPECT_FALSE(CommBusy);
    EXPECT_TRUE(requests(4).isEmpty());
    EXPECT_EQ(requests(1, 16).size(), 16); // the battery batch and the selection
}

} // namespace
} // namespace tarvo::test
