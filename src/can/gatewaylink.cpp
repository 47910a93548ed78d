/*
 * Implements TeqLink, which carries gateway messages over a raw serial line or a non-blocking TCP
 * socket, together with the checks that every configuration value passes before it reaches the
 * operating system. Init parses the link text, closes any earlier descriptor and opens the
 * transport. Each send encodes one wire message and writes it under a deadline. Reading happens in
 * pump, which runs from Receive or from the socket notifier. It feeds bytes to the wire decoder,
 * sorts complete messages into the frame and long queues, and gathers notification bits that
 * emitPending delivers afterwards. Once m_lost is set it blocks sending and watching until closeFd
 * clears it.
 */
#include "can/gatewaylink.h"

#include "core/ini.h"

#include <QEvent>
#include <QRegularExpression>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace tarvo {

namespace {

// The most bytes one pump reads, so that a flooding peer cannot hold the
// caller inside a receive (the rest is read by the next one).
constexpr std::size_t kMaxBytesPerPump = 256 * 1024;
// The longest connect request accepted; a longer one is refused as kTeqBadConfig before any
// encoding.
constexpr int kMaxRequestLength = 64;

// Monotonic milliseconds for deadlines, so a change of the wall clock neither shortens nor
// stretches a timeout.
std::int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct SpeedEntry {
    int bps;
    speed_t code;
};
// Only these rates are accepted; any other configured speed makes openSerial refuse the link as
// bad configuration.
constexpr std::array<SpeedEntry, 11> kSpeeds{{{1200, B1200},
                                              {2400, B2400},
                                              {4800, B4800},
                                              {9600, B9600},
                                              {19200, B19200},
                                              {38400, B38400},
                                              {57600, B57600},
                                              {115200, B115200},
                                              {230400, B230400},
                                              {460800, B460800},
                                              {921600, B921600}}};

// A linear search of kSpeeds: 115200 yields B115200, while 14400 yields nothing.
std::optional<speed_t> speedCode(int bps)
{
    for (const SpeedEntry &e : kSpeeds)
        if (e.bps == bps)
            return e.code;
    return std::nullopt;
}

bool isDigits(const QString &s)
{
    // Only ASCII digits pass, and the empty string fails. This lets callers use toInt without
    // signs, spaces or other digit forms getting through.
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// A connect request: printable ASCII without control characters.
bool requestTextValid(const QString &request)
{
    if (request.isEmpty() || request.size() > kMaxRequestLength)
        return false;
    // The range 0x20 through 0x7E refuses a tab, a newline or any non-ASCII character, so the
    // later toLatin1 in sendConnect loses nothing.
    for (const QChar c : request)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

// A terminal whose other side is gone: reads give 0 and poll says hung up.
bool lineHungUp(int fd)
{
    // A zero timeout only samples the current state, so the check never blocks the pump.
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

} // namespace

// ---- Configuration checks ----------------------------------------------------

bool TeqPhoneNumberValid(const QString &text)
{
    // "+123" and "0049" pass; a lone "+", spaces, or 33 digits fail.
    static const QRegularExpression re(QStringLiteral("^\\+?[0-9]{1,32}$"));
    return re.match(text).hasMatch();
}

std::optional<std::uint16_t> TeqTcpPort(const QString &text)
{
    // Capping the length at five characters keeps toInt far from overflow. "0" and "65536" then
    // fail the range check, and "080" passes as 80.
    if (text.size() > 5 || !isDigits(text))
        return std::nullopt;
    const int port = text.toInt();
    if (port < 1 || port > 65535)
        return std::nullopt;
    return std::uint16_t(port);
}

std::optional<QString> TeqSerialDevice(const QString &port)
{
    static const QRegularExpression com(QStringLiteral("^COM([0-9]{1,3})$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression name(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,31}$"));
    static const QRegularExpression part(QStringLiteral("^[A-Za-z0-9_.:+-]{1,64}$"));

    // The match ignores case, so "com3" maps to /dev/ttyS2. COM1 through COM256 become ttyS0
    // through ttyS255, while "COM0" and "COM300" are refused.
    if (const QRegularExpressionMatch m = com.match(port); m.hasMatch()) {
        const int n = m.captured(1).toInt();
        if (n < 1 || n > 256)
            return std::nullopt;
        return QStringLiteral("/dev/ttyS%1").arg(n - 1);
    }
    // A bare name holds no slash or dot, so prefixing /dev/ cannot leave that directory.
    if (name.match(port).hasMatch())
        return QStringLiteral("/dev/") + port;
    if (port.size() > 128 || !port.startsWith(QLatin1String("/dev/")))
        return std::nullopt;
    // Every component after "/dev/" must match part. So "/dev/../x", "/dev/a/./b", "/dev//x" and
    // "/dev/" itself (an empty component) are all refused.
    const QStringList parts = port.mid(5).split(QLatin1Char('/'));
    for (const QString &p : parts)
        if (p == QLatin1String(".") || p == QLatin1String("..") || !part.match(p).hasMatch())
            return std::nullopt;
    return port;
}

bool TeqHostValid(const QString &host)
{
    const QByteArray latin = host.toLatin1();
    // The Latin-1 round trip refuses characters outside Latin-1, so the bytes given to inet_pton
    // and getaddrinfo spell exactly the text checked here.
    if (host.isEmpty() || host.size() > 253 || QString::fromLatin1(latin) != host)
        return false;
    in_addr a4{};
    in6_addr a6{};
    // Numeric IPv4 and IPv6 addresses are accepted as they stand; only names go on to the label
    // check.
    if (::inet_pton(AF_INET, latin.constData(), &a4) == 1 || ::inet_pton(AF_INET6, latin.constData(), &a6) == 1)
        return true;
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    // Each dot-separated label holds 1 to 63 letters, digits or hyphens and does not begin or end
    // with a hyphen. The empty label in "a..b" or after a trailing dot fails.
    for (const QString &l : host.split(QLatin1Char('.')))
        if (!label.match(l).hasMatch())
            return false;
    return true;
}

bool TeqSerialSpeedValid(int bitsPerSecond) { return speedCode(bitsPerSecond).has_value(); }

std::optional<TeqLinkText> TeqParseLinkText(const QString &text)
{
    // The split happens at the first comma only, so any later comma stays in the port, where the
    // device or port check refuses it.
    const int comma = text.indexOf(QLatin1Char(','));
    if (comma < 0)
        return std::nullopt;
    const QString kind = text.left(comma);
    TeqLinkText link;
    link.port = text.mid(comma + 1);
    // Kind names match case-sensitively; "serial" or "tcpip" are refused.
    if (kind == QLatin1String("Serial")) {
        link.kind = TeqLinkText::Kind::Serial;
        if (!TeqSerialDevice(link.port))
            return std::nullopt;
    } else if (kind == QLatin1String("TCPIP")) {
        link.kind = TeqLinkText::Kind::TcpIp;
        if (!TeqTcpPort(link.port))
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    return link;
}

QString TeqConfiguredHost()
{
    // Read on every call, so a changed ini file takes effect at the next Init.
    return ReadIniString(QStringLiteral("CAN_HW"), QStringLiteral("TeqHost"), QString::fromLatin1(kTeqDefaultHost),
                         IniFilePath());
}

QString TeqConfiguredSerialSpeed()
{
    return ReadIniString(QStringLiteral("CAN_HW"), QStringLiteral("TeqSerialSpeed"),
                         QString::number(kTeqDefaultSerialSpeed), IniFilePath());
}

// ---- The link ------------------------------------------------------------------

TeqLink::TeqLink(QObject *parent) : TeqLinkServer(parent) {}

TeqLink::~TeqLink() { closeFd(); }

void TeqLink::closeFd()
{
    // The notifier goes before the descriptor it watches is closed.
    m_notifier.reset();
    if (m_fd >= 0) {
        if (m_serial)
            ::ioctl(m_fd, TIOCNXCL); // the line is free for others again
        ::close(m_fd);
    }
    m_fd = -1;
    // Clearing the lost flag, decoder state, queues and pending bits keeps anything from an
    // earlier link from being handed out after a reopen. m_dropped and m_serial are kept.
    m_lost = false;
    m_pendingBits = 0;
    m_decoder.clear();
    m_frames.clear();
    m_longs.clear();
}

std::int32_t TeqLink::Init(const QString &linkText)
{
    // The earlier descriptor is closed even if the new text is then refused, so a failed Init
    // leaves the link not open.
    closeFd();
    const std::optional<TeqLinkText> link = TeqParseLinkText(linkText);
    if (!link)
        return kTeqBadConfig;
    // m_serial picks read/write or recv/send in every later transfer and the exclusive-use release
    // in closeFd.
    m_serial = link->kind == TeqLinkText::Kind::Serial;
    return m_serial ? openSerial(link->port) : openTcp(link->port);
}

std::int32_t TeqLink::openSerial(const QString &port)
{
    const std::optional<QString> device = TeqSerialDevice(port);
    const QString speedText = TeqConfiguredSerialSpeed();
    // At most seven digits before toInt. "115200" maps to its code; "abc" or "12345678" yield
    // nothing, and the open is refused as bad configuration.
    const std::optional<speed_t> speed = isDigits(speedText) && speedText.size() <= 7
                                             ? speedCode(speedText.toInt())
                                             : std::nullopt;
    if (!device || !speed)
        return kTeqBadConfig;

    // O_NOCTTY keeps the line from becoming the controlling terminal. O_NONBLOCK makes the open
    // and every later read and write return at once instead of waiting.
    const int fd = ::open(device->toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return kTeqNoDevice;
    struct stat st{};
    termios tio{};
    // Only a terminal is a serial line: a file, a block device or /dev/null
    // named by mistake is refused.
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || ::tcgetattr(fd, &tio) != 0) {
        ::close(fd);
        return kTeqNoDevice;
    }
    // No other program may open the line while we hold it.
    ::ioctl(fd, TIOCEXCL);
    ::cfmakeraw(&tio);
    // The line is set to 8 data bits, one stop bit, no parity and no hardware flow control; CLOCAL
    // makes the modem status lines be ignored.
    tio.c_cflag &= ~tcflag_t(CSIZE | CSTOPB | PARENB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    // No XON/XOFF flow control, so those byte values pass through as data.
    tio.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    // With VMIN and VTIME at 0, a read returns at once with whatever is there, possibly 0 bytes;
    // pump takes that as nothing waiting.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, *speed);
    ::cfsetospeed(&tio, *speed);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        ::close(fd);
        return kTeqNoDevice;
    }
    ::tcflush(fd, TCIOFLUSH);
    m_fd = fd;
    return kTeqOk;
}

std::int32_t TeqLink::openTcp(const QString &port)
{
    const QString host = TeqConfiguredHost();
    if (!TeqHostValid(host) || !TeqTcpPort(port))
        return kTeqBadConfig;

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The port is already a checked number, so no service lookup is made.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.toLatin1().constData(), port.toLatin1().constData(), &hints, &found) != 0 || !found)
        return kTeqConnectFailed;

    // One deadline covers every candidate address. If the first one uses up the 3000 ms, each
    // later one gets a zero-time poll.
    const std::int64_t deadline = steadyMs() + kConnectTimeoutMs;
    int fd = -1;
    // Tries the resolved addresses in order and stops at the first one that connects.
    for (addrinfo *ai = found; ai && fd < 0; ai = ai->ai_next) {
        fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0)
            continue;
        bool connected = ::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0;
        if (!connected && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            const int remaining = int(std::max<std::int64_t>(0, deadline - steadyMs()));
            int soError = 0;
            socklen_t len = sizeof soError;
            // A writable socket alone does not mean success; SO_ERROR tells whether the connect
            // completed. A poll that times out (returns 0) counts as failure.
            connected = ::poll(&p, 1, remaining) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) == 0 &&
                        soError == 0;
        }
        if (!connected) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0)
        return kTeqConnectFailed;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m_fd = fd;
    return kTeqOk;
}

std::int32_t TeqLink::sendMessage(TeqWireType type, const std::uint8_t *bytes, std::size_t count)
{
    // Not open is checked before lost, so a closed link always reports kTeqNotOpen.
    if (m_fd < 0)
        return kTeqNotOpen;
    if (m_lost)
        return kTeqLinkLost;
    const std::vector<std::uint8_t> wire = TeqWireEncode(type, bytes, count);
    // An empty encoding means the payload is longer than the wire format carries.
    if (wire.empty())
        return kTeqTooLong;

    // The deadline covers all partial writes together, so a slow peer must take the whole message
    // within 2000 ms.
    const std::int64_t deadline = steadyMs() + kWriteTimeoutMs;
    std::size_t done = 0;
    while (done < wire.size()) {
        const ssize_t n = m_serial ? ::write(m_fd, wire.data() + done, wire.size() - done)
                                   : ::send(m_fd, wire.data() + done, wire.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const std::int64_t remaining = deadline - steadyMs();
            if (remaining <= 0)
                return kTeqWriteTimeout;
            pollfd p{m_fd, POLLOUT, 0};
            ::poll(&p, 1, int(remaining));
            continue;
        }
        if (n < 0 && (errno == EPIPE || errno == ECONNRESET || errno == EIO || errno == ENOTCONN)) {
            // From here on every send and, once its queue is empty, every receive reports
            // kTeqLinkLost until Init or Close.
            m_lost = true;
            return kTeqLinkLost;
        }
        // A write of 0 bytes or any other error fails only this message; the link is not marked
        // lost.
        return kTeqWriteFailed;
    }
    return kTeqOk;
}

std::int32_t TeqLink::sendConnect(const QString &request)
{
    if (!requestTextValid(request))
        return kTeqBadConfig;
    // Exact, because requestTextValid let through only printable ASCII.
    const QByteArray text = request.toLatin1();
    return sendMessage(TeqWireType::Connect, reinterpret_cast<const std::uint8_t *>(text.constData()),
                       std::size_t(text.size()));
}

std::int32_t TeqLink::ConnectLocal(const QString &request, std::uintptr_t)
{
    // The window handle plays no part here; notifications go out as the notification signal
    // instead.
    return sendConnect(request);
}

std::int32_t TeqLink::ConnectRemote(const QString &request, std::uintptr_t)
{
    // Only a request of the one form, with a valid number, goes out.
    static const QRegularExpression form(QStringLiteral("^DATA_VRC,(\\+?[0-9]{1,32}), , 0$"));
    // Only the pattern "DATA_VRC,<number>, , 0" passes, with the same number rule as
    // TeqPhoneNumberValid. For example "DATA_VRC,123, , 0" passes and "DATA_VRC,123" does not.
    if (!form.match(request).hasMatch())
        return kTeqBadConfig;
    return sendConnect(request);
}

std::int32_t TeqLink::Disconnect() { return sendMessage(TeqWireType::Disconnect, nullptr, 0); }

std::int32_t TeqLink::Close()
{
    closeFd();
    return kTeqOk;
}

int TeqLink::NotifyMessage()
{
    // The function-local static registers the type on the first call only, so every call and every
    // TeqLink return the same number.
    static const int number = QEvent::registerEventType();
    return number;
}

std::int32_t TeqLink::Send(int channel, int kind, const std::uint8_t *bytes, int count, std::int32_t &reserved)
{
    reserved = 0;
    // Only channel kTeqChannelCan and the two kinds are accepted; a null pointer is allowed only
    // with count 0.
    if (channel != kTeqChannelCan || (kind != kTeqSendFrame && kind != kTeqSendLong) || count < 0 ||
        (count > 0 && !bytes))
        return kTeqBadArgument;
    if (count > kTeqWireMaxPayload)
        return kTeqTooLong;
    if (kind == kTeqSendFrame) {
        // A record of up to 8 data bytes, with or without its end mark.
        if (count < 3 || bytes[2] > 8 || count < 3 + bytes[2] || count > 5 + bytes[2])
            return kTeqBadArgument;
        return sendMessage(TeqWireType::Frame, bytes, std::size_t(count));
    }
    return sendMessage(TeqWireType::Long, bytes, std::size_t(count));
}

std::int32_t TeqLink::Receive(std::int32_t &id, std::uint8_t *buffer, int limit, int &count)
{
    count = 0;
    if (m_fd < 0)
        return kTeqNotOpen;
    if (!buffer || limit < 0)
        return kTeqBadArgument;
    pump();
    // Any id other than kTeqReceiveLong asks for a frame.
    const bool wantLong = id == kTeqReceiveLong;
    std::deque<std::vector<std::uint8_t>> &queue = wantLong ? m_longs : m_frames;
    if (queue.empty())
        return m_lost ? kTeqLinkLost : kTeqOk;
    std::vector<std::uint8_t> message = std::move(queue.front());
    queue.pop_front();
    // A message too big for the buffer is already off the queue. It is lost and counted, not kept
    // for a larger buffer.
    if (message.size() > std::size_t(limit)) {
        ++m_dropped;
        return kTeqTooLong;
    }
    std::copy(message.begin(), message.end(), buffer);
    count = int(message.size());
    // The identifier is the first two bytes, low first: 0x23, 0x01 give 0x123.
    id = wantLong ? 0 : (message.size() >= 2 ? std::int32_t(message[0] | (message[1] << 8)) : 0);
    return kTeqOk;
}

void TeqLink::pump()
{
    // A pump already running returns at once, so a nested call neither reads nor sorts twice.
    if (m_pumping || m_fd < 0)
        return;
    m_pumping = true;
    std::array<std::uint8_t, 4096> chunk{};
    std::size_t total = 0;
    while (!m_lost && total < kMaxBytesPerPump) {
        // Reads 4096 bytes at a time, so one pump makes at most 64 full reads before the cap ends
        // it.
        const ssize_t n = m_serial ? ::read(m_fd, chunk.data(), chunk.size())
                                   : ::recv(m_fd, chunk.data(), chunk.size(), MSG_DONTWAIT);
        if (n > 0) {
            total += std::size_t(n);
            m_decoder.feed(chunk.data(), std::size_t(n));
            // Sorting after each chunk applies the queue limits as messages arrive.
            takeMessages();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // A TCP peer that closed (0) or a line that hung up (EIO) is gone; a
        // serial read of 0 means that nothing waits, unless the line hung up
        // (a terminal then reads 0 for ever and polls as hung up).
        if (n == 0 && m_serial && !lineHungUp(m_fd))
            break;
        // A closed TCP peer, a hung-up line and any other read error all end reading for good.
        m_lost = true;
    }
    // Also when nothing came: a span the idle gap gave up lets the messages
    // behind its header go.
    takeMessages();
    // A lost link is never watched again: its descriptor would stay readable
    // and wake every wait at once.
    if (m_lost)
        m_notifier.reset();
    m_pumping = false;
    // Delivery comes after m_pumping is cleared, so a handler that calls Receive reads again.
    emitPending();
}

void TeqLink::takeMessages()
{
    // An empty message carries nothing; taking it would end the caller's
    // poll as if nothing waited. A full queue drops its oldest.
    const auto enqueue = [this](std::deque<std::vector<std::uint8_t>> &queue, std::size_t limit,
                                std::vector<std::uint8_t> &payload) {
        if (payload.empty()) {
            ++m_dropped;
            return;
        }
        if (queue.size() >= limit) {
            queue.pop_front();
            ++m_dropped;
        }
        queue.push_back(std::move(payload));
    };
    TeqWireMessage message;
    // Drains every message the decoder has complete, however many chunks they came in.
    while (m_decoder.next(message)) {
        switch (message.type) {
        case TeqWireType::Frame:
            enqueue(m_frames, kMaxQueuedFrames, message.payload);
            break;
        case TeqWireType::Long:
            enqueue(m_longs, kMaxQueuedLongs, message.payload);
            break;
        case TeqWireType::Notify:
            // Four bytes, low first, ORed into the pending mask, so notifications that arrive
            // before delivery merge. Unknown bits are masked off: 0x0C becomes 0x08.
            if (message.payload.size() == 4)
                m_pendingBits |= (std::uint32_t(message.payload[0]) | (std::uint32_t(message.payload[1]) << 8) |
                                  (std::uint32_t(message.payload[2]) << 16) |
                                  (std::uint32_t(message.payload[3]) << 24)) &
                                 kTeqNotifyKnownBits;
            break;
        default:
            break; // not for the program
        }
        // Resets the message, so neither a payload moved out by enqueue nor an old type carries
        // into the next decode.
        message = TeqWireMessage{};
    }
}

void TeqLink::emitPending()
{
    // Never from inside a delivery: a handler that runs events (a message
    // box) lets the watch read newer notifications, which only gather here
    // and go out together once the handler has returned. So one handler runs
    // at a time, however fast the gateway sends.
    if (m_delivering)
        return;
    m_delivering = true;
    // A handler that ran a nested pump leaves new bits here; the loop sends them in a fresh emit
    // after it returns.
    while (m_pendingBits != 0) {
        const std::uint32_t bits = m_pendingBits;
        m_pendingBits = 0;
        emit notification(bits);
    }
    m_delivering = false;
}

void TeqLink::setNotificationWatch(bool on)
{
    // No watch is ever put on a closed or lost descriptor, and turning it off deletes the
    // notifier.
    if (!on || m_fd < 0 || m_lost) {
        m_notifier.reset();
        return;
    }
    // Turning the watch on again keeps the existing notifier.
    if (m_notifier)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { pump(); });
}

} // namespace tarvo
