// The readouts from a BMI that answers one and a half frame waits late, with
// and without resends: OCV tables 2 and 3, a current/voltage table, the OCV
// table 1 report (its table points one request each over the direct link and
// over the gateway; some of its variables too) and the life-data-memory
// report. Every value a file holds is the one its own request asked for, or
// the value of a failed request; the BMI that answers in time loses nothing.

#include "acquisition/acq_bench.h"
#include "tablesfixture.h"

#include "tables/datatables.h"
#include "tables/ldmreport.h"
#include "tables/ocvtable1.h"

#include <QFile>

#include <functional>
#include <set>

namespace tarvo::test {
namespace {

const QString kStamp = QStringLiteral("_Date_2026-03-14time09-05.txt");
// BMI 5 first: its late answers come in while BMI 2's first reads wait.
const QStringList kTree = {QStringLiteral("ALL"), QStringLiteral("BMI05"), QStringLiteral("BMI02")};
constexpr int kFrameWaitMs = 60;
constexpr int kLateMs = kFrameWaitMs * 3 / 2;

bool tableRequest(const can_frame &f) { return f.can_dlc == 3 && f.data[1] == 0; }

// The point number of a point line ("03151 _001"), 0 for any other line.
int pointOf(const QString &line)
{
    const qsizetype at = line.indexOf(QStringLiteral(" _"));
    return at > 0 ? line.mid(at + 2).toInt() : 0;
}

// What a failed request leaves in a line: zeros for its values; nothing
// (the line left out) for a variable's line.
QString failedForm(const QString &line, const QString &zero)
{
    if (const qsizetype at = line.indexOf(QStringLiteral(" _")); at > 0)
        return zero + line.mid(at);
    if (line.contains(QLatin1Char('\t')))
        return zero + QLatin1Char('\t') + zero;
    return {};
}

// `actual` is `expected` except that the lines `loose` names may hold what a
// failed request leaves.
void ExpectOwnOrFailed(const QStringList &actual, const QStringList &expected, const QString &zero,
                       const std::function<bool(int)> &loose)
{
    qsizetype j = 0;
    for (int i = 0; i < expected.size(); ++i) {
        if (j < actual.size() && actual[j] == expected[i]) {
            ++j;
            continue;
        }
        if (loose(i)) {
            const QString failed = failedForm(expected[i], zero);
            if (failed.isEmpty())
                continue; // a variable that did not answer leaves its line out
            if (j < actual.size() && actual[j] == failed) {
                ++j;
                continue;
            }
        }
        ADD_FAILURE() << "line " << j + 1 << " holds \"" << (j < actual.size() ? actual[j] : QString()).toStdString()
                      << "\" where \"" << expected[i].toStdString() << "\" (or its failure) belongs";
        return;
    }
    EXPECT_EQ(j, actual.size()) << "lines beyond the expected ones";
}

struct LateCase {
    const char *name;
    bool gateway;
    ReadoutOutcome (*run)(const QStringList &);
    const char *prefix; // of the file names
    const char *zero;   // a failed value as the file writes it
    bool (*late)(const can_frame &request);
    // Lines of the file that a late request may leave failed.
    bool (*loose)(const QStringList &expected, int line);
};

ReadoutOutcome ocv2(const QStringList &keys) { return ReadOcvTable(2, keys); }
ReadoutOutcome ocv3(const QStringList &keys) { return ReadOcvTable(3, keys); }
ReadoutOutcome currVolt2(const QStringList &keys) { return ReadCurrentsVoltagesTable(2, keys); }

bool latePoint(int p) { return (p >= 20 && p <= 23) || p >= 109; }

// Points 20 to 23, 109 and 110 of an OCV table.
bool latePoints(const can_frame &f) { return tableRequest(f) && f.data[0] > 110 && latePoint(f.data[0] - 110); }
bool loosePoints(const QStringList &expected, int line) { return latePoint(pointOf(expected[line])); }

// Pairs 20 to 22 of a current/voltage table, HIGH and LOW (lines 4 + c and
// 116 + c, from 1), and the last request: LOW pair 109.
bool latePair(int c) { return c >= 20 && c <= 22; }
bool latePairs(const can_frame &f)
{
    return tableRequest(f) && (latePair(f.data[0]) || (f.data[0] == 109 && f.data[2] == 0));
}
bool loosePairs(const QStringList &, int line)
{
    return (line >= 3 && line <= 112 && latePair(line - 3)) || (line >= 115 && latePair(line - 115)) || line == 224;
}

// OCV table 1: points 39 to 41 (the end of the first block and the start of
// the second), 109 and 110 with both flags, and three trailer values, the
// last request among them.
const std::set<QString> kLateTrailerLines = {
    QStringLiteral("Cum. int. offset RAM[mAh]= "), QStringLiteral("0001.5000"), QStringLiteral("SOC+intgral off= "),
    QStringLiteral("0095.5000"), QStringLiteral("EOC-KNEE at Time-4"), QStringLiteral("3654")};
bool lateOcv1Point(int p) { return (p >= 39 && p <= 41) || p >= 109; }
bool lateOcv1(const can_frame &f)
{
    if (tableRequest(f))
        return f.data[0] > 110 && f.data[0] <= 220 && lateOcv1Point(f.data[0] - 110);
    const int handle = f.data[0] | f.data[1] << 8;
    return f.can_dlc == 2 && (handle == 619 || handle == 751 || handle == 773);
}
bool looseOcv1(const QStringList &expected, int line)
{
    return lateOcv1Point(pointOf(expected[line])) || kLateTrailerLines.count(expected[line]) > 0;
}

// BMI 2 answers its serial number in time, but not at once.
bool serialRead(const can_frame &f)
{
    const int handle = f.data[0] | f.data[1] << 8;
    return f.can_dlc == 2 && (handle == 373 || handle == 374);
}

const LateCase kCases[] = {
    {"Ocv2", false, ocv2, "OCV-EXTP_2", "0000", latePoints, loosePoints},
    {"Ocv3", false, ocv3, "OCV-EXTP_3", "0000", latePoints, loosePoints},
    {"CurrVolt2", false, currVolt2, "CURR-VOLT_OCV_2", "0000", latePairs, loosePairs},
    {"Ocv1Direct", false, ReadOcvTable1, "OCV-EXTP_1", "00000", lateOcv1, looseOcv1},
    {"Ocv1Gateway", true, ReadOcvTable1, "OCV-EXTP_1", "00000", lateOcv1, looseOcv1},
};

class LateTables : public TablesTest, public ::testing::WithParamInterface<LateCase> {
protected:
    void SetUp() override
    {
        TablesTest::SetUp();
        if (GetParam().gateway)
            useGateway();
        SynchTimeMs = kFrameWaitMs;
    }
    QStringList lines(const QString &serial) const
    {
        return CrLfLines(FileBytes(
            QDir(tableFolder()).filePath(QString::fromLatin1(GetParam().prefix) + QStringLiteral("BATT_SN_") + serial + kStamp)));
    }
};

// BMI 5 answers the chosen requests late; BMI 2 answers everything in time,
// its serial number after 0.6 of a frame wait, so that BMI 5's last late
// answer comes in while BMI 2 waits. The files of a readout in time are the
// measure.
TEST_P(LateTables, EveryValueIsItsOwnRequestsOrAFailedOnes)
{
    const LateCase c = GetParam();
    ASSERT_EQ(c.run(kTree), ReadoutOutcome::Completed);
    const QStringList inTime2 = lines(QStringLiteral("12345"));
    const QStringList inTime5 = lines(QStringLiteral("513"));
    ASSERT_GT(inTime5.size(), 100);

    bench->setRequestHook([late5 = bmisim::LateAnswers(4, kLateMs, c.late),
                           slow2 = bmisim::LateAnswers(1, kFrameWaitMs * 6 / 10, serialRead)](
                              bmisim::SimBmi &bmi, const can_frame &request, std::vector<can_frame> &answers) {
        return late5(bmi, request, answers) || slow2(bmi, request, answers);
    });
    for (const std::int16_t retries : {0, 2}) {
        SCOPED_TRACE(retries);
        BmiRetries = retries;
        ASSERT_EQ(c.run(kTree), ReadoutOutcome::Completed);
        EXPECT_EQ(lines(QStringLiteral("12345")), inTime2);
        ExpectOwnOrFailed(lines(QStringLiteral("513")), inTime5, QString::fromLatin1(c.zero),
                          [&](int line) { return c.loose(inTime5, line); });
    }
}

INSTANTIATE_TEST_SUITE_P(Readouts, LateTables, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LateCase> &info) { return std::string(info.param.name); });

// ---- The life-data-memory report ------------------------------------------------------

const std::vector<std::uint16_t> kLdmHandles{421, 422, 423, 424, 425};

class LateLdm : public AcqBenchTest {
protected:
    void configure(bmisim::BenchConfig &config) override
    {
        for (const int n : {1, 2}) {
            bmisim::SimBmi bmi = bmisim::IdentityBmi(n, 49, 40 + n);
            for (const std::uint16_t h : kLdmHandles)
                bmi.variables[h] = bmisim::SimVariable{bmisim::kTypeU16, 1000 * n + h, 0, 2};
            config.bmis.push_back(bmi);
        }
    }
    void SetUp() override
    {
        AcqBenchTest::SetUp();
        if (HasFatalFailure())
            return;
        pinned = std::make_shared<PinnedNowClock>(ClockSeam(), QDateTime(QDate(2012, 5, 3), QTime(9, 7, 5)));
        SetClockSeam(pinned);
        SetWaitDisplaySeam(&wait);
        SynchTimeMs = kFrameWaitMs;
        QStringList list{QStringLiteral("TARVO MONITOR")};
        for (const std::uint16_t h : kLdmHandles)
            list << QStringLiteral("03 H%1").arg(h, 4, 10, QLatin1Char('0'));
        QFile f(ProgramPath(kLdmValuesList));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((list.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
    }
    void TearDown() override
    {
        SetWaitDisplaySeam(nullptr);
        SetClockSeam(nullptr);
        LdmDumpActive = false;
        LastAcqFile.clear();
        AcqBenchTest::TearDown();
    }
    // The report's records, one per cell.
    QStringList records()
    {
        LdmReportHost host;
        host.rootNodeKeys = {QStringLiteral("BMI01"), QStringLiteral("BMI02")};
        host.presentMask = 0b110;
        host.askApplicationInfo = [] { return LdmVehicleData{QStringLiteral("Bus"), QStringLiteral("1"), QStringLiteral("2")}; };
        host.enableLastFileButton = [] {};
        EXPECT_EQ(SaveLdm(host), LdmOutcome::Saved);
        const QString text = QString::fromLatin1(FileBytes(AcqRootDir() + LastAcqFile));
        const qsizetype start = text.lastIndexOf(QStringLiteral("\r\n\r\n"), text.size() - 3);
        QStringList out = text.mid(start + 4).chopped(2).split(QLatin1Char('\r'), Qt::SkipEmptyParts);
        return out;
    }

    std::shared_ptr<PinnedNowClock> pinned;
    RecordingWait wait;
};

// BMI 1 answers 1.5 frame waits late, BMI 2 in time but not at once (after
// 0.6 of a frame wait), so that BMI 1's late answers come in while BMI 2's
// reads wait: BMI 2's records are all its own values, BMI 1's are its own
// or error texts.
TEST_F(LateLdm, EveryRecordIsItsOwnCellsValueOrAnErrorText)
{
    const QStringList inTime = records();
    ASSERT_EQ(inTime.size(), int(2 * kLdmHandles.size()));
    bench->setAnswerDelay(0, kLateMs);
    bench->setAnswerDelay(1, kFrameWaitMs * 6 / 10);
    for (const std::int16_t retries : {0, 2}) {
        SCOPED_TRACE(retries);
        BmiRetries = retries;
        const QStringList late = records();
        ASSERT_EQ(late.size(), inTime.size());
        for (int i = 0; i < late.size(); ++i) {
            if (inTime[i].startsWith(QStringLiteral("BMI 2-")) || !late[i].startsWith(QLatin1Char('['))) {
                EXPECT_EQ(late[i], inTime[i]) << "record " << i;
            }
        }
    }
}

} // namespace
} // namespace tarvo::test
