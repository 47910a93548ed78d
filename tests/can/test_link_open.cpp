// The open, close, send, poll and direct-read paths of the Vector and PEAK
// bindings against the scripted driver layers, the gateway seam, the
// availability checks and the choice of the interface.

#include "test_link_fixture.h"

#include "core/ini.h"
#include "can/canbus.h"
#include "can/gatewaybinding.h"

#include <QDir>

#include <algorithm>

namespace tarvo::test {
namespace {

using Calls = std::vector<std::string>;

// True when the exact recorded call string, arguments included, is in the list, so a routine name
// alone does not match a call recorded with arguments.
bool contains(const Calls &calls, const std::string &call)
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// ---- Vector ----------------------------------------------------------------

using VectorOpen = LinkTest;

// Each system type maps to a bit rate: 0, 3 and 9 give 125000, 1 and 4 give 250000, 2 and 5 give
// 500000. The cases open again without a close in between, so each case resets the call log and
// the driver config first.
TEST_F(VectorOpen, FullSequenceWithTheBitRateOfTheSystemType)
{
    struct Case {
        std::int32_t systemType;
        const char *bitrate;
    };
    for (const Case c : {Case{0, "125000"}, Case{1, "250000"}, Case{2, "500000"}, Case{3, "125000"},
                         Case{4, "250000"}, Case{5, "500000"}, Case{9, "125000"}}) {
        SCOPED_TRACE(c.systemType);
        SystemType = c.systemType;
        vec().calls.clear();
        vec().config = {};
        ASSERT_TRUE(openVector());
        const Calls expected = {
            "vbOpenDriver",
            "vbGetDriverConfig",
            "vbOpenPort(TARVOmonitor,0x1,0x1,4096)",
            std::string("vbSetChannelBitrate(5,0x1,") + c.bitrate + ")",
            "vbSetChannelAcceptance(5,0x1,0x500,0x740)",
            "vbAddAcceptanceRange(5,0x1,0x84,0x84)",
            "vbSetReceiveMode(5,1,0)",
            "vbSetChannelMode(5,0x1,0,0)",
            "vbResetClock(5)",
            "vbActivateChannel(5,0x1)",
            "vbFlushReceiveQueue(5)",
        };
        const Calls &got = vec().calls;
        // A second open first closes what the first one opened.
        const Calls tail(got.end() - std::ptrdiff_t(std::min(got.size(), expected.size())), got.end());
        EXPECT_EQ(tail, expected);
        EXPECT_EQ(VectorPortHandle, 5);
        EXPECT_EQ(VectorChannelMask, 1u);
        EXPECT_EQ(CanStatus, 0);
        EXPECT_TRUE(logEntries().isEmpty());
        // The scripted Vector backing must have been handed the interface override set in SetUp.
        EXPECT_EQ(vec().backing.iface, "unix:/nonexistent/bus");
    }
}

TEST_F(VectorOpen, EachFailingStepLogsItsTextAndReleasesWhatWasOpened)
{
    struct Case {
        const char *routine;
        const char *text;
        bool portOpened;
    };
    const Case cases[] = {
        {"vbOpenDriver", "CAN: driver open error", false},
        {"vbGetDriverConfig", "CAN: driver get configuration error", false},
        {"vbSetChannelBitrate", "CAN: bitrate set error", true},
        {"vbSetChannelAcceptance", "CAN: acceptance filter set error", true},
        {"vbAddAcceptanceRange", "CAN: acceptance filter set error", true},
        {"vbSetReceiveMode", "CAN: chip state filter set error", true},
        {"vbSetChannelMode", "CAN: TX echo filter set error", true},
        {"vbResetClock", "CAN: clock reset error", true},
        {"vbActivateChannel", "CAN: channels activation error", true},
    };
    // One matching channel is added once for all cases; each case starts from a closed link so a
    // left-over open does not add release calls.
    vec().addChannel(3, 0, 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.routine);
        CanClose();
        vec().calls.clear();
        vec().status = StatusScript{};
        // The routine named by the case returns 0x2A on every call, and every other routine keeps
        // its default result.
        vec().status.always(c.routine, 0x2A);

        EXPECT_FALSE(CanOpen());

        EXPECT_EQ(CanStatus, 0x2A);
        // The status is written as four upper-case hex digits plus "H", so 0x2A becomes "002AH "
        // followed by the step's text.
        EXPECT_EQ(logEntries(), QStringList{QStringLiteral("002AH ") + c.text});
        EXPECT_FALSE(CanIsOpen());
        const Calls &calls = vec().calls;
        // The failing step is the last step tried.
        const auto failed = std::find_if(calls.begin(), calls.end(),
                                         [&](const std::string &s) { return s.rfind(c.routine, 0) == 0; });
        ASSERT_NE(failed, calls.end());
        // Everything recorded after the failing step is the release. It is empty when the driver
        // never opened, only vbCloseDriver when no port was opened, and deactivate, close port,
        // close driver once the port exists.
        Calls release(failed + 1, calls.end());
        if (std::string(c.routine) == "vbOpenDriver")
            EXPECT_TRUE(release.empty());
        else if (c.portOpened)
            EXPECT_EQ(release, (Calls{"vbDeactivateChannel(5,0x1)", "vbClosePort(5)", "vbCloseDriver"}));
        else
            EXPECT_EQ(release, Calls{"vbCloseDriver"});
        EXPECT_EQ(VectorPortHandle, -1);
        // A failing step alone shows no message box; a box appears only with a driver hint, as the
        // hint test below shows.
        EXPECT_TRUE(dialogs->shown.empty());
    }
}

TEST_F(VectorOpen, PortOpenOutcomes)
{
    struct Case {
        std::int32_t handle;
        std::uint32_t permission;
        std::uint32_t status;
        const char *entry;
    };
    const Case cases[] = {
        {-1, 1, 0, "0006H CAN: invalid port handle"}, // never status 0 for a failure
        {-1, 1, 7, "0007H CAN: invalid port handle"},
        {5, 3, 0, "0006H CAN: port open error"}, // granted, but not the channel asked for
        {5, 1, 7, "0007H CAN: port open error"},
        {5, 0, 0, "0006H CAN: no channel permission access"},
    };
    vec().addChannel(3, 0, 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        vec().calls.clear();
        vec().status = StatusScript{};
        vec().portToGive = c.handle;
        // With grantInitMask off, the scripted driver grants exactly permissionToGive instead of
        // the requested mask.
        vec().grantInitMask = false;
        vec().permissionToGive = c.permission;
        vec().status.always("vbOpenPort", c.status);
        EXPECT_FALSE(CanOpen());
        EXPECT_EQ(logEntries(), QStringList{c.entry});
        EXPECT_NE(CanStatus, 0);
        // Whatever the outcome, the driver is closed last.
        EXPECT_EQ(vec().calls.back(), "vbCloseDriver");
        // The port is closed only when a real handle (5) was handed out; handle -1 never reaches
        // vbClosePort.
        EXPECT_EQ(contains(vec().calls, "vbClosePort(5)"), c.handle == 5);
    }
}

TEST_F(VectorOpen, ChannelIsChosenByTypeAndChannelNumber)
{
    // The channel must match both hardware type 15 and channel index 1. The type-2 entry with
    // index 1 and channel 0 of the card are skipped, leaving mask 0x4.
    CanHardwareType = 15;
    CanChannel = 1;
    vec().addChannel(2, 1, 0x1);  // another adapter kind
    vec().addChannel(15, 0, 0x2); // first channel of the card
    vec().addChannel(15, 1, 0x4); // second channel of the card
    ASSERT_TRUE(CanOpen());
    EXPECT_EQ(VectorChannelMask, 0x4u);
    EXPECT_TRUE(contains(vec().calls, "vbOpenPort(TARVOmonitor,0x4,0x4,4096)"));
}

TEST_F(VectorOpen, HardwareNotFoundShowsTheBoxLogsNothingAndCarries0x200)
{
    // Channel 1 is asked for but only channel 0 exists, so no channel matches.
    CanChannel = 1;
    vec().addChannel(3, 0, 0x1);
    CanStatus = 0;
    EXPECT_FALSE(CanOpen());
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, "CAN hardware not found!");
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Error);
    EXPECT_EQ(CanStatus, 0x200);
    // Status 0x200 is carried in CanStatus, yet the log keeps only its three header lines.
    EXPECT_EQ(logLines().size(), 3); // the header alone
    EXPECT_EQ(vec().calls.back(), "vbCloseDriver");
}

TEST_F(VectorOpen, DriverHintIsShownForAFailedStep)
{
    vec().addChannel(3, 0, 1);
    // The bitrate step fails, and the driver's hint text is shown word for word as the single box.
    vec().status.always("vbSetChannelBitrate", kVbBitrate);
    vec().hint = "Set it with: ip link set can0 type can bitrate 125000";
    EXPECT_FALSE(CanOpen());
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, QString::fromStdString(vec().hint));
}

TEST_F(VectorOpen, OpeningTwiceClosesTheFirstAndCloseRunsInReverse)
{
    ASSERT_TRUE(openVector());
    vec().calls.clear();
    ASSERT_TRUE(CanOpen());
    // The first four calls are the reverse-order release of the earlier open, followed by the
    // start of the new one.
    const Calls head(vec().calls.begin(), vec().calls.begin() + 4);
    EXPECT_EQ(head, (Calls{"vbDeactivateChannel(5,0x1)", "vbClosePort(5)", "vbCloseDriver", "vbOpenDriver"}));

    vec().calls.clear();
    CanClose();
    EXPECT_EQ(vec().calls, (Calls{"vbDeactivateChannel(5,0x1)", "vbClosePort(5)", "vbCloseDriver"}));
    EXPECT_EQ(VectorPortHandle, -1);
    EXPECT_FALSE(CanIsOpen());

    vec().calls.clear();
    CanClose(); // nothing open: no call
    EXPECT_TRUE(vec().calls.empty());
}

// The transmit event puts the id little-endian in bytes 8–9 (0x520 gives 0x20, 0x05), the length
// in bytes 12–13 (0, 3) and the data from byte 14. Only the first three bytes of CanData are
// copied; the other five stay zero.
TEST_F(VectorOpen, SendBuildsTheEventAndShowsTheFrame)
{
    ASSERT_TRUE(openVector());
    CanData = {0x01, 0x00, 0x1F, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
    EXPECT_TRUE(CanSend(0x520, 3));
    ASSERT_EQ(vec().transmitted.size(), 1u);
    const VbEvent &ev = vec().transmitted[0];
    EXPECT_EQ(ev.b[0], kVbTagTransmit);
    EXPECT_EQ(ev.b[8], 0x20);
    EXPECT_EQ(ev.b[9], 0x05);
    EXPECT_EQ(ev.b[12], 0);
    EXPECT_EQ(ev.b[13], 3);
    EXPECT_EQ((std::vector<std::uint8_t>(ev.b.begin() + 14, ev.b.begin() + 22)),
              (std::vector<std::uint8_t>{0x01, 0x00, 0x1F, 0, 0, 0, 0, 0}));
    // The monitor line lists only the bytes within the length.
    EXPECT_EQ(ui.lines, QStringList{"CAN: TX ID=0X520 L=3 01 00 1F"});
    // After a send, while the monitor wants lines, CanMonitorText holds 255 characters.
    EXPECT_EQ(CanMonitorText.size(), 255);
}

TEST_F(VectorOpen, AccessRequestIsShownWithoutItsData)
{
    ASSERT_TRUE(openVector());
    CanData = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF1};
    // Id 0x500 with length 8 is shown in a different format, with its data replaced by "(HIDDEN)".
    EXPECT_TRUE(CanSend(0x500, 8));
    ASSERT_EQ(ui.lines.size(), 1);
    EXPECT_EQ(ui.lines[0], "CAN: ID=0X500 LEN=8 DATA=(HIDDEN)");
}

TEST_F(VectorOpen, NoMonitorTextIsBuiltWhileTheMonitorWantsNone)
{
    ASSERT_TRUE(openVector());
    // While the monitor reports that it wants no lines, neither a send nor a poll produces a ui
    // line or any CanMonitorText.
    ui.wantLines = false;
    CanMonitorText.clear();
    EXPECT_TRUE(CanSend(0x520, 2));
    vec().queueFrame(0x530, {1});
    CanPoll();
    EXPECT_TRUE(ui.lines.isEmpty());
    EXPECT_TRUE(CanMonitorText.isEmpty());
}

TEST_F(VectorOpen, FailedSendIsLoggedAndFalse)
{
    ASSERT_TRUE(openVector());
    // The transmit status is stored in CanStatus and logged with the transmission text.
    vec().status.always("vbTransmit", kVbTxFailed);
    EXPECT_FALSE(CanSend(0x520, 2));
    EXPECT_EQ(CanStatus, kVbTxFailed);
    EXPECT_EQ(logEntries(), QStringList{"0002H CAN: transmission error"});
}

TEST_F(VectorOpen, DirectReadLeavesNoFrameAloneWhenNothingWaits)
{
    ASSERT_TRUE(openVector());
    std::int32_t id = 0;
    std::int16_t length = 0;
    bool noFrame = false;
    // With nothing queued on Vector the read returns false and leaves noFrame as it was; the PEAK
    // binding sets it in the same case.
    EXPECT_FALSE(CanReadDirect(id, length, noFrame));
    EXPECT_FALSE(noFrame);
    vec().queueFrame(0x510, {1, 2});
    // A waiting frame fills id, length and CanData and is echoed as an RX monitor line.
    EXPECT_TRUE(CanReadDirect(id, length, noFrame));
    EXPECT_EQ(id, 0x510);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(CanData[1], 2);
    EXPECT_EQ(ui.lines.back(), "CAN: RX ID=0X510 L=2 01 02");
}

TEST_F(VectorOpen, PollShowsReceivedFrames)
{
    ASSERT_TRUE(openVector());
    vec().queueFrame(0x531, {0xCF, 0x01});
    CanPoll();
    EXPECT_EQ(ui.lines, QStringList{"CAN: RX ID=0X531 L=2 CF 01"});
}

// ---- PEAK ------------------------------------------------------------------

using PeakOpen = LinkTest;

TEST_F(PeakOpen, FullSequence)
{
    // Opening PEAK waits at least 250 ms on the manual clock, measured from this point.
    const std::int64_t start = now();
    ASSERT_TRUE(openPeak());
    const Calls expected = {
        "CAN_SetDeviceName(pcan_usb)",
        "CAN_GetHwParam(1,2,4)",
        "CAN_RegisterNet(32,TARVOnet,1,0x31C)",
        "CAN_RegisterClient(TARVOmonitor)",
        "CAN_ConnectToNet(3,TARVOnet)",
        "CAN_RegisterMsg(3,32,0x500,0x54F)",
        "CAN_RegisterMsg(3,32,0x580,0x584)",
        "CAN_RegisterMsg(3,32,0x84,0x84)",
    };
    // The net registration carries the hardware handle 1 found by CAN_GetHwParam; client 3
    // connects to net 32 and registers three id ranges.
    EXPECT_EQ(peak().calls, expected);
    EXPECT_EQ(PeakHardware, 1);
    EXPECT_EQ(PeakNet, 32);
    EXPECT_EQ(PeakClient, 3);
    EXPECT_GE(now() - start, 250);
    EXPECT_TRUE(logEntries().isEmpty());
}

TEST_F(PeakOpen, BitTimingOfTheSystemType)
{
    struct Case {
        std::int32_t systemType;
        std::uint16_t btr;
    };
    // The timing repeats every three system types, and -1 gets the same value as 0.
    for (const Case c : {Case{0, 0x031C}, Case{1, 0x011C}, Case{2, 0x001C}, Case{3, 0x031C}, Case{4, 0x011C},
                         Case{5, 0x001C}, Case{-1, 0x031C}}) {
        SCOPED_TRACE(c.systemType);
        SystemType = c.systemType;
        ASSERT_TRUE(openPeak());
        EXPECT_EQ(PeakBtr0Btr1, c.btr);
    }
}

TEST_F(PeakOpen, HardwareIsTheFirstUsbAdapter)
{
    CanHardwareType = 101;
    // Handles are scanned upward for the first USB type. Handle 2 has another type and is skipped,
    // handle 5 is taken, and the scan stops there, so handle 6 is never queried.
    peak().hardware[2] = 0x100; // another PEAK adapter kind
    peak().hardware[5] = kPeakHwTypeUsb;
    peak().hardware[7] = kPeakHwTypeUsb;
    ASSERT_TRUE(CanOpen());
    EXPECT_EQ(PeakHardware, 5);
    EXPECT_TRUE(contains(peak().calls, "CAN_RegisterNet(32,TARVOnet,5,0x31C)"));
    EXPECT_FALSE(contains(peak().calls, "CAN_GetHwParam(6,2,4)"));
}

TEST_F(PeakOpen, NoHardwareShowsTheBoxAndLogsStatus0x200)
{
    CanHardwareType = 101;
    // With no hardware listed, PEAK logs 0200H, unlike Vector, and stops before any net is
    // registered.
    EXPECT_FALSE(CanOpen());
    EXPECT_EQ(CanStatus, 0x200);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, "CAN hardware not found!");
    EXPECT_EQ(logEntries(), QStringList{"0200H CAN: driver open error"});
    EXPECT_FALSE(contains(peak().routines(), "CAN_RegisterNet"));
}

TEST_F(PeakOpen, NetInUseIsFreedAndRegisteredAgain)
{
    // A queued status applies to the next call with that routine and argument only; later calls
    // get the default. Here the first registration of net 32 reports already registered.
    peak().status.queue("CAN_RegisterNet:32", {kPeakAlreadyRegistered});
    ASSERT_TRUE(openPeak());
    const Calls expected = {"CAN_RegisterNet(32,TARVOnet,1,0x31C)", "CAN_RemoveNet(32)",
                            "CAN_RegisterNet(32,TARVOnet,1,0x31C)", "CAN_RegisterClient(TARVOmonitor)"};
    const auto first = std::find(peak().calls.begin(), peak().calls.end(), expected[0]);
    ASSERT_NE(first, peak().calls.end());
    // The busy net is removed and then registered once more before the client registers.
    EXPECT_EQ(Calls(first, first + 4), expected);
    EXPECT_EQ(PeakNet, 32);
}

TEST_F(PeakOpen, NetWithClientsHasItsClientsRemovedFirst)
{
    peak().status.queue("CAN_RegisterNet:32", {kPeakAlreadyRegistered});
    // Removing the net reports clients. The link then disconnects and removes clients 1 through
    // 32, each disconnect before its remove, removes the net again and registers it.
    peak().status.queue("CAN_RemoveNet:32", {kPeakNetHasClients});
    ASSERT_TRUE(openPeak());
    Calls expected = {"CAN_RegisterNet(32,TARVOnet,1,0x31C)", "CAN_RemoveNet(32)"};
    for (int c = 1; c <= 32; ++c) {
        expected.push_back("CAN_DisconnectFromNet(" + std::to_string(c) + ",32)");
        expected.push_back("CAN_RemoveClient(" + std::to_string(c) + ")");
    }
    expected.push_back("CAN_RemoveNet(32)");
    expected.push_back("CAN_RegisterNet(32,TARVOnet,1,0x31C)");
    const auto first = std::find(peak().calls.begin(), peak().calls.end(), expected[0]);
    ASSERT_GE(std::distance(first, peak().calls.end()), std::ptrdiff_t(expected.size()));
    EXPECT_EQ(Calls(first, first + std::ptrdiff_t(expected.size())), expected);
}

TEST_F(PeakOpen, NetsAreTriedDownwards)
{
    // Nets 32 and 31 refuse with a bad handle, so the link steps down and settles on 30.
    peak().status.always("CAN_RegisterNet:32", kPeakBadHandle);
    peak().status.always("CAN_RegisterNet:31", kPeakBadHandle);
    ASSERT_TRUE(openPeak());
    EXPECT_EQ(PeakNet, 30);

    CanClose();
    // With every net refused the open fails; the driver status lands in CanStatus and the log.
    peak().status.always("CAN_RegisterNet", kPeakNoResource);
    EXPECT_FALSE(CanOpen());
    EXPECT_EQ(CanStatus, std::int32_t(kPeakNoResource));
    EXPECT_EQ(logEntries(), QStringList{"0400H CAN: driver open error"});
}

TEST_F(PeakOpen, ClientAlreadyRegisteredGoesOn)
{
    // A client already registered is not treated as an error.
    peak().status.always("CAN_RegisterClient", kPeakAlreadyRegistered);
    EXPECT_TRUE(openPeak());
}

TEST_F(PeakOpen, EachFailingStepLogsAndReleasesWhatWasRegistered)
{
    struct Case {
        const char *key;
        Calls release;
    };
    // Release runs in reverse of registration. A failed client registration removes only the net;
    // from the connect on, the client is disconnected, the net removed and then the client
    // removed.
    const Case cases[] = {
        {"CAN_RegisterClient", {"CAN_RemoveNet(32)"}},
        {"CAN_ConnectToNet", {"CAN_DisconnectFromNet(3,32)", "CAN_RemoveNet(32)", "CAN_RemoveClient(3)"}},
        {"CAN_RegisterMsg:0x500", {"CAN_DisconnectFromNet(3,32)", "CAN_RemoveNet(32)", "CAN_RemoveClient(3)"}},
        {"CAN_RegisterMsg:0x580", {"CAN_DisconnectFromNet(3,32)", "CAN_RemoveNet(32)", "CAN_RemoveClient(3)"}},
        {"CAN_RegisterMsg:0x84", {"CAN_DisconnectFromNet(3,32)", "CAN_RemoveNet(32)", "CAN_RemoveClient(3)"}},
    };
    CanHardwareType = 101;
    peak().hardware[1] = kPeakHwTypeUsb;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        peak().status = StatusScript{};
        peak().status.always(c.key, kPeakBadParameter);
        peak().calls.clear();
        EXPECT_FALSE(CanOpen());
        EXPECT_EQ(CanStatus, std::int32_t(kPeakBadParameter));
        EXPECT_EQ(logEntries(), QStringList{"0040H CAN: driver open error"});
        const Calls &calls = peak().calls;
        ASSERT_GE(calls.size(), c.release.size());
        EXPECT_EQ(Calls(calls.end() - std::ptrdiff_t(c.release.size()), calls.end()), c.release);
        // A failed open leaves both the client and the net handle at zero.
        EXPECT_EQ(PeakClient, 0);
        EXPECT_EQ(PeakNet, 0);
        EXPECT_FALSE(CanIsOpen());
    }
}

TEST_F(PeakOpen, LibraryThatCannotBeUsed)
{
    CanHardwareType = 101;
    // When the library is not loaded, the box is shown, status FFFFH is logged and no driver
    // routine is called.
    peak().isLoaded = false;
    EXPECT_FALSE(CanOpen());
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, "Peak canapi2.dll is actually used by another application!");
    EXPECT_EQ(logEntries(), QStringList{"FFFFH CAN: driver open error"});
    EXPECT_TRUE(peak().calls.empty());
}

TEST_F(PeakOpen, OpeningTwiceReleasesTheFirstNetAndClient)
{
    ASSERT_TRUE(openPeak());
    peak().calls.clear();
    ASSERT_TRUE(CanOpen());
    // A second open first releases the previous client and net, in the same order as close.
    const Calls head(peak().calls.begin(), peak().calls.begin() + 3);
    EXPECT_EQ(head, (Calls{"CAN_DisconnectFromNet(3,32)", "CAN_RemoveNet(32)", "CAN_RemoveClient(3)"}));
}

TEST_F(PeakOpen, SendPollAndDirectRead)
{
    ASSERT_TRUE(openPeak());
    CanData = {0x01, 0x00, 0x1F, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
    EXPECT_TRUE(CanSend(0x520, 3));
    ASSERT_EQ(peak().written.size(), 1u);
    const PeakMsg &sent = peak().written[0];
    EXPECT_EQ(sent.id, 0x520u);
    EXPECT_EQ(sent.msgType, kPeakMsgStandard);
    EXPECT_EQ(sent.len, 3);
    EXPECT_EQ(sent.data, (std::array<std::uint8_t, 8>{0x01, 0x00, 0x1F, 0, 0, 0, 0, 0}));
    EXPECT_EQ(ui.lines, QStringList{"CAN_TX: ID=0X520 LEN=3 DATA=01 00 1F"});

    // Only standard data frames of our net reach the ring.
    peak().queueMsg(0x531, {1}, 32);
    // The messages on net 31 and the remote frame are dropped, so the second wait returns 0x534.
    peak().queueMsg(0x532, {2}, 31);
    peak().queueMsg(0x533, {3}, 32, 0, kPeakMsgRemote);
    peak().queueMsg(0x534, {4}, 32);
    std::int32_t id = 0;
    std::int16_t length = 0;
    bool timedOut = false;
    // CanWaitFrame takes frames in arrival order, so the first call returns 0x531.
    CanWaitFrame(id, length, timedOut);
    EXPECT_EQ(id, 0x531);
    CanWaitFrame(id, length, timedOut);
    EXPECT_EQ(id, 0x534);
    EXPECT_EQ(ui.lines.back(), "CAN_RX: ID=0X534 LEN=1 DATA=04");

    bool noFrame = false;
    EXPECT_FALSE(CanReadDirect(id, length, noFrame));
    // On PEAK an empty queue sets noFrame.
    EXPECT_TRUE(noFrame); // empty queue
    peak().queueMsg(0x510, {1}, 31);
    noFrame = true;
    EXPECT_FALSE(CanReadDirect(id, length, noFrame));
    EXPECT_TRUE(noFrame); // another net's message: not taken, flag untouched
    peak().queueMsg(0x510, {1}, 32);
    EXPECT_TRUE(CanReadDirect(id, length, noFrame));
    EXPECT_FALSE(noFrame);
    EXPECT_EQ(id, 0x510);
}

TEST_F(PeakOpen, BusErrorsResetTheAdapter)
{
    struct Case {
        std::uint32_t status;
        bool reset;
    };
    ASSERT_TRUE(openPeak());
    // The three bus error states reset the client and then the hardware. Queue empty and bad
    // handle cause no reset.
    for (const Case c : {Case{kPeakBusLight, true}, Case{kPeakBusHeavy, true}, Case{kPeakBusOff, true},
                         Case{kPeakQueueEmpty, false}, Case{kPeakBadHandle, false}}) {
        SCOPED_TRACE(c.status);
        peak().calls.clear();
        ui.activity.clear();
        peak().queueMsg(0x531, {1}, 32);
        peak().queueStatus(c.status);
        const std::int64_t start = now();
        CanPoll();
        if (c.reset) {
            EXPECT_EQ(peak().calls, (Calls{"CAN_ResetClient(3)", "CAN_ResetHardware(1)"}));
            ASSERT_EQ(ui.activity.size(), 2u);
            // The activity panel is shown with the reset mark and then without it, and the reset
            // waits at least 1000 ms.
            EXPECT_TRUE(ui.activity[0].busy && ui.activity[0].rst);
            EXPECT_TRUE(ui.activity[1].busy && !ui.activity[1].rst);
            EXPECT_GE(now() - start, 1000);
        } else {
            EXPECT_TRUE(peak().calls.empty());
            EXPECT_TRUE(ui.activity.empty());
        }
        // The frame before the error still reached the ring.
        EXPECT_EQ(CanRxRing[CanRxRead].Id, 0x531);
        // The ring is emptied so the next case again finds its frame at CanRxRead.
        CanFlush(false);
    }
}

TEST_F(PeakOpen, CloseRemovesNetAndClient)
{
    ASSERT_TRUE(openPeak());
    peak().calls.clear();
    CanClose();
    // Close disconnects client 3 from net 32, removes the net, then the client, and zeroes all
    // three handles.
    EXPECT_EQ(peak().calls, (Calls{"CAN_DisconnectFromNet(3,32)", "CAN_RemoveNet(32)", "CAN_RemoveClient(3)"}));
    EXPECT_EQ(PeakHardware, 0);
    EXPECT_EQ(PeakNet, 0);
    EXPECT_EQ(PeakClient, 0);
}

// ---- The gateway seam --------------------------------------------------------

class ScriptedGateway : public GatewayBinding {
public:
    // Status that send reports; send succeeds only when it is 0.
    std::int32_t sendStatus = 0;
    // Counts of open and close calls let the test see whether a failed send reopened the link.
    int opens = 0;
    int closes = 0;
    bool available() override { return true; }
    bool open(std::int32_t &status) override
    {
        ++opens;
        status = 0;
        return true;
    }
    bool close(std::int32_t &status) override
    {
        ++closes;
        status = 0;
        return true;
    }
    bool send(std::int32_t, const std::uint8_t *, int, std::int32_t &status) override
    {
        status = sendStatus;
        return status == 0;
    }
};

using GatewaySeam = LinkTest;

TEST_F(GatewaySeam, UnavailableBindingFailsEveryOperationCleanly)
{
    // A binding that offers nothing: every link operation on the gateway
    // codes fails or times out without touching a device.
    SetGatewayBindingSeam(std::make_shared<GatewayBinding>());
    // The destructor removes the seam when the test scope ends, so later tests do not keep the
    // empty binding.
    struct Restore {
        ~Restore() { SetGatewayBindingSeam(nullptr); }
    } restore;
    // Codes 102 and 103 both go through the gateway binding.
    for (const std::int16_t code : {std::int16_t(102), std::int16_t(103)}) {
        CanHardwareType = code;
        EXPECT_FALSE(CanCheckRemoteDll());
        EXPECT_FALSE(CanOpen());
        EXPECT_EQ(CanStatus, -1);
        EXPECT_FALSE(CanSend(0x520, 2));
        std::int32_t id = 0;
        std::int16_t length = 0;
        bool noFrame = false;
        CanReadDirect(id, length, noFrame);
        EXPECT_TRUE(noFrame);
        bool timedOut = false;
        // A short sync time keeps the wait for a frame brief before it reports a timeout.
        SynchTimeMs = 100;
        CanWaitFrame(id, length, timedOut);
        EXPECT_TRUE(timedOut);
    }
}

TEST_F(GatewaySeam, SendRefusedWithALinkStatusReopensButStillReportsTheFailure)
{
    struct Case {
        std::int32_t status;
        bool reopens;
    };
    auto gateway = std::make_shared<ScriptedGateway>();
    SetGatewayBindingSeam(gateway);
    struct Restore {
        ~Restore()
        {
            CanClose();
            SetGatewayBindingSeam(nullptr);
        }
    } restore;
    CanHardwareType = 102;
    ASSERT_TRUE(CanOpen());
    // Send statuses from 3000 to 3021 inclusive close and reopen the link once, while 2999 and
    // 3022 do not. Either way the send returns false and CanStatus keeps the send status.
    for (const Case c : {Case{3005, true}, Case{3000, true}, Case{3021, true}, Case{2999, false}, Case{3022, false}}) {
        SCOPED_TRACE(c.status);
        // Called for each case, so the log holds only the entry from this case's send.
        CanLogInit();
        gateway->opens = gateway->closes = 0;
        gateway->sendStatus = c.status;

        EXPECT_FALSE(CanSend(0x520, 2));

        EXPECT_EQ(CanStatus, c.status);
        EXPECT_EQ(gateway->opens, c.reopens ? 1 : 0);
        EXPECT_EQ(gateway->closes, c.reopens ? 1 : 0);
        // The reopen keeps the line that says why it happened.
        EXPECT_EQ(logEntries(), QStringList{Hex4(c.status) + "H CAN: transmission error"});
    }
}

// ---- Checks and the interface ------------------------------------------------

TEST_F(LinkTest, AvailabilityChecksLookAtTheBackingOnly)
{
    struct Case {
        const char *iface;
        bool available;
    };
    // Whether can0 and vcan3 count as available depends on whether the host offers the CAN socket
    // family; a "unix:" spec needs a path after the colon.
    const bool af = CanSocketFamilyAvailable();
    for (const Case c : {Case{"unix:/run/x/bus", true}, Case{"unix:", false}, Case{"can0", af}, Case{"vcan3", af}}) {
        SCOPED_TRACE(c.iface);
        SetCanInterfaceOverride(QString::fromLatin1(c.iface));
        CanHardwareType = 3;
        EXPECT_EQ(CanCheckVectorDlls(), c.available);
        CanHardwareType = 101;
        EXPECT_EQ(CanCheckPeakDll(), c.available);
    }
    // Nothing was put anywhere.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
}

TEST_F(LinkTest, InterfaceComesFromTheKeyOrTheFamilyDefault)
{
    // Without the override, Vector type 15 channel 1 gives "can1" and PEAK gives its default. An
    // Interface key in the CAN_HW section of the ini file replaces both defaults, and the override
    // still takes precedence over the key.
    SetCanInterfaceOverride(QString());
    CanHardwareType = 15;
    CanChannel = 1;
    EXPECT_EQ(CanInterfaceSpec(), "can1");
    CanHardwareType = 101;
    EXPECT_EQ(CanInterfaceSpec(), QString::fromStdString(DefaultPeakInterface()));
    WriteIniString(QStringLiteral("CAN_HW"), QStringLiteral("Interface"), QStringLiteral("unix:/tmp/t/bus"),
                   IniFilePath());
    EXPECT_EQ(CanInterfaceSpec(), "unix:/tmp/t/bus");
    CanHardwareType = 3;
    EXPECT_EQ(CanInterfaceSpec(), "unix:/tmp/t/bus");
    SetCanInterfaceOverride(QStringLiteral("vcan0"));
    EXPECT_EQ(CanInterfaceSpec(), "vcan0");
}

} // namespace
} // namespace tarvo::test
