// The link with its real drivers against the bench serving the test bus in
// its own thread: the program's waits really wait on the socket.

#include "core/eventlog.h"
#include "core/globals.h"
#include "core/utilities.h"
#include "bmisim/bench.h"
#include "can/canbindings.h"
#include "can/canlink.h"
#include "can/linkui.h"
#include "common/testsupport.h"
#include "cputime.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <linux/can/error.h>
#include <poll.h>

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>

namespace tarvo::test {
namespace {

using bmisim::Bench;
using bmisim::Fault;
using bmisim::SeenFrame;
using bmisim::SimBmi;
using bmisim::SimVariable;
using Clock = std::chrono::steady_clock;

// Keeps every monitor line and counts the activity updates that asked to show a reset, which the
// bus-off test reads.
class RecordingUi : public LinkUi {
public:
    QStringList lines;
    int resets = 0;
    bool monitorWantsLines() const override { return true; }
    void monitorLine(const QString &line) override { lines << line; }
    void showCanActivity(bool, bool showRst) override { resets += showRst ? 1 : 0; }
};

// The frame's length is the number of data bytes given, so callers pass at most 8.
can_frame frame(std::uint32_t id, std::vector<std::uint8_t> data)
{
    can_frame f{};
    f.can_id = id;
    f.can_dlc = std::uint8_t(data.size());
    std::copy(data.begin(), data.end(), f.data);
    return f;
}

// Holds what one CanWaitFrame reported; the data itself lands in the global CanData.
struct Taken {
    bool timedOut = true;
    std::int32_t id = 0;
    std::int16_t length = 0;
};

// One frame wait, lasting at most SynchTimeMs.
Taken waitFrame()
{
    Taken t;
    CanWaitFrame(t.id, t.length, t.timedOut);
    return t;
}

// Runs every test for the Vector codes and for PEAK.
class LinkOverBench : public ::testing::TestWithParam<std::int16_t> {
protected:
    // Two BMIs answer handle 463: index 0 with an unsigned 1234 and index 1 with a signed -5.
    void SetUp() override
    {
        SimBmi first(0), second(1);
        first.variables[463] = {bmisim::kTypeU16, 1234, 0, 2};
        second.variables[463] = {bmisim::kTypeS16, -5, 0, 2};
        bench.addBmi(first);
        bench.addBmi(second);
        std::string error;
        ASSERT_TRUE(bench.start(path, error)) << error;

        // The parameter picks the driver family, and the "unix:" override points it at the bench's
        // socket, both before CanOpen runs.
        CanHardwareType = GetParam();
        CanChannel = 0;
        SystemType = 1;
        SynchTimeMs = 1000;
        IgnoreAccessAnswers = false;
        SetCanInterfaceOverride(QString::fromStdString("unix:" + path));
        SetLinkUiSeam(&ui);
        ASSERT_TRUE(CanOpen()) << "status " << CanStatus;
        // Tests start only once the bench has taken the link's connection.
        ASSERT_TRUE(bench.waitForClients(1, 2000));
    }
    void TearDown() override
    {
        CanClose();
        SetLinkUiSeam(nullptr);
        SetCanInterfaceOverride(QString());
        bench.stop();
    }
    // A read request goes to 0x520 plus the BMI index with the handle low byte first, e.g. 463 =
    // 0x1CF gives 0xCF 0x01.
    bool sendRead(int index, std::uint16_t handle)
    {
        CanData = {std::uint8_t(handle), std::uint8_t(handle >> 8), 0, 0, 0, 0, 0, 0};
        return CanSend(0x520 + index, 2);
    }

    TempProgramDir dir;
    ScopedDialogs dialogs;
    RecordingUi ui;
    QTemporaryDir base;
    const std::string path = (base.path() + QStringLiteral("/bus")).toStdString();
    Bench bench;
};

// The answer comes on 0x530 plus the index, 5 bytes: the handle, the type byte and the 16-bit
// value low byte first, read back as signed so 0xFB 0xFF gives -5.
TEST_P(LinkOverBench, ReadRequestAndItsAnswer)
{
    ASSERT_TRUE(sendRead(1, 463));
    const Taken t = waitFrame();
    ASSERT_FALSE(t.timedOut);
    EXPECT_EQ(t.id, 0x531);
    EXPECT_EQ(t.length, 5);
    EXPECT_EQ(CanData[2], bmisim::kTypeS16);
    EXPECT_EQ(std::int16_t(CanData[3] | CanData[4] << 8), -5);

    SeenFrame request;
    // The bench's own record of the request shows where it came from and that it kept its length
    // of 2.
    ASSERT_TRUE(bench.waitFor([](const SeenFrame &s) { return s.frame.can_id == 0x521; }, 2000, &request));
    EXPECT_EQ(request.source, 1);
    EXPECT_EQ(request.frame.can_dlc, 2);
    EXPECT_EQ(request.frame.data[0], 0xCF);
}

TEST_P(LinkOverBench, WriteThenReadBack)
{
    // A write to 463: type byte, then 0x3039 = 12345 low byte first, 5 bytes in all.
    CanData = {0xCF, 0x01, bmisim::kTypeU16, 0x39, 0x30, 0, 0, 0};
    ASSERT_TRUE(CanSend(0x520, 5));
    Taken t = waitFrame();
    ASSERT_FALSE(t.timedOut);
    EXPECT_EQ(t.id, 0x530);
    // Empties what is waiting before the read, so the next wait takes the read's answer.
    CanFlush(false);
    ASSERT_TRUE(sendRead(0, 463));
    t = waitFrame();
    ASSERT_FALSE(t.timedOut);
    EXPECT_EQ(CanData[3] | CanData[4] << 8, 12345);
}

TEST_P(LinkOverBench, SilentWrongAndLateBmis)
{
    // A silent BMI makes the wait run its whole 300 ms.
    SynchTimeMs = 300;
    bench.setFault(0, Fault::Silent);
    ASSERT_TRUE(sendRead(0, 463));
    auto start = Clock::now();
    EXPECT_TRUE(waitFrame().timedOut);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));

    bench.setFault(0, Fault::WrongHandle);
    ASSERT_TRUE(sendRead(0, 463));
    Taken t = waitFrame();
    ASSERT_FALSE(t.timedOut);
    // With the wrong-handle fault the answer names 464, one past the handle asked for.
    EXPECT_EQ(CanData[0] | CanData[1] << 8, 464);

    bench.setFault(0, Fault::None);
    bench.setAnswerDelay(0, 150);
    SynchTimeMs = 2000;
    ASSERT_TRUE(sendRead(0, 463));
    start = Clock::now();
    t = waitFrame();
    ASSERT_FALSE(t.timedOut);
    // The 150 ms delay is checked with 10 ms of slack below and well under the 2000 ms wait above.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(140));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500));
}

TEST_P(LinkOverBench, OldSoftwareFaultResetAnswerPassesTheFilters)
{
    bench.inject(frame(0x084, {3, 0}));
    const Taken t = waitFrame();
    ASSERT_FALSE(t.timedOut);
    EXPECT_EQ(t.id, 0x084);
    EXPECT_EQ(t.length, 2);
    EXPECT_EQ(CanData[0], 3);
}

TEST_P(LinkOverBench, DrainingFlushLastsWhileFramesKeepComing)
{
    // At 125 kbit/s, 300 eight-byte frames take about 266 ms of bus time, so a draining flush that
    // lasts while frames come runs at least 200 ms and leaves nothing for the 100 ms wait after
    // it.
    SynchTimeMs = 100;
    bench.setBitrate(125000);
    bench.flood(frame(0x531, {1, 2, 3, 4, 5, 6, 7, 8}), 300); // about 266 ms of bus time
    ASSERT_TRUE(bench.waitFor([](const SeenFrame &s) { return s.frame.can_id == 0x531; }, 2000));
    const auto start = Clock::now();
    EXPECT_TRUE(CanFlush(true));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_EQ(bench.seen().size(), 300u);
    EXPECT_TRUE(waitFrame().timedOut);
}

TEST_P(LinkOverBench, RingOverflowOverTheBusIsCountedAndLogged)
{
    // 3000 frames arrive while only CanPoll runs; the ring keeps the newest 1000, so 2000 are
    // counted as overruns and the waits then take frames 2000 to 2999 in order.
    CanRxOverruns = 0;
    for (int n = 0; n < 3000; ++n)
        bench.inject(frame(0x531, {std::uint8_t(n), std::uint8_t(n >> 8)}));
    // Polls without any wait taking a frame, until all have come.
    const auto start = Clock::now();
    // Bounded at 20 s so a link that never reaches the count ends the loop.
    while (CanRxOverruns < 2000 && Clock::now() - start < std::chrono::seconds(20)) {
        CanPoll();
        ::poll(nullptr, 0, 1);
    }
    EXPECT_EQ(CanRxOverruns, 2000);
    for (int n = 2000; n < 3000; ++n) {
        const Taken t = waitFrame();
        ASSERT_FALSE(t.timedOut);
        ASSERT_EQ(CanData[0] | CanData[1] << 8, n);
    }
    // Equal counts in a row are folded into one line with their repetitions,
    // written at the latest when the link closes.
    CanClose();
    // Each log line carries a hex count at characters 11 to 14; a folded line adds count times its
    // repetitions, e.g. a count of 0x0064 (100) repeated 20 times gives 2000.
    const QString overrun = QStringLiteral("CAN: receive buffer overrun, oldest frames lost");
    const QRegularExpression repeated(QStringLiteral(" \\(repeated (\\d+) times\\)$"));
    int lost = 0;
    for (const QString &line : ReadTextFile(ProgramPath(QStringLiteral("CAN_BMI.log")))) {
        const int count = line.mid(11, 4).toInt(nullptr, 16);
        if (line.endsWith(overrun))
            lost += count;
        else if (const QRegularExpressionMatch m = repeated.match(line); m.hasMatch() && line.contains(overrun))
            lost += count * m.captured(1).toInt();
    }
    EXPECT_EQ(lost, 2000);
}

TEST_P(LinkOverBench, AccessExchangeByDirectReads)
{
    // The hook grants level 2 only when the first data byte is 0x5A and 0 otherwise, and the
    // answer on 0x510 carries that level in its first byte.
    bench.setAccessHook([](const can_frame &f) -> std::optional<int> { return f.data[0] == 0x5A ? 2 : 0; });
    CanData = {0x5A, 1, 2, 3, 4, 5, 6, 7};
    ASSERT_TRUE(CanSend(0x500, 8));
    std::int32_t id = 0;
    std::int16_t length = 0;
    bool noFrame = true;
    const auto start = Clock::now();
    bool got = false;
    // Direct reads are polled in a loop for up to 2 s instead of a frame wait.
    while (!got && Clock::now() - start < std::chrono::seconds(2))
        got = CanReadDirect(id, length, noFrame) && id == 0x510;
    ASSERT_TRUE(got);
    EXPECT_EQ(CanData[0], 2);
    // The access code never shows in the monitor.
    ASSERT_FALSE(ui.lines.isEmpty());
    // The monitor line names the access id but not the 0x5A code byte.
    EXPECT_TRUE(ui.lines[0].contains(QStringLiteral("0X500")));
    EXPECT_FALSE(ui.lines[0].contains(QStringLiteral("5A")));
}

TEST_P(LinkOverBench, ReopenKeepsWorking)
{
    // The manual clock is dropped before the real waits, and the bench must see the reopened link
    // connect again before a read.
    ScopedClock manual; // the reopen's pauses pass at once
    CanReopen();
    ASSERT_TRUE(CanIsOpen());
    SetClockSeam(nullptr);
    ASSERT_TRUE(bench.waitForClients(1, 2000));
    ASSERT_TRUE(sendRead(0, 463));
    EXPECT_FALSE(waitFrame().timedOut);
}

// Parameter 3 runs the Vector family and 101 PEAK.
INSTANTIATE_TEST_SUITE_P(Families, LinkOverBench, ::testing::Values(std::int16_t(3), std::int16_t(101)),
                         [](const auto &info) { return info.param == 101 ? "Peak" : "Vector"; });

// Both a bench that has stopped and a link that is closed are checked, in that order.
TEST_P(LinkOverBench, WaitsBlockWhenTheHubIsGoneOrTheLinkIsClosed)
{
    {
        SCOPED_TRACE("hub gone");
        bench.stop();
        expectWaitsBlock();
    }
    {
        SCOPED_TRACE("link closed");
        CanClose();
        expectWaitsBlock();
    }
}

TEST(LinkOverBenchPeak, BusOffFromTheBusResetsTheAdapter)
{
    TempProgramDir dir;
    ScopedDialogs dialogs;
    RecordingUi ui;
    QTemporaryDir base;
    const std::string path = (base.path() + QStringLiteral("/bus")).toStdString();
    Bench bench;
    std::string error;
    ASSERT_TRUE(bench.start(path, error)) << error;
    CanHardwareType = 101;
    SynchTimeMs = 300;
    SetCanInterfaceOverride(QString::fromStdString("unix:" + path));
    SetLinkUiSeam(&ui);
    // Closes the link and clears the seams on every way out, early ASSERT returns included.
    struct Restore {
        ~Restore()
        {
            CanClose();
            SetLinkUiSeam(nullptr);
            SetCanInterfaceOverride(QString());
        }
    } restore;
    // The manual clock covers only the open; the bus-off reset below runs on the real clock.
    ScopedClock manual;
    ASSERT_TRUE(CanOpen());
    ASSERT_TRUE(bench.waitForClients(1, 2000));
    SetClockSeam(nullptr);

    can_frame busOff{};
    // An error frame with the bus-off flag, as SocketCAN reports it.
    busOff.can_id = CAN_ERR_FLAG | CAN_ERR_BUSOFF;
    busOff.can_dlc = CAN_ERR_DLC;
    bench.inject(busOff);
    const auto start = Clock::now();
    EXPECT_TRUE(waitFrame().timedOut);
    EXPECT_EQ(ui.resets, 1);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(990)); // the reset's pause of 1000 ms
}

} // namespace
} // namespace tarvo::test
