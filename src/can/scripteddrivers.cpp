/*
 * Scripted Vector and PEAK drivers record each call as "routine(args)" in calls. Each call takes
 * its return status from a StatusScript, which gives queued statuses per key first, then a fixed
 * status, otherwise 0. Received frames are queued with a due time, and the receive routines hand
 * them out only once ClockSeam's monotonic time reaches it. ScopedScriptedDrivers installs a fresh
 * pair into both seams on construction and passes nullptr to both when destroyed.
 */
#include "can/scripteddrivers.h"

#include "core/seams.h"

#include <cstdio>

namespace tarvo {

namespace {

// Hex without leading zeros, as the recorded calls show it: 0x500 becomes "0x500".
std::string hex(std::uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", unsigned(v));
    return text;
}

std::string num(long long v) { return std::to_string(v); }

// Every due time is compared against the clock seam, so a test advances that clock to release
// queued frames.
std::int64_t clockNow() { return ClockSeam().monotonicMs(); }

// Strips argument lists: "vbOpenPort(app,0x1,0x1,256)" becomes "vbOpenPort"; a name with no "("
// stays whole.
std::vector<std::string> namesOf(const std::vector<std::string> &calls)
{
    std::vector<std::string> out;
    out.reserve(calls.size());
    for (const std::string &c : calls)
        out.push_back(c.substr(0, c.find('(')));
    return out;
}

} // namespace

// ---- StatusScript ----------------------------------------------------------

void StatusScript::queue(const std::string &key, const std::vector<std::uint32_t> &statuses)
{
    // Statuses append to the key's queue, so queue("X", {1}) then queue("X", {2}) gives 1, then 2,
    // then the fixed status or 0.
    auto &q = m_queued[key];
    q.insert(q.end(), statuses.begin(), statuses.end());
}

// A queued status is consumed; once the queue is empty, the key's fixed status from m_always is
// returned on every call.
bool StatusScript::takeKey(const std::string &key, std::uint32_t &status)
{
    auto q = m_queued.find(key);
    if (q != m_queued.end() && !q->second.empty()) {
        status = q->second.front();
        q->second.pop_front();
        return true;
    }
    auto a = m_always.find(key);
    if (a != m_always.end()) {
        status = a->second;
        return true;
    }
    return false;
}

std::uint32_t StatusScript::take(const std::string &routine, const std::string &detail)
{
    std::uint32_t status = 0;
    // The detailed key "routine:detail" is tried before the routine alone. "CAN_RegisterNet:32"
    // thus scripts just handle 32, and with neither key the result is 0.
    if (!detail.empty() && takeKey(routine + ":" + detail, status))
        return status;
    if (takeKey(routine, status))
        return status;
    return 0;
}

// ---- ScriptedVectorDriver --------------------------------------------------

void ScriptedVectorDriver::addChannel(std::uint8_t hwType, std::uint8_t hwChannel, std::uint32_t mask)
{
    // Channels past the capacity of config.channel are dropped without notice.
    if (config.channelCount < config.channel.size())
        config.channel[config.channelCount++] = {hwType, hwChannel, mask};
}

void ScriptedVectorDriver::queueFrame(std::int32_t id, const std::vector<std::uint8_t> &data, std::int64_t atMs,
                                      std::uint8_t flags, std::uint8_t tag)
{
    // Packs the event for the receive path: the tag in byte 0, the id little-endian in four bytes
    // from kVbEvId, then flags, dlc and up to 8 data bytes.
    VbEvent ev;
    ev.b[0] = tag;
    for (int i = 0; i < 4; ++i)
        ev.b[std::size_t(kVbEvId + i)] = std::uint8_t(std::uint32_t(id) >> (8 * i));
    ev.b[kVbEvFlags] = flags;
    ev.b[kVbEvDlc] = std::uint8_t(data.size());
    for (std::size_t i = 0; i < data.size() && i < 8; ++i)
        ev.b[kVbEvData + i] = data[i];
    m_rx.emplace_back(atMs, ev);
}

std::vector<std::string> ScriptedVectorDriver::routines() const { return namesOf(calls); }

std::uint8_t ScriptedVectorDriver::record(const std::string &routine, const std::string &args)
{
    calls.push_back(routine + (args.empty() ? "" : "(" + args + ")"));
    // The scripted status is narrowed to 8 bits for the Vector return type.
    return std::uint8_t(status.take(routine));
}

std::uint8_t ScriptedVectorDriver::vbOpenDriver() { return record("vbOpenDriver", {}); }

std::uint8_t ScriptedVectorDriver::vbGetDriverConfig(std::uint8_t &channelCount, VbDriverConfig &cfg)
{
    const std::uint8_t st = record("vbGetDriverConfig", {});
    // The configured channels are returned whatever the scripted status is.
    cfg = config;
    channelCount = config.channelCount;
    return st;
}

std::int32_t ScriptedVectorDriver::vbOpenPort(std::int32_t &portHandle, const std::string &appName,
                                              std::uint32_t accessMask, std::uint32_t initMask,
                                              std::uint32_t &permissionMask, std::int32_t rxQueueSize)
{
    // Unlike the other Vector routines, the call is built here; its status is taken as 32 bits,
    // without the 8-bit narrowing.
    calls.push_back("vbOpenPort(" + appName + "," + hex(accessMask) + "," + hex(initMask) + "," + num(rxQueueSize) +
                    ")");
    portHandle = portToGive;
    // With grantInitMask the port grants exactly the init mask asked for; otherwise it grants
    // permissionToGive, so a test can withhold init access.
    permissionMask = grantInitMask ? initMask : permissionToGive;
    return std::int32_t(status.take("vbOpenPort"));
}

std::uint8_t ScriptedVectorDriver::vbSetChannelBitrate(std::int32_t port, std::uint32_t mask, std::uint32_t bitrate)
{
    return record("vbSetChannelBitrate", num(port) + "," + hex(mask) + "," + num(bitrate));
}

std::uint8_t ScriptedVectorDriver::vbSetChannelAcceptance(std::int32_t port, std::uint32_t mask,
                                                          const VbAcceptance &filter)
{
    return record("vbSetChannelAcceptance", num(port) + "," + hex(mask) + "," + hex(filter.code) + "," +
                                                hex(filter.mask));
}

std::uint8_t ScriptedVectorDriver::vbAddAcceptanceRange(std::int32_t port, std::uint32_t mask, std::uint32_t firstId,
                                                        std::uint32_t lastId)
{
    return record("vbAddAcceptanceRange", num(port) + "," + hex(mask) + "," + hex(firstId) + "," + hex(lastId));
}

std::uint8_t ScriptedVectorDriver::vbSetReceiveMode(std::int32_t port, std::uint8_t noErrorFrames,
                                                    std::uint8_t chipState)
{
    return record("vbSetReceiveMode", num(port) + "," + num(noErrorFrames) + "," + num(chipState));
}

std::uint8_t ScriptedVectorDriver::vbSetChannelMode(std::int32_t port, std::uint32_t mask, int txEcho, int txRqEcho)
{
    return record("vbSetChannelMode", num(port) + "," + hex(mask) + "," + num(txEcho) + "," + num(txRqEcho));
}

std::uint8_t ScriptedVectorDriver::vbResetClock(std::int32_t port) { return record("vbResetClock", num(port)); }

std::uint8_t ScriptedVectorDriver::vbActivateChannel(std::int32_t port, std::uint32_t mask)
{
    return record("vbActivateChannel", num(port) + "," + hex(mask));
}

std::uint8_t ScriptedVectorDriver::vbTransmit(std::int32_t port, std::uint32_t mask, const VbEvent &event)
{
    // The event is stored before the status is taken, so a failing transmit still shows in
    // transmitted.
    transmitted.push_back(event);
    return record("vbTransmit", num(port) + "," + hex(mask));
}

std::uint8_t ScriptedVectorDriver::vbReceive1(std::int32_t, VbEvent &event)
{
    ++receiveCalls;
    // A frame not yet due stays queued and the call reports an empty queue; receiveCalls counts
    // every call, empty or not.
    if (m_rx.empty() || m_rx.front().first > clockNow())
        return kVbQueueEmpty;
    event = m_rx.front().second;
    m_rx.pop_front();
    return kVbOk;
}

std::string ScriptedVectorDriver::vbGetEventString(const VbEvent &event)
{
    // Only the two low id bytes go into the text.
    const std::uint32_t id = std::uint32_t(event.b[kVbEvId]) | std::uint32_t(event.b[kVbEvId + 1]) << 8;
    std::string text = (event.b[0] == kVbTagTransmit ? "tx id=" : "rx id=") + hex(id) + " l=" + num(event.b[kVbEvDlc]);
    for (int i = 0; i < event.b[kVbEvDlc] && i < 8; ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, " %02x", unsigned(event.b[std::size_t(kVbEvData + i)]));
        text += byte;
    }
    return text;
}

std::uint8_t ScriptedVectorDriver::vbFlushReceiveQueue(std::int32_t port)
{
    // Only what has already arrived is flushed.
    const std::int64_t now = clockNow();
    // Frames due later survive the flush, so a test can queue an answer that arrives after it.
    while (!m_rx.empty() && m_rx.front().first <= now)
        m_rx.pop_front();
    return record("vbFlushReceiveQueue", num(port));
}

std::uint8_t ScriptedVectorDriver::vbDeactivateChannel(std::int32_t port, std::uint32_t mask)
{
    return record("vbDeactivateChannel", num(port) + "," + hex(mask));
}

std::uint8_t ScriptedVectorDriver::vbClosePort(std::int32_t port) { return record("vbClosePort", num(port)); }

std::uint8_t ScriptedVectorDriver::vbCloseDriver() { return record("vbCloseDriver", {}); }

// ---- ScriptedPeakDriver ----------------------------------------------------

void ScriptedPeakDriver::queueMsg(std::uint32_t id, const std::vector<std::uint8_t> &data, std::uint8_t net,
                                  std::int64_t atMs, std::uint8_t msgType)
{
    Entry e;
    e.atMs = atMs;
    e.msg.id = id;
    e.msg.msgType = msgType;
    e.msg.len = std::uint8_t(data.size());
    for (std::size_t i = 0; i < data.size() && i < 8; ++i)
        e.msg.data[i] = data[i];
    e.net = net;
    m_rx.push_back(e);
}

// A status entry makes CAN_Read return readStatus at atMs instead of a frame; a status with
// bus-error bits makes CanPollPeak reset the adapter.
void ScriptedPeakDriver::queueStatus(std::uint32_t readStatus, std::int64_t atMs)
{
    Entry e;
    e.atMs = atMs;
    e.status = readStatus;
    e.msg.msgType = kPeakMsgStatus;
    m_rx.push_back(e);
}

std::vector<std::string> ScriptedPeakDriver::routines() const { return namesOf(calls); }

std::uint32_t ScriptedPeakDriver::record(const std::string &routine, const std::string &args,
                                         const std::string &detail)
{
    // Every PEAK call is recorded with parentheses, even with no arguments, and its status stays
    // 32 bits.
    calls.push_back(routine + "(" + args + ")");
    return status.take(routine, detail);
}

std::uint32_t ScriptedPeakDriver::CAN_SetDeviceName(const std::string &name)
{
    return record("CAN_SetDeviceName", name);
}

std::uint32_t ScriptedPeakDriver::CAN_GetHwParam(std::uint8_t hw, std::uint16_t param,
                                                 std::array<std::uint8_t, 4> &buffer, std::uint16_t size)
{
    // The detail is the hardware handle. An unknown handle returns the scripted status, or
    // kPeakBadHandle when that is 0, and leaves buffer unchanged. A known handle gets its type
    // word even when the status fails, so hardware[1] = kPeakHwTypeUsb makes openSteps pick handle
    // 1.
    const std::uint32_t st = record("CAN_GetHwParam", num(hw) + "," + num(param) + "," + num(size), num(hw));
    auto it = hardware.find(hw);
    if (it == hardware.end())
        return st ? st : kPeakBadHandle;
    buffer = {std::uint8_t(it->second), std::uint8_t(it->second >> 8), 0, 0};
    return st;
}

std::uint32_t ScriptedPeakDriver::CAN_RegisterNet(std::uint8_t net, const std::string &name, std::uint8_t hw,
                                                  std::uint16_t btr0btr1)
{
    // The net handle is the detail, so a test can script "CAN_RegisterNet:32" as
    // kPeakAlreadyRegistered to drive registerNet's free-and-retry path. A success is remembered
    // for CAN_ConnectToNet.
    const std::uint32_t st = record("CAN_RegisterNet", num(net) + "," + name + "," + num(hw) + "," + hex(btr0btr1),
                                    num(net));
    if (st == 0)
        m_lastNet = net;
    return st;
}

std::uint32_t ScriptedPeakDriver::CAN_RemoveNet(std::uint8_t net)
{
    // The net is the detail here too, so the kPeakNetHasClients branch can be scripted for one
    // handle.
    return record("CAN_RemoveNet", num(net), num(net));
}

std::uint32_t ScriptedPeakDriver::CAN_DisconnectFromNet(std::uint8_t client, std::uint8_t net)
{
    return record("CAN_DisconnectFromNet", num(client) + "," + num(net));
}

std::uint32_t ScriptedPeakDriver::CAN_RemoveClient(std::uint8_t client)
{
    return record("CAN_RemoveClient", num(client));
}

std::uint32_t ScriptedPeakDriver::CAN_RegisterClient(const std::string &name, std::uintptr_t, std::uint8_t &client)
{
    const std::uint32_t st = record("CAN_RegisterClient", name);
    // clientToGive is handed back whatever the status.
    client = clientToGive;
    return st;
}

std::uint32_t ScriptedPeakDriver::CAN_ConnectToNet(std::uint8_t client, const std::string &netName,
                                                   std::uint8_t &net)
{
    const std::uint32_t st = record("CAN_ConnectToNet", num(client) + "," + netName);
    // The net returned is the last one registered successfully, not one found by name.
    if (st == 0)
        net = m_lastNet;
    return st;
}

std::uint32_t ScriptedPeakDriver::CAN_RegisterMsg(std::uint8_t client, std::uint8_t net, const PeakMsg &from,
                                                  const PeakMsg &to)
{
    // The detail is the first id, so "CAN_RegisterMsg:0x580" fails only the second range of the
    // open.
    return record("CAN_RegisterMsg", num(client) + "," + num(net) + "," + hex(from.id) + "," + hex(to.id),
                  hex(from.id));
}

std::uint32_t ScriptedPeakDriver::CAN_Write(std::uint8_t client, std::uint8_t net, const PeakMsg &msg,
                                            std::uint32_t &reserved)
{
    // The message is stored before the status is taken, so failed writes are kept too.
    written.push_back(msg);
    reserved = 0;
    return record("CAN_Write", num(client) + "," + num(net));
}

std::uint32_t ScriptedPeakDriver::CAN_Read(std::uint8_t, PeakMsg &msg, std::uint8_t &net, std::uint32_t &timeMs)
{
    ++readCalls;
    // Same due-time rule as vbReceive1. timeMs reports the entry's due time, and the entry's own
    // status is returned as it is.
    if (m_rx.empty() || m_rx.front().atMs > clockNow())
        return kPeakQueueEmpty;
    const Entry e = m_rx.front();
    m_rx.pop_front();
    msg = e.msg;
    net = e.net;
    timeMs = std::uint32_t(e.atMs);
    return e.status;
}

std::string ScriptedPeakDriver::CAN_Msg2Text(const PeakMsg &msg)
{
    // Example: id 0x581 with bytes 01 A2 gives "id=0x581 len=2 data=01 a2".
    std::string text = "id=" + hex(msg.id) + " len=" + num(msg.len) + " data=";
    for (int i = 0; i < msg.len && i < 8; ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, i ? " %02x" : "%02x", unsigned(msg.data[std::size_t(i)]));
        text += byte;
    }
    return text;
}

std::uint32_t ScriptedPeakDriver::CAN_ResetClient(std::uint8_t client)
{
    return record("CAN_ResetClient", num(client));
}

std::uint32_t ScriptedPeakDriver::CAN_ResetHardware(std::uint8_t hw) { return record("CAN_ResetHardware", num(hw)); }

// ---- ScopedScriptedDrivers ---------------------------------------------------

ScopedScriptedDrivers::ScopedScriptedDrivers()
    : m_vector(std::make_shared<ScriptedVectorDriver>()), m_peak(std::make_shared<ScriptedPeakDriver>())
{
    // Each scope installs its own pair. Because the destructor passes nullptr rather than the
    // previous drivers, an inner scope's end clears both seams while an outer scope still lives.
    SetVectorDriverSeam(m_vector);
    SetPeakDriverSeam(m_peak);
}

ScopedScriptedDrivers::~ScopedScriptedDrivers()
{
    SetVectorDriverSeam(nullptr);
    SetPeakDriverSeam(nullptr);
}

} // namespace tarvo
