/*
 * Bridges the program's wire messages and a local CAN bus, over a loopback TCP socket and a
 * pseudo-terminal, from one serving thread. That thread holds m_mutex except while it polls the
 * wake eventfd, the listener, the bus and both peers. Each pass first sends due notifications,
 * moves the front long-message batch on and flushes queued output. Public setters and senders take
 * the same mutex and write the eventfd so the poll returns at once. Each received message is
 * recorded and m_changed is signalled, which the waiting members sleep on.
 */
#include "bmisim/gatewaysim.h"

#include "can/canbus.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace tarvo::bmisim {

namespace {

// Read requests use identifiers 0x520 to 0x52F and are answered on the identifier 0x10 higher: a
// request on 0x523 is answered on 0x533.
constexpr std::uint32_t kRequestFirst = 0x520;
constexpr std::uint32_t kRequestLast = 0x52F;
constexpr std::uint32_t kAnswerOffset = 0x10;
// Bytes read from one peer per pass.
constexpr std::size_t kReadChunk = 4096;
// Bytes queued towards a peer beyond this are dropped (a peer that does not read).
constexpr std::size_t kMaxOut = 1 << 20;

std::int64_t steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Raw mode turns off echo, line editing and character translation so wire bytes pass unchanged; a
// descriptor that is not a terminal is left as it is.
void setRaw(int fd)
{
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(fd, TCSANOW, &tio);
    }
}

} // namespace

GatewaySim::GatewaySim() : m_originNs(steadyNs()) { m_pty.port = Port::Pty; }

GatewaySim::~GatewaySim() { stop(); }

std::int64_t GatewaySim::nowUs() const { return (steadyNs() - m_originNs) / 1000; }

bool GatewaySim::start(const std::string &busPath, std::uint16_t tcpPort, std::string &error)
{
    std::unique_lock lock(m_mutex);
    if (m_thread.joinable()) {
        error = "the gateway already runs";
        return false;
    }
    int err = 0;
    m_bus = OpenCanBus(BusAddress{BusAddress::Kind::TestBus, busPath}, err);
    if (!m_bus) {
        error = "cannot join the bus " + busPath + ": " + std::strerror(err);
        return false;
    }
    m_bus->setFilters({IdFilter{0, 0}}); // every standard data frame

    // TCP on the loopback address only.
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(tcpPort);
    const int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    socklen_t len = sizeof addr;
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) < 0 ||
        ::listen(m_listenFd, 4) < 0 || ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&addr), &len) < 0) {
        error = std::string("cannot listen on 127.0.0.1: ") + std::strerror(errno);
        // stop takes m_mutex itself, so the lock is given up first; stop then closes whatever this
        // call had opened.
        lock.unlock();
        stop();
        return false;
    }
    m_tcpPort = ntohs(addr.sin_port);

    // The pseudo-terminal: the program opens its slave side as a serial line.
    m_pty.fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    std::array<char, 128> name{};
    if (m_pty.fd < 0 || ::grantpt(m_pty.fd) != 0 || ::unlockpt(m_pty.fd) != 0 ||
        ::ptsname_r(m_pty.fd, name.data(), name.size()) != 0) {
        error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        lock.unlock();
        stop();
        return false;
    }
    m_ptyPath = name.data();
    m_ptySlaveFd = ::open(m_ptyPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_ptySlaveFd >= 0)
        setRaw(m_ptySlaveFd); // no echo of what the gateway writes
    setRaw(m_pty.fd);

    // stop leaves m_stopping set, so it is cleared before the new thread starts.
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_stopping = false;
    m_thread = std::thread([this] { serve(); });
    return true;
}

// The flag and the wake come before the join so the thread leaves its poll; m_mutex is taken only
// after the join, since the thread holds it outside the poll. Each descriptor is closed only while
// open and then set to -1, so a second call closes nothing twice.
void GatewaySim::stop()
{
    m_stopping = true;
    wake();
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_mutex);
    closeTcpClient();
    for (int *fd : {&m_listenFd, &m_pty.fd, &m_ptySlaveFd, &m_wakeFd}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    m_bus.reset();
    m_changed.notify_all();
}

std::uint16_t GatewaySim::tcpPort() const
{
    std::lock_guard lock(m_mutex);
    return m_tcpPort;
}

std::string GatewaySim::ptyPath() const
{
    std::lock_guard lock(m_mutex);
    return m_ptyPath;
}

// Adds one to the eventfd's counter, which makes it readable and ends the serving thread's poll.
void GatewaySim::wake()
{
    if (m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
    }
}

// Clearing the decoder and queue keeps a half-received message or unsent bytes from reaching the
// next connection.
void GatewaySim::closeTcpClient()
{
    if (m_tcp.fd >= 0)
        ::close(m_tcp.fd);
    m_tcp.fd = -1;
    m_tcp.out.clear();
    m_tcp.decoder.clear();
    m_tcp.connected = false;
    m_changed.notify_all();
}

// ---- Serving -------------------------------------------------------------------

void GatewaySim::serve()
{
    std::unique_lock lock(m_mutex);
    std::vector<pollfd> fds;
    while (!m_stopping) {
        const std::int64_t now = nowUs();
        runScheduled(now);
        advanceBatch(now);
        flush(m_tcp);
        flush(m_pty);

        fds.clear();
        fds.push_back({m_wakeFd, POLLIN, 0});
        fds.push_back({m_listenFd, POLLIN, 0});
        fds.push_back({m_bus ? m_bus->fd() : -1, POLLIN, 0});
        fds.push_back({m_tcp.fd, short(POLLIN | (m_tcp.out.empty() ? 0 : POLLOUT)), 0});
        fds.push_back({m_pty.fd, short(POLLIN | (m_pty.out.empty() ? 0 : POLLOUT)), 0});
        const std::int64_t deadline = nextDeadline();
        // A hung-up line (no program on the slave side) is looked at again
        // after a short pause instead of at once.
        int timeoutMs = deadline < 0 ? 200 : int(std::clamp<std::int64_t>((deadline - now + 999) / 1000, 0, 200));

        // The lock is dropped only for the poll, so the public members can run meanwhile; all
        // state is read again under the lock afterwards.
        lock.unlock();
        ::poll(fds.data(), fds.size(), timeoutMs);
        lock.lock();

        if (fds[0].revents) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &count, sizeof count);
        }
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd >= 0) {
                // One program at a time: a new connection replaces the old one.
                closeTcpClient();
                const int one = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                m_tcp.fd = fd;
                m_changed.notify_all();
            }
        }
        if (fds[2].revents & POLLIN) {
            can_frame frame{};
            // At most 256 frames per pass, so a busy bus still leaves room for the peers, the
            // batches and the timers.
            for (int i = 0; i < 256 && m_bus && m_bus->receive(frame) == 1; ++i)
                fromBus(frame);
        }
        // A closed TCP connection reads as 0 bytes, so a hang-up goes to readPeer, which closes
        // the client.
        if (fds[3].revents & (POLLIN | POLLHUP | POLLERR))
            readPeer(m_tcp);
        if (fds[4].revents & POLLIN)
            readPeer(m_pty);
    }
}

GatewaySim::Peer *GatewaySim::peer(Port port) { return port == Port::Tcp ? &m_tcp : &m_pty; }

// A message that would take the queue past kMaxOut is dropped whole, so the peer never gets part
// of one.
void GatewaySim::queue(Peer &p, TeqWireType type, const std::vector<std::uint8_t> &payload)
{
    if (p.fd < 0)
        return;
    const std::vector<std::uint8_t> bytes = TeqWireEncode(type, payload);
    if (p.out.size() + bytes.size() > kMaxOut)
        return;
    p.out.insert(p.out.end(), bytes.begin(), bytes.end());
}

// Copies at most kReadChunk bytes per write because a deque is not contiguous, and erases only
// what the kernel took, so a short write leaves the rest for the next try.
void GatewaySim::flush(Peer &p)
{
    while (p.fd >= 0 && !p.out.empty()) {
        std::array<std::uint8_t, kReadChunk> chunk{};
        const std::size_t n = std::min(chunk.size(), p.out.size());
        std::copy_n(p.out.begin(), n, chunk.begin());
        const ssize_t w = p.port == Port::Tcp ? ::send(p.fd, chunk.data(), n, MSG_DONTWAIT | MSG_NOSIGNAL)
                                              : ::write(p.fd, chunk.data(), n);
        if (w > 0) {
            p.out.erase(p.out.begin(), p.out.begin() + w);
        } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            // A full buffer keeps the queue for the next POLLOUT; any other failure, or a write of
            // 0, closes the TCP client or drops the pseudo-terminal's queue.
            return;
        } else {
            if (p.port == Port::Tcp)
                closeTcpClient();
            else
                p.out.clear();
            return;
        }
    }
}

// At most 64 reads per call, so one busy peer cannot hold the thread. The decoder keeps a partial
// message between reads. An end of stream closes the client on TCP only.
void GatewaySim::readPeer(Peer &p)
{
    std::array<std::uint8_t, kReadChunk> chunk{};
    for (int reads = 0; reads < 64 && p.fd >= 0; ++reads) {
        const ssize_t n = p.port == Port::Tcp ? ::recv(p.fd, chunk.data(), chunk.size(), MSG_DONTWAIT)
                                              : ::read(p.fd, chunk.data(), chunk.size());
        if (n > 0) {
            p.decoder.feed(chunk.data(), std::size_t(n));
            TeqWireMessage message;
            while (p.decoder.next(message))
                handle(p, message);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 && p.port == Port::Tcp)
            closeTcpClient();
        return;
    }
}

void GatewaySim::handle(Peer &p, TeqWireMessage &message)
{
    m_received.push_back({p.port, message.type, message.payload});
    m_changed.notify_all();
    const std::vector<std::uint8_t> &b = message.payload;
    switch (message.type) {
    case TeqWireType::Frame:
        // A record, with or without the end mark.
        if (b.size() >= 3 && b[2] <= 8 && b.size() >= std::size_t(3 + b[2]))
            toBus(std::uint32_t(b[0] | (b[1] << 8)), b.data() + 3, b[2]);
        break;
    case TeqWireType::Long: {
        std::vector<std::uint8_t> answer;
        if (m_longHook && m_longHook(b, answer)) {
            if (!answer.empty()) {
                queue(p, TeqWireType::Long, answer);
                ++m_batchesAnswered;
            }
            break;
        }
        Batch batch;
        batch.port = p.port;
        batch.request = b;
        m_batches.push_back(std::move(batch));
        break;
    }
    case TeqWireType::Connect: {
        const std::string text(b.begin(), b.end());
        m_lastConnect = text;
        if (text == "DATA_VRC") {
            p.connected = true;
        } else if (text.rfind("DATA_VRC,", 0) == 0) {
            p.connected = false;
            if (m_connectBits != 0)
                m_scheduled.push_back({nowUs() + std::int64_t(m_connectDelayMs) * 1000, m_connectBits, p.port});
        }
        break;
    }
    case TeqWireType::Disconnect:
        p.connected = false;
        break;
    case TeqWireType::Notify:
        break;
    }
}

void GatewaySim::toBus(std::uint32_t id, const std::uint8_t *data, int length)
{
    // Identifiers above 11 bits are dropped; both callers keep length at 8 or below, which
    // frame.data needs.
    if (!m_bus || id > CAN_SFF_MASK)
        return;
    can_frame frame{};
    frame.can_id = id;
    frame.can_dlc = std::uint8_t(length);
    std::copy_n(data, length, frame.data);
    m_bus->send(frame);
}

// Only the front batch can claim a frame, and only the answer it awaits: the expected identifier
// with the request's handle in its first two bytes. A claimed frame joins the batch's answer and
// is not sent on.
void GatewaySim::fromBus(const can_frame &frame)
{
    if (frame.can_id & (CAN_EFF_FLAG | CAN_RTR_FLAG | CAN_ERR_FLAG))
        return;
    if (!m_batches.empty()) {
        Batch &batch = m_batches.front();
        if (batch.awaiting && frame.can_id == batch.answerId && frame.can_dlc >= 2 &&
            frame.data[0] == batch.handleLow && frame.data[1] == batch.handleHigh) {
            batch.answer.push_back(std::uint8_t(frame.can_id & 0xFF));
            batch.answer.push_back(std::uint8_t(frame.can_id >> 8));
            batch.answer.push_back(frame.can_dlc);
            batch.answer.insert(batch.answer.end(), frame.data, frame.data + std::min<int>(frame.can_dlc, 8));
            batch.awaiting = false;
            advanceBatch(nowUs());
            return;
        }
    }
    std::vector<std::uint8_t> record{std::uint8_t(frame.can_id & 0xFF), std::uint8_t(frame.can_id >> 8),
                                     frame.can_dlc};
    record.insert(record.end(), frame.data, frame.data + std::min<int>(frame.can_dlc, 8));
    for (Peer *p : {&m_tcp, &m_pty})
        if (p->connected)
            queue(*p, TeqWireType::Frame, record);
}

// Sends the front batch's records in order, stopping at a read request until its answer or
// deadline. A finished batch is answered and the next starts in the same call.
void GatewaySim::advanceBatch(std::int64_t now)
{
    while (!m_batches.empty()) {
        Batch &batch = m_batches.front();
        if (batch.awaiting) {
            if (now < batch.deadlineUs)
                return;
            batch.awaiting = false; // no answer: the record is left out
        }
        const std::vector<std::uint8_t> &r = batch.request;
        // The first test comes before r[pos] is read. Identifier bytes 00 00 are the end mark;
        // running out of bytes, a cut-off record or a length over 8 also ends the batch.
        if (batch.pos + 2 > r.size() || (r[batch.pos] == 0 && r[batch.pos + 1] == 0) || batch.pos + 3 > r.size() ||
            batch.pos + 3 + r[batch.pos + 2] > r.size() || r[batch.pos + 2] > 8) {
            finishBatch();
            continue;
        }
        const std::uint32_t id = std::uint32_t(r[batch.pos] | (r[batch.pos + 1] << 8));
        const int n = r[batch.pos + 2];
        const std::uint8_t *data = r.data() + batch.pos + 3;
        batch.pos += 3 + std::size_t(n);
        toBus(id, data, n);
        // Only requests with a handle wait: 0x521 with data 34 12 waits for 0x531 whose first two
        // bytes are 34 12.
        if (id >= kRequestFirst && id <= kRequestLast && n >= 2) {
            batch.awaiting = true;
            batch.answerId = id + kAnswerOffset;
            batch.handleLow = data[0];
            batch.handleHigh = data[1];
            batch.deadlineUs = now + std::int64_t(m_batchTimeoutMs) * 1000;
            return;
        }
    }
}

// The end mark is added even when no answer came, so an empty batch answers with 00 00 alone.
void GatewaySim::finishBatch()
{
    Batch batch = std::move(m_batches.front());
    m_batches.pop_front();
    batch.answer.push_back(0);
    batch.answer.push_back(0);
    queue(*peer(batch.port), TeqWireType::Long, batch.answer);
    ++m_batchesAnswered;
    m_changed.notify_all();
}

// Sends each due entry once and removes it; bit 0x08 marks the peer connected before the
// notification is queued.
void GatewaySim::runScheduled(std::int64_t now)
{
    for (auto it = m_scheduled.begin(); it != m_scheduled.end();) {
        if (it->atUs > now) {
            ++it;
            continue;
        }
        Peer &p = *peer(it->port);
        if (it->bits & 0x08)
            p.connected = true;
        const std::uint32_t bits = it->bits;
        queue(p, TeqWireType::Notify,
              {std::uint8_t(bits), std::uint8_t(bits >> 8), std::uint8_t(bits >> 16), std::uint8_t(bits >> 24)});
        it = m_scheduled.erase(it);
    }
}

// The earliest time the serving thread must wake, or -1 for none; a batch not waiting for an
// answer gives 0, so the poll does not wait.
std::int64_t GatewaySim::nextDeadline() const
{
    std::int64_t deadline = -1;
    const auto consider = [&deadline](std::int64_t t) { deadline = deadline < 0 ? t : std::min(deadline, t); };
    for (const Scheduled &s : m_scheduled)
        consider(s.atUs);
    if (!m_batches.empty())
        consider(m_batches.front().awaiting ? m_batches.front().deadlineUs : 0);
    return deadline;
}

// ---- Behaviour -----------------------------------------------------------------

void GatewaySim::setConnectBits(std::uint32_t bits)
{
    std::lock_guard lock(m_mutex);
    m_connectBits = bits;
}

void GatewaySim::setConnectDelay(int ms)
{
    std::lock_guard lock(m_mutex);
    m_connectDelayMs = std::max(0, ms);
}

void GatewaySim::setBatchAnswerTimeout(int ms)
{
    std::lock_guard lock(m_mutex);
    m_batchTimeoutMs = std::max(1, ms);
}

void GatewaySim::setLongHook(LongHook hook)
{
    std::lock_guard lock(m_mutex);
    m_longHook = std::move(hook);
}

// Scheduled at time 0 on both ports, so the next pass sends it and applies bit 0x08 as for a dial;
// queue skips a port without a peer.
void GatewaySim::notify(std::uint32_t bits)
{
    std::lock_guard lock(m_mutex);
    for (Port port : {Port::Tcp, Port::Pty})
        m_scheduled.push_back({0, bits, port});
    wake();
}

void GatewaySim::sendMessage(Port port, TeqWireType type, const std::vector<std::uint8_t> &payload)
{
    std::lock_guard lock(m_mutex);
    queue(*peer(port), type, payload);
    wake();
}

void GatewaySim::sendRaw(Port port, const std::vector<std::uint8_t> &bytes)
{
    std::lock_guard lock(m_mutex);
    Peer &p = *peer(port);
    if (p.fd >= 0)
        p.out.insert(p.out.end(), bytes.begin(), bytes.end());
    wake();
}

void GatewaySim::dropTcp()
{
    std::lock_guard lock(m_mutex);
    closeTcpClient();
    wake();
}

// With both descriptors at -1 the pseudo-terminal is left out of the poll and gets nothing queued;
// only a new start opens another.
void GatewaySim::hangUpPty()
{
    std::lock_guard lock(m_mutex);
    for (int *fd : {&m_pty.fd, &m_ptySlaveFd}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    m_pty.out.clear();
    m_pty.connected = false;
    wake();
}

// ---- Recording -----------------------------------------------------------------

std::vector<GatewaySim::Received> GatewaySim::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

void GatewaySim::clearReceived()
{
    std::lock_guard lock(m_mutex);
    m_received.clear();
}

// Scans on from where the last scan ended, so each message is tested once; if clearReceived shrank
// the list below that point, the scan starts over at 0.
bool GatewaySim::waitFor(const std::function<bool(const Received &)> &match, int timeoutMs, Received *found) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(m_mutex);
    std::size_t from = 0;
    for (;;) {
        if (from > m_received.size())
            from = 0;
        for (; from < m_received.size(); ++from) {
            if (match(m_received[from])) {
                if (found)
                    *found = m_received[from];
                return true;
            }
        }
        if (m_changed.wait_until(lock, deadline) == std::cv_status::timeout && from >= m_received.size())
            return false;
    }
}

bool GatewaySim::tcpClientConnected() const
{
    std::lock_guard lock(m_mutex);
    return m_tcp.fd >= 0;
}

bool GatewaySim::waitForTcpClient(int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_tcp.fd >= 0; });
}

std::string GatewaySim::lastConnectRequest() const
{
    std::lock_guard lock(m_mutex);
    return m_lastConnect;
}

bool GatewaySim::connected(Port port) const
{
    std::lock_guard lock(m_mutex);
    return port == Port::Tcp ? m_tcp.connected : m_pty.connected;
}

int GatewaySim::batchesAnswered() const
{
    std::lock_guard lock(m_mutex);
    return m_batchesAnswered;
}

} // namespace tarvo::bmisim
