// The Vector branch of the link: the open sequence, sending, polling, the
// direct read and the closing steps over the Vector-style driver layer.

#include "core/globals.h"
#include "core/seams.h"
#include "can/canbindings.h"
#include "can/linkui.h"

#include <algorithm>

namespace tarvo {

namespace {

// The driver was opened by the running open (and not closed since).
bool g_driverOpen = false;

// An empty hint shows no message box, so a driver with nothing more to say about a failure adds
// only the log line.
void showHint(const std::string &hint)
{
    if (!hint.empty())
        MsgBox(QString::fromStdString(hint), MsgIcon::Error);
}

// Logs a failed open step, tells the user what the driver knows about it,
// and releases what the open had opened.
bool failStep(const char *text)
{
    // The log entry takes whatever CanStatus holds, so each caller sets CanStatus before calling;
    // the false return lets the open step write `return failStep(...)` and leave in one line.
    CanLogError(QString::fromLatin1(text), CanStatus);
    showHint(VectorDriverSeam().vbLastErrorHint());
    // Closing here releases the port and the driver in whatever state the open reached, since
    // CanCloseVector checks each of them separately.
    CanCloseVector();
    return false;
}

// The four Id bytes are little-endian: bytes {0x84, 0x00, 0x00, 0x00} give 0x084.
std::int32_t msgId(const CanMsg &msg)
{
    return std::int32_t(std::uint32_t(msg.Id[0]) | std::uint32_t(msg.Id[1]) << 8 | std::uint32_t(msg.Id[2]) << 16 |
                        std::uint32_t(msg.Id[3]) << 24);
}

QString monitorLine(const VbEvent &event, std::int32_t id, int length)
{
    // Frames with the access request identifier go to the monitor as the hidden-frame text, so
    // their data bytes never appear there; the text is also left in CanMonitorText.
    if (id == kAccessRequestId) {
        CanMonitorText = CanFixedText(CanHiddenFrameText(id, length));
    } else {
        CanMonitorText = CanFixedText(QString::fromStdString(VectorDriverSeam().vbGetEventString(event)));
    }
    return QStringLiteral("CAN: ") + CanMonitorText.trimmed().toUpper();
}

} // namespace

// All 8 data bytes are copied whatever the DLC says; readers clip the length themselves.
CanMsg VectorEventToMsg(const VbEvent &event)
{
    CanMsg msg;
    std::copy_n(event.b.begin() + kVbEvId, 4, msg.Id.begin());
    msg.Flags = event.b[kVbEvFlags];
    msg.Dlc = event.b[kVbEvDlc];
    std::copy_n(event.b.begin() + kVbEvData, 8, msg.Data.begin());
    return msg;
}

void MsgToVectorEvent(VbEvent &event, const CanMsg &msg)
{
    std::copy_n(msg.Id.begin(), 4, event.b.begin() + kVbEvId);
    event.b[kVbEvFlags] = msg.Flags;
    event.b[kVbEvDlc] = msg.Dlc;
    std::copy_n(msg.Data.begin(), 8, event.b.begin() + kVbEvData);
}

// System types 1 and 4 run at 250 kbit/s, 2 and 5 at 500 kbit/s, and every other value, 0 and 3
// included, at 125 kbit/s.
std::uint32_t VectorBitrateOf(std::int32_t systemType)
{
    switch (systemType) {
    case 1:
    case 4: return 250000;
    case 2:
    case 5: return 500000;
    default: return 125000;
    }
}

// Each step stores its status in CanStatus and goes on only on 0. The first failure closes what is
// open and returns false, so CanStatus then holds that step's status.
bool CanOpenVector()
{
    VectorDriver &driver = VectorDriverSeam();
    // The interface, adapter code and channel must be attached before the driver opens, because
    // the driver's configuration report is built from them.
    driver.attach({CanInterfaceSpec().toStdString(), CanHardwareType, CanChannel});

    CanStatus = driver.vbOpenDriver();
    if (CanStatus != 0) {
        CanLogError(QStringLiteral("CAN: driver open error"), CanStatus);
        showHint(driver.vbLastErrorHint());
        return false;
    }
    // Set only after a good open, so CanCloseVector never closes a driver that failed to open.
    g_driverOpen = true;

    std::uint8_t channelCount = 0;
    // Cleared first, so channels left over from an earlier open can never match.
    VectorDriverConfig = VbDriverConfig{};
    CanStatus = driver.vbGetDriverConfig(channelCount, VectorDriverConfig);
    if (CanStatus != 0)
        return failStep("CAN: driver get configuration error");

    VectorChannelMask = 0;
    // A count larger than the channel array is clipped to the array's size. The first channel
    // matching both adapter code and channel wins.
    const int channels = std::min<int>(channelCount, int(VectorDriverConfig.channel.size()));
    for (int i = 0; i < channels; ++i) {
        const VbChannelConfig &ch = VectorDriverConfig.channel[std::size_t(i)];
        if (ch.hwType == CanHardwareType && ch.hwChannel == CanChannel) {
            VectorChannelMask = ch.channelMask;
            break;
        }
    }
    if (VectorChannelMask == 0) {
        // No status of the driver tells this failure: the open carries 0x200
        // like the PEAK adapter's, never the 0 of the last good call.
        CanStatus = 0x200;
        MsgBox(QStringLiteral("CAN hardware not found!"), MsgIcon::Error);
        CanCloseVector();
        return false;
    }

    std::uint32_t permissionMask = 0;
    VectorPortHandle = -1;
    CanStatus = driver.vbOpenPort(VectorPortHandle, "TARVOmonitor", VectorChannelMask, VectorChannelMask,
                                  permissionMask, 4096);
    // The port counts only when the permission equals the full requested mask and is nonzero, a
    // handle was given, and the status is 0. For example, handle 5 with status 0 and permission 0
    // fails as "no channel permission access".
    if (permissionMask != VectorChannelMask || permissionMask == 0 || VectorPortHandle == -1 || CanStatus != 0) {
        // The handle is checked first. A nonzero permission in this branch means either a partial
        // grant or a failing status, which both report as a port open error.
        const char *text = VectorPortHandle == -1 ? "CAN: invalid port handle"
                           : permissionMask != 0  ? "CAN: port open error"
                                                  : "CAN: no channel permission access";
        // A refusal that came with status 0 is logged as kVbNoAccess, never as success.
        if (CanStatus == 0)
            CanStatus = kVbNoAccess;
        return failStep(text);
    }

    CanStatus = driver.vbSetChannelBitrate(VectorPortHandle, VectorChannelMask, VectorBitrateOf(SystemType));
    if (CanStatus != 0)
        return failStep("CAN: bitrate set error");

    // 0x500..0x53F and 0x580..0x5BF, and the fault-reset answers of BMIs
    // with old software on 0x084.
    CanStatus = driver.vbSetChannelAcceptance(VectorPortHandle, VectorChannelMask,
                                              VbAcceptance{kVectorAcceptCode, kVectorAcceptMask});
    // The 0x084 range is added only after the acceptance call succeeds. The single check below
    // then covers whichever of the two calls failed.
    if (CanStatus == 0)
        CanStatus = driver.vbAddAcceptanceRange(VectorPortHandle, VectorChannelMask, 0x084, 0x084);
    if (CanStatus != 0)
        return failStep("CAN: acceptance filter set error");

    // The 1 asks for no error frames.
    CanStatus = driver.vbSetReceiveMode(VectorPortHandle, 1, 0);
    if (CanStatus != 0)
        return failStep("CAN: chip state filter set error");

    CanStatus = driver.vbSetChannelMode(VectorPortHandle, VectorChannelMask, 0, 0);
    if (CanStatus != 0)
        return failStep("CAN: TX echo filter set error");

    CanStatus = driver.vbResetClock(VectorPortHandle);
    if (CanStatus != 0)
        return failStep("CAN: clock reset error");

    CanStatus = driver.vbActivateChannel(VectorPortHandle, VectorChannelMask);
    if (CanStatus != 0)
        return failStep("CAN: channels activation error");

    CanFlush(false);
    return true;
}

// Can be called at any point of a partial open and more than once. The port is deactivated before
// it is closed, and the driver is closed last. The statuses are ignored, so CanStatus keeps the
// status of the step that failed.
void CanCloseVector()
{
    VectorDriver &driver = VectorDriverSeam();
    if (VectorPortHandle != -1) {
        driver.vbDeactivateChannel(VectorPortHandle, VectorChannelMask);
        driver.vbClosePort(VectorPortHandle);
        VectorPortHandle = -1;
    }
    if (g_driverOpen) {
        driver.vbCloseDriver();
        g_driverOpen = false;
    }
}

// length is both the DLC and the count copied from CanData into the 8-byte data field, so it must
// lie within 0..8.
void CanSendVector(std::int32_t id, int length)
{
    CanMsg msg;
    const auto uid = std::uint32_t(id);
    msg.Id = {std::uint8_t(uid), std::uint8_t(uid >> 8), std::uint8_t(uid >> 16), std::uint8_t(uid >> 24)};
    msg.Dlc = std::uint8_t(length);
    msg.Flags = 0;
    std::copy_n(CanData.begin(), length, msg.Data.begin());

    VbEvent event;
    event.b[0] = kVbTagTransmit;
    MsgToVectorEvent(event, msg);
    // The monitor line is logged before the transmit, so it appears even when vbTransmit fails;
    // that status only ends up in CanStatus.
    MonitorLog([&] { return monitorLine(event, id, length); });
    CanStatus = VectorDriverSeam().vbTransmit(VectorPortHandle, VectorChannelMask, event);
}

void CanPollVector()
{
    VectorDriver &driver = VectorDriverSeam();
    VbEvent event;
    // At most kMaxFramesPerPoll events per call. The loop stops at the first nonzero status, such
    // as an empty queue. Events that are not received frames, frames with any flag set, and access
    // answers while IgnoreAccessAnswers is on are all consumed, dropped and counted toward the
    // limit.
    for (int taken = 0; taken < kMaxFramesPerPoll; ++taken) {
        // Cleared so that no bytes from the previous event stay behind.
        event = VbEvent{};
        if (driver.vbReceive1(VectorPortHandle, event) != 0)
            break;
        if (event.b[0] != kVbTagReceived)
            continue;
        const CanMsg msg = VectorEventToMsg(event);
        if (msg.Flags != 0)
            continue;
        const std::int32_t id = msgId(msg);
        if (id == kAccessAnswerId && IgnoreAccessAnswers)
            continue;
        // A DLC above 8 is clipped, so at most the 8 data bytes are passed on.
        const int length = std::min<int>(msg.Dlc, 8);
        CanRxPut(id, length, msg.Data.data());
        MonitorLog([&] { return monitorLine(event, id, length); });
    }
}

// Reads one event. Returns false, leaving the outputs and noFrame untouched, when nothing arrives
// or the event is not a plain received frame; such an event is consumed anyway.
bool CanReadDirectVector(std::int32_t &id, std::int16_t &length, bool &noFrame)
{
    VbEvent event;
    if (VectorDriverSeam().vbReceive1(VectorPortHandle, event) != 0 || event.b[0] != kVbTagReceived)
        return false;
    const CanMsg msg = VectorEventToMsg(event);
    if (msg.Flags != 0)
        return false;
    id = msgId(msg);
    length = std::min<std::int16_t>(msg.Dlc, 8);
    std::copy_n(msg.Data.begin(), length, CanData.begin());
    noFrame = false;
    // Copies give monitorLine int values instead of the int16 output reference.
    const std::int32_t shownId = id;
    const int shownLength = length;
    MonitorLog([&] { return monitorLine(event, shownId, shownLength); });
    return true;
}

void CanFlushVectorQueue()
{
    // No port, no queue: nothing to flush (and no failure to log).
    if (VectorPortHandle == -1)
        return;
    CanStatus = VectorDriverSeam().vbFlushReceiveQueue(VectorPortHandle);
    if (CanStatus != 0)
        CanLogError(QStringLiteral("CAN: receive/transmit flushing error"), CanStatus);
}

// Gives -1 while no port is open, so callers have nothing to wait on.
int CanVectorFd() { return VectorPortHandle == -1 ? -1 : VectorDriverSeam().vbGetReceiveFd(VectorPortHandle); }

// For example, id 0x1a2 with length 3 gives "ID=0x1A2 LEN=3 DATA=" followed by the hidden-data
// mark, with the hexadecimal in capitals.
QString CanHiddenFrameText(std::int32_t id, int length)
{
    return QStringLiteral("ID=0x%1 LEN=%2 DATA=%3")
        .arg(QString::number(id, 16).toUpper())
        .arg(length)
        .arg(QLatin1String(kCanHiddenDataMark));
}

} // namespace tarvo
