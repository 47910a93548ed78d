#pragma once
// The link server of the Teq gateway: the eight operations the gateway
// procedures call (initialise with the link text, connect the local gateway,
// connect the remote vehicle, disconnect, close, notification message number,
// send, receive), and our implementation of it over a serial line (termios,
// 8N1) or a TCP connection to the gateway host, speaking the wire format of
// gatewaywire.h.
//
// Notifications of the gateway (connected, time-out, link errors, ...) reach
// the program as the `notification` signal carrying the bit mask. They are
// read whenever the link reads (every receive), and, while the notification
// watch is on, also from the event loop as soon as they arrive. The signal is
// never emitted from inside one of its handlers: what arrives meanwhile is
// gathered into one mask delivered after it. Unknown bits are dropped.
//
// Receiving needs no event loop: `Receive` reads what the descriptor holds
// and hands out the next frame or long message. Frames and long messages are
// queued apart, so asking for one kind never takes the other.

#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "can/gatewaywire.h"

class QSocketNotifier;

namespace tarvo {

// ---- Statuses (0 = success) ----------------------------------------------

enum TeqStatus : std::int32_t {
    kTeqOk = 0,
    kTeqBadConfig = 1001,      // the link text, port, host, speed or telephone number is not valid
    kTeqNoDevice = 1002,       // the serial device cannot be opened or is no terminal
    kTeqConnectFailed = 1003,  // the gateway host cannot be reached
    kTeqNotOpen = 1004,        // the link is not initialised
    kTeqBadArgument = 1005,    // a send or receive argument is out of range
    kTeqTooLong = 1006,        // a message longer than the limit
    kTeqDropped = 1007,        // a received message failed its length checks
    // Link failures after which the caller reopens the link.
    kTeqLinkLost = 3001,       // the gateway closed the connection or the line hung up
    kTeqWriteFailed = 3002,    // the operating system refused the write
    kTeqWriteTimeout = 3003,   // the message could not be written in time
};

// The send operation's first argument: the CAN data channel.
constexpr int kTeqChannelCan = 2;
// Its second argument: what the bytes are.
enum TeqSendKind : int { kTeqSendFrame = 0, kTeqSendLong = 1 };
// The receive operation's identifier on entry: 0 asks for the next long
// message, any other value for the next frame.
constexpr std::int32_t kTeqReceiveLong = 0;
constexpr std::int32_t kTeqReceiveFrame = -1;
// The receive operation's size limit.
constexpr int kTeqReceiveLimit = 4096;

// The notification bits the program acts on.
enum TeqNotifyBit : std::uint32_t {
    kTeqNotifyTimeout = 0x01,
    kTeqNotifyConnectionError = 0x02,
    kTeqNotifyConnected = 0x08,
    kTeqNotifyLinkReleased = 0x10,
    kTeqNotifyDeviceReinit = 0x20,
    kTeqNotifyDeviceNotResponding = 0x40,
    kTeqNotifyStatusChanged = 0x80,
    kTeqNotifyServerReinit = 0x100,
    kTeqNotifyServerNotResponding = 0x200,
};
// Every bit above; the others are ignored.
constexpr std::uint32_t kTeqNotifyKnownBits = 0x3FB;

// ---- Configuration checks ------------------------------------------------

// A telephone number: an optional leading "+" and 1 to 32 digits.
bool TeqPhoneNumberValid(const QString &text);
// A TCP port: 1 to 65535, digits only.
std::optional<std::uint16_t> TeqTcpPort(const QString &text);
// The device of a serial port: "COMn" (n 1 to 256) is /dev/ttyS<n-1>; a
// device name ("ttyUSB0") lies in /dev; an absolute path must lie under /dev
// and hold no "." or ".." component. Empty for anything else.
std::optional<QString> TeqSerialDevice(const QString &port);
// A gateway host: an IPv4 or IPv6 address or a host name.
bool TeqHostValid(const QString &host);
// The serial speeds the link offers.
bool TeqSerialSpeedValid(int bitsPerSecond);

struct TeqLinkText {
    enum class Kind { Serial, TcpIp };
    Kind kind = Kind::Serial;
    QString port;
};
// "Serial,<port>" or "TCPIP,<port>" with a valid port; empty otherwise.
std::optional<TeqLinkText> TeqParseLinkText(const QString &text);

// The [CAN_HW] keys of the link: TeqHost (default 127.0.0.1) and
// TeqSerialSpeed (default 115200), read on every initialise.
QString TeqConfiguredHost();
QString TeqConfiguredSerialSpeed();
constexpr const char *kTeqDefaultHost = "127.0.0.1";
constexpr int kTeqDefaultSerialSpeed = 115200;

// ---- The server ----------------------------------------------------------

class TeqLinkServer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~TeqLinkServer() override = default;

    // Opens the transport the link text names. 0 on success.
    virtual std::int32_t Init(const QString &linkText) = 0;
    // "DATA_VRC" and the main window's handle: the gateway on the line.
    virtual std::int32_t ConnectLocal(const QString &request, std::uintptr_t window) = 0;
    // "DATA_VRC,<telephone number>, , 0" and the handle: dials the vehicle;
    // the notification with kTeqNotifyConnected follows once it answers.
    virtual std::int32_t ConnectRemote(const QString &request, std::uintptr_t window) = 0;
    virtual std::int32_t Disconnect() = 0;
    virtual std::int32_t Close() = 0;
    // The message number the notifications are known by.
    virtual int NotifyMessage() = 0;
    // Sends `count` bytes: a packed frame (kind kTeqSendFrame) or a long
    // message (kTeqSendLong) on channel kTeqChannelCan. `reserved` is 0.
    virtual std::int32_t Send(int channel, int kind, const std::uint8_t *bytes, int count, std::int32_t &reserved) = 0;
    // The next frame (id other than 0 on entry) or long message (id 0) into
    // `buffer` of `limit` bytes: count 0 when nothing waits. A frame comes as
    // received (identifier low, high, length byte, data); id is set to its
    // identifier, or 0 for a long message.
    virtual std::int32_t Receive(std::int32_t &id, std::uint8_t *buffer, int limit, int &count) = 0;

    // Not among the eight: the descriptor a wait may sleep on (-1 when
    // none), and the watch that reads notifications from the event loop.
    virtual int receiveFd() const { return -1; }
    virtual void setNotificationWatch(bool on) {}

signals:
    void notification(quint32 bits);
};

// Our implementation over a serial line or TCP.
class TeqLink : public TeqLinkServer {
    Q_OBJECT

public:
    explicit TeqLink(QObject *parent = nullptr);
    ~TeqLink() override;

    std::int32_t Init(const QString &linkText) override;
    std::int32_t ConnectLocal(const QString &request, std::uintptr_t window) override;
    std::int32_t ConnectRemote(const QString &request, std::uintptr_t window) override;
    std::int32_t Disconnect() override;
    std::int32_t Close() override;
    int NotifyMessage() override;
    std::int32_t Send(int channel, int kind, const std::uint8_t *bytes, int count, std::int32_t &reserved) override;
    std::int32_t Receive(std::int32_t &id, std::uint8_t *buffer, int limit, int &count) override;
    // -1 once the link is lost, so that no wait sleeps on a descriptor that
    // stays readable for ever.
    int receiveFd() const override { return m_lost ? -1 : m_fd; }
    bool isLost() const { return m_lost; }
    void setNotificationWatch(bool on) override;

    bool isSerial() const { return m_serial; }
    // Messages dropped because a queue was full (the oldest go first).
    std::uint64_t droppedMessages() const { return m_dropped; }

    // Queue limits.
    static constexpr std::size_t kMaxQueuedFrames = 4096;
    static constexpr std::size_t kMaxQueuedLongs = 64;
    // The longest a write or a TCP connect may take.
    static constexpr int kWriteTimeoutMs = 2000;
    static constexpr int kConnectTimeoutMs = 3000;

private:
    std::int32_t openSerial(const QString &port);
    std::int32_t openTcp(const QString &port);
    std::int32_t sendMessage(TeqWireType type, const std::uint8_t *bytes, std::size_t count);
    std::int32_t sendConnect(const QString &request);
    // Reads what the descriptor holds and sorts the messages into the queues.
    void pump();
    // Sorts the messages the decoder has complete into the queues.
    void takeMessages();
    void emitPending();
    void closeFd();

    int m_fd = -1;
    bool m_serial = false;
    bool m_lost = false;
    bool m_pumping = false;
    TeqWireDecoder m_decoder;
    std::deque<std::vector<std::uint8_t>> m_frames;
    std::deque<std::vector<std::uint8_t>> m_longs;
    // Notification bits not delivered yet, gathered into one state.
    std::uint32_t m_pendingBits = 0;
    bool m_delivering = false;
    std::uint64_t m_dropped = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace tarvo
