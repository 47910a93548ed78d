#pragma once
// Our own driver layer under the two adapter bindings. The bindings talk to
// a Vector-style driver (vb... calls: driver, configuration, port, channel,
// event records) and to a PEAK-style driver (CAN_... calls: hardware, nets,
// clients, message records); both are small interfaces with a real
// implementation over SocketCAN or the local test bus (vectordriver.cpp,
// peakdriver.cpp) and a scripted one for tests (scripteddrivers.h).
//
// The call set, records and statuses are ours: they carry what the bindings
// rely on and nothing more.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace tarvo {

// What the real drivers serve: set by the link before every open. `iface` is
// the [CAN_HW] Interface text ("can0", "vcan1", "unix:/run/user/1000/tarvo/bus").
struct CanBacking {
    std::string iface;
    std::int16_t hwType = 0;    // adapter code the configuration names
    std::int16_t hwChannel = 0; // 0-based channel of that adapter
};

// ---- Vector-style driver -------------------------------------------------

// Statuses (0 = success). 8-bit except vbOpenPort's 32-bit one.
enum : std::uint8_t {
    kVbOk = 0,
    kVbQueueEmpty = 1,    // vbReceive1: no event waiting
    kVbTxFailed = 2,      // the frame could not be handed to the bus
    kVbBadParameter = 3,  // wrong mask, length or record
    kVbBadPort = 4,       // no such port, or the port is not open
    kVbNoHardware = 5,    // the interface is missing or unreachable
    kVbNoAccess = 6,      // no init access to the channel
    kVbBitrate = 7,       // the bit rate differs and cannot be changed here
    kVbInterfaceDown = 8, // the interface (or the test bus hub) is down
    kVbNotOpen = 9,       // the driver is not open
    kVbSystemError = 10,  // the operating system refused a call
};

// One event record, 24 bytes, laid out as the binding builds and reads it:
// 0 tag, 8..11 identifier little-endian, 12 flags, 13 data length code,
// 14..21 data bytes; the other bytes belong to the driver.
struct VbEvent {
    std::array<std::uint8_t, 24> b{};
};
enum : std::uint8_t { kVbTagReceived = 1, kVbTagTransmit = 10 };
enum : int { kVbEvId = 8, kVbEvFlags = 12, kVbEvDlc = 13, kVbEvData = 14 };
// Flags of a received event other than 0 (such frames are not taken).
enum : std::uint8_t { kVbFlagRemote = 0x10, kVbFlagError = 0x20 };

struct VbChannelConfig {
    std::uint8_t hwType = 0;
    std::uint8_t hwChannel = 0;
    std::uint32_t channelMask = 0;
};
struct VbDriverConfig {
    std::uint8_t channelCount = 0;
    std::array<VbChannelConfig, 8> channel{};
};
// Acceptance pair for standard identifiers: an identifier passes when its
// bits under `mask` equal those of `code`.
struct VbAcceptance {
    std::uint32_t code = 0;
    std::uint32_t mask = 0;
};

class VectorDriver {
public:
    virtual ~VectorDriver() = default;
    virtual void attach(const CanBacking &backing) {}

    virtual std::uint8_t vbOpenDriver() = 0;
    virtual std::uint8_t vbGetDriverConfig(std::uint8_t &channelCount, VbDriverConfig &config) = 0;
    virtual std::int32_t vbOpenPort(std::int32_t &portHandle, const std::string &appName, std::uint32_t accessMask,
                                    std::uint32_t initMask, std::uint32_t &permissionMask, std::int32_t rxQueueSize) = 0;
    virtual std::uint8_t vbSetChannelBitrate(std::int32_t port, std::uint32_t mask, std::uint32_t bitrate) = 0;
    // Replaces the channel's acceptance with one code/mask pair.
    virtual std::uint8_t vbSetChannelAcceptance(std::int32_t port, std::uint32_t mask, const VbAcceptance &filter) = 0;
    // Lets one more range of standard identifiers through, beside the pair.
    virtual std::uint8_t vbAddAcceptanceRange(std::int32_t port, std::uint32_t mask, std::uint32_t firstId,
                                              std::uint32_t lastId) = 0;
    // noErrorFrames 1: error frames are not reported; noChipState 0: no chip state events.
    virtual std::uint8_t vbSetReceiveMode(std::int32_t port, std::uint8_t noErrorFrames, std::uint8_t chipState) = 0;
    // txEcho 0: the channel's own transmissions are not received back.
    virtual std::uint8_t vbSetChannelMode(std::int32_t port, std::uint32_t mask, int txEcho, int txRqEcho) = 0;
    virtual std::uint8_t vbResetClock(std::int32_t port) = 0;
    virtual std::uint8_t vbActivateChannel(std::int32_t port, std::uint32_t mask) = 0;
    virtual std::uint8_t vbTransmit(std::int32_t port, std::uint32_t mask, const VbEvent &event) = 0;
    // Status 0 with the event filled while an event waits, kVbQueueEmpty otherwise.
    virtual std::uint8_t vbReceive1(std::int32_t port, VbEvent &event) = 0;
    // One readable line for an event (at most 255 characters).
    virtual std::string vbGetEventString(const VbEvent &event) = 0;
    virtual std::uint8_t vbFlushReceiveQueue(std::int32_t port) = 0;
    virtual std::uint8_t vbDeactivateChannel(std::int32_t port, std::uint32_t mask) = 0;
    virtual std::uint8_t vbClosePort(std::int32_t port) = 0;
    virtual std::uint8_t vbCloseDriver() = 0;

    // A descriptor that becomes readable when an event may wait, or -1.
    virtual int vbGetReceiveFd(std::int32_t port) { return -1; }
    // A text for the user about the last failed call (a command to run), or "".
    virtual std::string vbLastErrorHint() { return {}; }
};

// ---- PEAK-style driver ---------------------------------------------------

// 32-bit statuses (0 = success); bits 0x04, 0x08, 0x10 of a read report bus
// errors, 0x20 an empty queue.
enum : std::uint32_t {
    kPeakOk = 0,
    kPeakTxFailed = 0x01,
    kPeakBusLight = 0x04,   // error warning level reached
    kPeakBusHeavy = 0x08,   // error passive
    kPeakBusOff = 0x10,
    kPeakQueueEmpty = 0x20,
    kPeakBadParameter = 0x40,
    kPeakNotReady = 0x80,   // interface down, or its bit rate cannot be set
    kPeakBadHandle = 0x100, // no such hardware, net or client
    kPeakNoHardware = 0x200,
    kPeakNoResource = 0x400,
    kPeakNetHasClients = 0x800,
    kPeakAlreadyRegistered = 0x1800,
};
constexpr std::uint32_t kPeakBusErrorBits = kPeakBusLight | kPeakBusHeavy | kPeakBusOff;
// CAN_GetHwParam parameter 2: the hardware type; 0x201 is the USB adapter.
enum : std::uint16_t { kPeakHwParamType = 2, kPeakHwTypeUsb = 0x201 };

struct PeakMsg {
    std::uint32_t id = 0;
    std::uint8_t msgType = 0; // 0 = standard data frame
    std::uint8_t len = 0;
    std::array<std::uint8_t, 8> data{};
};
enum : std::uint8_t { kPeakMsgStandard = 0, kPeakMsgRemote = 1, kPeakMsgExtended = 2, kPeakMsgStatus = 0x80 };

class PeakDriver {
public:
    virtual ~PeakDriver() = default;
    virtual void attach(const CanBacking &backing) {}
    // False when the driver cannot be used at all (its backing is missing).
    virtual bool loaded() { return true; }

    virtual std::uint32_t CAN_SetDeviceName(const std::string &name) = 0;
    virtual std::uint32_t CAN_GetHwParam(std::uint8_t hw, std::uint16_t param, std::array<std::uint8_t, 4> &buffer,
                                         std::uint16_t size) = 0;
    virtual std::uint32_t CAN_RegisterNet(std::uint8_t net, const std::string &name, std::uint8_t hw,
                                          std::uint16_t btr0btr1) = 0;
    virtual std::uint32_t CAN_RemoveNet(std::uint8_t net) = 0;
    virtual std::uint32_t CAN_DisconnectFromNet(std::uint8_t client, std::uint8_t net) = 0;
    virtual std::uint32_t CAN_RemoveClient(std::uint8_t client) = 0;
    virtual std::uint32_t CAN_RegisterClient(const std::string &name, std::uintptr_t window, std::uint8_t &client) = 0;
    virtual std::uint32_t CAN_ConnectToNet(std::uint8_t client, const std::string &netName, std::uint8_t &net) = 0;
    virtual std::uint32_t CAN_RegisterMsg(std::uint8_t client, std::uint8_t net, const PeakMsg &from,
                                          const PeakMsg &to) = 0;
    virtual std::uint32_t CAN_Write(std::uint8_t client, std::uint8_t net, const PeakMsg &msg,
                                    std::uint32_t &reserved) = 0;
    virtual std::uint32_t CAN_Read(std::uint8_t client, PeakMsg &msg, std::uint8_t &net, std::uint32_t &timeMs) = 0;
    virtual std::string CAN_Msg2Text(const PeakMsg &msg) = 0;
    virtual std::uint32_t CAN_ResetClient(std::uint8_t client) = 0;
    virtual std::uint32_t CAN_ResetHardware(std::uint8_t hw) = 0;

    virtual int CAN_GetReceiveFd(std::uint8_t client) { return -1; }
    virtual std::string CAN_LastErrorHint() { return {}; }
};

// ---- The drivers in force ------------------------------------------------

// The real drivers unless a test installed others; nullptr restores them.
VectorDriver &VectorDriverSeam();
void SetVectorDriverSeam(std::shared_ptr<VectorDriver> driver);
PeakDriver &PeakDriverSeam();
void SetPeakDriverSeam(std::shared_ptr<PeakDriver> driver);

// The real implementations (one per program).
std::shared_ptr<VectorDriver> MakeRealVectorDriver();
std::shared_ptr<PeakDriver> MakeRealPeakDriver();

} // namespace tarvo
