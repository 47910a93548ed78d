/*
 * Simulates a CAN bus for tests: clients connect to a Unix sequenced-packet socket and send raw
 * can_frame datagrams, and each frame reaches every other client and the frame record. A serving
 * thread started by start() runs serve(), which moves frames from client reads and due answers
 * through m_bus, paces them by the frame time at m_bitrate, then hands each to deliver().
 * deliver() lets the simulated BMIs, or the access logic for access requests, queue answers either
 * straight onto the bus or, when delayed, in m_scheduled. Every member is guarded by m_mutex;
 * serve() releases it only around ppoll, and the other methods write to the eventfd so the loop
 * recomputes its deadline. Waiters in waitFor() and waitForClients() sleep on m_changed, which is
 * notified whenever frames are delivered or the client list changes.
 */
#include "bmisim/bench.h"

#include "can/canbus.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace tarvo::bmisim {

namespace {

// CAN ids of the access request, which the bench decides itself instead of the BMIs, and of the
// one-byte grant each BMI answers with.
constexpr std::uint32_t kAccessRequestId = 0x500;
constexpr std::uint32_t kAccessAnswerId = 0x510;
// Datagrams read from one client per pass, so that one busy client cannot
// starve the others.
constexpr int kReadsPerPass = 256;

// A steady clock, so bus timing and deadlines do not jump when the wall clock is changed.
std::int64_t steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// Times returned by nowUs() count from construction, so the first frames have small microsecond
// stamps.
Bench::Bench(BenchConfig config)
    : m_bitrate(config.bitrate), m_level(config.accessLevel), m_patterns(config.accessPatterns),
      m_originNs(steadyNs())
{
    for (SimBmi &bmi : config.bmis) {
        // Only slots 0 to 15 exist; a BMI with any other index is silently dropped.
        if (bmi.index() < 0 || bmi.index() >= 16)
            continue;
        bmi.grantedLevel = m_level;
        m_bmis[std::size_t(bmi.index())] = std::move(bmi);
    }
}

// Stopping joins the serving thread before the members it uses are destroyed.
Bench::~Bench() { stop(); }

std::int64_t Bench::nowUs() const { return (steadyNs() - m_originNs) / 1000; }

// ---- Serving -------------------------------------------------------------------

bool Bench::open(const std::string &busPath, std::string &error)
{
    // Held for the whole set-up, so a concurrent busPath() never sees a half-opened bench.
    std::lock_guard lock(m_mutex);
    if (m_listenFd >= 0) {
        error = "the bench already serves " + m_path;
        return false;
    }
    if (!MakePrivateFolder(FolderOf(busPath), error))
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path must also hold the terminating null, hence the strict size check and the copy of
    // size() + 1 bytes.
    if (busPath.empty() || busPath.size() >= sizeof addr.sun_path) {
        error = "the bus path is empty or too long";
        return false;
    }
    std::memcpy(addr.sun_path, busPath.c_str(), busPath.size() + 1);

    struct stat st{};
    // A leftover socket at the path is replaced, but any other kind of file is refused rather than
    // deleted.
    if (::lstat(busPath.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            error = busPath + " exists and is not a socket";
            return false;
        }
        ::unlink(busPath.c_str()); // left over from an earlier bench
    }
    m_listenFd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) < 0 ||
        ::listen(m_listenFd, 16) < 0) {
        error = "cannot serve " + busPath + ": " + std::strerror(errno);
        if (m_listenFd >= 0)
            ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    ::chmod(busPath.c_str(), 0600);
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_path = busPath;
    m_stopping = false;
    return true;
}

bool Bench::start(const std::string &busPath, std::string &error)
{
    if (!open(busPath, error))
        return false;
    // The thread starts only after open() succeeded, so serve() always finds a listening socket
    // and a wake descriptor.
    m_thread = std::thread([this] { serve(); });
    return true;
}

void Bench::stop()
{
    // The flag is set before the wake, so the loop sees it as soon as ppoll returns; stop() is
    // also fine on a bench that was never started, since join is skipped and closeAll() tolerates
    // closed descriptors.
    m_stopping = true;
    wake();
    if (m_thread.joinable())
        m_thread.join();
    closeAll();
}

void Bench::closeAll()
{
    std::lock_guard lock(m_mutex);
    for (Client &c : m_clients)
        if (c.fd >= 0)
            ::close(c.fd);
    m_clients.clear();
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        ::unlink(m_path.c_str());
    }
    m_listenFd = -1;
    // exchange() makes any later wake() see -1 and write nothing to a closed descriptor.
    const int wakeFd = m_wakeFd.exchange(-1);
    if (wakeFd >= 0)
        ::close(wakeFd);
    // Wakes any waitFor() or waitForClients() so they re-check their condition against the now
    // empty client list.
    m_changed.notify_all();
}

std::string Bench::busPath() const
{
    std::lock_guard lock(m_mutex);
    return m_path;
}

void Bench::wake()
{
    const int fd = m_wakeFd;
    if (fd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
    }
}

// Each pass delivers due frames, flushes client queues, polls, and then takes new clients and
// reads.
void Bench::serve()
{
    // Pacing sleeps until a frame has left the bus: without this the kernel
    // may add its default 50 us of timer slack to every frame.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    std::unique_lock lock(m_mutex);
    std::vector<pollfd> fds;
    while (!m_stopping) {
        const std::int64_t now = nowUs();
        releaseDue(now);
        for (Client &c : m_clients)
            flushClient(c);

        fds.clear();
        // Slots 0 and 1 are the wake and listening descriptors; client i is polled at slot i + 2,
        // and POLLOUT is asked only while that client has frames queued.
        fds.push_back({m_wakeFd, POLLIN, 0});
        fds.push_back({m_listenFd, POLLIN, 0});
        for (const Client &c : m_clients)
            fds.push_back({c.fd, short(POLLIN | (c.out.empty() ? 0 : POLLOUT)), 0});
        const std::int64_t deadline = nextDeadline(now);
        timespec ts{};
        // Without a deadline ppoll waits until a wake or socket event; for example deadline 2500
        // at now 1000 gives 1500 us, i.e. 0 s and 1500000 ns.
        if (deadline >= 0) {
            const std::int64_t waitUs = std::max<std::int64_t>(0, deadline - now);
            ts.tv_sec = time_t(waitUs / 1000000);
            ts.tv_nsec = long(waitUs % 1000000) * 1000;
        }

        // The lock is released only while polling, so other threads can queue frames or change
        // BMIs and then call wake().
        lock.unlock();
        ::ppoll(fds.data(), fds.size(), deadline >= 0 ? &ts : nullptr, nullptr);
        lock.lock();

        if (fds[0].revents) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &count, sizeof count);
        }
        if (fds[1].revents & POLLIN) {
            // The listening socket is non-blocking, so accept4 drains every pending connection and
            // stops on EAGAIN.
            for (int fd; (fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;)
                m_clients.push_back({fd, m_nextClient++, {}});
            m_changed.notify_all();
        }
        // Only the serving thread changes the client list, so the entries
        // still line up with the descriptors polled.
        for (std::size_t i = 0; i + 2 < fds.size() && i < m_clients.size(); ++i) {
            Client &c = m_clients[i];
            if (!(fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            // Only datagrams of exactly one can_frame are put on the bus; a shorter positive read
            // is ignored, and end of stream or a hard error closes the client.
            for (int reads = 0; reads < kReadsPerPass && c.fd >= 0; ++reads) {
                can_frame frame{};
                const ssize_t n = ::recv(c.fd, &frame, sizeof frame, MSG_DONTWAIT);
                if (n == ssize_t(sizeof frame)) {
                    // The sender's number is kept as the source, so deliver() does not echo the
                    // frame back to it.
                    m_bus.push_back({frame, c.number, -1, nowUs()});
                } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                    break;
                } else if (n <= 0) {
                    ::close(c.fd);
                    c.fd = -1;
                }
            }
        }
        // Closed clients are removed only after the loop, so the indices still match the poll
        // slots while reading.
        const auto gone = std::remove_if(m_clients.begin(), m_clients.end(), [](const Client &c) { return c.fd < 0; });
        if (gone != m_clients.end()) {
            m_clients.erase(gone, m_clients.end());
            m_changed.notify_all();
        }
    }
}

void Bench::releaseDue(std::int64_t now)
{
    // Scheduled answers whose time has come join the bus with their scheduled time as the ready
    // time.
    while (!m_scheduled.empty() && m_scheduled.begin()->first <= now) {
        m_bus.push_back({m_scheduled.begin()->second, kBenchSource, -1, m_scheduled.begin()->first});
        m_scheduled.erase(m_scheduled.begin());
    }
    while (!m_bus.empty()) {
        BusItem &head = m_bus.front();
        // With a bitrate, a frame ends at the later of its ready time and the end of the previous
        // frame, plus its frame time; e.g. bus free at 1000, head ready at 990, frame time 100,
        // gives end 1100, so at now 1005 it waits and is delivered on the pass at 1100.
        if (m_bitrate) {
            if (head.endUs < 0) {
                const std::int64_t ready = head.readyUs >= 0 ? std::min(head.readyUs, now) : now;
                head.endUs = std::max(ready, m_busFreeAtUs) + FrameTimeUs(head.frame.can_dlc, m_bitrate);
            }
            if (head.endUs > now)
                break;
            m_busFreeAtUs = head.endUs;
        }
        const BusItem item = head;
        m_bus.pop_front();
        // Without a bitrate every queued frame is delivered at once with now as its end time.
        deliver(item.frame, item.source, now, m_bitrate ? item.endUs : now);
    }
}

// Returns -1 when nothing is pending; a bus head not yet paced gives now, so the next pass
// computes its end time without sleeping.
std::int64_t Bench::nextDeadline(std::int64_t now) const
{
    std::int64_t deadline = -1;
    auto consider = [&deadline](std::int64_t t) { deadline = deadline < 0 ? t : std::min(deadline, t); };
    if (!m_scheduled.empty())
        consider(m_scheduled.begin()->first);
    if (!m_bus.empty())
        consider(m_bitrate && m_bus.front().endUs >= 0 ? m_bus.front().endUs : now);
    return deadline;
}

void Bench::deliver(const can_frame &frame, int source, std::int64_t now, std::int64_t endUs)
{
    // Every delivered frame is recorded, the bench's own answers included.
    m_seen.push_back({now, source, frame});
    for (Client &c : m_clients) {
        if (c.number == source || c.fd < 0)
            continue;
        // A client whose queue is full loses the frame, and the loss only shows in
        // droppedFrames().
        if (c.out.size() >= kMaxClientQueue)
            ++m_dropped;
        else
            c.out.push_back(frame);
    }
    m_changed.notify_all();
    // Only client frames are answered, so BMI answers never trigger further answers.
    if (source != kBenchSource)
        answer(frame, endUs);
}

void Bench::answer(const can_frame &request, std::int64_t readyUs)
{
    // Extended, remote and error frames are never answered.
    if (request.can_id & (CAN_EFF_FLAG | CAN_RTR_FLAG | CAN_ERR_FLAG))
        return;
    if (request.can_id == kAccessRequestId) {
        answerAccess(request, readyUs);
        return;
    }
    for (std::optional<SimBmi> &bmi : m_bmis) {
        if (!bmi)
            continue;
        std::vector<can_frame> answers;
        // The BMI sees the time at which the request finished on the bus, in milliseconds.
        bmi->nowMs = readyUs / 1000;
        // The request hook applies only to a request addressed to this BMI's request id; when it
        // returns false the BMI's own answer is used instead.
        const bool hooked =
            m_requestHook && request.can_id == bmi->requestId() && m_requestHook(*bmi, request, answers);
        if (!hooked)
            answers = bmi->answer(request);
        for (const can_frame &a : answers)
            queueAnswer(a, bmi->delayOf(request), readyUs);
    }
}

std::optional<int> Bench::decideAccess(const can_frame &request) const
{
    // A set access hook replaces all of the built-in rules.
    if (m_accessHook)
        return m_accessHook(request);
    const bool allZero = std::all_of(request.data, request.data + 8, [](std::uint8_t b) { return b == 0; });
    // An eight-byte request of all zero bytes yields level -1, which answerAccess() applies
    // without sending grants.
    if (request.can_dlc == 8 && allZero)
        return -1;
    // Levels are tried from 0 up and the first pattern equal to the eight data bytes wins; a
    // request with another length never matches.
    for (int level = 0; level < 3; ++level) {
        const std::optional<AccessPattern> &p = m_patterns[std::size_t(level)];
        if (request.can_dlc == 8 && p && std::equal(p->begin(), p->end(), request.data))
            return level;
    }
    return std::nullopt; // not a code the BMIs know: unanswered, levels kept
}

void Bench::answerAccess(const can_frame &request, std::int64_t readyUs)
{
    const std::optional<int> level = decideAccess(request);
    if (!level)
        return;
    // The level is applied to the bench and to every BMI, silent ones included, but only
    // non-silent BMIs send a grant, each after its own answer delay.
    m_level = *level;
    for (std::optional<SimBmi> &bmi : m_bmis) {
        if (!bmi)
            continue;
        bmi->grantedLevel = *level;
        if (*level < 0 || bmi->fault == Fault::Silent)
            continue;
        can_frame grant{};
        grant.can_id = kAccessAnswerId;
        grant.can_dlc = 1;
        grant.data[0] = std::uint8_t(*level);
        queueAnswer(grant, bmi->answerDelayMs, readyUs);
    }
}

void Bench::queueAnswer(const can_frame &frame, int delayMs, std::int64_t readyUs)
{
    // Delays are counted from the request's end time; e.g. readyUs 5000 and 3 ms gives release at
    // 8000 us, while no delay puts the answer straight behind the request on the bus.
    if (delayMs > 0)
        m_scheduled.emplace(readyUs + std::int64_t(delayMs) * 1000, frame);
    else
        m_bus.push_back({frame, kBenchSource, -1, readyUs});
}

void Bench::flushClient(Client &c)
{
    while (c.fd >= 0 && !c.out.empty()) {
        // MSG_NOSIGNAL keeps a client that has hung up from raising SIGPIPE; any failure other
        // than would-block drops the client together with its queue.
        const ssize_t n = ::send(c.fd, &c.out.front(), sizeof(can_frame), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n == ssize_t(sizeof(can_frame))) {
            c.out.pop_front();
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            break;
        } else {
            ::close(c.fd);
            c.fd = -1;
            c.out.clear();
        }
    }
}

// ---- Behaviour -----------------------------------------------------------------

void Bench::addBmi(const SimBmi &bmi)
{
    if (bmi.index() < 0 || bmi.index() >= 16)
        return;
    std::lock_guard lock(m_mutex);
    m_bmis[std::size_t(bmi.index())] = bmi;
    // An added BMI takes the bench's current access level, not the one it carried.
    m_bmis[std::size_t(bmi.index())]->grantedLevel = m_level;
}

std::optional<SimBmi> Bench::bmi(int index) const
{
    std::lock_guard lock(m_mutex);
    if (index < 0 || index >= 16)
        return std::nullopt;
    return m_bmis[std::size_t(index)];
}

void Bench::update(int index, const std::function<void(SimBmi &)> &change)
{
    std::lock_guard lock(m_mutex);
    if (index >= 0 && index < 16 && m_bmis[std::size_t(index)])
        change(*m_bmis[std::size_t(index)]);
}

void Bench::setFault(int index, Fault fault)
{
    std::lock_guard lock(m_mutex);
    if (index >= 0 && index < 16 && m_bmis[std::size_t(index)])
        m_bmis[std::size_t(index)]->fault = fault;
}

void Bench::setAnswerDelay(int index, int ms)
{
    std::lock_guard lock(m_mutex);
    // Negative delays are clamped to zero, which means answering without scheduling.
    if (index >= 0 && index < 16 && m_bmis[std::size_t(index)])
        m_bmis[std::size_t(index)]->answerDelayMs = std::max(0, ms);
}

void Bench::setVariable(int index, std::uint16_t handle, const SimVariable &var)
{
    std::lock_guard lock(m_mutex);
    if (index < 0 || index >= 16)
        return;
    // Setting a variable on an empty slot creates a default BMI with the current access level.
    if (!m_bmis[std::size_t(index)]) {
        m_bmis[std::size_t(index)] = SimBmi(index);
        m_bmis[std::size_t(index)]->grantedLevel = m_level;
    }
    m_bmis[std::size_t(index)]->variables[handle] = var;
}

std::optional<SimVariable> Bench::variable(int index, std::uint16_t handle) const
{
    std::lock_guard lock(m_mutex);
    if (index < 0 || index >= 16 || !m_bmis[std::size_t(index)])
        return std::nullopt;
    const auto &vars = m_bmis[std::size_t(index)]->variables;
    const auto it = vars.find(handle);
    if (it == vars.end())
        return std::nullopt;
    return it->second;
}

void Bench::setBitrate(std::uint32_t bitrate)
{
    std::lock_guard lock(m_mutex);
    m_bitrate = bitrate;
    // Clearing the computed end times makes queued frames be paced again at the new rate; 0 turns
    // pacing off.
    for (BusItem &item : m_bus)
        item.endUs = -1;
    // Woken so the serving thread recomputes its deadline under the new rate.
    wake();
}

void Bench::setAccessLevel(int level)
{
    std::lock_guard lock(m_mutex);
    // No grant frames are sent; only the levels held by the bench and its BMIs change.
    m_level = level;
    for (std::optional<SimBmi> &bmi : m_bmis)
        if (bmi)
            bmi->grantedLevel = level;
}

int Bench::accessLevel() const
{
    std::lock_guard lock(m_mutex);
    return m_level;
}

int Bench::accessLevelOf(int index) const
{
    std::lock_guard lock(m_mutex);
    // -2 marks an empty or invalid slot, apart from -1, the level a revoke sets.
    if (index < 0 || index >= 16 || !m_bmis[std::size_t(index)])
        return -2;
    return m_bmis[std::size_t(index)]->grantedLevel;
}

void Bench::setAccessPatterns(const AccessPatterns &patterns)
{
    std::lock_guard lock(m_mutex);
    m_patterns = patterns;
}

void Bench::setRequestHook(RequestHook hook)
{
    std::lock_guard lock(m_mutex);
    m_requestHook = std::move(hook);
}

void Bench::setAccessHook(AccessHook hook)
{
    std::lock_guard lock(m_mutex);
    m_accessHook = std::move(hook);
}

void Bench::inject(const can_frame &frame) { flood(frame, 1); }

void Bench::flood(const can_frame &frame, int count)
{
    std::lock_guard lock(m_mutex);
    for (int i = 0; i < count; ++i)
        m_bus.push_back({frame, kBenchSource, -1});
    wake();
}

// ---- Recording -----------------------------------------------------------------

std::vector<SeenFrame> Bench::seen() const
{
    std::lock_guard lock(m_mutex);
    return m_seen;
}

void Bench::clearSeen()
{
    std::lock_guard lock(m_mutex);
    m_seen.clear();
}

std::vector<SeenFrame> Bench::takeSeen()
{
    std::lock_guard lock(m_mutex);
    std::vector<SeenFrame> taken;
    // Swapping empties the record atomically, so no frame is both returned and kept.
    taken.swap(m_seen);
    return taken;
}

bool Bench::waitFor(const std::function<bool(const SeenFrame &)> &match, int timeoutMs, SeenFrame *found) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(m_mutex);
    std::size_t from = 0;
    for (;;) {
        // Frames already scanned are not matched again after each wake, unless the record shrank
        // beneath the scan position.
        if (from > m_seen.size())
            from = 0; // the record was cleared meanwhile
        for (; from < m_seen.size(); ++from) {
            if (match(m_seen[from])) {
                if (found)
                    *found = m_seen[from];
                return true;
            }
        }
        // A timeout ends the wait only when no unscanned frames arrived meanwhile; otherwise they
        // are scanned once more.
        if (m_changed.wait_until(lock, deadline) == std::cv_status::timeout && from >= m_seen.size())
            return false;
    }
}

int Bench::clientCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_clients.size());
}

bool Bench::waitForClients(int count, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    // The predicate is re-checked on every notification, so spurious wakeups and client departures
    // are handled.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return int(m_clients.size()) >= count; });
}

std::uint64_t Bench::droppedFrames() const
{
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

} // namespace tarvo::bmisim
