// The gateway link with our link server against the bench's gateway: over a
// pseudo-terminal (the serial kind, code 102) and over TCP on the loopback
// address (code 103, with the connection wait), the BMIs on the bench's bus
// behind it. Real clock, real sockets, bounded waits.

#include "core/eventlog.h"
#include "core/globals.h"
#include "core/utilities.h"
#include "bmisim/bench.h"
#include "bmisim/gatewaysim.h"
#include "can/gatewaybinding.h"
#include "can/gatewaydialog.h"
#include "can/gatewaylink.h"
#include "can/gatewayteq.h"
#include "can/canlink.h"
#include "can/linkui.h"
#include "common/testsupport.h"
#include "cputime.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace tarvo::test {
namespace {

using bmisim::Bench;
using bmisim::GatewaySim;
using bmisim::SimBmi;
using bmisim::SimVariable;
using Bytes = std::vector<std::uint8_t>;
using Port = GatewaySim::Port;

class RecordingUi : public LinkUi {
public:
    QStringList lines;
    bool monitorWantsLines() const override { return true; }
    void monitorLine(const QString &line) override { lines << line; }
};

const char *portName(const ::testing::TestParamInfo<Port> &info) { return info.param == Port::Tcp ? "Tcp" : "Pty"; }

bool isType(const GatewaySim::Received &r, TeqWireType type) { return r.type == type; }

class GatewayOverBench : public ::testing::TestWithParam<Port> {
protected:
    void SetUp() override
    {
        SimBmi first(0), second(1), silent(3);
        first.variables[463] = {bmisim::kTypeU16, 1234, 0, 2};
        for (std::uint16_t h = 600; h < 640; ++h)
            first.variables[h] = {bmisim::kTypeU32, 100000 + h, 0, 2};
        second.variables[463] = {bmisim::kTypeS16, -5, 0, 2};
        silent.variables[463] = {bmisim::kTypeU16, 1, 0, 2};
        silent.fault = bmisim::Fault::Silent;
        bench.addBmi(first);
        bench.addBmi(second);
        bench.addBmi(silent);
        bench.setAccessHook([](const can_frame &r) {
            const bool zero = std::all_of(r.data, r.data + 8, [](std::uint8_t b) { return b == 0; });
            return std::optional<int>(zero ? -1 : 1);
        });
        std::string error;
        ASSERT_TRUE(bench.start(busPath, error)) << error;
        ASSERT_TRUE(gateway.start(busPath, 0, error)) << error;
        gateway.setBatchAnswerTimeout(40);

        TeqConnected = false;
        SetGatewayBindingSeam(nullptr);
        SetTeqServerFactory(nullptr);
        SetLinkUiSeam(&ui);
        SynchTimeMs = 1000;
        IgnoreAccessAnswers = false;
        TeqPhoneNumber = QStringLiteral("+3905512345");
        if (GetParam() == Port::Tcp) {
            CanHardwareType = 103;
            TeqLinkKind = QStringLiteral("TCPIP");
            TeqPortParam = QString::number(gateway.tcpPort());
        } else {
            CanHardwareType = 102;
            TeqLinkKind = QStringLiteral("Serial");
            TeqPortParam = QString::fromStdString(gateway.ptyPath());
        }
        // The waiting dialog really runs; it gives up on its own after 5 s.
        dialogs->onDialog = [this](QDialog &d) {
            ++dialogRuns;
            QTimer::singleShot(5000, &d, &QDialog::reject);
            return d.exec();
        };
    }
    void TearDown() override
    {
        CanClose();
        SetLinkUiSeam(nullptr);
        TeqConnected = false;
        TeqLinkKind.clear();
        TeqPortParam.clear();
        TeqPhoneNumber.clear();
        gateway.stop();
        bench.stop();
    }

    // The frame `good` of the tests that send damaged bytes around it.
    static Bytes goodFrame() { return TeqWireEncode(TeqWireType::Frame, {0x31, 0x05, 0x01, 0x42}); }
    // A frame wait of `waitMs` takes goodFrame().
    static void expectGoodFrame(int waitMs)
    {
        SynchTimeMs = waitMs;
        std::int32_t id = 0;
        std::int16_t length = 0;
        bool timedOut = true;
        CanWaitFrame(id, length, timedOut);
        ASSERT_FALSE(timedOut);
        EXPECT_EQ(id, 0x531);
        ASSERT_EQ(length, 1);
        EXPECT_EQ(CanData[0], 0x42);
    }

    bool sendRead(int index, std::uint16_t handle)
    {
        CanData = {std::uint8_t(handle), std::uint8_t(handle >> 8), 0, 0, 0, 0, 0, 0};
        return CanSend(0x520 + index, 2);
    }
    // Fills CanLongData with read requests; returns the last index.
    static std::int16_t buildBatch(const std::vector<std::pair<int, std::uint16_t>> &requests)
    {
        int pos = 0;
        for (const auto &[index, handle] : requests) {
            const Bytes rec{std::uint8_t(0x20 + index), 0x05, 0x02, std::uint8_t(handle), std::uint8_t(handle >> 8)};
            std::copy(rec.begin(), rec.end(), CanLongData.begin() + pos);
            pos += 5;
        }
        CanLongData[std::size_t(pos)] = 0;
        CanLongData[std::size_t(pos) + 1] = 0;
        return std::int16_t(pos + 1);
    }
    struct Record {
        std::int32_t id;
        Bytes data;
    };
    // The answer records of the long message in CanLongData, up to the end mark.
    static std::vector<Record> records(int length)
    {
        std::vector<Record> out;
        int pos = 0;
        while (pos + 3 <= length && !(CanLongData[std::size_t(pos)] == 0 && CanLongData[std::size_t(pos) + 1] == 0)) {
            const int n = CanLongData[std::size_t(pos) + 2];
            out.push_back({CanLongData[std::size_t(pos)] | CanLongData[std::size_t(pos) + 1] << 8,
                           Bytes(CanLongData.begin() + pos + 3, CanLongData.begin() + pos + 3 + n)});
            pos += 3 + n;
        }
        return out;
    }
    QStringList boxTexts()
    {
        QStringList texts;
        for (const auto &b : dialogs->shown)
            texts << b.text;
        return texts;
    }
    // Runs events until `done` or the time is up.
    static bool spinUntil(const std::function<bool()> &done, int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    TempProgramDir dir;
    ScopedDialogs dialogs;
    RecordingUi ui;
    QTemporaryDir base;
    const std::string busPath = (base.path() + QStringLiteral("/bus")).toStdString();
    Bench bench;
    GatewaySim gateway;
    int dialogRuns = 0;
};

TEST_P(GatewayOverBench, OpensReadsAFrameAndCloses)
{
    ASSERT_TRUE(CanOpen()) << "status " << CanStatus;
    const bool tcp = GetParam() == Port::Tcp;
    EXPECT_EQ(dialogRuns, tcp ? 1 : 0);
    EXPECT_EQ(TeqConnected, tcp);
    const std::string request = tcp ? "DATA_VRC,+3905512345, , 0" : "DATA_VRC";
    const Bytes requestBytes(request.begin(), request.end());
    EXPECT_TRUE(gateway.waitFor(
        [&](const auto &r) { return isType(r, TeqWireType::Connect) && r.payload == requestBytes; }, 2000));

    ASSERT_TRUE(sendRead(0, 463));
    std::int32_t id = 0;
    std::int16_t length = 0;
    bool timedOut = true;
    CanWaitFrame(id, length, timedOut);
    ASSERT_FALSE(timedOut);
    EXPECT_EQ(id, 0x530);
    ASSERT_EQ(length, 5);
    EXPECT_EQ(CanData[3] | CanData[4] << 8, 1234);
    EXPECT_TRUE(ui.lines.contains(QStringLiteral("CAN_TX: ID=0X520 LEN=2, DATA=0XCF 0X1 ")));
    EXPECT_TRUE(ui.lines.contains(QStringLiteral("CAN_RX: ID=0X530 LEN=5, DATA=0XCF 0X1 0X6 0XD2 0X4")));

    GatewaySim::Received sent;
    ASSERT_TRUE(gateway.waitFor([](const auto &r) { return isType(r, TeqWireType::Frame); }, 2000, &sent));
    EXPECT_EQ(sent.payload, (Bytes{0x20, 0x05, 0x02, 0xCF, 0x01, 0x00, 0x00}));

    CanClose();
    EXPECT_FALSE(CanIsOpen());
    EXPECT_TRUE(gateway.waitFor([](const auto &r) { return isType(r, TeqWireType::Disconnect); }, 2000));
    if (tcp) {
        EXPECT_EQ(boxTexts(), QStringList{"Close the connection with the vehicle <+3905512345> ?"});
        EXPECT_TRUE(spinUntil([this] { return !gateway.tcpClientConnected(); }, 2000));
    } else {
        EXPECT_TRUE(dialogs->shown.empty());
    }
}

TEST_P(GatewayOverBench, BatchAnswersComeBackWholeWithoutTheSilentBmi)
{
    ASSERT_TRUE(CanOpen()) << "status " << CanStatus;
    struct Case {
        const char *name;
        int fromFirst;   // requests to BMI index 0, handles 600 on (unsigned 32-bit answers)
        int toSilent;    // requests to the silent BMI index 3
        int bytes;       // length of the long answer
    };
    for (const Case &c : {Case{"3 with one silent", 2, 1, 2 * 10 + 2}, Case{"29 and one silent", 29, 1, 29 * 10 + 2},
                          Case{"30", 30, 0, 302}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<int, std::uint16_t>> requests;
        for (int i = 0; i < c.fromFirst; ++i)
            requests.push_back({0, std::uint16_t(600 + i)});
        for (int i = 0; i < c.toSilent; ++i)
            requests.insert(requests.begin() + 1, {3, 463});
        const std::int16_t last = buildBatch(requests);
        ASSERT_TRUE(CanSendLong(last));

        std::int32_t id = -1;
        std::int16_t length = 0;
        bool timedOut = true;
        CanWaitLong(id, length, timedOut);
        ASSERT_FALSE(timedOut);
        EXPECT_EQ(id, 0);
        ASSERT_EQ(length, c.bytes);
        EXPECT_EQ(CanLongData[std::size_t(length) - 2], 0);
        EXPECT_EQ(CanLongData[std::size_t(length) - 1], 0);
        const std::vector<Record> answers = records(length);
        ASSERT_EQ(int(answers.size()), c.fromFirst);
        for (int i = 0; i < c.fromFirst; ++i) {
            EXPECT_EQ(answers[std::size_t(i)].id, 0x530);
            const Bytes &d = answers[std::size_t(i)].data;
            ASSERT_EQ(d.size(), 7u);
            EXPECT_EQ(d[0] | d[1] << 8, 600 + i);
            EXPECT_EQ(d[2], bmisim::kTypeU32);
            EXPECT_EQ(std::int64_t(d[3] | d[4] << 8 | d[5] << 16 | std::uint32_t(d[6]) << 24), 100000 + 600 + i);
        }
    }
    // The answers were taken by the batches, not passed on as frames.
    std::int32_t id = 0;
    std::int16_t length = 0;
    bool timedOut = false;
    SynchTimeMs = 100;
    CanWaitFrame(id, length, timedOut);
    EXPECT_TRUE(timedOut);
}

TEST_P(GatewayOverBench, AccessAnswerIsReadDirectlyWithoutTheEventLoop)
{
    ASSERT_TRUE(CanOpen()) << "status " << CanStatus;
    CanData = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(CanSend(0x500, 8));
    std::int32_t id = 0;
    std::int16_t length = 0;
    bool noFrame = true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    bool got = false;
    while (!got && std::chrono::steady_clock::now() < end) {
        noFrame = true;
        CanReadDirect(id, length, noFrame);
        got = !noFrame && id == 0x510;
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(CanData[0], 1);
    // The access code stayed out of the monitor.
    for (const QString &line : ui.lines)
        EXPECT_FALSE(line.contains(QStringLiteral("0X2 0X3"))) << line.toStdString();
}

TEST_P(GatewayOverBench, DamagedAndOversizedMessagesFromTheGatewayAreDropped)
{
    ASSERT_TRUE(CanOpen()) << "status " << CanStatus;
    const Port port = GetParam();
    Bytes noise{0xA5, 0x01, 0xFF, 0xFF, 0x13, 0x00, 0xA5};
    const Bytes good = goodFrame();
    noise.insert(noise.end(), good.begin(), good.end());
    gateway.sendMessage(port, TeqWireType::Frame, {0x32, 0x05, 0x09, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    gateway.sendMessage(port, TeqWireType::Frame, {0x32, 0x05});
    gateway.sendRaw(port, noise);

    expectGoodFrame(2000);
    const QStringList log = ReadTextFile(ProgramPath(QStringLiteral("CAN_BMI.log")));
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().endsWith(QStringLiteral("0009H TEQ: frame with more than 8 data bytes dropped")));
}

TEST_P(GatewayOverBench, LostLinkMakesWaitsBlockAndTheNextSendReportsIt)
{
    ASSERT_TRUE(CanOpen()) << "status " << CanStatus;
    dialogs->answers = {MsgAnswer::No}; // keep the vehicle's link when the reopen asks
    if (GetParam() == Port::Tcp)
        gateway.dropTcp();
    else
        gateway.hangUpPty();
    expectWaitsBlock();
    EXPECT_FALSE(sendRead(0, 463));
    EXPECT_EQ(CanStatus, kTeqLinkLost);
}

TEST_P(GatewayOverBench, EmptyMessagesAreDroppedAndThePollGoesOn)
{
    ASSERT_TRUE(CanOpen()) << "status " << CanStatus;
    const Port port = GetParam();
    // Empty frames and long messages in front of a real frame.
    Bytes burst;
    for (int i = 0; i < 40; ++i) {
        const Bytes empty = TeqWireEncode(i % 2 ? TeqWireType::Long : TeqWireType::Frame, Bytes{});
        burst.insert(burst.end(), empty.begin(), empty.end());
    }
    const Bytes good = goodFrame();
    burst.insert(burst.end(), good.begin(), good.end());
    gateway.sendRaw(port, burst);
    // All of it is there before the wait polls once.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    expectGoodFrame(300);
}

INSTANTIATE_TEST_SUITE_P(Gateway, GatewayOverBench, ::testing::Values(Port::Pty, Port::Tcp), portName);

// ---- TCP/IP only: the connection wait and the reopen -----------------------------------

class GatewayTcp : public GatewayOverBench {};

TEST_P(GatewayTcp, FailureBitsAreShownAndCancelGivesUp)
{
    gateway.setConnectBits(0); // the vehicle never answers
    dialogs->onDialog = [this](QDialog &d) {
        ++dialogRuns;
        // Once the gateway has taken the dial, it reports the failures.
        EXPECT_TRUE(gateway.waitFor([](const auto &r) { return isType(r, TeqWireType::Connect); }, 2000));
        gateway.notify(kTeqNotifyTimeout | kTeqNotifyConnectionError);
        // The user cancels once both boxes were shown (or after 3 s).
        auto *watch = new QTimer(&d);
        const auto started = std::chrono::steady_clock::now();
        QObject::connect(watch, &QTimer::timeout, &d, [&d, this, started] {
            if (dialogs->shown.size() >= 2 || std::chrono::steady_clock::now() - started > std::chrono::seconds(3))
                d.findChild<QPushButton *>(QStringLiteral("buttCancel"))->click();
        });
        watch->start(20);
        return d.exec();
    };
    EXPECT_FALSE(CanOpen());
    EXPECT_EQ(CanStatus, -1);
    EXPECT_EQ(boxTexts(), (QStringList{"Teq time out occurred!", "Teq connection error!"}));
    EXPECT_FALSE(CanIsOpen());
    EXPECT_TRUE(gateway.waitFor([](const auto &r) { return isType(r, TeqWireType::Disconnect); }, 2000));
    EXPECT_TRUE(spinUntil([this] { return !gateway.tcpClientConnected(); }, 2000));
}

TEST_P(GatewayTcp, TimeOutBitWithConnectedShowsTheBoxThenConnects)
{
    gateway.setConnectBits(kTeqNotifyTimeout | kTeqNotifyConnected);
    gateway.setConnectDelay(100);
    ASSERT_TRUE(CanOpen()) << "status " << CanStatus;
    EXPECT_TRUE(TeqConnected);
    EXPECT_EQ(boxTexts(), QStringList{"Teq time out occurred!"});
}

TEST_P(GatewayTcp, LostConnectionReopensAfterTheQuestion)
{
    struct Case {
        MsgAnswer answer;
        bool redialled;
    };
    for (const Case c : {Case{MsgAnswer::No, false}, Case{MsgAnswer::Yes, true}}) {
        SCOPED_TRACE(c.answer == MsgAnswer::Yes ? "yes" : "no");
        TeqConnected = false;
        CanClose();
        ASSERT_TRUE(CanOpen()) << "status " << CanStatus;
        const int runs = dialogRuns;
        dialogs->shown.clear();
        dialogs->answers = {c.answer};

        gateway.dropTcp();
        // The next poll notices that the gateway closed the connection.
        SynchTimeMs = 100;
        std::int32_t id = 0;
        std::int16_t length = 0;
        bool timedOut = false;
        CanWaitFrame(id, length, timedOut);

        EXPECT_FALSE(sendRead(0, 463));
        EXPECT_EQ(CanStatus, kTeqLinkLost);
        EXPECT_EQ(boxTexts(), QStringList{"Close the connection with the vehicle <+3905512345> ?"});
        EXPECT_EQ(dialogRuns, runs + (c.redialled ? 1 : 0));
        EXPECT_TRUE(TeqConnected);
        if (c.redialled) {
            // The new connection carries frames again.
            SynchTimeMs = 1000;
            ASSERT_TRUE(sendRead(1, 463));
            CanWaitFrame(id, length, timedOut);
            ASSERT_FALSE(timedOut);
            EXPECT_EQ(id, 0x531);
        } else {
            EXPECT_FALSE(gateway.tcpClientConnected());
        }
    }
}

// Message boxes that run the event loop while they are shown, as a modal box
// does, and record how deeply they were nested.
class ModalBoxes : public ScriptedDialogs {
public:
    int depth = 0;
    int deepest = 0;
    MsgAnswer messageBox(MsgIcon icon, const QString &text, MsgButtons buttons, MsgAnswer defaultAnswer) override
    {
        ++depth;
        deepest = std::max(deepest, depth);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
        while (std::chrono::steady_clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const MsgAnswer answer = ScriptedDialogs::messageBox(icon, text, buttons, defaultAnswer);
        --depth;
        return answer;
    }
};

TEST_P(GatewayTcp, NotificationFloodShowsOneBoxAtATime)
{
    auto boxes = std::make_shared<ModalBoxes>();
    boxes->onDialog = dialogs->onDialog;
    SetDialogSeam(boxes);
    gateway.setConnectBits(0); // the vehicle answers only when the flood is over
    std::atomic<bool> stop{false};
    std::thread flood;
    boxes->onDialog = [&](QDialog &d) {
        ++dialogRuns;
        EXPECT_TRUE(gateway.waitFor([](const auto &r) { return isType(r, TeqWireType::Connect); }, 2000));
        // The "time out" notification every 2 ms for a second (with an
        // unknown bit among them), then connected.
        flood = std::thread([&] {
            for (int i = 0; i < 500 && !stop; ++i) {
                gateway.notify(i % 50 == 0 ? 0x80000001u : kTeqNotifyTimeout);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            gateway.notify(kTeqNotifyConnected);
        });
        QTimer::singleShot(10000, &d, &QDialog::reject);
        return d.exec();
    };
    const bool opened = CanOpen();
    stop = true;
    if (flood.joinable())
        flood.join();
    EXPECT_TRUE(opened) << "status " << CanStatus;
    EXPECT_TRUE(TeqConnected);
    EXPECT_EQ(boxes->deepest, 1);
    // Coalesced: far fewer boxes than notifications, all of the one text.
    EXPECT_GE(boxes->shown.size(), 1u);
    EXPECT_LT(boxes->shown.size(), 200u);
    for (const auto &b : boxes->shown)
        EXPECT_EQ(b.text, QStringLiteral("Teq time out occurred!"));
}

INSTANTIATE_TEST_SUITE_P(Gateway, GatewayTcp, ::testing::Values(Port::Tcp), portName);

// A false header on a quiet link (noise, or bus data read after a cut) in
// front of a frame: the frame wait gets the frame once the link has been
// quiet for the idle gap, on the manual clock, instead of waiting for bytes
// of the false length that never come.
TEST_P(GatewayOverBench, AFalseHeaderOnAQuietLinkHoldsTheFrameOnlyForTheIdleGap)
{
    ASSERT_TRUE(CanOpen()) << "status " << CanStatus;
    const std::uint8_t fields[3] = {0x02, std::uint8_t(kTeqWireMaxPayload & 0xFF), std::uint8_t(kTeqWireMaxPayload >> 8)};
    Bytes stream{kTeqWireSync, fields[0], fields[1], fields[2], TeqWireHeaderCheck(fields, 3)};
    const Bytes good = goodFrame();
    stream.insert(stream.end(), good.begin(), good.end());
    gateway.sendRaw(GetParam(), stream);
    // All of it is there before the wait polls once.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    ScopedClock manual;
    expectGoodFrame(3 * kTeqWireIdleGapMs);
    EXPECT_GE(manual->ms, kTeqWireIdleGapMs);
    EXPECT_LE(manual->ms, kTeqWireIdleGapMs + 100);
}

} // namespace
} // namespace tarvo::test
