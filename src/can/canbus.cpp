/*
 * Gives the program a CAN link on a SocketCAN interface or on a test bus reached over a Unix
 * seqpacket socket, both behind CanBus. Each binding supplies the descriptor, sending, a raw read
 * and the filter setup. CanBus::receive applies the shared rules for bad datagrams, error frames
 * and acceptance filters to what the raw read gives. Around them sit address parsing,
 * range-to-mask filter building, presence, up and bit rate checks through sysfs and libsocketcan,
 * the search for a PEAK USB interface, the private-folder checks the test bus socket needs, and a
 * frame time estimate.
 */
#include "can/canbus.h"

#include <libsocketcan.h>
#include <linux/can/error.h>
#include <linux/can/raw.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace tarvo {

namespace {

// The 11-bit standard identifier mask, 0x7FF.
constexpr std::uint32_t kSffMask = CAN_SFF_MASK;
// A receive call never skips more than this many filtered-out frames, so a
// flood of foreign frames cannot hold a caller.
constexpr int kMaxSkippedPerReceive = 4096;

// Strips spaces, tabs and line ends at both ends; text of whitespace only gives an empty string.
std::string trim(const std::string &s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// A file that cannot be opened or read gives an empty string, which callers take as unknown.
std::string readFirstLine(const std::string &path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return trim(line);
}

std::string sysNet(const std::string &ifname, const char *leaf)
{
    return "/sys/class/net/" + ifname + "/" + leaf;
}

// ---- SocketCAN ---------------------------------------------------------------

class SocketCanBus : public CanBus {
public:
    ~SocketCanBus() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // Returns 0 or an errno value. An empty name, or one that cannot fit IFNAMSIZ with its
    // terminator, gives ENODEV. Any failure after the socket exists closes it through fail, so
    // m_fd is -1 again.
    int open(const std::string &ifname)
    {
        if (ifname.empty() || ifname.size() >= IFNAMSIZ)
            return ENODEV;
        m_fd = ::socket(PF_CAN, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, CAN_RAW);
        if (m_fd < 0)
            return errno;
        const unsigned index = if_nametoindex(ifname.c_str());
        if (index == 0)
            return fail(ENODEV);
        // Own frames are never received back; nothing passes until the
        // acceptance filters are set.
        const int off = 0;
        ::setsockopt(m_fd, SOL_CAN_RAW, CAN_RAW_RECV_OWN_MSGS, &off, sizeof off);
        // Applied before bind, so no frame is queued under the kernel's default accept-all filter
        // between bind and the first setFilters.
        applyFilters();
        sockaddr_can addr{};
        addr.can_family = AF_CAN;
        addr.can_ifindex = int(index);
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) < 0)
            return fail(errno);
        return 0;
    }

    int fd() const override { return m_fd; }

    // 0 when the whole frame was written; a write error gives its errno, a short write EIO. The
    // socket is nonblocking, so a full transmit queue comes back as an error instead of a wait.
    int send(const can_frame &frame) override
    {
        if (m_fd < 0)
            return ENOTCONN;
        const ssize_t n = ::write(m_fd, &frame, sizeof frame);
        if (n == ssize_t(sizeof frame))
            return 0;
        return n < 0 ? errno : EIO;
    }

protected:
    // Contract shared with TestBusClient and CanBus::receive: 1 for a frame, 0 for nothing now, a
    // negative errno for a failure. A short read also counts as nothing.
    int readRaw(can_frame &frame) override
    {
        if (m_fd < 0)
            return -ENOTCONN;
        const ssize_t n = ::read(m_fd, &frame, sizeof frame);
        if (n == ssize_t(sizeof frame))
            return 1;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return 0;
        if (n < 0 && errno == ENETDOWN)
            return 0; // the interface went down; frames come again once it is up
        return n < 0 ? -errno : 0;
    }

    // Kernel filters keep only the 11-bit id and mask. Adding the extended and remote flags to the
    // mask makes a filter match only standard data frames, as FiltersTake does: {0x520, 0x7E0}
    // goes in with mask 0x7E0 plus both flags. Error frames are limited to controller problems and
    // bus-off, or to none while switched off.
    void applyFilters() override
    {
        if (m_fd < 0)
            return;
        std::vector<can_filter> kernel;
        kernel.reserve(m_filters.size());
        for (const IdFilter &f : m_filters)
            kernel.push_back({f.id & kSffMask, (f.mask & kSffMask) | CAN_EFF_FLAG | CAN_RTR_FLAG});
        ::setsockopt(m_fd, SOL_CAN_RAW, CAN_RAW_FILTER, kernel.empty() ? nullptr : kernel.data(),
                     socklen_t(kernel.size() * sizeof(can_filter)));
        const can_err_mask_t errors = m_errorFrames ? can_err_mask_t(CAN_ERR_CRTL | CAN_ERR_BUSOFF) : 0;
        ::setsockopt(m_fd, SOL_CAN_RAW, CAN_RAW_ERR_FILTER, &errors, sizeof errors);
    }

private:
    // Closes the socket, resets m_fd and returns err, so open can fail in one statement.
    int fail(int err)
    {
        ::close(m_fd);
        m_fd = -1;
        return err;
    }
    int m_fd = -1;
};

// ---- The test bus --------------------------------------------------------

class TestBusClient : public CanBus {
public:
    ~TestBusClient() override { closeFd(); }

    // Refuses with EACCES before any connect unless the socket's folder belongs to this user with
    // mode 0700. The path must leave room for its terminator, which is copied too. Sequenced
    // packets keep datagram boundaries, so each message carries one frame.
    int open(const std::string &path)
    {
        std::string why;
        if (!CheckPrivateFolder(FolderOf(path), why))
            return EACCES;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (path.empty() || path.size() >= sizeof addr.sun_path)
            return ENAMETOOLONG;
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        m_fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            return errno;
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) < 0) {
            const int err = errno;
            closeFd();
            return err;
        }
        return 0;
    }

    int fd() const override { return m_fd; }

    int send(const can_frame &frame) override
    {
        if (m_fd < 0)
            return ENOTCONN;
        // MSG_NOSIGNAL keeps a vanished hub from raising SIGPIPE. A full socket buffer reports
        // ENOBUFS. A broken connection closes the descriptor, so later calls give ENOTCONN.
        const ssize_t n = ::send(m_fd, &frame, sizeof frame, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n == ssize_t(sizeof frame))
            return 0;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return ENOBUFS;
        const int err = n < 0 ? errno : EIO;
        if (err == EPIPE || err == ECONNRESET)
            closeFd();
        return err;
    }

protected:
    int readRaw(can_frame &frame) override
    {
        if (m_fd < 0)
            return -ENOTCONN;
        // One byte more than a frame, so that a longer datagram is told from
        // a frame (it would be cut to 16 bytes otherwise).
        std::array<std::uint8_t, sizeof(can_frame) + 1> datagram{};
        const ssize_t n = ::recv(m_fd, datagram.data(), datagram.size(), MSG_DONTWAIT);
        // Only a datagram of exactly one frame's size is taken. A 17-byte or 10-byte one gives
        // kNotAFrame, which receive counts as dropped.
        if (n == ssize_t(sizeof frame)) {
            std::memcpy(&frame, datagram.data(), sizeof frame);
            return 1;
        }
        if (n > 0)
            return kNotAFrame;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return 0;
        // A datagram of no bytes reads as 0 too: only the hang-up itself
        // (the socket polls as hung up) means that the hub has gone.
        if (n == 0 && !hungUp())
            return kNotAFrame;
        // The hub has gone: the connection stays closed, so that a wait
        // does not keep waking on a descriptor that will never be drained.
        const int err = n == 0 ? EPIPE : errno;
        closeFd();
        return -err;
    }

private:
    // Zero-timeout poll, so the check never blocks.
    bool hungUp() const
    {
        pollfd p{m_fd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    }
    // Can be called again on a closed client; it then only resets m_fd.
    void closeFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    int m_fd = -1;
};

} // namespace

// ---- Addresses and filters -------------------------------------------------

BusAddress ParseBusAddress(const std::string &iface)
{
    // Trims first: " unix:/run/t/bus " gives the test bus at "/run/t/bus", and "unix:" alone gives
    // Kind::None. Any other nonempty text is taken as a SocketCAN interface name; empty text
    // leaves the address as default-constructed.
    const std::string s = trim(iface);
    BusAddress a;
    if (s.rfind("unix:", 0) == 0) {
        a.kind = BusAddress::Kind::TestBus;
        a.name = s.substr(5);
        if (a.name.empty())
            a.kind = BusAddress::Kind::None;
    } else if (!s.empty()) {
        a.kind = BusAddress::Kind::SocketCan;
        a.name = s;
    }
    return a;
}

// Splits first..last into blocks aligned to their power-of-two size, one mask filter each.
// 0x520..0x53F grows to one 32-id block, {0x520, 0x7E0}; 0x500..0x502 gives {0x500, 0x7FE} and
// {0x502, 0x7FF}. last is clamped to 0x7FF, and first above last gives no filter.
std::vector<IdFilter> RangeToFilters(std::uint32_t first, std::uint32_t last)
{
    std::vector<IdFilter> out;
    last = std::min<std::uint32_t>(last, kSffMask);
    while (first <= last) {
        // Doubles while the doubled block would start on its own alignment and still end within
        // last, never beyond the whole 0x800 space.
        std::uint32_t size = 1;
        while (size < 0x800 && first % (size * 2) == 0 && first + size * 2 - 1 <= last)
            size *= 2;
        out.push_back({first, kSffMask & ~(size - 1)});
        first += size;
    }
    return out;
}

// Extended, remote and error frames never pass here, and an empty filter list takes nothing.
bool FiltersTake(const std::vector<IdFilter> &filters, const can_frame &frame)
{
    if (frame.can_id & (CAN_EFF_FLAG | CAN_RTR_FLAG | CAN_ERR_FLAG))
        return false;
    const std::uint32_t id = frame.can_id & kSffMask;
    return std::any_of(filters.begin(), filters.end(),
                       [id](const IdFilter &f) { return (id & f.mask) == (f.id & f.mask); });
}

// ---- CanBus ----------------------------------------------------------------

CanBus::~CanBus() = default;

// Stored in the base, where receive checks them, and passed on at once through applyFilters.
void CanBus::setFilters(const std::vector<IdFilter> &filters)
{
    m_filters = filters;
    applyFilters();
}

void CanBus::setErrorFrames(bool on)
{
    m_errorFrames = on;
    applyFilters();
}

// The filter check here applies to both bindings. Error frames pass only while enabled; otherwise
// they count against the limit without adding to m_dropped. After 4096 skips it returns 0 even if
// more frames wait, leaving them for the next call.
int CanBus::receive(can_frame &frame)
{
    // Datagrams that are no frame, frames of more than 8 data bytes and
    // frames the filters refuse all count against the one limit.
    for (int skipped = 0; skipped < kMaxSkippedPerReceive; ++skipped) {
        const int r = readRaw(frame);
        if (r == kNotAFrame) {
            ++m_dropped;
            continue;
        }
        // 0 and negative errno values from the raw read are passed on unchanged.
        if (r <= 0)
            return r;
        if (frame.can_dlc > CAN_MAX_DLEN) {
            ++m_dropped;
            continue;
        }
        if (frame.can_id & CAN_ERR_FLAG) {
            if (m_errorFrames)
                return 1;
            continue;
        }
        if (FiltersTake(m_filters, frame))
            return 1;
    }
    return 0;
}

// Empties what is waiting straight through readRaw, up to 65536 reads, with no filters, no
// error-frame rule and no counting. It stops at the first result not above 0.
void CanBus::drain()
{
    can_frame frame{};
    for (int i = 0; i < 1 << 16 && readRaw(frame) > 0; ++i) {
    }
}

// On success err is 0 and the bus is returned. Otherwise err holds the reason and the result is
// null, with ENODEV for an address of no kind.
std::unique_ptr<CanBus> OpenCanBus(const BusAddress &address, int &err)
{
    switch (address.kind) {
    case BusAddress::Kind::SocketCan: {
        auto bus = std::make_unique<SocketCanBus>();
        err = bus->open(address.name);
        return err == 0 ? std::move(bus) : nullptr;
    }
    case BusAddress::Kind::TestBus: {
        auto bus = std::make_unique<TestBusClient>();
        err = bus->open(address.name);
        return err == 0 ? std::move(bus) : nullptr;
    }
    case BusAddress::Kind::None: break;
    }
    err = ENODEV;
    return nullptr;
}

// ---- Interfaces ------------------------------------------------------------

bool CanSocketFamilyAvailable()
{
    // Only probes whether the kernel offers CAN raw sockets; the socket is closed at once.
    const int s = ::socket(PF_CAN, SOCK_RAW | SOCK_CLOEXEC, CAN_RAW);
    if (s < 0)
        return false;
    ::close(s);
    return true;
}

bool BusPresent(const BusAddress &address)
{
    switch (address.kind) {
    case BusAddress::Kind::SocketCan:
        // The length check keeps a name that IFNAMSIZ cannot hold away from if_nametoindex.
        return address.name.size() < IFNAMSIZ && if_nametoindex(address.name.c_str()) != 0;
    case BusAddress::Kind::TestBus: {
        // The path must exist and be a socket; the folder rules are checked only when opening.
        struct stat st{};
        return ::stat(address.name.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
    }
    case BusAddress::Kind::None: break;
    }
    return false;
}

bool BusUp(const BusAddress &address)
{
    switch (address.kind) {
    case BusAddress::Kind::SocketCan: {
        // The sysfs flags are hex text: "0x1003" has IFF_UP (0x1) set. A missing interface gives
        // empty text and false.
        const std::string flags = readFirstLine(sysNet(address.name, "flags"));
        if (flags.empty())
            return false;
        return (std::strtoul(flags.c_str(), nullptr, 16) & IFF_UP) != 0;
    }
    case BusAddress::Kind::TestBus: {
        int err = 0;
        // The trial connection is closed again at once, when the returned bus is destroyed.
        return OpenCanBus(address, err) != nullptr;
    }
    case BusAddress::Kind::None: break;
    }
    return false;
}

// True for a test bus, for an interface without bit timing and for a matching rate. Otherwise it
// sets the rate, retries once with the interface stopped, and only then fills hint with the ip
// commands and returns false.
bool BusEnsureBitrate(const BusAddress &address, std::uint32_t bitrate, std::string &hint)
{
    if (address.kind != BusAddress::Kind::SocketCan)
        return true;
    const char *name = address.name.c_str();
    can_bittiming bt{};
    if (can_get_bittiming(name, &bt) != 0 || bt.bitrate == 0)
        return true; // no bit timing: a virtual interface
    if (bt.bitrate == bitrate)
        return true;
    if (can_set_bitrate(name, bitrate) == 0)
        return true;
    // An interface that is up takes a new bit rate only while stopped.
    if (can_do_stop(name) == 0) {
        const bool set = can_set_bitrate(name, bitrate) == 0;
        // Restarted whether the second set took or not, so a failure leaves the interface running
        // at its old rate.
        can_do_start(name);
        if (set)
            return true;
    }
    const std::string n = std::to_string(bitrate);
    hint = "The CAN interface " + address.name + " runs at " + std::to_string(bt.bitrate) + " bit/s instead of " + n +
           " bit/s, and this program may not change it.\nSet it with:\n    ip link set " + address.name +
           " down\n    ip link set " + address.name + " type can bitrate " + n + "\n    ip link set " +
           address.name + " up";
    return false;
}

void BusRestart(const BusAddress &address)
{
    if (address.kind == BusAddress::Kind::SocketCan)
        can_do_restart(address.name.c_str());
}

std::string DefaultPeakInterface()
{
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    // An unreadable folder leaves the list empty. Sorting makes the first peak_usb interface in
    // name order win; with none, "can0" is the answer.
    for (const auto &entry : fs::directory_iterator("/sys/class/net", ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        if (readFirstLine(sysNet(name, "type")) != "280") // ARPHRD_CAN
            continue;
        // ec is reused: each read_symlink resets it, so only this interface's own lookup decides.
        const fs::path driver = fs::read_symlink(sysNet(name, "device/driver"), ec);
        if (!ec && driver.filename() == "peak_usb")
            return name;
    }
    return "can0";
}

// ---- The test bus ------------------------------------------------------------

bool CheckPrivateFolder(const std::string &folder, std::string &why)
{
    // All four rules must hold: the folder exists, is a folder, belongs to the effective user and
    // has no group or other permission bits. why names the first rule that fails.
    struct stat st{};
    if (::stat(folder.c_str(), &st) != 0) {
        why = "the folder " + folder + " does not exist";
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        why = folder + " is not a folder";
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        why = "the folder " + folder + " belongs to another user";
        return false;
    }
    if (st.st_mode & 077) {
        why = "the folder " + folder + " may be entered by other users (it must have mode 0700)";
        return false;
    }
    return true;
}

bool MakePrivateFolder(const std::string &folder, std::string &why)
{
    // An existing folder is accepted, but it must then pass the same check. The umask can only
    // take bits away from 0700, never add them.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        why = "cannot create the folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    return CheckPrivateFolder(folder, why);
}

std::string FolderOf(const std::string &path)
{
    // "bus" gives ".", "/bus" gives "/", and "/run/t/bus" gives "/run/t".
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::int64_t FrameTimeUs(int len, std::uint32_t bitrate)
{
    if (bitrate == 0)
        return 0;
    // 47 bits of frame overhead plus 8 per data byte, without stuff bits; len is clamped to 0..8.
    // An 8-byte frame at 500000 bit/s takes 111 × 1000000 / 500000 = 222 µs. A bit rate of 0 gives
    // 0.
    return (47 + 8 * std::int64_t(std::clamp(len, 0, 8))) * 1000000 / std::int64_t(bitrate);
}

} // namespace tarvo
