// The acquisition's sample readers against the simulated bench, alone and in
// whole runs on real timers with the time of day held still: the file byte
// for byte, a silent BMI, the refresh of the list, Stop inside a delayed
// answer, the link reopened after many mismatching answers, and over the
// gateway a failed set, an unanswered request and a row without variable.

#include "acquisition/acqdatafile.h"
#include "acquisition/acqrun.h"
#include "acquisition/acqsamplers.h"
#include "acquisition/listmodel.h"
#include "bmi/bmibatch.h"
#include "bmi/bmiidentity.h"

#include "acq_bench.h"
#include "acq_benchrun.h"
#include "acqsim.h"

#include <QFile>

#include <stdexcept>

namespace tarvo::test {
namespace {

using bmisim::BenchConfig;

// The line a sampler writes into, without a run: the texts, whether each
// was counted, and a stop the test sets (also from inside a cell's wait).
class RecordingLine : public AcqSampleLine {
public:
    QStringList texts;
    std::vector<bool> counted;
    bool stop = false;
    bool refresh = false;
    std::function<void()> onCell;

    bool StopRequested() const override { return stop; }
    bool Refresh() const override { return refresh; }
    void WriteCell(const QString &text, bool isCounted) override
    {
        texts << text;
        counted.push_back(isCounted);
        if (onCell)
            onCell();
    }
};

// Rows named as a BMI window's drop names them: "1 - Vbat" gives "Vbat".
void dropRow(MultiBmiList &list, const QString &page, const QString &name, const QString &tag)
{
    list.DropRows(DraggedRows{page, {{QStringLiteral("1 - ") + name, tag, {}, {}, {}}}});
}

// Two BMIs, 1 and 3, each with a mean temperature (463, shown "12.5") and a
// sensor temperature (521, "-0.3").
class SampleBench : public AcqBenchTest {
protected:
    void configure(BenchConfig &config) override
    {
        for (const int n : {1, 3})
            config.bmis.push_back(BenchBmi(n, {{463, 125}, {521, -3}, {375, 1536}, {376, 12}, {377, 7}}));
    }
    void SetUp() override
    {
        AcqBenchTest::SetUp();
        if (HasFatalFailure())
            return;
        SetClockSeam(clock);
        list.SetBmiColumns({1, 3});
        dropRow(list, QStringLiteral("REALTIME"), QStringLiteral("Vbat"), QStringLiteral("H0463"));
        dropRow(list, QStringLiteral("REALTIME"), QStringLiteral("Ibat"), QStringLiteral("H0521"));
        settings.filePath = dir.file(QStringLiteral("run.txt"));
        settings.spaceLimit = Fixed4(30);
        settings.periodSeconds = 1;
        settings.layout = AcqLayoutOfList(list);
    }
    void TearDown() override
    {
        SetClockSeam(nullptr);
        SetBmiBatchHooks({});
        AcqBenchTest::TearDown();
    }

    // A run of `sampler` until `samples` samples are written, then Stop.
    void runSamples(AcqSampler &sampler, int samples)
    {
        AcqRun run(host, sampler, settings);
        host.run = &run;
        run.Start();
        ASSERT_TRUE(host.runUntil([&] { return run.samples() >= samples; }));
        EXPECT_EQ(run.samples(), samples);
        run.Stop();
        ASSERT_TRUE(host.ended);
        bytesWritten = run.bytesWritten();
        host.run = nullptr;
    }
    QByteArray file() const { return ReadFileBytes(settings.filePath); }
    // Bytes as text, so that a difference shows readably.
    static QString Bytes(const QByteArray &bytes) { return QString::fromLatin1(bytes); }

    std::shared_ptr<FixedWallClock> clock = std::make_shared<FixedWallClock>();
    MultiBmiList list{ListKind::Acquisition};
    AcqRunSettings settings;
    TimerRunHost host;
    std::int64_t bytesWritten = 0;
};

const QByteArray kColumnLine = "Time\tBMI 1-Vbat\tBMI 3-Vbat\tBMI 1-Ibat\tBMI 3-Ibat\t\r\n";

TEST_F(SampleBench, ADirectRunWithASilentBmiWritesItsFileByteForByte)
{
    // The description lines carry what the identity read found: BMI serial
    // (350), software (317, 331, 713, 637..639), battery ID (368..372) and
    // battery serial (373, 374).
    bool abort = false;
    BmiReadIdentity(1, abort);
    BmiReadIdentity(3, abort);
    settings.descriptions = AcqDescriptionLines((1u << 1) | (1u << 3));
    host.endComment = QStringLiteral("three samples");
    bench->setFault(2, bmisim::Fault::Silent); // BMI 3

    SampleDirect sampler(list);
    runSamples(sampler, 3);

    const QByteArray line = "10:00:00\t12.5\t[no CAN response]\t-0.3\t[no CAN response]\t\r\n";
    EXPECT_EQ(Bytes(file()), Bytes(QByteArray("TARVOmonitor - Data acquisition -     Start acquisition date -> 02/01/2026\r\n"
                                 "\r\n"
                                 "\r\n"
                                 "\r\n"
                                 " BMI1 -s/n 04001, sw 3.1.7 with date 15/06/2011 -Battery ID 30X12340506.07, s/n 00101 \r\n"
                                 " BMI3 -s/n 04003, sw 3.1.7 with date 15/06/2011 -Battery ID 30X12340506.07, s/n 00103 \r\n"
                                 "\r\n") +
                                kColumnLine + line + line + line + "three samples\r\n\r\n"));
    // 86 for the header; a sample 20 + 5 + 18 + 5 + 18 + 2.
    EXPECT_EQ(bytesWritten, 86 + 3 * 68);
    // Refresh off: the good cells stay as they were, the silent BMI's are red.
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(list.Cell(row, 0).text, QStringLiteral(" "));
        EXPECT_EQ(list.Cell(row, 1).text, QStringLiteral("[no CAN response]"));
        EXPECT_EQ(list.Cell(row, 1).colour, CellColour::Red);
    }
}

TEST_F(SampleBench, RefreshCopiesGoodCellsInBlackAndFailedOnesAreRedInEveryRow)
{
    bench->setFault(2, bmisim::Fault::Silent);
    dropRow(list, QStringLiteral("REALTIME"), QStringLiteral("NOT USED"), QStringLiteral("H0522"));
    list.SetCell(0, 0, ListCell{QStringLiteral("old"), CellColour::Red, QStringLiteral("tip")});
    SampleDirect sampler(list);
    for (const bool refresh : {false, true}) {
        SCOPED_TRACE(refresh);
        RecordingLine line;
        line.refresh = refresh;
        sampler.ReadCells(line);
        // The BMI lacks 522: "[invalid handle]"; one text per cell.
        EXPECT_EQ(line.texts, (QStringList{"12.5", "[no CAN response]", "-0.3", "[no CAN response]",
                                           "[invalid handle]", "[no CAN response]"}));
        EXPECT_EQ(list.Cell(0, 0).text, refresh ? QStringLiteral("12.5") : QStringLiteral("old"));
        EXPECT_EQ(list.Cell(0, 0).colour, refresh ? CellColour::Black : CellColour::Red);
        EXPECT_EQ(list.Cell(0, 0).toolTip, QStringLiteral("tip")); // no tooltip of its own
        EXPECT_EQ(list.Cell(2, 1).text, QStringLiteral("[no CAN response]")); // "NOT USED" too
        EXPECT_EQ(list.Cell(2, 1).colour, CellColour::Red);
    }
    EXPECT_EQ(sampler.reopenCount(), 0);
}

TEST_F(SampleBench, CodedValuesKeepTheirNumberAndTheLastValueIsNotStored)
{
    // 378 (charger kind) has a coded text in the read cycle, not here.
    bench->update(0, [](bmisim::SimBmi &b) { b.variables[378] = bmisim::SimVariable{bmisim::kTypeU8, 1, 0, 2}; });
    MultiBmiList one{ListKind::Acquisition};
    one.SetBmiColumns({1});
    ASSERT_TRUE(one.CaricaItem(QStringLiteral("H0378"), 2));
    const BmiVarPtr var = one.VariableOfRow(0);
    ASSERT_TRUE(var);
    var->BMIvarLastValue = Fixed4(77);
    FormatBmiIndex = 0;
    const QString plain = var->BuildOutput(Fixed4(1)).value_or(QString());
    QString coded = plain;
    SpecialValueText(378, coded);
    ASSERT_NE(plain, coded) << "378 must have a coded text for this test";

    SampleDirect sampler(one);
    RecordingLine line;
    sampler.ReadCells(line);
    EXPECT_EQ(line.texts, QStringList{plain});
    EXPECT_EQ(var->BMIvarLastValue, Fixed4(77));
}

TEST_F(SampleBench, StopInsideADelayedAnswerEndsTheLineAndTheStoppedSampleIsNotCounted)
{
    host.endComment = QStringLiteral("stopped");
    SampleDirect sampler(list);
    AcqRun run(host, sampler, settings);
    host.run = &run;
    run.Start();
    ASSERT_TRUE(host.runUntil([&] { return run.samples() >= 2; }));
    // From the third sample on BMI 3 answers late; Stop comes while the
    // program waits for it.
    bench->setAnswerDelay(2, 1500);
    SynchTimeMs = 3000;
    bench->clearSeen();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (readRequests().contains(QStringLiteral("3:463")) && !run.stopRequested()) {
            EXPECT_TRUE(run.sampling());
            run.Stop();
            EXPECT_EQ(host.commentsAsked, 0); // the rest waits for the sample
        }
    });
    watch.start(2);
    ASSERT_TRUE(host.runUntil([] { return false; }, 20000));
    EXPECT_EQ(host.commentsAsked, 1);
    EXPECT_EQ(run.samples(), 2);
    EXPECT_EQ(run.bytesWritten(), 86 + 2 * 42);
    // No cell after the stop: the late answer is not written, nor anything
    // after it; the line is whole and the comment stands on its own line.
    EXPECT_EQ(readRequests(), (QStringList{"1:463", "3:463"}));
    const QByteArray line = "10:00:00\t12.5\t12.5\t-0.3\t-0.3\t\r\n";
    EXPECT_TRUE(file().endsWith(kColumnLine + line + line + "10:00:00\t12.5\t\r\nstopped\r\n\r\n")) << file().toStdString();
    host.run = nullptr;
}

TEST_F(SampleBench, MoreThanTenMismatchingAnswersReopenTheLinkOnceAfterTheSample)
{
    for (const int index : {0, 2})
        bench->update(index, [](bmisim::SimBmi &b) {
            for (const std::uint16_t h : {522, 523, 518, 625})
                b.variables[h] = bmisim::SimVariable{bmisim::kTypeS16, 1, 0, 2};
            b.fault = bmisim::Fault::WrongHandle;
        });
    const QString mismatch = QStringLiteral("[received BMI ID or handle unmatch]");
    // Rows of 2 BMIs: 5 rows give 10 such cells (no reopen), 6 give 12.
    for (const auto &[rows, reopens] : std::vector<std::pair<int, int>>{{5, 0}, {6, 1}}) {
        SCOPED_TRACE(rows);
        MultiBmiList grid{ListKind::Acquisition};
        grid.SetBmiColumns({1, 3});
        const char *keys[] = {"H0463", "H0521", "H0522", "H0523", "H0518", "H0625"};
        for (int r = 0; r < rows; ++r)
            ASSERT_TRUE(grid.CaricaItem(QString::fromLatin1(keys[r]), 1));
        SampleDirect sampler(grid);
        RecordingLine line;
        sampler.ReadCells(line);
        EXPECT_EQ(line.texts, QStringList(QList<QString>(2 * rows, mismatch)));
        EXPECT_EQ(sampler.lastKindZeroCount(), 2 * rows);
        EXPECT_EQ(sampler.reopenCount(), reopens);
    }
}

// ---- Over the gateway ------------------------------------------------------------------

class GatewaySampleBench : public SampleBench {
protected:
    bool overGateway() const override { return true; }
};

TEST_F(GatewaySampleBench, ARunWritesOneTextPerCellThroughFailedSetsUnansweredAndMissingRequests)
{
    // BMI 3 lacks 521: its request is answered "invalid handle" (no value).
    bench->update(2, [](bmisim::SimBmi &b) { b.variables.erase(521); });
    // A row whose variable no page holds asks nothing: "[error]".
    dropRow(list, QStringLiteral("BMIHWTEST"), QStringLiteral("Odd"), QStringLiteral("H0600"));
    settings.layout = AcqLayoutOfList(list);
    host.endComment = QStringLiteral("gateway");

    // The second sample's exchange fails as a whole.
    SampleBatched batched(list, false);
    class Second : public AcqSampler {
    public:
        explicit Second(AcqSampler &inner) : m_inner(inner) {}
        int n = 0;
        void ReadCells(AcqSampleLine &line) override
        {
            if (++n == 2)
                SetBmiBatchHooks(BmiBatchHooks{{}, [](clsDictionary &) { return false; }, {}, {}});
            else
                SetBmiBatchHooks({});
            m_inner.ReadCells(line);
        }

    private:
        AcqSampler &m_inner;
    } sampler(batched);
    runSamples(sampler, 3);

    const QByteArray good = "10:00:00\t12.5\t12.5\t-0.3\t[invalid handle]\t[error]\t[error]\t\r\n";
    const QByteArray failed = "10:00:00\t" + QByteArray("[CAN reception error]\t").repeated(6) + "\r\n";
    EXPECT_EQ(Bytes(file()), Bytes("TARVOmonitor - Data acquisition -     Start acquisition date -> 02/01/2026\r\n"
                      "\r\n\r\n\r\n\r\n"
                      "Time\tBMI 1-Vbat\tBMI 3-Vbat\tBMI 1-Ibat\tBMI 3-Ibat\tBMI 1-Odd\tBMI 3-Odd\t\r\n" +
                                    good + failed + good + "gateway\r\n\r\n"));
    // Header 5 + 31 + 2 + 6 column entries (11 + 11 + 11 + 11 + 10 + 10) + 4;
    // the unanswered request's text is written but not counted.
    const int header = 5 + 31 + 2 + 64 + 4;
    const int goodLine = 20 + 5 + 5 + 5 + 8 + 8 + 2;
    const int failedLine = 20 + 6 * 22 + 2;
    EXPECT_EQ(bytesWritten, header + 2 * goodLine + failedLine);
    // The failed set's text in the colour the cell had.
    EXPECT_EQ(list.Cell(1, 1).text, QStringLiteral("[CAN reception error]"));
    EXPECT_EQ(list.Cell(1, 1).colour, CellColour::Black);
    EXPECT_EQ(list.Cell(2, 0).text, QStringLiteral("[error]"));
    EXPECT_EQ(list.Cell(2, 0).colour, CellColour::Red);
    EXPECT_EQ(batched.lastStats().exchanges, 1);
}

TEST_F(GatewaySampleBench, PackedSetsNeverSplitACellAndRowByRowSendsOneSetPerRow)
{
    // A composite of two parts (3 requests a cell) and two simple rows on 2
    // BMIs.
    MultiBmiList grid{ListKind::Acquisition};
    grid.SetBmiColumns({1, 3});
    ASSERT_TRUE(grid.CaricaItem(QStringLiteral("H0375"), 2));
    for (const char *key : {"H0463", "H0521"})
        ASSERT_TRUE(grid.CaricaItem(QString::fromLatin1(key), 1));
    for (const bool rowByRow : {false, true}) {
        SCOPED_TRACE(rowByRow);
        gateway.clearReceived();
        SampleBatched sampler(grid, rowByRow);
        RecordingLine line;
        sampler.ReadCells(line);
        EXPECT_EQ(line.texts.size(), 6);
        EXPECT_EQ(line.texts.mid(2), (QStringList{"12.5", "12.5", "-0.3", "-0.3"}));
        const std::vector<int> expected = rowByRow ? std::vector<int>{6, 2, 2} : std::vector<int>{10};
        EXPECT_EQ(recordsPerMessage(), expected);
    }
}

TEST_F(GatewaySampleBench, AnUnansweredRequestIsWrittenUncountedAndLeavesTheCell)
{
    bench->update(2, [](bmisim::SimBmi &b) { b.variables.erase(521); });
    list.SetCell(1, 1, ListCell{QStringLiteral("kept"), CellColour::Black, QStringLiteral("tip")});
    SampleBatched sampler(list, false);
    RecordingLine line;
    line.refresh = true;
    sampler.ReadCells(line);
    EXPECT_EQ(line.texts, (QStringList{"12.5", "12.5", "-0.3", "[invalid handle]"}));
    EXPECT_EQ(line.counted, (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(list.Cell(1, 1).text, QStringLiteral("kept"));
    EXPECT_EQ(list.Cell(1, 0).text, QStringLiteral("-0.3")); // refresh on
}

TEST_F(GatewaySampleBench, AFailureOfTheProcedureIsSaidAndTheLineKeepsItsColumns)
{
    SampleBatched sampler(list, true);
    int sets = 0;
    SetBmiBatchHooks(BmiBatchHooks{{}, [&sets](clsDictionary &) -> bool {
                                       if (++sets == 2)
                                           throw std::runtime_error("lost the answer");
                                       return false;
                                   }, {}, {}});
    RecordingLine line;
    sampler.ReadCells(line);
    SetBmiBatchHooks({});
    EXPECT_EQ(dialogs->texts(),
              QStringList{"Error: \r\nlost the answer\r\nThe procedure will be terminated!"});
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Error);
    // The first row's set failed as a whole; the second never came back.
    EXPECT_EQ(line.texts, (QStringList{"[CAN reception error]", "[CAN reception error]", "[error]", "[error]"}));
    EXPECT_EQ(sets, 2);
}

TEST_F(GatewaySampleBench, StopEndsTheSampleAfterTheSetUnderWay)
{
    MultiBmiList grid{ListKind::Acquisition};
    grid.SetBmiColumns({1, 3});
    for (const char *key : {"H0463", "H0521"})
        ASSERT_TRUE(grid.CaricaItem(QString::fromLatin1(key), 1));
    SampleBatched sampler(grid, true);
    RecordingLine line;
    line.onCell = [&line] { line.stop = true; };
    gateway.clearReceived();
    sampler.ReadCells(line);
    // The first row's set is written whole, the second is not sent.
    EXPECT_EQ(line.texts, (QStringList{"12.5", "12.5"}));
    EXPECT_EQ(recordsPerMessage(), std::vector<int>{2});
}

} // namespace
} // namespace tarvo::test
