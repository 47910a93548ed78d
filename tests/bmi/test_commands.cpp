// Presence test and direct bus scan, the system-enable and isolation-test
// frame, fault reset, constants update, the BMI reset frame and the EEPROM
// identification exchanges, each with its log texts.

#include "bmi_fixture.h"

#include "bmi/bmicommands.h"
#include "bmi/bmivaraccess.h"
#include "ui/dialogs/frmattesa.h"

#include <QProgressBar>
#include <QTimer>

#include <set>

namespace tarvo::test {
namespace {

class Commands : public BmiTest {
protected:
    // BMIs that answer handle 351 with their own number.
    void playNumbers(std::set<int> present, std::int64_t delayMs = 0)
    {
        // The request id minus 0x520 gives index 0..15, and the BMI number is index + 1. Only a
        // handle 351 request to a number in present is answered, with a type 2 value equal to that
        // number; anything else gets silence, so the caller runs out its wait.
        peer->respond = [present, delayMs](const BusFrame &req) -> std::vector<BusFrame> {
            const int index = req.id - 0x520;
            if (index < 0 || index > 15 || HandleOf(req) != 351 || !present.count(index + 1))
                return {};
            BusFrame a = ValueAnswer(index, 351, 2, index + 1);
            // The delay applies to each answer, letting a test check how long the caller waits for
            // a late one.
            a.delayMs = delayMs;
            return {a};
        };
    }
    // Returns only the lines added to the log since it held before entries.
    QStringList newLogEntries(int before) const { return logEntries().mid(before); }
};

// ---- Presence and scan -------------------------------------------------------------

TEST_F(Commands, PresenceOfTheSingleBmiIsNumberZero)
{
    // Retries are set above zero to show that the presence test neither resends nor changes the
    // global. The request payload 0x5F 0x01 is handle 351 low byte first, sent to id 0x520 for BMI
    // 0.
    BmiRetries = 4;
    answerInTurn({{ValueAnswer(0, 351, 2, 0)}});
    bool esc = false;
    EXPECT_TRUE(BmiIsPresent(0, esc));
    EXPECT_EQ(peer->sent, (std::vector<BusFrame>{{0x520, {0x5F, 0x01}}}));
    EXPECT_EQ(BmiRetries, 4);
    EXPECT_FALSE(esc);

    // Another number in the answer: absent, and no resend although the
    // configured retries are 4.
    answerInTurn({{ValueAnswer(0, 351, 2, 3)}});
    peer->sent.clear();
    EXPECT_FALSE(BmiIsPresent(0, esc));
    EXPECT_EQ(peer->sent.size(), 1u);
    EXPECT_EQ(BmiRetries, 4);
}

TEST_F(Commands, ScanMarksAbsentNumbers)
{
    playNumbers({3});
    BmiRetries = 2;
    // With SynchTimeMs at 1000, two silent numbers would take over 2 s if the scan used the global
    // wait. The timing check shows it waits about 300 ms each, and afterwards both globals are
    // checked to be back.
    SynchTimeMs = 1000;
    std::vector<std::int32_t> bmis{1, 3, 5};
    bool esc = false;
    const std::int64_t start = now();

    EXPECT_TRUE(BmiScan(bmis, esc));

    // Absent numbers are overwritten with -1 in place, and present ones keep their number.
    EXPECT_EQ(bmis, (std::vector<std::int32_t>{-1, 3, -1}));
    EXPECT_FALSE(esc);
    EXPECT_EQ(peer->sent.size(), 3u);      // one request per number
    EXPECT_LE(now() - start, 2 * 301 + 5); // two silent numbers, 300 ms each
    EXPECT_EQ(SynchTimeMs, 1000);
    EXPECT_EQ(BmiRetries, 2);
}

TEST_F(Commands, ScanOfSixteenNumbersFindsThoseThatAnswer)
{
    playNumbers({1, 2, 7, 16});
    std::vector<std::int32_t> bmis;
    for (int n = 1; n <= 16; ++n)
        bmis.push_back(n);
    bool esc = false;
    EXPECT_TRUE(BmiScan(bmis, esc));
    // Position n - 1 holds number n when it answers and -1 otherwise.
    std::vector<std::int32_t> expected(16, -1);
    expected[0] = 1;
    expected[1] = 2;
    expected[6] = 7;
    expected[15] = 16;
    EXPECT_EQ(bmis, expected);
}

TEST_F(Commands, EscStopsTheScanAtTheNumberBeingTested)
{
    playNumbers({1, 2, 3});
    // Esc is held once the first BMI has been asked.
    auto inner = peer->respond;
    // Wrapping the responder sets Esc while BMI 1's request is being answered. BMI 1 is still
    // kept, BMI 2 is marked -1 without a frame, and the scan still returns true.
    peer->respond = [this, inner](const BusFrame &req) {
        keys->escDown = true;
        return inner(req);
    };
    BmiRetries = 3;
    SynchTimeMs = 700;
    std::vector<std::int32_t> bmis{1, 2, 3};
    bool esc = false;

    EXPECT_TRUE(BmiScan(bmis, esc));

    EXPECT_TRUE(esc);
    EXPECT_EQ(bmis, (std::vector<std::int32_t>{1, -1, 3})); // the third stays untested
    EXPECT_EQ(peer->sent.size(), 1u);                        // nothing sent while Esc is held
    EXPECT_EQ(BmiRetries, 3);
    EXPECT_EQ(SynchTimeMs, 700);
}

TEST_F(Commands, ScanOfANumberOutsideTheBusFailsAndRestoresTheWait)
{
    playNumbers({1});
    std::vector<std::int32_t> bmis{1, 17, 2};
    bool esc = false;
    // Number 17 makes the scan fail. Entries already tested keep their result, and the wait is
    // back at 1000 ms after the failure.
    EXPECT_FALSE(BmiScan(bmis, esc));
    EXPECT_EQ(bmis[0], 1);
    EXPECT_EQ(SynchTimeMs, 1000);
}

// ---- System enable and isolation test ------------------------------------------------

TEST_F(Commands, SystemEnableFrameCarriesBothStates)
{
    struct Case {
        std::uint8_t version;
        bool iso;
        bool enable;
        Bytes frame;
    };
    // The frame goes to 0x310 plus the BMI number and carries 0, an isolation byte and the enable
    // flag. The isolation byte is 32 only when the test is on and the version is 48; version 49
    // sends 0.
    const Case cases[] = {
        {48, true, true, {0, 32, 1}},
        {49, true, true, {0, 0, 1}},
        {48, false, true, {0, 0, 1}},
        {48, true, false, {0, 32, 0}},
    };
    for (const Case &c : cases) {
        BmiSwVersion[5] = c.version;
        IsoTestFrameOn = c.iso;
        peer->sent.clear();
        EXPECT_TRUE(BmiSendSystemEnable(c.enable, 5));
        EXPECT_EQ(peer->sent, (std::vector<BusFrame>{{0x315, c.frame}}));
        EXPECT_EQ(SysEnableFrameOn, c.enable);
        EXPECT_FALSE(SysEnableFrameBusy);
    }
}

TEST_F(Commands, SystemEnableKeepsTheBusyMarkOfARunningExchange)
{
    for (const bool busyBefore : {true, false}) {
        // Whatever busy mark the caller held is left as it was.
        CommBusy = busyBefore;
        BmiSendSystemEnable(true, 0);
        EXPECT_EQ(CommBusy, busyBefore);
    }
    // A keep-alive tick inside a read's wait: the read's mark stands and its
    // answer is still taken.
    peer->sent.clear();
    CommBusy = true;
    // The answer for handle 463, type 6, value 9, comes 40 ms late. The zero-delay timer therefore
    // fires inside BmiReadVar's wait, putting one system-enable frame on 0x310 mid-read, and the
    // read must still take its answer and keep CommBusy set.
    peer->respond = [](const BusFrame &req) -> std::vector<BusFrame> {
        if (req.id == 0x520)
            return {BusFrame{0x530, {0xCF, 0x01, 6, 9, 0}, 40}};
        return {};
    };
    QTimer::singleShot(0, [] { BmiSendSystemEnable(true, 0); });
    std::uint8_t type = 0;
    Fixed4 value;
    EXPECT_TRUE(BmiReadVar(0, 463, type, value));
    EXPECT_EQ(value, Fixed4(9));
    EXPECT_TRUE(CommBusy);
    EXPECT_EQ(peer->sentTo(0x310).size(), 1u);
}

TEST_F(Commands, IsoTestLearnsTheSystemEnableStateFirst)
{
    BmiSwVersion[2] = 40;
    SysEnableFrameOn = false;
    // With the state unknown, handle 550 is read first (payload 0x26 0x02). Its value 1 turns
    // SysEnableFrameOn on before the frame to 0x312 is sent with both states.
    answerInTurn({{ValueAnswer(2, 550, 0, 1)}});
    EXPECT_TRUE(BmiSendIsoTest(2, true));
    EXPECT_EQ(peer->sent, (std::vector<BusFrame>{{0x522, {0x26, 0x02}}, {0x312, {0, 32, 1}}}));
    EXPECT_TRUE(SysEnableFrameOn);
    EXPECT_TRUE(IsoTestFrameOn);
    EXPECT_TRUE(dialogs->shown.empty());

    // Known to be on: no read.
    peer->sent.clear();
    EXPECT_TRUE(BmiSendIsoTest(2, false));
    EXPECT_EQ(peer->sent, (std::vector<BusFrame>{{0x312, {0, 0, 1}}}));
}

TEST_F(Commands, IsoTestWithUnreadableSystemEnableSaysSoAndStillSends)
{
    for (const bool isoOn : {true, false}) {
        SysEnableFrameOn = false;
        dialogs->shown.clear();
        peer->sent.clear();
        // With no responder the read of handle 550 times out after 100 ms. An error dialog whose
        // prefix depends on the direction is shown, and a frame of all zeros is still sent.
        peer->respond = nullptr;
        SynchTimeMs = 100;
        EXPECT_TRUE(BmiSendIsoTest(0, isoOn));
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Error);
        EXPECT_EQ(dialogs->shown[0].text, QString::fromLatin1(isoOn ? "Start test: " : "Stop test: ") +
                                              QStringLiteral("unable to read System Enable variable from BMI!"));
        ASSERT_EQ(peer->sentTo(0x310).size(), 1u);
        EXPECT_EQ(peer->sentTo(0x310)[0].data, (Bytes{0, 0, 0}));
    }
}

TEST_F(Commands, IsoTestSendFailureIsLogged)
{
    SysEnableFrameOn = true;
    // The queued transmit failure gives two log lines: the link's own transmission error, then the
    // isolation test line.
    peer->status.queue("vbTransmit", {kVbTxFailed});
    const int before = logEntries().size();
    EXPECT_FALSE(BmiSendIsoTest(0, true));
    const QStringList added = newLogEntries(before);
    ASSERT_EQ(added.size(), 2);
    EXPECT_TRUE(added[0].endsWith(QStringLiteral("CAN: transmission error")));
    EXPECT_EQ(added[1], QStringLiteral("0000H ISO_TEST: Iso Test error"));
}

// ---- Fault reset ---------------------------------------------------------------------------

TEST_F(Commands, FaultResetFramesByVersion)
{
    struct Case {
        std::uint8_t version;
        BusFrame request;
        BusFrame answer;
    };
    // The number is 3 and the versions are read at index 2. Versions 21 to 63 use ids 0x583 and
    // 0x584 with command 0x03, 64 sets its top bit (0x83), and 20 falls back to 0x083 and 0x084.
    // Each call waits at least 50 ms, and success logs nothing.
    const Case cases[] = {
        {64, {0x583, {0x83}}, {0x584, {3, 0}}},
        {63, {0x583, {0x03}}, {0x584, {3, 0}}},
        {21, {0x583, {0x03}}, {0x584, {3, 0}}},
        {20, {0x083, {0x03}}, {0x084, {3, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.version));
        BmiSwVersion[2] = c.version;
        answerInTurn({{c.answer}});
        peer->sent.clear();
        const std::int64_t start = now();
        EXPECT_TRUE(BmiResetFaults(3));
        EXPECT_EQ(peer->sent, std::vector<BusFrame>{c.request});
        EXPECT_GE(now() - start, 50);
    }
    EXPECT_TRUE(logEntries().isEmpty());
}

TEST_F(Commands, FaultResetAnswers)
{
    struct Case {
        const char *name;
        std::vector<BusFrame> answer;
        bool ok;
        bool logged;
    };
    const Case cases[] = {
        {"answer for another number", {{0x584, {4, 0}}}, false, false},
        {"second byte not zero", {{0x584, {3, 1}}}, false, true},
        {"length 3", {{0x584, {3, 0, 0}}}, false, true},
        {"old identifier for new software", {{0x084, {3, 0}}}, false, true},
        {"number outside 0..16", {{0x584, {200, 0}}}, false, true},
        {"number 17", {{0x584, {17, 0}}}, false, true},
        {"number outside 0..16 on the old identifier", {{0x084, {200, 0}}}, false, true},
        {"another frame", {{0x531, {1, 2}}}, false, true},
        {"no answer", {}, false, false},
    };
    // Every version is new, so the answer is expected on 0x584. An answer for another valid
    // number, or silence, fails without a log line; a malformed frame, an out-of-range number, the
    // old id or a foreign frame fails and is logged.
    BmiSwVersion.fill(0x31);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answerInTurn({c.answer});
        CanLogInit(); // a new log for each case: a repeated line would be folded
        const int before = logEntries().size();
        EXPECT_EQ(BmiResetFaults(3), c.ok);
        EXPECT_EQ(newLogEntries(before),
                  c.logged ? QStringList{QStringLiteral("0000H BMI: reset faults response error")} : QStringList{});
    }
}

TEST_F(Commands, FaultResetSendFailureIsLogged)
{
    peer->status.queue("vbTransmit", {kVbTxFailed});
    EXPECT_FALSE(BmiResetFaults(1));
    EXPECT_EQ(logEntries().last(), QStringLiteral("0000H BMI: reset faults request error"));
}

// ---- Constants update ----------------------------------------------------------------------

TEST_F(Commands, ConstantsUpdateAnswers)
{
    struct Case {
        const char *name;
        std::vector<BusFrame> answers;
        bool ok;
        std::uint8_t status;
    };
    // The request is just the number on 0x581, and the answer is the number then a status. A
    // nonzero status such as 4 still counts as success. A frame for another number fails yet still
    // writes its status. Foreign frames and a 3-byte answer are skipped, and a matching answer
    // 2500 ms late is still taken.
    const Case cases[] = {
        {"stored", {{0x582, {3, 0}}}, true, 0},
        {"main switches closed", {{0x582, {3, 4}}}, true, 4},
        {"another number", {{0x582, {5, 1}}}, false, 1},
        {"after other frames", {{0x531, {1}}, {0x582, {3, 0, 0}}, {0x582, {3, 2}, 2500}}, true, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answerInTurn({c.answers});
        peer->sent.clear();
        std::uint8_t status = 99;
        EXPECT_EQ(BmiUpdateConstants(3, nullptr, status), c.ok);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(peer->sent, (std::vector<BusFrame>{{0x581, {3}}}));
    }
    EXPECT_TRUE(logEntries().isEmpty());

    // Version 20 at index 2 switches the request to id 0x081.
    BmiSwVersion[2] = 20;
    answerInTurn({{{0x582, {3, 0}}}});
    peer->sent.clear();
    std::uint8_t status = 99;
    EXPECT_TRUE(BmiUpdateConstants(3, nullptr, status));
    EXPECT_EQ(peer->sent, (std::vector<BusFrame>{{0x081, {3}}}));
}

TEST_F(Commands, ConstantsUpdateWithoutAnswerAdvancesTheBarWithinItsRange)
{
    SynchTimeMs = 1000;
    QProgressBar bar;
    bar.setRange(0, 2200);
    bar.setValue(0);
    std::uint8_t status = 99;
    const std::int64_t start = now();

    EXPECT_FALSE(BmiUpdateConstants(1, &bar, status));

    // With no answer the update gives up after at least 10 s, leaves the status at 99 and logs one
    // response error.
    EXPECT_GE(now() - start, 10000);
    EXPECT_LE(now() - start, 10000 + SynchTimeMs + 2);
    EXPECT_EQ(status, 99);
    EXPECT_EQ(bar.value(), 2200); // 500 per wait, held at the maximum
    EXPECT_EQ(logEntries(), QStringList{QStringLiteral("0000H BMI: constants update response error")});
}

TEST_F(Commands, ConstantsUpdateOnTheWaitWindowsBar)
{
    // The wait window's bar runs 0 to 100: the first step already reaches
    // its end, and the update still runs to its answer.
    SynchTimeMs = 1000;
    // The answer arrives 3500 ms late, after the bar has already been held at 100 for several
    // steps.
    answerInTurn({{{0x582, {2, 0}, 3500}}});
    frmAttesa &wait = WaitForm();
    wait.progbarDoing->setValue(40);
    std::uint8_t status = 99;
    EXPECT_TRUE(BmiUpdateConstants(2, wait.progbarDoing, status));
    EXPECT_EQ(wait.progbarDoing->value(), 100);
    EXPECT_EQ(status, 0);
    UnloadWaitForm();
}

TEST_F(Commands, ConstantsUpdateSendFailureIsLogged)
{
    peer->status.queue("vbTransmit", {kVbTxFailed});
    std::uint8_t status = 99;
    EXPECT_FALSE(BmiUpdateConstants(1, nullptr, status));
    EXPECT_EQ(logEntries().last(), QStringLiteral("0000H BMI: constants update request error"));
}

TEST_F(Commands, ProgressIsClampedToTheBar)
{
    QProgressBar bar;
    bar.setRange(100, 1000);
    bar.reset(); // reads minimum - 1
    // A bar just reset counts from its minimum, so 100 + 500 gives 600, not 599. Later steps are
    // clamped to 1000 and then to 100, and a null bar is ignored.
    AdvanceProgress(&bar, 500);
    EXPECT_EQ(bar.value(), 600);
    AdvanceProgress(&bar, 500);
    EXPECT_EQ(bar.value(), 1000);
    AdvanceProgress(&bar, -5000);
    EXPECT_EQ(bar.value(), 100);
    AdvanceProgress(nullptr, 5);
}

// ---- BMI reset --------------------------------------------------------------------------------

TEST_F(Commands, BmiResetFrame)
{
    BmiSwVersion[6] = 0x30;
    BmiSwVersion[7] = 0x14;
    // The version at index n - 1 picks the id: 0x30 gives 0x581 and 0x14 gives 0x081. The frame is
    // 0xFF and then the number.
    EXPECT_TRUE(BmiSendResetFrame(7));
    EXPECT_TRUE(BmiSendResetFrame(8));
    // A BMI just renumbered: its own version picks the identifier.
    EXPECT_TRUE(BmiSendResetFrame(8, std::uint8_t(0x30)));
    EXPECT_TRUE(BmiSendResetFrame(7, std::uint8_t(0x14)));
    EXPECT_EQ(peer->sent, (std::vector<BusFrame>{{0x581, {0xFF, 7}}, {0x081, {0xFF, 8}}, {0x581, {0xFF, 8}},
                                                  {0x081, {0xFF, 7}}}));
    // No number a byte would carry wrapped.
    peer->sent.clear();
    // 263 would become 7 in a byte, and -1 and 17 are outside the bus, so each is refused before
    // anything is sent.
    for (const std::int16_t n : {-1, 17, 263})
        EXPECT_FALSE(BmiSendResetFrame(n)) << n;
    EXPECT_TRUE(peer->sent.empty());
}

// ---- EEPROM identification ---------------------------------------------------------------

TEST_F(Commands, EepromReads)
{
    // The read request is 0xF0 0xFF 0 on 0x524. The answer on 0x534 repeats the two leading bytes
    // and then has a status byte and five version bytes.
    answerInTurn({{{0x534, {0xF0, 0xFF, 0, 1, 2, 3, 4, 5}}}});
    std::uint8_t status = 99;
    std::uint8_t v[5] = {9, 9, 9, 9, 9};
    ASSERT_TRUE(BmiReadEepromVersions(4, status, v[0], v[1], v[2], v[3], v[4]));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Bytes(v, v + 5), (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(peer->sent, (std::vector<BusFrame>{{0x524, {0xF0, 0xFF, 0}}}));

    // A status other than 0 leaves the values alone.
    answerInTurn({{{0x534, {0xF0, 0xFF, 3, 7, 7, 7, 7, 7}}}});
    ASSERT_TRUE(BmiReadEepromVersions(4, status, v[0], v[1], v[2], v[3], v[4]));
    EXPECT_EQ(status, 3);
    EXPECT_EQ(Bytes(v, v + 5), (Bytes{1, 2, 3, 4, 5}));

    // A code with its top bit set is an unsigned value.
    answerInTurn({{{0x534, {0xF1, 0xFF, 0, 0x01, 0x02, 0x03, 0x84}}}});
    std::uint32_t code = 0;
    ASSERT_TRUE(BmiReadEepromCode(4, status, code));
    // Bytes 3 to 6 are taken low byte first: 01 02 03 84 becomes 0x84030201, with the top bit kept
    // as part of an unsigned value. No answer is left unread.
    EXPECT_EQ(code, 0x84030201u);
    EXPECT_EQ(unreadFrames(), 0);
}

TEST_F(Commands, EepromWrites)
{
    answerInTurn({{{0x531, {0xF0, 0xFF, 0}}}});
    std::uint8_t status = 99;
    std::int64_t start = now();
    ASSERT_TRUE(BmiWriteEepromVersions(1, 10, 20, 30, 40, 50, status));
    EXPECT_EQ(status, 0);
    // A write waits at least 250 ms even when the answer is immediate.
    EXPECT_GE(now() - start, 250);
    EXPECT_EQ(peer->sent, (std::vector<BusFrame>{{0x521, {0xF0, 0xFF, 1, 10, 20, 30, 40, 50}}}));

    peer->sent.clear();
    answerInTurn({{{0x531, {0xF1, 0xFF, 2}}}});
    start = now();
    ASSERT_TRUE(BmiWriteEepromCode(1, 999999999u, status));
    EXPECT_EQ(status, 2); // recognised, refused by the BMI
    EXPECT_GE(now() - start, 250);
    // 999999999 is 0x3B9AC9FF, sent low byte first after the three leading bytes.
    EXPECT_EQ(peer->sent, (std::vector<BusFrame>{{0x521, {0xF1, 0xFF, 1, 0xFF, 0xC9, 0x9A, 0x3B}}}));
}

TEST_F(Commands, EepromAnswersThatAreNotRecognised)
{
    const std::vector<BusFrame> answers[] = {
        {},                                      // none
        {{0x532, {0xF0, 0xFF, 0, 1, 2, 3, 4, 5}}}, // another BMI
        {{0x531, {0xF1, 0xFF, 0, 1, 2, 3, 4, 5}}}, // the other pseudo-handle
        {{0x531, {0xF0, 0xFE, 0, 1, 2, 3, 4, 5}}},
        {{0x531, {0xF0, 0xFF}}},                   // no status byte
    };
    // Short waits keep the silent case quick. None of these answers may touch the status or the
    // values.
    SynchTimeMs = 100;
    for (const auto &a : answers) {
        answerInTurn({a});
        std::uint8_t status = 99;
        std::uint8_t v[5] = {9, 9, 9, 9, 9};
        EXPECT_FALSE(BmiReadEepromVersions(1, status, v[0], v[1], v[2], v[3], v[4]));
        EXPECT_EQ(status, 99);
        EXPECT_EQ(v[0], 9);
    }
    // A failed send makes the code read fail with its output unchanged, and only the link's own
    // error reaches the log.
    peer->status.queue("vbTransmit", {kVbTxFailed});
    std::uint8_t status = 99;
    std::uint32_t code = 5;
    EXPECT_FALSE(BmiReadEepromCode(1, status, code));
    EXPECT_EQ(code, 5u);
    // Only the link's own send failure is in the log.
    for (const QString &line : logEntries())
        EXPECT_TRUE(line.endsWith(QStringLiteral("CAN: transmission error"))) << line.toStdString();
}

} // namespace
} // namespace tarvo::test
