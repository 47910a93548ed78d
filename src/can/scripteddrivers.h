#pragma once
// Scripted driver layers for tests: they record every call with its
// arguments, return the statuses a test scripts, and deliver the frames a
// test queues once the clock in force has reached their time.

#include "can/driverlayer.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarvo {

// Statuses of scripted routines. A key is the routine's name, or the name
// and a detail ("CAN_RegisterNet:32"); the detailed key wins. Queued
// statuses are returned first, one per call; then the standing one; else 0.
class StatusScript {
public:
    void always(const std::string &key, std::uint32_t status) { m_always[key] = status; }
    void queue(const std::string &key, const std::vector<std::uint32_t> &statuses);
    std::uint32_t take(const std::string &routine, const std::string &detail = {});

private:
    bool takeKey(const std::string &key, std::uint32_t &status);
    std::map<std::string, std::deque<std::uint32_t>> m_queued;
    std::map<std::string, std::uint32_t> m_always;
};

class ScriptedVectorDriver : public VectorDriver {
public:
    StatusScript status;
    // "vbOpenPort(TARVOmonitor,1,1,4096)" and so on; vbReceive1 and
    // vbGetEventString are counted, not recorded.
    std::vector<std::string> calls;
    VbDriverConfig config;             // what vbGetDriverConfig reports
    std::int32_t portToGive = 5;       // the handle vbOpenPort gives
    bool grantInitMask = true;         // permission = init mask, else permission below
    std::uint32_t permissionToGive = 0;
    std::string hint;                  // vbLastErrorHint
    int fd = -1;                       // vbGetReceiveFd
    std::vector<VbEvent> transmitted;
    int receiveCalls = 0;
    CanBacking backing;                // as attached by the link

    // A channel of the configuration.
    void addChannel(std::uint8_t hwType, std::uint8_t hwChannel, std::uint32_t mask);
    // A received frame, delivered from clock time `atMs` on.
    void queueFrame(std::int32_t id, const std::vector<std::uint8_t> &data, std::int64_t atMs = 0,
                    std::uint8_t flags = 0, std::uint8_t tag = kVbTagReceived);
    std::size_t pending() const { return m_rx.size(); }
    // The names of the recorded calls, without arguments.
    std::vector<std::string> routines() const;

    void attach(const CanBacking &b) override { backing = b; }
    std::uint8_t vbOpenDriver() override;
    std::uint8_t vbGetDriverConfig(std::uint8_t &channelCount, VbDriverConfig &cfg) override;
    std::int32_t vbOpenPort(std::int32_t &portHandle, const std::string &appName, std::uint32_t accessMask,
                            std::uint32_t initMask, std::uint32_t &permissionMask, std::int32_t rxQueueSize) override;
    std::uint8_t vbSetChannelBitrate(std::int32_t port, std::uint32_t mask, std::uint32_t bitrate) override;
    std::uint8_t vbSetChannelAcceptance(std::int32_t port, std::uint32_t mask, const VbAcceptance &filter) override;
    std::uint8_t vbAddAcceptanceRange(std::int32_t port, std::uint32_t mask, std::uint32_t firstId,
                                      std::uint32_t lastId) override;
    std::uint8_t vbSetReceiveMode(std::int32_t port, std::uint8_t noErrorFrames, std::uint8_t chipState) override;
    std::uint8_t vbSetChannelMode(std::int32_t port, std::uint32_t mask, int txEcho, int txRqEcho) override;
    std::uint8_t vbResetClock(std::int32_t port) override;
    std::uint8_t vbActivateChannel(std::int32_t port, std::uint32_t mask) override;
    std::uint8_t vbTransmit(std::int32_t port, std::uint32_t mask, const VbEvent &event) override;
    std::uint8_t vbReceive1(std::int32_t port, VbEvent &event) override;
    std::string vbGetEventString(const VbEvent &event) override;
    std::uint8_t vbFlushReceiveQueue(std::int32_t port) override;
    std::uint8_t vbDeactivateChannel(std::int32_t port, std::uint32_t mask) override;
    std::uint8_t vbClosePort(std::int32_t port) override;
    std::uint8_t vbCloseDriver() override;
    int vbGetReceiveFd(std::int32_t) override { return fd; }
    std::string vbLastErrorHint() override { return hint; }

private:
    std::uint8_t record(const std::string &routine, const std::string &args);
    std::deque<std::pair<std::int64_t, VbEvent>> m_rx;
};

class ScriptedPeakDriver : public PeakDriver {
public:
    StatusScript status;
    // "CAN_RegisterNet(32,TARVOnet,1,0x31C)" and so on; CAN_Read and
    // CAN_Msg2Text are counted, not recorded.
    std::vector<std::string> calls;
    // Hardware handle -> type reported by CAN_GetHwParam (others: bad handle).
    std::map<std::uint8_t, std::uint16_t> hardware;
    bool isLoaded = true;
    std::uint8_t clientToGive = 3;
    std::string hint;
    int fd = -1;
    std::vector<PeakMsg> written;
    int readCalls = 0;
    CanBacking backing;

    // A received message on `net`, delivered from clock time `atMs` on.
    void queueMsg(std::uint32_t id, const std::vector<std::uint8_t> &data, std::uint8_t net, std::int64_t atMs = 0,
                  std::uint8_t msgType = kPeakMsgStandard);
    // A read that ends with this status (bus errors), from `atMs` on.
    void queueStatus(std::uint32_t readStatus, std::int64_t atMs = 0);
    std::size_t pending() const { return m_rx.size(); }
    std::vector<std::string> routines() const;

    void attach(const CanBacking &b) override { backing = b; }
    bool loaded() override { return isLoaded; }
    std::uint32_t CAN_SetDeviceName(const std::string &name) override;
    std::uint32_t CAN_GetHwParam(std::uint8_t hw, std::uint16_t param, std::array<std::uint8_t, 4> &buffer,
                                 std::uint16_t size) override;
    std::uint32_t CAN_RegisterNet(std::uint8_t net, const std::string &name, std::uint8_t hw,
                                  std::uint16_t btr0btr1) override;
    std::uint32_t CAN_RemoveNet(std::uint8_t net) override;
    std::uint32_t CAN_DisconnectFromNet(std::uint8_t client, std::uint8_t net) override;
    std::uint32_t CAN_RemoveClient(std::uint8_t client) override;
    std::uint32_t CAN_RegisterClient(const std::string &name, std::uintptr_t window, std::uint8_t &client) override;
    std::uint32_t CAN_ConnectToNet(std::uint8_t client, const std::string &netName, std::uint8_t &net) override;
    std::uint32_t CAN_RegisterMsg(std::uint8_t client, std::uint8_t net, const PeakMsg &from,
                                  const PeakMsg &to) override;
    std::uint32_t CAN_Write(std::uint8_t client, std::uint8_t net, const PeakMsg &msg,
                            std::uint32_t &reserved) override;
    std::uint32_t CAN_Read(std::uint8_t client, PeakMsg &msg, std::uint8_t &net, std::uint32_t &timeMs) override;
    std::string CAN_Msg2Text(const PeakMsg &msg) override;
    std::uint32_t CAN_ResetClient(std::uint8_t client) override;
    std::uint32_t CAN_ResetHardware(std::uint8_t hw) override;
    int CAN_GetReceiveFd(std::uint8_t) override { return fd; }
    std::string CAN_LastErrorHint() override { return hint; }

private:
    struct Entry {
        std::int64_t atMs = 0;
        PeakMsg msg;
        std::uint8_t net = 0;
        std::uint32_t status = 0;
    };
    std::uint32_t record(const std::string &routine, const std::string &args, const std::string &detail = {});
    std::deque<Entry> m_rx;
    std::uint8_t m_lastNet = 0; // the net CAN_ConnectToNet gives: the last one registered
};

// Installs scripted drivers for the life of the object and restores the
// real ones afterwards.
class ScopedScriptedDrivers {
public:
    ScopedScriptedDrivers();
    ~ScopedScriptedDrivers();
    ScriptedVectorDriver &vector() { return *m_vector; }
    ScriptedPeakDriver &peak() { return *m_peak; }

private:
    std::shared_ptr<ScriptedVectorDriver> m_vector;
    std::shared_ptr<ScriptedPeakDriver> m_peak;
};

} // namespace tarvo
