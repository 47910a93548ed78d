// One acquisition run on simulated time: the scheduler, Stop between and
// during samples, a full space, a failing write, a failing start and the
// removable copy.

#include "acquisition/acqrun.h"
#include "acquisition/acqstate.h"
#include "core/globals.h"

#include "acquisition/acqsim.h"
#include "common/testsupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

const QString kSpaceFull =
    QStringLiteral("The available acquisition space is full!\nData acquisition will be stopped now.");

class AcqRunTest : public ::testing::Test {
protected:
    AcqRunTest() : host(*clock)
    {
        m_busy = CommBusy;
        clock->fire = [this](AcqTimer t) {
            if (!run)
                return;
            switch (t) {
            case AcqTimer::Poll:
                run->OnPoll();
                break;
            case AcqTimer::Display:
                run->OnDisplay();
                break;
            case AcqTimer::Period:
                run->OnPeriod();
                break;
            }
        };
        settings.filePath = dir.file(QStringLiteral("run.txt"));
        settings.spaceLimit = Fixed4(30);
        settings.periodSeconds = 3;
        settings.startComment = QStringLiteral("start note");
        settings.layout = AcqLayout{{QStringLiteral("Vbat"), QStringLiteral("Ibat")}, {1, 3}};
        settings.drainLink = [this] { ++drains; };
        sampler.cells = 4;
    }
    ~AcqRunTest() override { CommBusy = m_busy; }

    void start()
    {
        run = std::make_unique<AcqRun>(host, sampler, settings);
        run->Start();
    }
    // Runs the simulated time on to `ms`, or until the run ended.
    void runUntil(std::int64_t ms)
    {
        while (clock->ms < ms && !host.ended)
            clock->advanceTo(std::min(ms, clock->ms + 100));
    }
    // A run at period 0 onto a disk that holds its header, five lines and
    // ten bytes, up to `ms`.
    void runOntoAFullDisk(std::int64_t ms)
    {
        settings.periodSeconds = 0;
        host.endComment = QStringLiteral("end");
        start();
        const qint64 header = QFileInfo(settings.filePath).size();
        FileSizeLimit limit(header + 5 * 31 + 10);
        ASSERT_TRUE(limit.active());
        runUntil(ms);
    }

    TempProgramDir dir;
    ScopedSimClock clock;
    ScopedDialogs dialogs;
    FakeRunHost host;
    FakeSampler sampler;
    AcqRunSettings settings;
    std::unique_ptr<AcqRun> run;
    int drains = 0;

private:
    bool m_busy = false;
};

} // namespace

// ---- The scheduler ---------------------------------------------------------------

TEST_F(AcqRunTest, SamplesStartOnThePeriodsGridWithinOnePoll)
{
    sampler.cells = 1;
    sampler.read = [](int) {
        WaitMs(995); // with the cell's 5 ms: one second a sample
        return QStringLiteral("1");
    };
    start();
    EXPECT_EQ(host.lastInterval[AcqTimer::Poll], 10);
    EXPECT_EQ(host.lastInterval[AcqTimer::Display], 250);
    EXPECT_EQ(host.lastInterval[AcqTimer::Period], 3000);
    runUntil(12500);
    ASSERT_EQ(sampler.starts.size(), 5u);
    EXPECT_EQ(sampler.starts[0], 10); // due at the start: the first poll
    // Due at the period: at once, without waiting for a poll.
    for (size_t k = 1; k < sampler.starts.size(); ++k)
        EXPECT_EQ(sampler.starts[k], std::int64_t(k) * 3000) << k;
    // The poll went back to its 10 ms after each immediate turn.
    EXPECT_EQ(host.lastInterval[AcqTimer::Poll], 10);
    EXPECT_EQ(run->samples(), 5);
}

TEST_F(AcqRunTest, ASampleLongerThanSeveralPeriodsIsFollowedByOneSample)
{
    sampler.cells = 1;
    sampler.read = [](int) {
        WaitMs(6995);
        return QStringLiteral("1");
    };
    start();
    runUntil(21000);
    // Back to back, each as soon as the one before ended its line (5 ms
    // after its last cell): the periods missed during a sample give one
    // sample, not one each.
    ASSERT_EQ(sampler.starts.size(), 3u);
    for (size_t k = 1; k < sampler.starts.size(); ++k)
        EXPECT_EQ(sampler.starts[k], sampler.ends[k - 1] + 5) << k;
    runUntil(30000);
    EXPECT_EQ(sampler.starts.size(), 5u); // 7,010 ms a sample
}

TEST_F(AcqRunTest, PeriodZeroRunsBackToBackAtTheShortestInterval)
{
    EXPECT_EQ(AcqRun::PeriodMs(0), 10);
    EXPECT_EQ(AcqRun::PeriodMs(1), 1000);
    EXPECT_EQ(AcqRun::PeriodMs(3600), 3600000);
    settings.periodSeconds = 0;
    start();
    EXPECT_EQ(host.lastInterval[AcqTimer::Period], 10);
    runUntil(1000);
    // 4 cells and the line's end, 5 ms each, and no poll interval between.
    ASSERT_EQ(sampler.starts.size(), 40u);
    for (size_t k = 1; k < sampler.starts.size(); ++k)
        EXPECT_EQ(sampler.starts[k] - sampler.starts[k - 1], 25) << k;
}

TEST_F(AcqRunTest, AnExchangeHoldingCommBusyDelaysTheSample)
{
    start();
    CommBusy = true; // another part of the program is talking to the BMIs
    clock->at(500, [] { CommBusy = false; });
    runUntil(2000);
    ASSERT_FALSE(sampler.starts.empty());
    EXPECT_GE(sampler.starts[0], 500);
    EXPECT_LE(sampler.starts[0], 510);
    // A sample holds the flag itself and gives it back.
    sampler.onSample = [] { EXPECT_TRUE(CommBusy); };
    runUntil(4000);
    EXPECT_EQ(sampler.starts.size(), 2u);
    EXPECT_FALSE(CommBusy);
}

TEST_F(AcqRunTest, ElapsedTimeIsShownOnceASecond)
{
    start();
    EXPECT_EQ(host.startTime, QStringLiteral("02/01/2026 10:00:00"));
    runUntil(3600);
    EXPECT_EQ(host.elapsed, QStringLiteral("0 days 00:00:03"));
    runUntil(3 * 3600 * 1000 + 1500);
    EXPECT_EQ(host.elapsed, QStringLiteral("0 days 03:00:01"));
}

// ---- Stop ---------------------------------------------------------------------------

TEST_F(AcqRunTest, StopBetweenSamplesEndsAtOnce)
{
    host.endComment = QStringLiteral("done");
    start();
    std::int64_t commentAt = -1;
    host.onAskComment = [&] { commentAt = clock->ms; };
    clock->at(4000, [this] { run->Stop(); });
    runUntil(20000);
    EXPECT_TRUE(host.ended);
    EXPECT_EQ(commentAt, 4000); // no wait for a sample that is not running
    EXPECT_EQ(sampler.starts.size(), 2u);
    EXPECT_EQ(run->samples(), 2);
    EXPECT_FALSE(host.stopEnabled);
    EXPECT_EQ(drains, 1);
    const QByteArray file = ReadFileBytes(settings.filePath);
    EXPECT_EQ(DataLines(file).size(), 2);
    EXPECT_TRUE(file.endsWith("\t\r\ndone\r\n\r\n"));
    run->Unload();
    EXPECT_FALSE(host.anyTimerActive());
    EXPECT_FALSE(CommBusy);
}

TEST_F(AcqRunTest, StopInsideADelayedAnswerFinishesTheLineThenStops)
{
    host.endComment = QStringLiteral("stopped");
    sampler.read = [this](int cell) {
        // The third sample's second cell waits long for its answer.
        if (sampler.starts.size() == 3 && cell == 1)
            WaitMs(2000);
        return QStringLiteral("12.5");
    };
    bool sampledWhenAsked = true;
    host.onAskComment = [&] { sampledWhenAsked = run->sampling(); };
    start();
    clock->at(6500, [this] {
        ASSERT_TRUE(run->sampling());
        run->Stop();
        // Only the request: timers off, button off, the rest after the sample.
        EXPECT_TRUE(run->stopRequested());
        EXPECT_FALSE(host.stopEnabled);
        EXPECT_EQ(host.commentsAsked, 0);
    });
    runUntil(20000);
    EXPECT_TRUE(host.ended);
    EXPECT_EQ(host.commentsAsked, 1);
    EXPECT_FALSE(sampledWhenAsked);
    EXPECT_EQ(sampler.starts.size(), 3u);
    EXPECT_EQ(run->samples(), 2); // the stopped sample is not counted
    EXPECT_EQ(run->bytesWritten(), 86 + 2 * 42);

    const QByteArray file = ReadFileBytes(settings.filePath);
    const QList<QByteArray> lines = DataLines(file);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[2], QByteArray("10:00:06\t12.5\t\r")); // the cell read before the stop
    EXPECT_TRUE(file.endsWith("10:00:06\t12.5\t\r\nstopped\r\n\r\n"));
}

TEST_F(AcqRunTest, ARunOnAFixedClockWritesItsFileByteForByte)
{
    settings.periodSeconds = 1;
    settings.startComment = QStringLiteral("bench, BMIs 1 and 3");
    settings.descriptions = {QStringLiteral(" BMI1 -first "), QStringLiteral(" BMI3 -third ")};
    sampler.read = [](int cell) {
        const char *texts[] = {"12.5", "-0.3", "[no CAN response]", "7"};
        return QString::fromLatin1(texts[cell]);
    };
    host.endComment = QStringLiteral("three samples");
    start();
    clock->at(2500, [this] { run->Stop(); });
    runUntil(5000);
    ASSERT_TRUE(host.ended);
    EXPECT_EQ(ReadFileBytes(settings.filePath),
              QByteArray("TARVOmonitor - Data acquisition -     Start acquisition date -> 02/01/2026\r\n"
                         "\r\n"
                         "bench, BMIs 1 and 3\r\n"
                         "\r\n"
                         " BMI1 -first \r\n"
                         " BMI3 -third \r\n"
                         "\r\n"
                         "Time\tBMI 1-Vbat\tBMI 3-Vbat\tBMI 1-Ibat\tBMI 3-Ibat\t\r\n"
                         "10:00:00\t12.5\t-0.3\t[no CAN response]\t7\t\r\n"
                         "10:00:01\t12.5\t-0.3\t[no CAN response]\t7\t\r\n"
                         "10:00:02\t12.5\t-0.3\t[no CAN response]\t7\t\r\n"
                         "three samples\r\n"
                         "\r\n"));
    // 86 for the header and 20 + 5 + 5 + 18 + 2 + 2 = 52 a sample.
    EXPECT_EQ(run->bytesWritten(), 86 + 3 * 52);
    EXPECT_EQ(host.dataStatus, QStringLiteral("3 samples - 0.2 Kb"));
}

TEST_F(AcqRunTest, SecondStopAndLateTimersChangeNothing)
{
    start();
    clock->at(100, [this] {
        run->Stop();
        run->Stop();
        run->OnPeriod();
        run->OnPoll();
    });
    runUntil(5000);
    EXPECT_EQ(host.commentsAsked, 1);
    EXPECT_EQ(sampler.starts.size(), 1u);
}

// ---- Space full ---------------------------------------------------------------------

TEST_F(AcqRunTest, ARemovableLimitStopsBeforeTheCountWouldPassIt)
{
    QDir(dir.path()).mkdir(QStringLiteral("usb"));
    settings.removable = true;
    settings.spaceLimit = Fixed4(10000);
    settings.periodSeconds = 0;
    settings.copyTarget = dir.file(QStringLiteral("usb/run.txt"));
    host.endComment = QStringLiteral("full");
    start();
    EXPECT_EQ(run->headerSize(), 86);
    EXPECT_EQ(host.spaceMax, 1000);
    runUntil(600000);
    ASSERT_TRUE(host.ended);
    EXPECT_EQ(run->samples(), 236);
    EXPECT_EQ(run->bytesWritten(), 9998); // 9,998 + 42 > 10,000
    EXPECT_EQ(host.dataStatus, QStringLiteral("236 samples - 9,998 byte"));
    EXPECT_EQ(host.spaceValue, 1000);
    EXPECT_EQ(host.spaceTooltip, QStringLiteral("9,998 byte of 10,000 byte"));
    EXPECT_EQ(dialogs->texts(),
              QStringList({kSpaceFull, QStringLiteral("Data correctly saved into floppy disk!")}));
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Warning);

    const QByteArray file = ReadFileBytes(settings.filePath);
    EXPECT_EQ(DataLines(file).size(), 236);
    EXPECT_TRUE(file.endsWith("\t\r\nfull\r\n\r\n"));
    EXPECT_EQ(ReadFileBytes(settings.copyTarget), file);
}

TEST_F(AcqRunTest, TheEstimateIsMadeOnceAtTheFirstSample)
{
    settings.removable = true;
    settings.spaceLimit = Fixed4(100000);
    settings.periodSeconds = 1;
    settings.copyTarget = dir.file(QStringLiteral("copy.txt"));
    start();
    runUntil(100);
    // (100000 − 128) bytes × (1000 + 25) ms / 42 bytes = 2,437.35 s: the
    // first sample took four cells and the line's end, 5 ms each.
    EXPECT_EQ(host.estimate, QStringLiteral("00:40:37"));
    runUntil(5000);
    EXPECT_EQ(host.estimate, QStringLiteral("00:40:37"));
}

// ---- Failures -----------------------------------------------------------------------

TEST_F(AcqRunTest, AFailingStartClosesTheFileAndEndsTheRun)
{
    settings.filePath = dir.file(QStringLiteral("missing/run.txt"));
    start();
    EXPECT_TRUE(host.ended);
    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("Error while starting acquisition!")});
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Error);
    EXPECT_FALSE(host.anyTimerActive());
    EXPECT_FALSE(run->running());
    runUntil(1000);
    EXPECT_TRUE(sampler.starts.empty());
}

TEST_F(AcqRunTest, AFailingWriteStopsTheRunWithTheFilesName)
{
    runOntoAFullDisk(10000);
    ASSERT_TRUE(host.ended);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Error);
    EXPECT_TRUE(dialogs->shown[0].text.contains(settings.filePath)) << dialogs->shown[0].text;
    EXPECT_EQ(host.commentsAsked, 1);
    EXPECT_EQ(sampler.starts.size(), 6u);
    // Every counted sample is in the file, in whole lines; the end comment
    // went in where it still fitted.
    const QByteArray file = ReadFileBytes(settings.filePath);
    EXPECT_EQ(run->samples(), 5);
    EXPECT_EQ(DataLines(file).size(), 5);
    EXPECT_TRUE(file.endsWith("\r\nend\r\n\r\n"));
}

TEST_F(AcqRunTest, ARemovableTargetThatWentAwayKeepsTheFileInTheProgramFolder)
{
    settings.removable = true;
    settings.spaceLimit = Fixed4(100000);
    settings.copyTarget = dir.file(QStringLiteral("usb/run.txt")); // no such folder
    start();
    clock->at(1000, [this] { run->Stop(); });
    runUntil(5000);
    ASSERT_TRUE(host.ended);
    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("Error while exporting data file into floppy disk!\n"
                                                           "A copy of the file is located into the default folder.")});
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Error);
    EXPECT_EQ(DataLines(ReadFileBytes(settings.filePath)).size(), 1);
}

TEST_F(AcqRunTest, SettingsOfTheSharedState)
{
    const QString dataDir = AcqDataDir, last = LastAcqFile;
    const Fixed4 limit = DataSpaceLimit;
    const bool removable = AcqToRemovable;
    const QString comment = AcqStartComment;

    AcqDataDir = dir.file(QStringLiteral("data/"));
    LastAcqFile = QStringLiteral("x.txt");
    DataSpaceLimit = Fixed4(1234);
    AcqStartComment = QStringLiteral("note");
    const AcqLayout layout{{QStringLiteral("Vbat")}, {2}};

    AcqToRemovable = false;
    AcqRunSettings disk = AcqRunSettingsFromState(7, true, 1u << 4, layout);
    EXPECT_EQ(disk.filePath, AcqDataDir + QStringLiteral("x.txt"));
    EXPECT_TRUE(disk.copyTarget.isEmpty());
    EXPECT_EQ(disk.periodSeconds, 7);
    EXPECT_TRUE(disk.refresh);
    EXPECT_EQ(disk.spaceLimit, Fixed4(1234));
    EXPECT_EQ(disk.startComment, QStringLiteral("note"));
    EXPECT_EQ(disk.descriptions.size(), 1);
    EXPECT_TRUE(disk.descriptions[0].startsWith(QStringLiteral(" BMI4 ")));
    EXPECT_EQ(disk.layout.bmiNumbers, std::vector<int>{2});

    AcqToRemovable = true;
    AcqRunSettings usb = AcqRunSettingsFromState(3, false, 1, layout);
    EXPECT_EQ(usb.filePath, dir.file(QStringLiteral("x.txt")));
    EXPECT_EQ(usb.copyTarget, AcqDataDir + QStringLiteral("x.txt"));
    EXPECT_TRUE(usb.removable);

    AcqDataDir = dataDir;
    LastAcqFile = last;
    DataSpaceLimit = limit;
    AcqToRemovable = removable;
    AcqStartComment = comment;
}

// ---- The run's messages stop the sampling first -------------------------------------

namespace {

// Message boxes left up for five seconds, with the events running as they do
// under a real box: the run's timers fire meanwhile. Records how deep boxes
// nest and what the run was doing when each one opened.
class LingeringDialogs : public ScriptedDialogs {
public:
    LingeringDialogs(SimClock &clock, const std::unique_ptr<AcqRun> &run) : m_clock(clock), m_run(run) {}

    struct Opened {
        std::int64_t at;
        bool stopRequested;
        bool anyTimer;
    };
    std::vector<Opened> opened;
    int depth = 0;
    int deepest = 0;

    MsgAnswer messageBox(MsgIcon icon, const QString &text, MsgButtons buttons, MsgAnswer defaultAnswer) override
    {
        bool anyTimer = false;
        for (const auto &[t, timer] : m_clock.timers)
            anyTimer = anyTimer || timer.active;
        opened.push_back({m_clock.ms, m_run && m_run->stopRequested(), anyTimer});
        deepest = std::max(deepest, ++depth);
        const MsgAnswer answer = ScriptedDialogs::messageBox(icon, text, buttons, defaultAnswer);
        // Boxes nested deeper than a few close at once, so that a run that
        // keeps opening them still ends.
        if (depth <= 3)
            m_clock.advanceTo(m_clock.ms + 5000);
        --depth;
        return answer;
    }

private:
    SimClock &m_clock;
    const std::unique_ptr<AcqRun> &m_run;
};

class AcqRunMessageTest : public AcqRunTest {
protected:
    AcqRunMessageTest() { SetDialogSeam(boxes); }
    ~AcqRunMessageTest() override { SetDialogSeam(nullptr); }

    std::shared_ptr<LingeringDialogs> boxes = std::make_shared<LingeringDialogs>(*clock, run);
    // No sample began once the first box of the run was up, and each box
    // opened on a run that takes no more samples.
    void expectNoSampleAfterTheFirstBox() const
    {
        ASSERT_FALSE(boxes->opened.empty());
        EXPECT_EQ(boxes->deepest, 1);
        for (const std::int64_t s : sampler.starts)
            EXPECT_LT(s, boxes->opened[0].at);
        for (const LingeringDialogs::Opened &o : boxes->opened) {
            EXPECT_TRUE(o.stopRequested) << o.at;
            EXPECT_FALSE(o.anyTimer) << o.at;
        }
    }
};

} // namespace

TEST_F(AcqRunMessageTest, AFullSpaceStopsTheSamplingBeforeItsMessage)
{
    QDir(dir.path()).mkdir(QStringLiteral("usb"));
    settings.removable = true;
    settings.spaceLimit = Fixed4(10000);
    settings.copyTarget = dir.file(QStringLiteral("usb/run.txt"));
    host.endComment = QStringLiteral("full");
    for (const int period : {1, 0}) {
        SCOPED_TRACE(period);
        settings.periodSeconds = period;
        boxes->shown.clear();
        boxes->opened.clear();
        boxes->deepest = 0;
        sampler.starts.clear();
        host.ended = false;
        start();
        runUntil(3600 * 1000);
        ASSERT_TRUE(host.ended);
        EXPECT_EQ(boxes->texts(), QStringList({kSpaceFull, QStringLiteral("Data correctly saved into floppy disk!")}));
        expectNoSampleAfterTheFirstBox();
        EXPECT_EQ(run->samples(), 236);
        EXPECT_EQ(sampler.starts.size(), 236u);
        EXPECT_EQ(run->bytesWritten(), 9998); // never past the 10,000 allowed
        const QByteArray file = ReadFileBytes(settings.filePath);
        EXPECT_EQ(DataLines(file).size(), 236);
        EXPECT_EQ(ReadFileBytes(settings.copyTarget), file);
        run->Unload();
    }
}

TEST_F(AcqRunMessageTest, AFailedWriteStopsTheSamplingBeforeItsMessage)
{
    runOntoAFullDisk(60000);
    ASSERT_TRUE(host.ended);
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].icon, MsgIcon::Error);
    expectNoSampleAfterTheFirstBox();
    EXPECT_EQ(host.commentsAsked, 1);
    EXPECT_EQ(sampler.starts.size(), 6u); // the sixth one's line did not fit
    EXPECT_EQ(run->samples(), 5);
    EXPECT_EQ(DataLines(ReadFileBytes(settings.filePath)).size(), 5);
}
