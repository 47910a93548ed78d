// The receive ring, the frame wait, the flush and the communication log,
// over the scripted Vector driver and a manual clock.

#include "test_link_fixture.h"

#include "core/numtext.h"

#include <QFile>

#include <algorithm>

namespace tarvo::test {
namespace {

class LinkRing : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        // A fatal failure here stops the test before its body runs, so every LinkRing test starts
        // with an open Vector link over the scripted driver.
        ASSERT_TRUE(openVector());
    }
    // Frame number n: identifier 0x530 + n % 16, data bytes n (low, high).
    void queueNumbered(int first, int count, std::int64_t atMs = 0)
    {
        // The number is coded into the frame so that takeNumbered can read it back. For example, n
        // = 17 gives identifier 0x531 with bytes 0x11, 0x00, and n = 1000 gives 0x538 (1000 % 16 =
        // 8) with bytes 0xE8, 0x03. Identifiers stay within 0x530..0x53F.
        for (int n = first; n < first + count; ++n)
            vec().queueFrame(0x530 + n % 16, {std::uint8_t(n), std::uint8_t(n >> 8)}, atMs);
    }
    // Takes one frame; -1 when the wait timed out.
    int takeNumbered()
    {
        std::int32_t id = 0;
        std::int16_t length = 0;
        bool timedOut = false;
        CanWaitFrame(id, length, timedOut);
        // This rebuilds n from the two bytes CanWaitFrame leaves in CanData. Since `|` binds
        // looser than `<<`, this is low | (high << 8), which is exact for n below 65536.
        return timedOut ? -1 : CanData[0] | CanData[1] << 8;
    }
};

TEST_F(LinkRing, WaitTakesAnUnreadFrameWithoutPollingTheDriver)
{
    vec().queueFrame(0x531, {1, 2, 3});
    CanPoll();
    // The count is taken after the poll, so any driver call made by the wait itself would show as
    // a difference.
    const int callsBefore = vec().receiveCalls;
    const std::int64_t start = now();

    std::int32_t id = 0;
    std::int16_t length = 0;
    bool timedOut = true;
    CanWaitFrame(id, length, timedOut);

    EXPECT_FALSE(timedOut);
    EXPECT_EQ(id, 0x531);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(CanData[2], 3);
    EXPECT_EQ(vec().receiveCalls, callsBefore);
    // An unmoved manual clock proves that the wait took the ring's frame without sleeping at all.
    EXPECT_EQ(now(), start);
}

TEST_F(LinkRing, WaitWithoutTrafficTimesOutAndLeavesItsOutputs)
{
    SynchTimeMs = 1000;
    // The outputs are preset to odd values so the test can prove that a time-out writes none of
    // them.
    CanData = {9, 8, 7, 6, 5, 4, 3, 2};
    std::int32_t id = -7;
    std::int16_t length = -3;
    bool timedOut = false;
    const std::int64_t start = now();

    CanWaitFrame(id, length, timedOut);

    EXPECT_TRUE(timedOut);
    EXPECT_EQ(now() - start, 1001); // "more than SynchTimeMs"
    EXPECT_EQ(id, -7);
    EXPECT_EQ(length, -3);
    EXPECT_EQ(CanData, (std::array<std::uint8_t, 8>{9, 8, 7, 6, 5, 4, 3, 2}));
    // Events ran while it waited, in slices, not in one block.
    EXPECT_GE(clock->eventPasses, 20);
}

TEST_F(LinkRing, WaitSleepsOnTheDriversDescriptor)
{
    // A clock that notes the descriptor every wait slice sleeps on.
    struct FdClock : ManualClock {
        std::vector<int> fds;
        void processEventsFor(int maxMs, int fd) override
        {
            fds.push_back(fd);
            ManualClock::processEventsFor(maxMs, fd);
        }
    };
    auto fdClock = std::make_shared<FdClock>();
    SetClockSeam(fdClock);
    // The scripted driver reports 42 as its descriptor, and each slice of the wait must pass it on
    // to the clock's processEventsFor.
    vec().fd = 42;
    SynchTimeMs = 200;
    std::int32_t id = 0;
    std::int16_t length = 0;
    bool timedOut = false;
    CanWaitFrame(id, length, timedOut);
    // The default clock comes back before any check, so the ASSERT below cannot return early and
    // leave FdClock installed.
    SetClockSeam(nullptr);

    EXPECT_TRUE(timedOut);
    ASSERT_FALSE(fdClock->fds.empty());
    EXPECT_TRUE(std::all_of(fdClock->fds.begin(), fdClock->fds.end(), [](int fd) { return fd == 42; }));
}

TEST_F(LinkRing, WaitReturnsAFrameWhenItComes)
{
    struct Case {
        std::int64_t arrivesAfter;
        bool taken;
    };
    // Frames arrive at 0, 400 and 1000 ms after the wait starts and are taken. The 1500 ms case
    // lies past the end of the wait and must time out instead.
    for (const Case c : {Case{0, true}, Case{400, true}, Case{1000, true}, Case{1500, false}}) {
        SCOPED_TRACE(c.arrivesAfter);
        const std::int64_t start = now();
        // The arrival time is absolute on the manual clock, so the driver only offers the frame
        // once the wait's slices have moved the clock that far.
        queueNumbered(77, 1, start + c.arrivesAfter);
        const int got = takeNumbered();
        if (c.taken) {
            EXPECT_EQ(got, 77);
            // Woken within one slice of the frame's arrival.
            EXPECT_LE(now() - start - c.arrivesAfter, 50);
        } else {
            EXPECT_EQ(got, -1);
            // The late frame stays for the next wait.
            EXPECT_EQ(takeNumbered(), 77);
        }
    }
}

TEST_F(LinkRing, IndexesWrapFromSlot999ToSlot0)
{
    // 999 frames fill slots 0..998. Taking all of them moves the read index to slot 999.
    queueNumbered(0, 999);
    CanPoll();
    for (int n = 0; n < 999; ++n)
        ASSERT_EQ(takeNumbered(), n);
    EXPECT_EQ(CanRxRead, 999);
    // Frames 999, 1000 and 1001 land in slots 999, 0 and 1, so the write index wraps around to 2.
    queueNumbered(999, 3);
    CanPoll();
    EXPECT_EQ(CanRxWrite, 2);
    EXPECT_EQ(takeNumbered(), 999);
    EXPECT_EQ(CanRxRead, 0);
    EXPECT_EQ(takeNumbered(), 1000);
    EXPECT_EQ(takeNumbered(), 1001);
    EXPECT_EQ(CanRxRead, 2);
}

TEST_F(LinkRing, OverflowDropsTheOldestKeepsOrderAndLogsTheLoss)
{
    struct Case {
        int frames;
        int lost;
    };
    // 1000 frames fit exactly. 1001 frames lose the oldest one. 2500 frames lose 1500, which
    // leaves frames 1500..2499 in the ring.
    for (const Case c : {Case{1000, 0}, Case{1001, 1}, Case{2500, 1500}}) {
        SCOPED_TRACE(c.frames);
        // The ring, the log and the overrun count are reset, so each case counts only its own
        // losses.
        CanFlush(false);
        CanLogInit();
        CanRxOverruns = 0;
        queueNumbered(0, c.frames);
        CanPoll();
        EXPECT_EQ(CanRxOverruns, c.lost);
        for (int n = c.lost; n < c.frames; ++n)
            ASSERT_EQ(takeNumbered(), n) << "frames must come oldest first";
        EXPECT_EQ(takeNumbered(), -1);
        if (c.lost == 0)
            EXPECT_TRUE(logEntries().isEmpty());
        else
            EXPECT_EQ(logEntries(), QStringList{Hex4(c.lost) + "H CAN: receive buffer overrun, oldest frames lost"});
    }
}

TEST_F(LinkRing, OverflowAcrossPollsAfterSomeWereTaken)
{
    queueNumbered(0, 1000);
    CanPoll();
    for (int n = 0; n < 10; ++n)
        ASSERT_EQ(takeNumbered(), n);
    // After ten frames are taken, 990 stay unread (10..999). Frames 1000..1009 fill the ten free
    // slots.
    queueNumbered(1000, 25); // 10 fit, 15 push out frames 10..24
    CanPoll();
    EXPECT_EQ(CanRxOverruns, 15);
    // The ring again holds exactly 1000 frames, running from 25 to 1024.
    for (int n = 25; n < 1025; ++n)
        ASSERT_EQ(takeNumbered(), n);
    EXPECT_EQ(takeNumbered(), -1);
}

TEST_F(LinkRing, AccessAnswersAreDroppedByThePollOnlyWhileIgnored)
{
    // With IgnoreAccessAnswers set, the poll drops the 0x510 frame so the wait gets 0x531. Without
    // it, 0x510 comes out first.
    for (const bool ignore : {false, true}) {
        SCOPED_TRACE(ignore);
        IgnoreAccessAnswers = ignore;
        vec().queueFrame(0x510, {1});
        vec().queueFrame(0x531, {2});
        CanPoll();
        std::int32_t id = 0;
        std::int16_t length = 0;
        bool timedOut = false;
        CanWaitFrame(id, length, timedOut);
        EXPECT_EQ(id, ignore ? 0x531 : 0x510);
        // The flush discards whatever the wait left in the ring, so the direct read below sees
        // only the newly queued frame.
        CanFlush(false);

        // The direct read takes it either way.
        vec().queueFrame(0x510, {1});
        bool noFrame = true;
        EXPECT_TRUE(CanReadDirect(id, length, noFrame));
        EXPECT_EQ(id, 0x510);
        EXPECT_FALSE(noFrame);
    }
}

TEST_F(LinkRing, PollSkipsEventsThatAreNotPlainReceivedFrames)
{
    // A remote frame and an event queued with a non-zero fifth argument are both skipped. Only
    // 0x533 reaches the ring.
    vec().queueFrame(0x531, {1}, 0, kVbFlagRemote);
    vec().queueFrame(0x532, {2}, 0, 0, 7);
    vec().queueFrame(0x533, {3});
    CanPoll();
    std::int32_t id = 0;
    std::int16_t length = 0;
    bool timedOut = false;
    CanWaitFrame(id, length, timedOut);
    EXPECT_EQ(id, 0x533);
    // Nothing else went into the ring, so the next wait times out.
    EXPECT_EQ(takeNumbered(), -1);
}

TEST_F(LinkRing, FlushWithoutDrainReturnsAtOnceAndForgetsEarlierFrames)
{
    queueNumbered(1, 5);
    CanPoll();          // five frames in the ring
    queueNumbered(6, 3); // three more waiting in the driver
    const std::int64_t start = now();
    // The call log is cleared so that only the flush's own driver calls are compared below.
    vec().calls.clear();

    EXPECT_TRUE(CanFlush(false));

    EXPECT_EQ(now(), start);
    // The flush makes exactly one driver call and no wait. Still, both the five ring frames and
    // the three driver frames are gone, because the next take times out.
    EXPECT_EQ(vec().calls, std::vector<std::string>{"vbFlushReceiveQueue(5)"});
    EXPECT_EQ(takeNumbered(), -1);
    // A frame queued after the flush still arrives normally.
    queueNumbered(9, 1);
    EXPECT_EQ(takeNumbered(), 9);
}

TEST_F(LinkRing, DrainingFlushLastsOneTimeOutAfterTheLastFrame)
{
    SynchTimeMs = 1000;
    struct Case {
        std::vector<std::int64_t> arrivals;
        std::int64_t lasts;
    };
    // With no arrivals, draining lasts one time-out plus one (1001 ms). With the last frame at
    // 1200 ms, it lasts 1200 + 1001 = 2201 ms, because each frame starts the time-out again.
    for (const Case &c : {Case{{}, 1001}, Case{{0, 300, 600, 900, 1200}, 2201}}) {
        const std::int64_t start = now();
        int n = 0;
        for (const std::int64_t at : c.arrivals)
            queueNumbered(++n, 1, start + at);

        EXPECT_TRUE(CanFlush(true));

        EXPECT_EQ(now() - start, c.lasts);
        // The draining flush took every frame out of the driver.
        EXPECT_EQ(vec().pending(), 0u);
        if (n > 0) {
            // In the second case n is 5, the number of the last frame drained.
            EXPECT_EQ(CanData[0], n); // the last frame taken stays in CanData
        }
    }
}

TEST_F(LinkRing, FlushEmptiesAFullRing)
{
    queueNumbered(0, 1000);
    CanPoll();
    // When the ring is full, the read and write indexes are equal, just as when it is empty. Only
    // the slots' Full flags tell the two states apart.
    ASSERT_EQ(CanRxRead, CanRxWrite); // all 1000 slots unread
    CanFlush(false);
    EXPECT_EQ(takeNumbered(), -1);
    // Flushing clears every slot's Full flag, not just the indexes.
    for (const CanRxSlot &slot : CanRxRing)
        ASSERT_FALSE(slot.Full);
}

TEST_F(LinkRing, FlushingErrorIsLogged)
{
    // Every vbFlushReceiveQueue call is scripted to return status 9.
    vec().status.always("vbFlushReceiveQueue", 9);
    CanFlush(false);
    EXPECT_EQ(CanStatus, 9);
    // The failing status is both kept in CanStatus and logged as four hex digits.
    EXPECT_EQ(logEntries(), QStringList{"0009H CAN: receive/transmit flushing error"});
}

TEST_F(LinkRing, OpenEmptiesTheRing)
{
    queueNumbered(1, 3);
    CanPoll();
    // Opening again resets both indexes to 0 and drops the three frames that were polled.
    ASSERT_TRUE(CanOpen());
    EXPECT_EQ(CanRxRead, 0);
    EXPECT_EQ(CanRxWrite, 0);
    EXPECT_EQ(takeNumbered(), -1);
}

// ---- The communication log ------------------------------------------------

TEST_F(LinkRing, LogHeaderAndLineFormat)
{
    clock->ms = 61 * 1000 + 500; // 10:01:01.5 on the wall clock
    // Starting a log writes the header lines, which leaves nothing in logEntries.
    CanLogInit();
    const QStringList header = logLines();
    ASSERT_GE(header.size(), 3);
    EXPECT_EQ(header[0], "---- CAN_BMI Error Log File");
    EXPECT_EQ(header[1], "---- " + ShortDateText(QDate(2026, 1, 2)));
    EXPECT_EQ(header[2], "");

    struct Case {
        std::int32_t code;
        const char *hex;
    };
    // Each code is written as its low 16 bits in four upper-case hex digits: 3005 gives 0BBD, -1
    // gives FFFF, and 0x12345 gives 2345.
    for (const Case c : {Case{0, "0000"}, Case{3005, "0BBD"}, Case{-1, "FFFF"}, Case{0x12345, "2345"}})
        CanLogError(QStringLiteral("CAN: transmission error"), c.code);

    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 3 + 4);
    EXPECT_EQ(lines[3], "10:01:01 - 0000H CAN: transmission error");
    EXPECT_EQ(lines[4], "10:01:01 - 0BBDH CAN: transmission error");
    EXPECT_EQ(lines[5], "10:01:01 - FFFFH CAN: transmission error");
    EXPECT_EQ(lines[6], "10:01:01 - 2345H CAN: transmission error");

    // The raw bytes are read to check the CR LF line ending, which the line split in logLines does
    // not show.
    QFile raw(ProgramPath(QStringLiteral("CAN_BMI.log")));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_TRUE(raw.readAll().endsWith("transmission error\r\n"));
}

TEST_F(LinkRing, RepeatedLogLinesAreFoldedIntoACount)
{
    CanLogInit();
    const QString dropped = QStringLiteral("TEQ: frame with more than 8 data bytes dropped");
    // A flood: the first line, then the count when another line comes.
    for (int i = 0; i < 20000; ++i)
        CanLogError(dropped, 9);
    CanLogError(dropped, 10); // another code is another line
    EXPECT_EQ(logEntries(), (QStringList{"0009H " + dropped, "0009H " + dropped + " (repeated 19999 times)",
                                         "000AH " + dropped}));

    // While a repetition lasts, its count comes every 10 s.
    CanLogInit();
    // This makes 75 identical calls over 25 s. The first is written as a line, and the other 74
    // come out as counts of 30, 30 and, at close, 14.
    for (int second = 0; second < 25; ++second) {
        for (int i = 0; i < 3; ++i)
            CanLogError(dropped, 9);
        clock->ms += 1000;
    }
    EXPECT_EQ(logEntries(), (QStringList{"0009H " + dropped, "0009H " + dropped + " (repeated 30 times)",
                                         "0009H " + dropped + " (repeated 30 times)"}));
    // Closing the link writes what is left.
    CanClose();
    // Closing wrote the pending count as a fourth line.
    EXPECT_EQ(logEntries().size(), 4);
    EXPECT_EQ(logEntries().last(), "0009H " + dropped + " (repeated 14 times)");

    // A line that differs only in its text is no repetition either.
    CanLogInit();
    // All three calls have code 1, but the text changes from each call to the next, so no
    // repetition is counted.
    CanLogError(QStringLiteral("CAN: transmission error"), 1);
    CanLogError(QStringLiteral("CAN: driver open error"), 1);
    CanLogError(QStringLiteral("CAN: transmission error"), 1);
    EXPECT_EQ(logEntries().size(), 3);
}

TEST_F(LinkRing, OpenRewritesTheLogButReopenKeepsIt)
{
    // This line is written before the open, which starts a new log, so the line is lost.
    CanLogError(QStringLiteral("BMI: access denied"), 0);
    ASSERT_TRUE(CanOpen());
    EXPECT_TRUE(logEntries().isEmpty());

    CanLogError(QStringLiteral("BMI: access denied"), 0);
    const std::int64_t start = now();
    CanReopen();
    // Reopening pauses at least 550 ms on the clock and, unlike CanOpen, keeps the log's earlier
    // lines.
    EXPECT_GE(now() - start, 550);
    EXPECT_TRUE(CanIsOpen());
    EXPECT_EQ(logEntries(), QStringList{"0000H BMI: access denied"});
}

} // namespace
} // namespace tarvo::test
