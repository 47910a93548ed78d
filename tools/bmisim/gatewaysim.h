#pragma once
// The bench's Teq gateway: a client of the local test bus, as a real gateway
// sits on the BMIs' bus, that serves the program over TCP on 127.0.0.1 and
// over a pseudo-terminal (the serial kind), speaking the wire format of
// can/gatewaywire.h (docs/gateway-link.md).
//
// - Single frames: a frame from the program goes onto the bus; every frame
//   on the bus goes to the program once it is connected (a local connect, or
//   a remote vehicle reported connected), except the answers a batch takes.
// - Long messages: the records are sent onto the bus one after another; each
//   read request (0x520 + index, handle) waits for the answer on 0x530 +
//   index carrying its handle, up to the batch answer time; the answers are
//   collected as records into one long answer with the end mark 00 00.
// - Connect requests: "DATA_VRC" connects the local gateway at once;
//   "DATA_VRC,<number>, , 0" dials a vehicle and, after the connect delay,
//   sends the connect bits (0x08 by default: connected).
// - Notifications and any raw bytes can be sent on request.
//
// It serves in a thread of its own; every member may be called from any
// thread.

#include "can/gatewaywire.h"

#include <linux/can.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvo {
class CanBus;
}

namespace tarvo::bmisim {

class GatewaySim {
public:
    enum class Port { Tcp, Pty };

    // One message the program sent.
    struct Received {
        Port port = Port::Tcp;
        TeqWireType type = TeqWireType::Frame;
        std::vector<std::uint8_t> payload;
    };
    // Replaces the gateway's handling of a long message: true when the hook
    // took it; a non-empty `answer` is then sent back as the long answer.
    using LongHook = std::function<bool(const std::vector<std::uint8_t> &request, std::vector<std::uint8_t> &answer)>;

    GatewaySim();
    ~GatewaySim();
    GatewaySim(const GatewaySim &) = delete;
    GatewaySim &operator=(const GatewaySim &) = delete;

    // Joins the test bus at `busPath`, listens on 127.0.0.1:`tcpPort` (0: a
    // free port) and opens a pseudo-terminal. False with a reason.
    bool start(const std::string &busPath, std::uint16_t tcpPort, std::string &error);
    void stop();
    std::uint16_t tcpPort() const;
    // The device the program opens for the serial kind.
    std::string ptyPath() const;

    // ---- Behaviour ---------------------------------------------------------
    // Bits sent when a vehicle is dialled; 0 leaves the dial unanswered.
    void setConnectBits(std::uint32_t bits);
    void setConnectDelay(int ms);
    // How long one request of a long message waits for its answer.
    void setBatchAnswerTimeout(int ms);
    void setLongHook(LongHook hook);
    // Sends a notification to the program on every port it is attached to.
    void notify(std::uint32_t bits);
    // Sends a wire message, or raw bytes, to the program on one port.
    void sendMessage(Port port, TeqWireType type, const std::vector<std::uint8_t> &payload);
    void sendRaw(Port port, const std::vector<std::uint8_t> &bytes);
    // Closes the program's TCP connection.
    void dropTcp();
    // Hangs the serial line up: the pseudo-terminal is closed on the
    // gateway's side for good (until the next start).
    void hangUpPty();

    // ---- Recording ---------------------------------------------------------
    std::vector<Received> received() const;
    void clearReceived();
    bool waitFor(const std::function<bool(const Received &)> &match, int timeoutMs, Received *found = nullptr) const;
    bool tcpClientConnected() const;
    bool waitForTcpClient(int timeoutMs) const;
    // The text of the last connect request, and whether a port is connected.
    std::string lastConnectRequest() const;
    bool connected(Port port) const;
    // Long messages answered.
    int batchesAnswered() const;

private:
    struct Peer {
        int fd = -1;
        Port port = Port::Tcp;
        TeqWireDecoder decoder;
        std::deque<std::uint8_t> out;
        bool connected = false;
    };
    struct Batch {
        Port port = Port::Tcp;
        std::vector<std::uint8_t> request;
        std::size_t pos = 0;          // next record
        bool awaiting = false;
        std::uint32_t answerId = 0;
        std::uint8_t handleLow = 0, handleHigh = 0;
        std::int64_t deadlineUs = 0;
        std::vector<std::uint8_t> answer;
    };
    struct Scheduled {
        std::int64_t atUs = 0;
        std::uint32_t bits = 0;
        Port port = Port::Tcp;
    };

    void serve();
    // All below run with m_mutex held.
    Peer *peer(Port port);
    void queue(Peer &peer, TeqWireType type, const std::vector<std::uint8_t> &payload);
    void flush(Peer &peer);
    void readPeer(Peer &peer);
    void handle(Peer &peer, TeqWireMessage &message);
    void fromBus(const can_frame &frame);
    void toBus(std::uint32_t id, const std::uint8_t *data, int length);
    void advanceBatch(std::int64_t now);
    void finishBatch();
    void runScheduled(std::int64_t now);
    std::int64_t nextDeadline() const;
    void closeTcpClient();
    void wake();
    std::int64_t nowUs() const;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::unique_ptr<CanBus> m_bus;
    int m_listenFd = -1;
    int m_wakeFd = -1;
    int m_ptySlaveFd = -1; // held open so that the line stays up between program opens
    std::uint16_t m_tcpPort = 0;
    std::string m_ptyPath;
    Peer m_tcp;
    Peer m_pty;

    std::uint32_t m_connectBits = 0x08;
    int m_connectDelayMs = 0;
    int m_batchTimeoutMs = 100;
    LongHook m_longHook;
    std::deque<Batch> m_batches;
    std::vector<Scheduled> m_scheduled;
    std::vector<Received> m_received;
    std::string m_lastConnect;
    int m_batchesAnswered = 0;

    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
    const std::int64_t m_originNs;
};

} // namespace tarvo::bmisim
