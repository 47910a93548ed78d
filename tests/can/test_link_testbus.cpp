// The real Vector and PEAK drivers over the local test bus, with the test
// playing the hub's part on the other end of the socket; the SocketCAN
// backing where the kernel offers CAN sockets; the transport helpers.

#include "test_link_fixture.h"

#include "can/canbus.h"

#include <QTemporaryDir>

#include <linux/can/error.h>
#include <linux/can/raw.h>
#include <net/if.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace tarvo::test {
namespace {

using Clock = std::chrono::steady_clock;

// Builds a zeroed classic frame whose identifier, flags included, is taken as given and whose
// length is the size of the data.
can_frame makeFrame(std::uint32_t id, std::vector<std::uint8_t> data = {})
{
    can_frame f{};
    f.can_id = id;
    f.can_dlc = std::uint8_t(data.size());
    std::copy(data.begin(), data.end(), f.data);
    return f;
}

// Processor time of the calling thread, in milliseconds.
double threadCpuMs()
{
    rusage usage{};
    // User and system time are added field by field, then seconds and microseconds are each scaled
    // to milliseconds. The tests compare this figure to prove that a wait sleeps rather than
    // spins.
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// The far end of the test bus: a listening socket that takes one client.
class BusPeer {
public:
    // A SOCK_SEQPACKET socket keeps datagram boundaries, so each send arrives at the link as one
    // separate datagram, whatever its size.
    explicit BusPeer(const QString &folder) : path((folder + QStringLiteral("/bus")).toStdString())
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The copy includes the terminating NUL of the path.
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        m_listen = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::listen(m_listen, 4);
    }
    ~BusPeer() { closeAll(); }

    // This waits up to timeoutMs for the link to connect. Any earlier client is closed first, so a
    // reopened link can be accepted again on the same peer.
    bool accept(int timeoutMs = 2000)
    {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return false;
        if (m_client >= 0)
            ::close(m_client);
        m_client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        return m_client >= 0;
    }
    // MSG_NOSIGNAL turns a send to a closed link into an error return instead of a SIGPIPE.
    void send(const can_frame &f) const { ::send(m_client, &f, sizeof f, MSG_NOSIGNAL); }
    void sendRaw(const void *bytes, std::size_t count) const { ::send(m_client, bytes, count, MSG_NOSIGNAL); }
    // This is true only when a datagram of exactly one can_frame arrives within the timeout.
    bool receive(can_frame &f, int timeoutMs = 2000) const
    {
        pollfd p{m_client, POLLIN, 0};
        return ::poll(&p, 1, timeoutMs) > 0 && ::recv(m_client, &f, sizeof f, 0) == ssize_t(sizeof f);
    }
    // Unlinking the socket file makes later connects fail, which MissingBusMeansNoHardware relies
    // on. Setting both descriptors to -1 makes a second call harmless.
    void closeAll()
    {
        if (m_client >= 0)
            ::close(m_client);
        if (m_listen >= 0) {
            ::close(m_listen);
            ::unlink(path.c_str());
        }
        m_client = m_listen = -1;
    }

    const std::string path;

private:
    int m_listen = -1;
    int m_client = -1;
};

// Runs on the real clock, so that the waits really sleep on the socket.
class LinkTestBus : public ::testing::Test {
protected:
    // The "unix:" prefix on the override points CanOpen at this test's peer socket rather than a
    // real interface.
    void SetUp() override
    {
        ResetLinkGlobals();
        SetLinkUiSeam(&ui);
        SetCanInterfaceOverride(QStringLiteral("unix:") + QString::fromStdString(peer.path));
    }
    void TearDown() override
    {
        // The link is closed before the seams are removed, so closing still reports to the
        // recording UI.
        CanClose();
        SetLinkUiSeam(nullptr);
        SetCanInterfaceOverride(QString());
    }
    // Success needs both the link's open and the peer's accept of its connection.
    bool open(std::int16_t code)
    {
        CanHardwareType = code;
        return CanOpen() && peer.accept();
    }
    // Every frame that reaches the ring until a wait of SynchTimeMs stays empty.
    std::vector<std::uint32_t> takeAll()
    {
        std::vector<std::uint32_t> ids;
        std::int32_t id = 0;
        std::int16_t length = 0;
        bool timedOut = false;
        // Frames are collected in arrival order. The loop ends at the first wait that times out,
        // so each call costs at least one SynchTimeMs of real time.
        for (CanWaitFrame(id, length, timedOut); !timedOut; CanWaitFrame(id, length, timedOut))
            ids.push_back(std::uint32_t(id));
        return ids;
    }
    QStringList logEntries() const
    {
        QStringList out;
        const QStringList all = ReadTextFile(ProgramPath(QStringLiteral("CAN_BMI.log")));
        // The three header lines are skipped, and mid(11) drops the "hh:mm:ss - " time prefix,
        // which is 8 + 3 characters long.
        for (int i = 3; i < all.size(); ++i)
            out << all[i].mid(11);
        return out;
    }

    TempProgramDir dir;
    ScopedDialogs dialogs;
    RecordingLinkUi ui;
    QTemporaryDir busFolder; // mode 0700
    // The peer is declared after busFolder, so it binds inside a folder that already exists.
    BusPeer peer{busFolder.path()};
};

TEST_F(LinkTestBus, FramesGoOutLaidOutAsCanFrames)
{
    for (const std::int16_t code : {std::int16_t(3), std::int16_t(101)}) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(open(code));
        CanData = {0x01, 0x00, 0x1F, 0xAA, 0, 0, 0, 0};
        // Only three bytes are sent. The zero in data[3] shows that CanData's fourth byte, 0xAA,
        // stayed behind.
        ASSERT_TRUE(CanSend(0x520, 3));
        can_frame f{};
        ASSERT_TRUE(peer.receive(f));
        EXPECT_EQ(f.can_id, 0x520u);
        EXPECT_EQ(f.can_dlc, 3);
        EXPECT_EQ(f.data[0], 0x01);
        EXPECT_EQ(f.data[2], 0x1F);
        EXPECT_EQ(f.data[3], 0);
    }
}

TEST_F(LinkTestBus, AcceptanceFiltersOfBothFamilies)
{
    // The extended and remote versions of 0x530 are also offered, and neither hardware code takes
    // them.
    const std::vector<std::uint32_t> offered = {0x500, 0x53F, 0x540, 0x54F, 0x550, 0x57F, 0x580, 0x584, 0x585,
                                                0x5BF, 0x5C0, 0x084, 0x083, 0x300, 0x530 | CAN_EFF_FLAG,
                                                0x530 | CAN_RTR_FLAG};
    struct Case {
        std::int16_t code;
        std::vector<std::uint32_t> taken;
    };
    // The taken lists, in sending order, fit the ranges 0x500..0x53F, 0x580..0x5BF and 0x084 for
    // code 3, and 0x500..0x54F, 0x580..0x584 and 0x084 for code 101.
    const Case cases[] = {
        {3, {0x500, 0x53F, 0x580, 0x584, 0x585, 0x5BF, 0x084}},
        {101, {0x500, 0x53F, 0x540, 0x54F, 0x580, 0x584, 0x084}},
    };
    // A short time-out keeps the final empty wait of takeAll brief.
    SynchTimeMs = 200;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_TRUE(open(c.code));
        for (const std::uint32_t id : offered)
            peer.send(makeFrame(id, {1}));
        EXPECT_EQ(takeAll(), c.taken);
    }
}

TEST_F(LinkTestBus, WaitSleepsOnTheSocketAndWakesForAFrame)
{
    for (const std::int16_t code : {std::int16_t(3), std::int16_t(101)}) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(open(code));
        SynchTimeMs = 5000;
        // The frame comes from another thread 150 ms later. The wait must be asleep on the socket
        // and wake when it arrives.
        std::thread sender([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            peer.send(makeFrame(0x531, {0xCF, 0x01}));
        });
        const double cpuBefore = threadCpuMs();
        const auto start = Clock::now();
        std::int32_t id = 0;
        std::int16_t length = 0;
        bool timedOut = true;
        CanWaitFrame(id, length, timedOut);
        const auto waited = Clock::now() - start;
        const double cpu = threadCpuMs() - cpuBefore;
        sender.join();

        EXPECT_FALSE(timedOut);
        EXPECT_EQ(id, 0x531);
        EXPECT_EQ(CanData[1], 0x01);
        // At least 100 ms shows the wait did not return before the send. Under 50 ms of processor
        // time shows that it slept.
        EXPECT_GE(waited, std::chrono::milliseconds(100));
        EXPECT_LT(waited, std::chrono::milliseconds(2000));
        EXPECT_LT(cpu, 50.0) << "the wait must sleep, not spin";
    }
}

TEST_F(LinkTestBus, IdleWaitAndLostHubCostNoProcessorTime)
{
    ASSERT_TRUE(open(3));
    SynchTimeMs = 300;
    for (const bool hubGone : {false, true}) {
        SCOPED_TRACE(hubGone);
        if (hubGone)
            peer.closeAll(); // the descriptor reports end of file from now on
        const double cpuBefore = threadCpuMs();
        const auto start = Clock::now();
        std::int32_t id = 0;
        std::int16_t length = 0;
        bool timedOut = false;
        CanWaitFrame(id, length, timedOut);
        EXPECT_TRUE(timedOut);
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
        EXPECT_LT(threadCpuMs() - cpuBefore, 60.0);
    }
    // Once the peer is gone, a send fails, and the checks above leave exactly one log entry.
    EXPECT_FALSE(CanSend(0x520, 2));
    EXPECT_EQ(logEntries().size(), 1);
}

TEST_F(LinkTestBus, DirectReadSleepsBrieflyWhenNothingWaits)
{
    for (const std::int16_t code : {std::int16_t(3), std::int16_t(101)}) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(open(code));
        std::int32_t id = 0;
        std::int16_t length = 0;
        bool noFrame = false;
        const auto start = Clock::now();
        int calls = 0;
        // Direct reads are called in a tight loop for 100 ms. Fewer than 30 calls means each empty
        // read sleeps about 3.3 ms or more.
        while (Clock::now() - start < std::chrono::milliseconds(100)) {
            CanReadDirect(id, length, noFrame);
            ++calls;
        }
        EXPECT_LT(calls, 30) << "a loop of direct reads must not spin";

        peer.send(makeFrame(0x510, {1}));
        const auto sent = Clock::now();
        bool got = false;
        // Direct reads are retried for up to a second until the frame sent by the peer arrives.
        while (!got && Clock::now() - sent < std::chrono::milliseconds(1000))
            got = CanReadDirect(id, length, noFrame);
        EXPECT_TRUE(got);
        EXPECT_EQ(id, 0x510);
        EXPECT_FALSE(noFrame);
    }
}

TEST_F(LinkTestBus, OnlyWholeFramesPassAndAnEmptyDatagramIsNoHangUp)
{
    ASSERT_TRUE(open(3));
    SynchTimeMs = 300;
    const can_frame cut = makeFrame(0x530, {1});
    // The datagrams are: one byte short of a frame, 17 bytes, 40 bytes, an empty one, a frame with
    // length 9, and one good frame. Only the last passes.
    peer.sendRaw(&cut, sizeof cut - 1);
    std::array<std::uint8_t, 40> longer{};
    const can_frame inLonger = makeFrame(0x531, {2});
    std::memcpy(longer.data(), &inLonger, sizeof inLonger);
    peer.sendRaw(longer.data(), 17);
    peer.sendRaw(longer.data(), 40);
    // On a SOCK_SEQPACKET socket an empty datagram reads as zero bytes, just like end of file. The
    // checks below show the link stays connected.
    peer.sendRaw(longer.data(), 0);
    can_frame nine = makeFrame(0x532, {1, 2, 3, 4, 5, 6, 7, 8});
    // A length of 9 is past the classic limit of 8, so the frame is dropped even though its size
    // is right.
    nine.can_dlc = 9;
    peer.send(nine);
    peer.send(makeFrame(0x533, {3}));

    EXPECT_EQ(takeAll(), std::vector<std::uint32_t>{0x533});
    // The connection is still up: frames go out and come in.
    EXPECT_TRUE(CanSend(0x520, 2));
    can_frame out{};
    EXPECT_TRUE(peer.receive(out));
    peer.send(makeFrame(0x534, {4}));
    EXPECT_EQ(takeAll(), std::vector<std::uint32_t>{0x534});
}

// A connection whose every datagram is no frame.
class EndlessJunk : public CanBus {
public:
    int calls = 0;
    // No descriptor and a send that does nothing: only reading matters for this bus.
    int fd() const override { return -1; }
    int send(const can_frame &) override { return 0; }

protected:
    int readRaw(can_frame &) override
    {
        ++calls;
        return kNotAFrame;
    }
};

TEST(LinkBusHelpers, SkippedDatagramsCountAgainstTheReceiveLimit)
{
    EndlessJunk bus;
    // Filters that take every standard identifier show the limit is about skipped datagrams, not
    // about frames the filters reject.
    bus.setFilters(RangeToFilters(0, 0x7FF));
    can_frame frame{};
    // Receiving gives up after 4096 datagrams that are not frames, returns 0, and counts each one
    // as dropped.
    EXPECT_EQ(bus.receive(frame), 0);
    EXPECT_EQ(bus.calls, 4096);
    EXPECT_EQ(bus.droppedDatagrams(), 4096u);
}

TEST_F(LinkTestBus, PeakErrorFramesResetTheAdapterVectorIgnoresThem)
{
    struct Case {
        std::int16_t code;
        can_frame error;
        bool reset;
    };
    auto errorFrame = [](canid_t cls, std::uint8_t ctrl) {
        can_frame f = makeFrame(CAN_ERR_FLAG | cls);
        f.can_dlc = CAN_ERR_DLC;
        f.data[1] = ctrl;
        return f;
    };
    // For code 101, bus-off, receive-passive and transmit-warning errors reset the adapter, while
    // a receive overflow does not. Code 3 ignores even bus-off.
    const Case cases[] = {
        {101, errorFrame(CAN_ERR_BUSOFF, 0), true},
        {101, errorFrame(CAN_ERR_CRTL, CAN_ERR_CRTL_RX_PASSIVE), true},
        {101, errorFrame(CAN_ERR_CRTL, CAN_ERR_CRTL_TX_WARNING), true},
        {101, errorFrame(CAN_ERR_CRTL, CAN_ERR_CRTL_RX_OVERFLOW), false},
        {3, errorFrame(CAN_ERR_BUSOFF, 0), false},
    };
    ScopedClock manual; // the 1000 ms pause of the reset passes at once
    for (const Case &c : cases) {
        ASSERT_TRUE(open(c.code));
        ui.activity.clear();
        peer.send(c.error);
        peer.send(makeFrame(0x531, {7}));
        pollfd p{CanWaitFd(), POLLIN, 0};
        // Waiting for readability makes sure both datagrams are queued before the first poll reads
        // them.
        ASSERT_EQ(::poll(&p, 1, 2000), 1); // a sent datagram is queued at once
        CanPoll();
        // A reset reports two activity notes: first busy with rst set, then one with rst cleared.
        EXPECT_EQ(ui.activity.size(), c.reset ? 2u : 0u);
        if (c.reset) {
            EXPECT_TRUE(ui.activity[0].busy && ui.activity[0].rst);
            EXPECT_FALSE(ui.activity[1].rst);
        }
        // A reset drains what came with the error; otherwise the frame is taken.
        CanPoll();
        // The frame is taken only when the slot at the read index is full and holds 0x531.
        const bool frameTaken = CanRxRing[CanRxRead].Full && CanRxRing[CanRxRead].Id == 0x531;
        EXPECT_EQ(frameTaken, !c.reset);
        // The ring is emptied so the next case starts with nothing unread.
        CanFlush(false);
    }
}

TEST_F(LinkTestBus, MissingBusMeansNoHardware)
{
    // With the socket file removed, connecting fails for both codes.
    peer.closeAll();
    for (const std::int16_t code : {std::int16_t(3), std::int16_t(101)}) {
        SCOPED_TRACE(code);
        dialogs->shown.clear();
        CanHardwareType = code;
        EXPECT_FALSE(CanOpen());
        // Each failed open sets status 0x200 and shows exactly one dialog.
        EXPECT_EQ(CanStatus, 0x200);
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->shown[0].text, "CAN hardware not found!");
    }
}

TEST_F(LinkTestBus, BusInAFolderOthersMayEnterIsRefused)
{
    ::chmod(busFolder.path().toLocal8Bit().constData(), 0755);
    struct Case {
        std::int16_t code;
        const char *entry;
    };
    for (const Case c : {Case{3, "CAN: invalid port handle"}, Case{101, "CAN: driver open error"}}) {
        SCOPED_TRACE(c.code);
        dialogs->shown.clear();
        CanHardwareType = c.code;
        EXPECT_FALSE(CanOpen());
        ASSERT_EQ(logEntries().size(), 1);
        EXPECT_TRUE(logEntries()[0].endsWith(c.entry));
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_TRUE(dialogs->shown[0].text.contains("0700"));
    }
    ::chmod(busFolder.path().toLocal8Bit().constData(), 0700);
}

TEST_F(LinkTestBus, ReopenConnectsAgain)
{
    ASSERT_TRUE(open(3));
    // The manual clock lets the reopen's pause pass without real waiting.
    ScopedClock manual;
    CanReopen();
    ASSERT_TRUE(CanIsOpen());
    // The reopened link connects anew, and accept replaces the old client descriptor.
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(CanSend(0x520, 2));
    can_frame f{};
    EXPECT_TRUE(peer.receive(f));
}

// ---- SocketCAN ---------------------------------------------------------------

// The first CAN interface that is up (TARVO_TEST_CAN_IF names another).
std::string upCanInterface()
{
    // When the variable is set, it is used as given without further checks.
    if (const char *named = std::getenv("TARVO_TEST_CAN_IF"))
        return named;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator("/sys/class/net", ec)) {
        const std::string name = entry.path().filename().string();
        std::ifstream type(entry.path() / "type");
        std::string t;
        type >> t;
        // 280 is ARPHRD_CAN, the link type of CAN interfaces. BusUp then keeps only an interface
        // that is up.
        if (t == "280" && BusUp(BusAddress{BusAddress::Kind::SocketCan, name}))
            return name;
    }
    return {};
}

TEST_F(LinkTestBus, SocketCanSendReceiveAndFilters)
{
    // The probe skips the test where the kernel has no CAN raw sockets, rather than failing it.
    const int probe = ::socket(PF_CAN, SOCK_RAW, CAN_RAW);
    if (probe < 0)
        GTEST_SKIP() << "the kernel offers no AF_CAN sockets here (socket(AF_CAN, SOCK_RAW, CAN_RAW): "
                     << std::strerror(errno) << ")";
    ::close(probe);
    const std::string ifname = upCanInterface();
    if (ifname.empty())
        GTEST_SKIP() << "AF_CAN works, but no CAN interface is up (e.g. ip link add vcan0 type vcan; "
                        "ip link set vcan0 up)";

    // Another station on the same interface.
    const int station = ::socket(PF_CAN, SOCK_RAW | SOCK_CLOEXEC, CAN_RAW);
    sockaddr_can addr{};
    addr.can_family = AF_CAN;
    addr.can_ifindex = int(if_nametoindex(ifname.c_str()));
    ASSERT_EQ(::bind(station, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);

    // A plain interface name, with no "unix:" prefix, selects SocketCAN (see ParseBusAddress).
    SetCanInterfaceOverride(QString::fromStdString(ifname));
    SynchTimeMs = 200;
    for (const std::int16_t code : {std::int16_t(3), std::int16_t(101)}) {
        SCOPED_TRACE(code);
        CanHardwareType = code;
        ASSERT_TRUE(CanOpen()) << "status " << CanStatus;
        CanData = {0x51, 0x01, 0, 0, 0, 0, 0, 0};
        ASSERT_TRUE(CanSend(0x520, 2));
        can_frame f{};
        pollfd p{station, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 1000), 1);
        ASSERT_EQ(::read(station, &f, sizeof f), ssize_t(sizeof f));
        EXPECT_EQ(f.can_id, 0x520u);

        for (const std::uint32_t id : {0x300u, 0x531u, 0x084u})
            ASSERT_EQ(::write(station, &(f = makeFrame(id, {1})), sizeof f), ssize_t(sizeof f));
        // No echo of the link's own frame, and the kernel filters 0x300 out.
        EXPECT_EQ(takeAll(), (std::vector<std::uint32_t>{0x531, 0x084}));
        // Closing before the next code lets that code open the same interface again.
        CanClose();
    }
    ::close(station);
}

// ---- Transport helpers -------------------------------------------------------

TEST(LinkBusHelpers, ParseBusAddress)
{
    struct Case {
        const char *iface;
        BusAddress::Kind kind;
        const char *name;
    };
    // Surrounding spaces are trimmed. "unix:" followed by a path gives a test bus with that path.
    // A bare "unix:" and an empty string both give None with an empty name.
    for (const Case c : {Case{"can0", BusAddress::Kind::SocketCan, "can0"},
                         Case{"  vcan1 ", BusAddress::Kind::SocketCan, "vcan1"},
                         Case{"unix:/run/user/1000/tarvo/bus", BusAddress::Kind::TestBus, "/run/user/1000/tarvo/bus"},
                         Case{"unix:", BusAddress::Kind::None, ""}, Case{"", BusAddress::Kind::None, ""}}) {
        SCOPED_TRACE(c.iface);
        const BusAddress a = ParseBusAddress(c.iface);
        EXPECT_EQ(a.kind, c.kind);
        EXPECT_EQ(a.name, c.name);
    }
}

TEST(LinkBusHelpers, RangesBecomeTheFewestAlignedBlocks)
{
    struct Case {
        std::uint32_t first, last;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> blocks; // id, mask
    };
    // Blocks are aligned powers of two. 0x500..0x54F becomes 64 ids at 0x500 (mask 0x7C0) plus 16
    // at 0x540 (mask 0x7F0). The last id is clamped to 0x7FF, and a first id above the last gives
    // no block.
    const Case cases[] = {
        {0x500, 0x54F, {{0x500, 0x7C0}, {0x540, 0x7F0}}},
        {0x580, 0x584, {{0x580, 0x7FC}, {0x584, 0x7FF}}},
        {0x084, 0x084, {{0x084, 0x7FF}}},
        {0x000, 0x7FF, {{0x000, 0x000}}},
        {0x7FE, 0xFFFF, {{0x7FE, 0x7FE}}},
        {0x10, 0x0F, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> got;
        for (const IdFilter &f : RangeToFilters(c.first, c.last))
            got.emplace_back(f.id, f.mask);
        EXPECT_EQ(got, c.blocks);
        // Every identifier passes exactly when it lies in the range.
        for (std::uint32_t id = 0; id <= 0x7FF; ++id)
            ASSERT_EQ(FiltersTake(RangeToFilters(c.first, c.last), makeFrame(id)),
                      id >= c.first && id <= std::min<std::uint32_t>(c.last, 0x7FF))
                << id;
    }
}

TEST(LinkBusHelpers, FiltersTakeStandardDataFramesOnly)
{
    // One filter with a zero mask matches any identifier, yet extended, remote and error frames
    // are still refused. An empty filter list takes nothing.
    const std::vector<IdFilter> all = {{0, 0}};
    EXPECT_TRUE(FiltersTake(all, makeFrame(0x123)));
    EXPECT_FALSE(FiltersTake(all, makeFrame(0x123 | CAN_EFF_FLAG)));
    EXPECT_FALSE(FiltersTake(all, makeFrame(0x123 | CAN_RTR_FLAG)));
    EXPECT_FALSE(FiltersTake(all, makeFrame(CAN_ERR_FLAG | CAN_ERR_BUSOFF)));
    EXPECT_FALSE(FiltersTake({}, makeFrame(0x123)));
}

TEST(LinkBusHelpers, FrameTimeAtTheBitRate)
{
    // 376 µs at 8 µs per bit is 47 bits for an empty frame. 222 µs at 2 µs per bit is 111 bits for
    // eight bytes. A zero bit rate gives 0.
    EXPECT_EQ(FrameTimeUs(0, 125000), 376);
    EXPECT_EQ(FrameTimeUs(8, 500000), 222);
    EXPECT_EQ(FrameTimeUs(8, 0), 0);
}

TEST(LinkBusHelpers, PrivateFolders)
{
    QTemporaryDir base;
    const std::string folder = (base.path() + QStringLiteral("/bus")).toStdString();
    std::string why;
    // A folder that does not exist yet fails the check.
    EXPECT_FALSE(CheckPrivateFolder(folder, why));
    EXPECT_TRUE(MakePrivateFolder(folder, why)) << why;
    struct stat st{};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ::chmod(folder.c_str(), 0750);
    EXPECT_FALSE(CheckPrivateFolder(folder, why));
    EXPECT_NE(why.find("0700"), std::string::npos);
    EXPECT_EQ(FolderOf("/a/b/bus"), "/a/b");
    // A bare name has no folder part, so its folder is ".".
    EXPECT_EQ(FolderOf("bus"), ".");
}

} // namespace
} // namespace tarvo::test
