// The real Vector-style driver: one channel, the interface that the link
// attached (SocketCAN or the test bus), reported under the configured
// adapter code and channel.

#include "can/canbus.h"
#include "can/driverlayer.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace tarvo {

namespace {

// The single channel's mask: vbOpenPort refuses any other access mask, and the permission it
// grants is clipped to this bit.
constexpr std::uint32_t kChannelMask = 1;

// For example, bytes {0x01, 0xAB} give "01 AB". The 4-byte buffer holds a space, two hex digits
// and the terminator.
std::string dataText(const std::uint8_t *data, int len)
{
    std::string out;
    char byte[4];
    for (int i = 0; i < len; ++i) {
        std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X", data[i]);
        out += byte;
    }
    return out;
}

// Keeps three stages of state: the driver flag set by vbOpenDriver, the bus and port handle set by
// vbOpenPort, and the active flag set by vbActivateChannel. Each port call checks the handle
// against the current port, receive and transmit also need the active flag, and closing the port
// or the driver resets everything beneath it.
class RealVectorDriver : public VectorDriver {
public:
    // Attaching only replaces the address and clears the hint; a bus that is already open stays as
    // it is until the port is reopened.
    void attach(const CanBacking &backing) override
    {
        m_backing = backing;
        m_address = ParseBusAddress(backing.iface);
        m_hint.clear();
    }

    // Touches no hardware; the bus is only checked when the configuration is read.
    std::uint8_t vbOpenDriver() override
    {
        m_driverOpen = true;
        return kVbOk;
    }

    std::uint8_t vbGetDriverConfig(std::uint8_t &channelCount, VbDriverConfig &config) override
    {
        if (!m_driverOpen)
            return kVbNotOpen;
        config = VbDriverConfig{};
        // An absent bus reports zero channels, so the link finds no matching channel and reports
        // the hardware as missing.
        if (BusPresent(m_address)) {
            config.channelCount = 1;
            config.channel[0] = {std::uint8_t(m_backing.hwType), std::uint8_t(m_backing.hwChannel), kChannelMask};
        }
        channelCount = config.channelCount;
        return kVbOk;
    }

    // The application name and queue size are unused. Outputs are set to "no port" first, so every
    // failure leaves handle -1 and permission 0.
    std::int32_t vbOpenPort(std::int32_t &portHandle, const std::string &, std::uint32_t accessMask,
                            std::uint32_t initMask, std::uint32_t &permissionMask, std::int32_t) override
    {
        portHandle = -1;
        permissionMask = 0;
        if (!m_driverOpen)
            return kVbNotOpen;
        if (accessMask != kChannelMask)
            return kVbBadParameter;
        // Any earlier port is dropped before the new bus opens, so only one bus is ever held.
        closePort();
        int err = 0;
        m_bus = OpenCanBus(m_address, err);
        if (!m_bus) {
            m_hint = "The CAN bus " + m_backing.iface + " cannot be opened: " + describe(err);
            return kVbNoHardware;
        }
        // Until the acceptance is set every standard identifier passes.
        m_bus->setFilters({IdFilter{0, 0}});
        // Handles count up from 1, so a handle from an earlier port never matches m_port after a
        // reopen.
        m_port = ++m_lastPort;
        portHandle = m_port;
        // An initMask without bit 0 gives permission 0, which the binding treats as no access.
        permissionMask = initMask & kChannelMask;
        m_clockStart = std::chrono::steady_clock::now();
        return kVbOk;
    }

    std::uint8_t vbSetChannelBitrate(std::int32_t port, std::uint32_t, std::uint32_t bitrate) override
    {
        if (!portOk(port))
            return kVbBadPort;
        // On failure BusEnsureBitrate is given m_hint to fill for vbLastErrorHint.
        return BusEnsureBitrate(m_address, bitrate, m_hint) ? kVbOk : kVbBitrate;
    }

    std::uint8_t vbSetChannelAcceptance(std::int32_t port, std::uint32_t, const VbAcceptance &filter) override
    {
        if (!portOk(port))
            return kVbBadPort;
        // Replaces the whole filter list with the code and mask clipped to 11 bits, so this must
        // come before vbAddAcceptanceRange, whose ranges it would otherwise erase.
        m_filters = {IdFilter{filter.code & CAN_SFF_MASK, filter.mask & CAN_SFF_MASK}};
        m_bus->setFilters(m_filters);
        return kVbOk;
    }

    std::uint8_t vbAddAcceptanceRange(std::int32_t port, std::uint32_t, std::uint32_t firstId,
                                      std::uint32_t lastId) override
    {
        if (!portOk(port))
            return kVbBadPort;
        // Only standard-identifier ranges in order are taken; 0x084..0x084 passes, and
        // 0x100..0x0FF or anything above 0x7FF does not.
        if (firstId > lastId || lastId > CAN_SFF_MASK)
            return kVbBadParameter;
        for (const IdFilter &f : RangeToFilters(firstId, lastId))
            m_filters.push_back(f);
        m_bus->setFilters(m_filters);
        return kVbOk;
    }

    std::uint8_t vbSetReceiveMode(std::int32_t port, std::uint8_t noErrorFrames, std::uint8_t) override
    {
        if (!portOk(port))
            return kVbBadPort;
        // noErrorFrames 1 turns error frames off; 0 turns them on.
        m_bus->setErrorFrames(noErrorFrames == 0);
        return kVbOk;
    }

    std::uint8_t vbSetChannelMode(std::int32_t port, std::uint32_t, int txEcho, int) override
    {
        if (!portOk(port))
            return kVbBadPort;
        // Both backings deliver no own frames; an echo is not offered.
        return txEcho == 0 ? kVbOk : kVbBadParameter;
    }

    std::uint8_t vbResetClock(std::int32_t port) override
    {
        if (!portOk(port))
            return kVbBadPort;
        m_clockStart = std::chrono::steady_clock::now();
        return kVbOk;
    }

    std::uint8_t vbActivateChannel(std::int32_t port, std::uint32_t) override
    {
        if (!portOk(port))
            return kVbBadPort;
        // A SocketCAN interface must be up; the test bus only needs a valid descriptor.
        const bool up = m_address.kind == BusAddress::Kind::SocketCan ? BusUp(m_address) : m_bus->fd() >= 0;
        if (!up) {
            m_hint = m_address.kind == BusAddress::Kind::SocketCan
                         ? "The CAN interface " + m_address.name + " is down.\nBring it up with:\n    ip link set " +
                               m_address.name + " up"
                         : "The test bus " + m_address.name + " does not answer.";
            return kVbInterfaceDown;
        }
        m_active = true;
        return kVbOk;
    }

    std::uint8_t vbTransmit(std::int32_t port, std::uint32_t, const VbEvent &event) override
    {
        if (!portOk(port))
            return kVbBadPort;
        if (event.b[0] != kVbTagTransmit || event.b[kVbEvDlc] > 8)
            return kVbBadParameter;
        // Transmitting before activation, or after deactivation, fails instead of sending.
        if (!m_active)
            return kVbTxFailed;
        can_frame frame{};
        const std::uint32_t id = std::uint32_t(event.b[kVbEvId]) | std::uint32_t(event.b[kVbEvId + 1]) << 8 |
                                 std::uint32_t(event.b[kVbEvId + 2]) << 16 | std::uint32_t(event.b[kVbEvId + 3]) << 24;
        // Identifiers above 0x7FF go out as extended frames: 0x084 stays standard, while 0x1000 is
        // sent with the extended flag.
        frame.can_id = id > CAN_SFF_MASK ? (id & CAN_EFF_MASK) | CAN_EFF_FLAG : id;
        frame.can_dlc = event.b[kVbEvDlc];
        for (int i = 0; i < 8; ++i)
            frame.data[i] = event.b[std::size_t(kVbEvData + i)];
        return m_bus->send(frame) == 0 ? kVbOk : kVbTxFailed;
    }

    std::uint8_t vbReceive1(std::int32_t port, VbEvent &event) override
    {
        if (!portOk(port))
            return kVbBadPort;
        // An inactive channel reads as an empty queue, so polling before activation returns
        // nothing and raises no error.
        if (!m_active)
            return kVbQueueEmpty;
        can_frame frame{};
        if (m_bus->receive(frame) <= 0)
            return kVbQueueEmpty;
        event = VbEvent{};
        event.b[0] = kVbTagReceived;
        event.b[1] = std::uint8_t(m_backing.hwChannel);
        // The stamp counts 10-microsecond units since the port opened or the clock was last reset,
        // truncated to 32 bits; 1.5 ms gives 150. It is stored little-endian in bytes 4 to 7.
        const auto stamp = std::uint32_t(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - m_clockStart)
                .count() /
            10);
        for (int i = 0; i < 4; ++i)
            event.b[std::size_t(4 + i)] = std::uint8_t(stamp >> (8 * i));
        // Flag bits are masked off the identifier, so only the 29-bit or 11-bit value reaches the
        // event.
        const std::uint32_t id =
            frame.can_id & CAN_EFF_FLAG ? frame.can_id & CAN_EFF_MASK : frame.can_id & CAN_SFF_MASK;
        for (int i = 0; i < 4; ++i)
            event.b[std::size_t(kVbEvId + i)] = std::uint8_t(id >> (8 * i));
        std::uint8_t flags = 0;
        if (frame.can_id & CAN_ERR_FLAG)
            flags |= kVbFlagError;
        if (frame.can_id & CAN_RTR_FLAG)
            flags |= kVbFlagRemote;
        event.b[kVbEvFlags] = flags;
        event.b[kVbEvDlc] = frame.can_dlc;
        for (int i = 0; i < 8; ++i)
            event.b[std::size_t(kVbEvData + i)] = frame.data[i];
        return kVbOk;
    }

    std::string vbGetEventString(const VbEvent &event) override
    {
        const std::uint32_t id = std::uint32_t(event.b[kVbEvId]) | std::uint32_t(event.b[kVbEvId + 1]) << 8 |
                                 std::uint32_t(event.b[kVbEvId + 2]) << 16 | std::uint32_t(event.b[kVbEvId + 3]) << 24;
        const int dlc = event.b[kVbEvDlc];
        const int shown = dlc > 8 ? 8 : dlc;
        char head[96];
        if (event.b[0] == kVbTagReceived) {
            const std::uint32_t stamp = std::uint32_t(event.b[4]) | std::uint32_t(event.b[5]) << 8 |
                                        std::uint32_t(event.b[6]) << 16 | std::uint32_t(event.b[7]) << 24;
            // Channels are shown 1-based: hwChannel 0 prints c=1. A remote flag is shown in
            // preference to an error flag.
            std::snprintf(head, sizeof head, "RX_MSG c=%u, t=%u, id=0x%X l=%d%s, ", unsigned(event.b[1]) + 1,
                          unsigned(stamp), unsigned(id), dlc,
                          event.b[kVbEvFlags] & kVbFlagRemote  ? " RTR"
                          : event.b[kVbEvFlags] & kVbFlagError ? " ERR"
                                                               : "");
        } else if (event.b[0] == kVbTagTransmit) {
            std::snprintf(head, sizeof head, "TX_REQUEST c=%u, id=0x%X l=%d, ", unsigned(m_backing.hwChannel) + 1,
                          unsigned(id), dlc);
        } else {
            // An unknown tag prints only the tag, with no data.
            std::snprintf(head, sizeof head, "EVENT tag=%u", unsigned(event.b[0]));
            return head;
        }
        return head + dataText(&event.b[kVbEvData], shown);
    }

    std::uint8_t vbFlushReceiveQueue(std::int32_t port) override
    {
        if (!portOk(port))
            return kVbBadPort;
        m_bus->drain();
        return kVbOk;
    }

    std::uint8_t vbDeactivateChannel(std::int32_t port, std::uint32_t) override
    {
        if (!portOk(port))
            return kVbBadPort;
        // The bus stays open; only the active flag drops, so receiving, transmitting and the
        // receive descriptor stop until the channel is activated again.
        m_active = false;
        return kVbOk;
    }

    std::uint8_t vbClosePort(std::int32_t port) override
    {
        if (!portOk(port))
            return kVbBadPort;
        closePort();
        return kVbOk;
    }

    std::uint8_t vbCloseDriver() override
    {
        // Closing the driver also closes any port still open, so a skipped vbClosePort leaves no
        // bus behind.
        closePort();
        m_driverOpen = false;
        return kVbOk;
    }

    int vbGetReceiveFd(std::int32_t port) override { return portOk(port) && m_active ? m_bus->fd() : -1; }

    std::string vbLastErrorHint() override { return m_hint; }

private:
    // A handle is valid only while a bus is open, it equals the current port, and it is not -1.
    bool portOk(std::int32_t port) const { return m_bus && port == m_port && port != -1; }

    void closePort()
    {
        m_bus.reset();
        m_port = -1;
        m_active = false;
        m_filters.clear();
    }

    static std::string describe(int err)
    {
        // A permission error gets a hint about the bus folder's owner and mode; any other code
        // gets its system text.
        if (err == EACCES)
            return "its folder must belong to this user and have mode 0700";
        return std::strerror(err);
    }

    CanBacking m_backing;
    BusAddress m_address;
    std::string m_hint;
    bool m_driverOpen = false;
    std::unique_ptr<CanBus> m_bus;
    std::int32_t m_port = -1;
    std::int32_t m_lastPort = 0;
    bool m_active = false;
    std::vector<IdFilter> m_filters;
    // Set again when a port opens and by vbResetClock, so receive stamps start near zero after
    // either.
    std::chrono::steady_clock::time_point m_clockStart = std::chrono::steady_clock::now();
};

// An empty slot means no override is installed.
std::shared_ptr<VectorDriver> &slot()
{
    static std::shared_ptr<VectorDriver> driver;
    return driver;
}

} // namespace

std::shared_ptr<VectorDriver> MakeRealVectorDriver() { return std::make_shared<RealVectorDriver>(); }

// Returns the installed override when there is one. Otherwise it returns a real driver that is
// made on the first call and kept for the life of the program, so its state persists across the
// times an override was installed.
VectorDriver &VectorDriverSeam()
{
    static std::shared_ptr<VectorDriver> real = MakeRealVectorDriver();
    return slot() ? *slot() : *real;
}

// Passing an empty pointer puts the real driver back in use.
void SetVectorDriverSeam(std::shared_ptr<VectorDriver> driver) { slot() = std::move(driver); }

} // namespace tarvo
