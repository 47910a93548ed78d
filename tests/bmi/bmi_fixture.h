#pragma once
// Shared set-up of the protocol tests: a temporary program folder (for
// CAN_BMI.log and the secrets file), a manual clock, scripted message boxes
// and keys, and a scripted peer on the Vector driver layer that answers the
// frames the program sends.

#include "core/eventlog.h"
#include "core/globals.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "can/canlink.h"
#include "can/linkui.h"
#include "can/scripteddrivers.h"
#include "common/testsupport.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace tarvo::test {

using Bytes = std::vector<std::uint8_t>;

// One frame on the bus, as sent by the program or answered by the peer.
struct BusFrame {
    std::int32_t id = 0;
    Bytes data;
    std::int64_t delayMs = 0; // answers only: delivered this long after the request
    std::int64_t atMs = 0;    // sent frames only: clock time of the send
    bool operator==(const BusFrame &o) const { return id == o.id && data == o.data; }
};

inline std::ostream &operator<<(std::ostream &os, const BusFrame &f)
{
    os << std::hex << "0x" << f.id << " [";
    for (std::size_t i = 0; i < f.data.size(); ++i)
        os << (i ? " " : "") << int(f.data[i]);
    return os << "]" << std::dec;
}

// The Vector driver with a peer behind it: every transmitted frame is
// recorded and handed to `respond`, whose answers are queued for delivery.
class PeerDriver : public ScriptedVectorDriver {
public:
    std::function<std::vector<BusFrame>(const BusFrame &sent)> respond;
    std::vector<BusFrame> sent;
    ManualClock *clock = nullptr;
    // Milliseconds the clock moves on every receive call that finds nothing
    // (the direct reads of the log-in run no events that would move it).
    int msPerEmptyReceive = 0;

    std::uint8_t vbTransmit(std::int32_t port, std::uint32_t mask, const VbEvent &event) override
    {
        const std::uint8_t status = ScriptedVectorDriver::vbTransmit(port, mask, event);
        if (status != 0)
            return status;
        BusFrame f;
        f.id = std::int32_t(event.b[kVbEvId] | event.b[kVbEvId + 1] << 8);
        f.data.assign(event.b.begin() + kVbEvData, event.b.begin() + kVbEvData + event.b[kVbEvDlc]);
        f.atMs = clock ? clock->ms : 0;
        sent.push_back(f);
        if (respond)
            for (const BusFrame &a : respond(f))
                queueFrame(a.id, a.data, (clock ? clock->ms : 0) + a.delayMs);
        return status;
    }
    std::uint8_t vbReceive1(std::int32_t port, VbEvent &event) override
    {
        const std::uint8_t status = ScriptedVectorDriver::vbReceive1(port, event);
        if (status != 0 && clock)
            clock->ms += msPerEmptyReceive;
        return status;
    }
    // Frames sent to one identifier.
    std::vector<BusFrame> sentTo(std::int32_t id) const
    {
        std::vector<BusFrame> out;
        for (const BusFrame &f : sent)
            if (f.id == id)
                out.push_back(f);
        return out;
    }
};

// Keys held as a test says.
class FakeKeys : public KeyState {
public:
    bool escDown = false;
    bool isDown(int qtKey) override { return qtKey == Qt::Key_Escape && escDown; }
};

// Records the two status-bar indicators.
class RecordingUi : public LinkUi {
public:
    std::vector<std::int16_t> levels;
    std::vector<bool> busy;
    QStringList lines;
    bool monitorWantsLines() const override { return true; }
    void monitorLine(const QString &line) override { lines << line; }
    void showCanActivity(bool b, bool) override { busy.push_back(b); }
    void showAccessLevel(std::int16_t level) override { levels.push_back(level); }
};

// A read answer of a value type.
inline BusFrame ValueAnswer(int index, std::uint16_t handle, std::uint8_t type, std::int64_t value)
{
    BusFrame f{0x530 + index, {std::uint8_t(handle), std::uint8_t(handle >> 8), type}, 0};
    const int n = type <= 2 ? 1 : type <= 6 ? 2 : 4;
    for (int i = 0; i < n; ++i)
        f.data.push_back(std::uint8_t(std::uint64_t(value) >> (8 * i)));
    return f;
}
// An answer with an answer code (253, 254, 255) or any type byte, no value.
inline BusFrame CodeAnswer(int index, std::uint16_t handle, std::uint8_t code)
{
    return BusFrame{0x530 + index, {std::uint8_t(handle), std::uint8_t(handle >> 8), code}, 0};
}
inline std::uint16_t HandleOf(const BusFrame &request)
{
    return std::uint16_t(request.data.size() >= 2 ? request.data[0] | request.data[1] << 8 : 0);
}

class BmiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CanHardwareType = 3;
        CanChannel = 0;
        SystemType = 0;
        MultiBmiSystem = false;
        SynchTimeMs = 1000;
        BmiRetries = 0;
        BmiLastError = 0;
        AccessLevel = 0;
        CommBusy = false;
        CommError = false;
        IgnoreAccessAnswers = false;
        CanData = {};
        for (CanRxSlot &slot : CanRxRing)
            slot = CanRxSlot{};
        CanRxRead = 0;
        CanRxWrite = 0;
        BmiSwVersion.fill(0x31);
        CurrentBMIvar.reset();

        peer = std::make_shared<PeerDriver>();
        peer->clock = &*clock;
        peer->addChannel(3, 0, 1);
        SetVectorDriverSeam(peer);
        SetKeySeam(keys);
        SetLinkUiSeam(&ui);
        SetCanInterfaceOverride(QStringLiteral("unix:/nonexistent/bus"));
        ASSERT_TRUE(CanOpen());
        peer->sent.clear();
    }
    void TearDown() override
    {
        CanClose();
        SetCanInterfaceOverride(QString());
        SetLinkUiSeam(nullptr);
        SetKeySeam(nullptr);
        SetVectorDriverSeam(nullptr);
        CurrentBMIvar.reset();
    }

    // The peer answers every request with `answers` (in order, one list per
    // request; the last list repeats).
    void answerInTurn(std::vector<std::vector<BusFrame>> answers)
    {
        auto turn = std::make_shared<std::size_t>(0);
        peer->respond = [answers = std::move(answers), turn](const BusFrame &) {
            if (answers.empty())
                return std::vector<BusFrame>{};
            const std::size_t i = std::min(*turn, answers.size() - 1);
            ++*turn;
            return answers[i];
        };
    }

    // The log lines after the three header lines, without their time stamp.
    QStringList logEntries() const
    {
        QStringList out;
        const QStringList all = ReadTextFile(ProgramPath(QStringLiteral("CAN_BMI.log")));
        for (int i = 3; i < all.size(); ++i)
            if (!all[i].isEmpty())
                out << all[i].mid(11); // "hh:nn:ss - " is 11 characters
        return out;
    }
    std::int64_t now() { return clock->ms; }
    // Frames that sit unread in the receive ring.
    int unreadFrames() const
    {
        int n = 0;
        for (const CanRxSlot &slot : CanRxRing)
            n += slot.Full ? 1 : 0;
        return n;
    }

    // A private secrets file in the program folder.
    void writeSecrets(const QByteArray &body, QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner)
    {
        QFile f(ProgramPath(QStringLiteral("TARVOmonitor.secrets")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(body);
        f.close();
        QFile::setPermissions(f.fileName(), perms);
    }

    TempProgramDir dir;
    ScopedClock clock;
    ScopedDialogs dialogs;
    std::shared_ptr<FakeKeys> keys = std::make_shared<FakeKeys>();
    std::shared_ptr<PeerDriver> peer;
    RecordingUi ui;
};

} // namespace tarvo::test
