// The PEAK branch of the link: the open sequence (hardware, net, client,
// identifier ranges), sending, polling with the bus-error reset, the direct
// read and the closing steps over the PEAK-style driver layer.

#include "core/globals.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "can/canbindings.h"
#include "can/linkui.h"

#include <algorithm>
#include <exception>

namespace tarvo {

namespace {

// Both registerNet and CAN_ConnectToNet use this name, so the client finds the net it registered.
const std::string kNetName = "TARVOnet";

// Builds a frame's monitor text and also leaves it in the global CanMonitorText. Frames carrying
// kAccessRequestId show CanHiddenFrameText from their id and length instead of the driver's text
// with their bytes.
QString monitorLine(const char *prefix, const PeakMsg &msg)
{
    if (msg.id == std::uint32_t(kAccessRequestId))
        CanMonitorText = CanFixedText(CanHiddenFrameText(std::int32_t(msg.id), msg.len));
    else
        CanMonitorText = CanFixedText(QString::fromStdString(PeakDriverSeam().CAN_Msg2Text(msg)));
    // Example: prefix "CAN_TX: " followed by the driver text, trimmed and upper-cased.
    return QString::fromLatin1(prefix) + CanMonitorText.trimmed().toUpper();
}

// Adds the range first..last to the client's receive ranges on PeakNet. The bounds go through the
// globals PeakMsgFrom and PeakMsgTo, and the driver status stays in CanStatus.
bool registerRange(PeakDriver &driver, std::uint32_t first, std::uint32_t last)
{
    PeakMsgFrom = PeakMsg{};
    PeakMsgTo = PeakMsg{};
    PeakMsgFrom.id = first;
    PeakMsgTo.id = last;
    CanStatus = std::int32_t(driver.CAN_RegisterMsg(PeakClient, PeakNet, PeakMsgFrom, PeakMsgTo));
    return CanStatus == 0;
}

// Registers a net on PeakHardware, trying handles 32 down to 1; a net that
// is registered already is freed (with its clients when it has some) and
// registered again.
bool registerNet(PeakDriver &driver)
{
    for (int net = 32; net >= 1; --net) {
        const auto n = std::uint8_t(net);
        CanStatus = std::int32_t(driver.CAN_RegisterNet(n, kNetName, PeakHardware, PeakBtr0Btr1));
        if (CanStatus == std::int32_t(kPeakAlreadyRegistered)) {
            // Removing a net that has clients fails with kPeakNetHasClients. Every client handle 1
            // to 32 is then disconnected and removed, ignoring errors, and the net is removed
            // again before the retry.
            if (driver.CAN_RemoveNet(n) == kPeakNetHasClients) {
                for (int client = 1; client <= 32; ++client) {
                    driver.CAN_DisconnectFromNet(std::uint8_t(client), n);
                    driver.CAN_RemoveClient(std::uint8_t(client));
                }
                driver.CAN_RemoveNet(n);
            }
            CanStatus = std::int32_t(driver.CAN_RegisterNet(n, kNetName, PeakHardware, PeakBtr0Btr1));
        }
        if (CanStatus == 0) {
            PeakNet = n;
            return true;
        }
    }
    return false;
}

// Steps 4 to 8 of the open; false at the first failing step.
bool openSteps(PeakDriver &driver)
{
    PeakHardware = 0;
    // Takes the first hardware handle from 1 to 16 whose type word is kPeakHwTypeUsb; the loop
    // stops as soon as PeakHardware is set.
    for (int hw = 1; hw <= 16 && PeakHardware == 0; ++hw) {
        std::array<std::uint8_t, 4> buffer{};
        CanStatus = std::int32_t(driver.CAN_GetHwParam(std::uint8_t(hw), kPeakHwParamType, buffer, 4));
        // The type word is little-endian in the first two buffer bytes.
        const auto type = std::uint16_t(buffer[0] | buffer[1] << 8);
        if (CanStatus == 0 && type == kPeakHwTypeUsb)
            PeakHardware = std::uint8_t(hw);
    }
    if (PeakHardware == 0) {
        CanStatus = 0x200;
        MsgBox(QStringLiteral("CAN hardware not found!"), MsgIcon::Error);
        return false;
    }

    if (!registerNet(driver))
        return false;

    std::uint8_t client = 0;
    CanStatus = std::int32_t(driver.CAN_RegisterClient(AppTitle().toStdString(), CanMainWindowHandle, client));
    // A client already registered under the same name counts as success; client then holds that
    // existing handle.
    if (CanStatus != 0 && CanStatus != std::int32_t(kPeakAlreadyRegistered))
        return false;
    PeakClient = client;

    std::uint8_t net = PeakNet;
    // The driver writes back the net it found by name, and that handle replaces PeakNet.
    CanStatus = std::int32_t(driver.CAN_ConnectToNet(PeakClient, kNetName, net));
    if (CanStatus != 0)
        return false;
    PeakNet = net;

    // The BMI answers, the service command answers, and the fault-reset
    // answers of BMIs with old software on 0x084.
    return registerRange(driver, 0x500, 0x54F) && registerRange(driver, 0x580, 0x584) &&
           registerRange(driver, 0x084, 0x084);
}

void resetAdapter(PeakDriver &driver)
{
    // "RST" shows next to the light while the client and hardware reset and for the one-second
    // wait after; then the light shows alone.
    ShowCanActivity(true, true);
    driver.CAN_ResetClient(PeakClient);
    driver.CAN_ResetHardware(PeakHardware);
    WaitMs(1000);
    ShowCanActivity(true, false);
}

} // namespace

// Chooses the bit-timing word by SystemType: 1 and 4 share one word, 2 and 5 another, and every
// other value gets the third.
std::uint16_t PeakBtrOf(std::int32_t systemType)
{
    switch (systemType) {
    case 1:
    case 4: return 0x011C;
    case 2:
    case 5: return 0x001C;
    default: return 0x031C;
    }
}

bool CanOpenPeak()
{
    PeakDriver &driver = PeakDriverSeam();
    try {
        driver.attach({CanInterfaceSpec().toStdString(), CanHardwareType, CanChannel});
        // A driver that is not loaded fails with status -1 before anything has been registered.
        if (!driver.loaded()) {
            MsgBox(QStringLiteral("Peak ") + QStringLiteral("canapi2.dll") +
                       QStringLiteral(" is actually used by another application!"),
                   MsgIcon::Error);
            CanStatus = -1;
            CanLogError(QStringLiteral("CAN: driver open error"), CanStatus);
            return false;
        }
        driver.CAN_SetDeviceName("pcan_usb");
        PeakBtr0Btr1 = PeakBtrOf(SystemType);
        // Releases any registration left from an earlier open, so the steps start from zero
        // handles.
        CanClosePeak();
        WaitMs(250);
        if (openSteps(driver))
            return true;
    } catch (const std::exception &) {
        // An exception keeps a nonzero status set by the step that threw; only a zero status
        // becomes -1, so the failure is never logged as success.
        if (CanStatus == 0)
            CanStatus = -1;
    }
    CanLogError(QStringLiteral("CAN: driver open error"), CanStatus);
    // The driver's hint, such as its interface-down text, is shown after the log line; an empty
    // hint shows nothing.
    const std::string hint = driver.CAN_LastErrorHint();
    if (!hint.empty())
        MsgBox(QString::fromStdString(hint), MsgIcon::Error);
    // Whatever the open registered is released again.
    CanClosePeak();
    return false;
}

void CanClosePeak()
{
    PeakDriver &driver = PeakDriverSeam();
    // The client leaves the net first, so that the net can go.
    if (PeakClient != 0 && PeakNet != 0)
        driver.CAN_DisconnectFromNet(PeakClient, PeakNet);
    if (PeakNet != 0)
        driver.CAN_RemoveNet(PeakNet);
    if (PeakClient != 0)
        driver.CAN_RemoveClient(PeakClient);
    PeakClient = 0;
    PeakNet = 0;
    PeakHardware = 0;
}

void CanSendPeak(std::int32_t id, int length)
{
    PeakMsg msg;
    msg.id = std::uint32_t(id);
    msg.msgType = kPeakMsgStandard;
    msg.len = std::uint8_t(length);
    // length must be at most the size of msg.data; it is copied from CanData unchecked.
    std::copy_n(CanData.begin(), length, msg.data.begin());
    // The lambda captures msg by reference and runs only while the monitor wants lines.
    MonitorLog([&] { return monitorLine("CAN_TX: ", msg); });
    std::uint32_t reserved = 0;
    CanStatus = std::int32_t(PeakDriverSeam().CAN_Write(PeakClient, PeakNet, msg, reserved));
}

void CanPollPeak()
{
    PeakDriver &driver = PeakDriverSeam();
    PeakMsg msg;
    std::uint8_t net = 0;
    std::uint32_t time = 0;
    std::uint32_t status = kPeakQueueEmpty;
    // Reads at most kMaxFramesPerPoll entries per call and stops at the first nonzero status. That
    // status is kept for the bus-error check after the loop.
    for (int taken = 0; taken < kMaxFramesPerPoll; ++taken) {
        msg = PeakMsg{};
        status = driver.CAN_Read(PeakClient, msg, net, time);
        if (status != 0)
            break;
        // Non-standard frames and frames of another net are skipped but still count toward the
        // limit.
        if (msg.msgType != kPeakMsgStandard || net != PeakNet)
            continue;
        // Answers carrying kAccessAnswerId are dropped while IgnoreAccessAnswers is set.
        if (msg.id == std::uint32_t(kAccessAnswerId) && IgnoreAccessAnswers)
            continue;
        const int length = std::min<int>(msg.len, 8);
        CanRxPut(std::int32_t(msg.id), length, msg.data.data());
        MonitorLog([&] { return monitorLine("CAN_RX: ", msg); });
    }
    // Any bus-error bit in the status that ended the loop resets the client and the hardware.
    if (status & kPeakBusErrorBits)
        resetAdapter(driver);
}

// Reads one frame into id, length and CanData outside the poll loop. noFrame is set only for an
// empty queue and cleared only on success, so other failures leave it as the caller set it.
bool CanReadDirectPeak(std::int32_t &id, std::int16_t &length, bool &noFrame)
{
    PeakMsg msg;
    std::uint8_t net = 0;
    std::uint32_t time = 0;
    const std::uint32_t status = PeakDriverSeam().CAN_Read(PeakClient, msg, net, time);
    if (status != 0) {
        if (status & kPeakQueueEmpty)
            noFrame = true;
        return false;
    }
    if (msg.msgType != kPeakMsgStandard || net != PeakNet)
        return false;
    id = std::int32_t(msg.id);
    length = std::min<std::int16_t>(msg.len, 8);
    std::copy_n(msg.data.begin(), length, CanData.begin());
    noFrame = false;
    MonitorLog([&] { return monitorLine("CAN_RX: ", msg); });
    return true;
}

// Gives the client's receive descriptor, or -1 while no client is registered.
int CanPeakFd() { return PeakClient == 0 ? -1 : PeakDriverSeam().CAN_GetReceiveFd(PeakClient); }

} // namespace tarvo
