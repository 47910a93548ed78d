// The real PEAK-style driver: hardware handle 1 is the interface the link
// attached (SocketCAN or the test bus); nets and clients live in this
// driver's own tables, and every connected client has its own bus
// connection with the identifier ranges it registered. Error frames are on
// and come back from CAN_Read as the bus-error status bits.

#include "can/canbus.h"
#include "can/driverlayer.h"

#include <linux/can/error.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace tarvo {

namespace {

// The only hardware handle this driver answers to; every other handle is refused.
constexpr std::uint8_t kHardware = 1;

// The bit rate of a bit-timing word (SJA1000 registers, 8 MHz CAN clock).
std::uint32_t bitrateOf(std::uint16_t btr0btr1)
{
    // The prescaler is the low six bits of BTR0 plus one. The bit time is one quantum, plus the
    // low nibble of BTR1 plus one, plus bits 4 to 6 plus one. Example: 0x011C gives prescaler 2
    // and 1 + 13 + 2 = 16 quanta, so 8000000 / 32 = 250000; 0x001C gives 500000 and 0x031C gives
    // 125000.
    const unsigned btr0 = btr0btr1 >> 8;
    const unsigned btr1 = btr0btr1 & 0xFF;
    const unsigned prescaler = (btr0 & 0x3F) + 1;
    const unsigned quanta = 1 + ((btr1 & 0x0F) + 1) + (((btr1 >> 4) & 0x07) + 1);
    return 8000000u / (prescaler * quanta);
}

// Serves the PEAK handle API over one attached bus address. Nets and clients occupy slots 1 to 32
// of fixed tables, and each connected client owns its own CanBus with the ranges it registered.
class RealPeakDriver : public PeakDriver {
public:
    void attach(const CanBacking &backing) override
    {
        // attach only records and parses the address and clears any earlier hint; no bus opens
        // until a client connects.
        m_backing = backing;
        m_address = ParseBusAddress(backing.iface);
        m_hint.clear();
    }

    bool loaded() override
    {
        // The test bus always counts as loaded, SocketCAN only when its socket family is
        // available, and an unparsed address never.
        switch (m_address.kind) {
        case BusAddress::Kind::TestBus: return true;
        case BusAddress::Kind::SocketCan: return CanSocketFamilyAvailable();
        case BusAddress::Kind::None: break;
        }
        return false;
    }

    std::uint32_t CAN_SetDeviceName(const std::string &) override { return kPeakOk; }

    std::uint32_t CAN_GetHwParam(std::uint8_t hw, std::uint16_t param, std::array<std::uint8_t, 4> &buffer,
                                 std::uint16_t size) override
    {
        if (hw != kHardware || !BusPresent(m_address))
            return kPeakBadHandle;
        if (param != kPeakHwParamType || size < 2)
            return kPeakBadParameter;
        // The type word goes out little-endian in the first two bytes, which is how openSteps
        // decodes it.
        buffer = {std::uint8_t(kPeakHwTypeUsb & 0xFF), std::uint8_t(kPeakHwTypeUsb >> 8), 0, 0};
        return kPeakOk;
    }

    std::uint32_t CAN_RegisterNet(std::uint8_t net, const std::string &name, std::uint8_t hw,
                                  std::uint16_t btr0btr1) override
    {
        // The handle and duplicate checks come before the hardware check, so a used slot reports
        // kPeakAlreadyRegistered even with the bus gone.
        if (!validHandle(net))
            return kPeakBadHandle;
        if (m_nets[net].used)
            return kPeakAlreadyRegistered;
        if (hw != kHardware || !BusPresent(m_address))
            return kPeakBadHandle;
        // The bit rate is applied to the bus here; a failure leaves its explanation in m_hint for
        // CAN_LastErrorHint.
        if (!BusEnsureBitrate(m_address, bitrateOf(btr0btr1), m_hint))
            return kPeakNotReady;
        m_nets[net] = Net{true, name};
        return kPeakOk;
    }

    std::uint32_t CAN_RemoveNet(std::uint8_t net) override
    {
        if (!validHandle(net) || !m_nets[net].used)
            return kPeakBadHandle;
        // A net with any connected client cannot go, so the client must disconnect first.
        for (const Client &c : m_clients)
            if (c.used && c.net == net)
                return kPeakNetHasClients;
        m_nets[net] = Net{};
        return kPeakOk;
    }

    std::uint32_t CAN_DisconnectFromNet(std::uint8_t client, std::uint8_t net) override
    {
        // Net 0 is refused, so a client that is not connected cannot be disconnected from net 0.
        if (!validHandle(client) || !m_clients[client].used || m_clients[client].net != net || net == 0)
            return kPeakBadHandle;
        disconnect(m_clients[client]);
        return kPeakOk;
    }

    std::uint32_t CAN_RemoveClient(std::uint8_t client) override
    {
        if (!validHandle(client) || !m_clients[client].used)
            return kPeakBadHandle;
        // Removal also drops the client's bus and filters before the slot is emptied.
        disconnect(m_clients[client]);
        m_clients[client] = Client{};
        return kPeakOk;
    }

    std::uint32_t CAN_RegisterClient(const std::string &name, std::uintptr_t, std::uint8_t &client) override
    {
        // Client names are unique. A repeated name returns its handle with kPeakAlreadyRegistered;
        // otherwise the lowest free slot is taken, and all 32 used gives kPeakNoResource.
        for (std::uint8_t c = 1; c <= 32; ++c) {
            if (m_clients[c].used && m_clients[c].name == name) {
                client = c;
                return kPeakAlreadyRegistered;
            }
        }
        for (std::uint8_t c = 1; c <= 32; ++c) {
            if (!m_clients[c].used) {
                m_clients[c].used = true;
                m_clients[c].name = name;
                client = c;
                return kPeakOk;
            }
        }
        return kPeakNoResource;
    }

    std::uint32_t CAN_ConnectToNet(std::uint8_t client, const std::string &netName, std::uint8_t &net) override
    {
        if (!validHandle(client) || !m_clients[client].used)
            return kPeakBadHandle;
        std::uint8_t found = 0;
        for (std::uint8_t n = 1; n <= 32 && found == 0; ++n)
            if (m_nets[n].used && m_nets[n].name == netName)
                found = n;
        if (found == 0)
            return kPeakBadHandle;
        Client &c = m_clients[client];
        // Any earlier connection of this client is dropped first, so a reconnect starts with no
        // filters, and a failure below leaves the client unconnected.
        disconnect(c);
        // A SocketCAN interface that is down fails with a hint naming the command that brings it
        // up.
        if (m_address.kind == BusAddress::Kind::SocketCan && !BusUp(m_address)) {
            m_hint = "The CAN interface " + m_address.name + " is down.\nBring it up with:\n    ip link set " +
                     m_address.name + " up";
            return kPeakNotReady;
        }
        int err = 0;
        c.bus = OpenCanBus(m_address, err);
        if (!c.bus) {
            m_hint = "The CAN bus " + m_backing.iface + " cannot be opened: " +
                     (err == EACCES ? std::string("its folder must belong to this user and have mode 0700")
                                    : std::string(std::strerror(err)));
            return kPeakNoHardware;
        }
        // Filters start empty and are rebuilt by each CAN_RegisterMsg; error frames are enabled so
        // bus errors reach CAN_Read.
        c.bus->setFilters({});
        c.bus->setErrorFrames(true);
        c.net = found;
        net = found;
        return kPeakOk;
    }

    std::uint32_t CAN_RegisterMsg(std::uint8_t client, std::uint8_t net, const PeakMsg &from,
                                  const PeakMsg &to) override
    {
        Client *c = connected(client, net);
        if (!c)
            return kPeakBadHandle;
        // Only standard-id ranges with from <= to are accepted. Ranges accumulate, so registering
        // 0x500..0x54F and then 0x580..0x584 keeps both.
        if (from.id > to.id || to.id > CAN_SFF_MASK)
            return kPeakBadParameter;
        for (const IdFilter &f : RangeToFilters(from.id, to.id))
            c->filters.push_back(f);
        c->bus->setFilters(c->filters);
        return kPeakOk;
    }

    std::uint32_t CAN_Write(std::uint8_t client, std::uint8_t net, const PeakMsg &msg,
                            std::uint32_t &reserved) override
    {
        reserved = 0;
        Client *c = connected(client, net);
        if (!c)
            return kPeakBadHandle;
        // Only standard and remote frames of up to 8 bytes are sent; the id is cut to 11 bits and
        // remote frames get the RTR flag.
        if (msg.len > 8 || (msg.msgType != kPeakMsgStandard && msg.msgType != kPeakMsgRemote))
            return kPeakBadParameter;
        can_frame frame{};
        frame.can_id = (msg.id & CAN_SFF_MASK) | (msg.msgType == kPeakMsgRemote ? CAN_RTR_FLAG : 0);
        frame.can_dlc = msg.len;
        std::copy_n(msg.data.begin(), msg.len, frame.data);
        return c->bus->send(frame) == 0 ? kPeakOk : kPeakTxFailed;
    }

    std::uint32_t CAN_Read(std::uint8_t client, PeakMsg &msg, std::uint8_t &net, std::uint32_t &timeMs) override
    {
        if (!validHandle(client) || !m_clients[client].used)
            return kPeakBadHandle;
        Client &c = m_clients[client];
        if (!c.bus)
            return kPeakQueueEmpty;
        can_frame frame{};
        // At most 4096 error frames that need no reset are skipped per call; after that the call
        // reports an empty queue.
        for (int skipped = 0; skipped < 4096; ++skipped) {
            if (c.bus->receive(frame) <= 0)
                return kPeakQueueEmpty;
            // Milliseconds since this driver was created, cut to 32 bits.
            timeMs = std::uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - m_start)
                                       .count());
            net = c.net;
            msg = PeakMsg{};
            if (frame.can_id & CAN_ERR_FLAG) {
                const std::uint32_t status = errorStatus(frame);
                if (status == 0)
                    continue; // nothing that calls for a reset
                msg.msgType = kPeakMsgStatus;
                // An error frame that calls for a reset returns its bus-error bits as the status,
                // with a status-type message.
                return status;
            }
            // Extended ids keep 29 bits and others 11. Extended is tested before remote, so an
            // extended remote frame reports as extended.
            msg.id = frame.can_id & (frame.can_id & CAN_EFF_FLAG ? CAN_EFF_MASK : CAN_SFF_MASK);
            msg.msgType = frame.can_id & CAN_EFF_FLAG   ? kPeakMsgExtended
                          : frame.can_id & CAN_RTR_FLAG ? kPeakMsgRemote
                                                        : kPeakMsgStandard;
            msg.len = std::min<std::uint8_t>(frame.can_dlc, 8);
            std::copy_n(frame.data, msg.len, msg.data.begin());
            return kPeakOk;
        }
        return kPeakQueueEmpty;
    }

    std::string CAN_Msg2Text(const PeakMsg &msg) override
    {
        char text[80];
        // Example: standard id 0x581 with bytes 01 A2 gives "ID=0x581 LEN=2, DATA=01 A2".
        std::snprintf(text, sizeof text, "ID=0x%X LEN=%u%s, DATA=", unsigned(msg.id), unsigned(msg.len),
                      msg.msgType == kPeakMsgRemote     ? " RTR"
                      : msg.msgType == kPeakMsgExtended ? " EXT"
                                                        : "");
        std::string out = text;
        for (int i = 0; i < std::min<int>(msg.len, 8); ++i) {
            std::snprintf(text, sizeof text, i ? " %02X" : "%02X", unsigned(msg.data[std::size_t(i)]));
            out += text;
        }
        return out;
    }

    std::uint32_t CAN_ResetClient(std::uint8_t client) override
    {
        if (!validHandle(client) || !m_clients[client].used)
            return kPeakBadHandle;
        // A client reset drains the frames pending on its bus; a client with no bus just succeeds.
        if (m_clients[client].bus)
            m_clients[client].bus->drain();
        return kPeakOk;
    }

    std::uint32_t CAN_ResetHardware(std::uint8_t hw) override
    {
        if (hw != kHardware)
            return kPeakBadHandle;
        // The attached address is restarted through BusRestart; client buses and filters are left
        // as they are.
        BusRestart(m_address);
        return kPeakOk;
    }

    int CAN_GetReceiveFd(std::uint8_t client) override
    {
        if (!validHandle(client) || !m_clients[client].bus)
            return -1;
        return m_clients[client].bus->fd();
    }

    std::string CAN_LastErrorHint() override { return m_hint; }

private:
    struct Net {
        bool used = false;
        std::string name;
    };
    struct Client {
        bool used = false;
        std::string name;
        std::uint8_t net = 0;
        std::unique_ptr<CanBus> bus;
        std::vector<IdFilter> filters;
    };

    // Handles run from 1 to 32 and slot 0 of each table stays unused, which is why both tables
    // have 33 entries.
    static bool validHandle(std::uint8_t h) { return h >= 1 && h <= 32; }

    Client *connected(std::uint8_t client, std::uint8_t net)
    {
        if (!validHandle(client))
            return nullptr;
        Client &c = m_clients[client];
        // The client is returned only when it is registered, has a bus and is on exactly this
        // nonzero net.
        return c.used && c.bus && c.net == net && net != 0 ? &c : nullptr;
    }

    static void disconnect(Client &c)
    {
        c.bus.reset();
        c.net = 0;
        c.filters.clear();
    }

    // The bus-error bits of an error frame; 0 for error frames that need no reset.
    static std::uint32_t errorStatus(const can_frame &frame)
    {
        // Bus-off wins over controller state. Within the controller byte, passive beats warning,
        // and every other error frame maps to 0 and is skipped.
        if (frame.can_id & CAN_ERR_BUSOFF)
            return kPeakBusOff;
        if (frame.can_id & CAN_ERR_CRTL) {
            const std::uint8_t ctrl = frame.data[1];
            if (ctrl & (CAN_ERR_CRTL_RX_PASSIVE | CAN_ERR_CRTL_TX_PASSIVE))
                return kPeakBusHeavy;
            if (ctrl & (CAN_ERR_CRTL_RX_WARNING | CAN_ERR_CRTL_TX_WARNING))
                return kPeakBusLight;
        }
        return 0;
    }

    CanBacking m_backing;
    BusAddress m_address;
    std::string m_hint;
    std::array<Net, 33> m_nets{};
    std::array<Client, 33> m_clients{};
    // Zero point for the CAN_Read timestamps.
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

std::shared_ptr<PeakDriver> &slot()
{
    // Holds a driver installed through SetPeakDriverSeam; empty means the real driver is used.
    static std::shared_ptr<PeakDriver> driver;
    return driver;
}

} // namespace

std::shared_ptr<PeakDriver> MakeRealPeakDriver() { return std::make_shared<RealPeakDriver>(); }

PeakDriver &PeakDriverSeam()
{
    // The real driver is made once on first use and kept, so its net and client tables survive
    // while another driver is installed.
    static std::shared_ptr<PeakDriver> real = MakeRealPeakDriver();
    return slot() ? *slot() : *real;
}

void SetPeakDriverSeam(std::shared_ptr<PeakDriver> driver) { slot() = std::move(driver); }

} // namespace tarvo
