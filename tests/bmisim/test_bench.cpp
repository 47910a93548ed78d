// The bench serving in its own thread, seen from raw test-bus clients.

#include "bmisim/bench.h"
#include "can/canbus.h"

#include <QTemporaryDir>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace tarvo::bmisim {
namespace {

// can_dlc is taken from the vector's size, so the callers keep to at most 8 bytes.
can_frame frame(std::uint32_t id, std::vector<std::uint8_t> data)
{
    can_frame f{};
    f.can_id = id;
    f.can_dlc = std::uint8_t(data.size());
    std::copy(data.begin(), data.end(), f.data);
    return f;
}

// A bare client of the test bus.
class RawClient {
public:
    // Connects a sequenced-packet Unix socket, where each send is one whole can_frame. The path is
    // copied with its terminator, and connected records whether connect succeeded.
    explicit RawClient(const std::string &path)
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        m_fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        connected = ::connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    }
    ~RawClient() { ::close(m_fd); }
    // MSG_NOSIGNAL turns a closed bench into a failed send rather than a SIGPIPE.
    void send(const can_frame &f) const { ::send(m_fd, &f, sizeof f, MSG_NOSIGNAL); }
    bool receive(can_frame &f, int timeoutMs = 2000) const
    {
        pollfd p{m_fd, POLLIN, 0};
        // True only when a whole can_frame arrives within the timeout; a short packet counts as
        // nothing.
        return ::poll(&p, 1, timeoutMs) > 0 && ::recv(m_fd, &f, sizeof f, 0) == ssize_t(sizeof f);
    }
    bool connected = false;

private:
    int m_fd = -1;
};

class BenchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BenchConfig config;
        // BMIs with indices 0 and 2 both hold U16 variable 463, with different values 1234 and
        // 4321, so an answer shows which BMI gave it. There is no BMI with index 1.
        SimBmi first(0), third(2);
        first.variables[463] = {kTypeU16, 1234, 0, 2};
        third.variables[463] = {kTypeU16, 4321, 0, 2};
        config.bmis = {first, third};
        bench = std::make_unique<Bench>(config);
        std::string error;
        ASSERT_TRUE(bench->start(path, error)) << error;
    }
    // Clients are taken in by the bench's thread: wait until it has them.
    void connect(RawClient &c, int total)
    {
        ASSERT_TRUE(c.connected);
        ASSERT_TRUE(bench->waitForClients(total, 2000));
    }

    // The socket lives in a "bus" folder inside the temporary directory, which the bench itself
    // creates.
    QTemporaryDir base;
    const std::string path = (base.path() + QStringLiteral("/bus/socket")).toStdString();
    std::unique_ptr<Bench> bench;
};

TEST_F(BenchTest, MakesAPrivateFolderAndRefusesAnOpenOne)
{
    struct stat st{};
    // The bench creates the socket's folder with mode 0700.
    ASSERT_EQ(::stat(FolderOf(path).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    QTemporaryDir other;
    ::chmod(other.path().toLocal8Bit().constData(), 0755);
    // A folder set to 0755 must be refused, with an error that names 0700.
    Bench second;
    std::string error;
    EXPECT_FALSE(second.start((other.path() + QStringLiteral("/socket")).toStdString(), error));
    EXPECT_NE(error.find("0700"), std::string::npos);

    // A socket left behind by a bench that died is taken over.
    bench->stop();
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        const int dead = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        // The socket is bound and closed without listening, so the file stays behind and a connect
        // to it fails until a new bench takes it over.
        ASSERT_EQ(::bind(dead, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        ::close(dead);
    }
    EXPECT_FALSE(RawClient(path).connected);
    Bench again;
    EXPECT_TRUE(again.start(path, error)) << error;
    EXPECT_TRUE(RawClient(path).connected);
}

TEST_F(BenchTest, HubForwardsToOthersButNotBackToTheSender)
{
    RawClient a(path), b(path);
    connect(a, 1);
    connect(b, 2);
    a.send(frame(0x123, {1, 2}));
    can_frame got{};
    ASSERT_TRUE(b.receive(got));
    EXPECT_EQ(got.can_id, 0x123u);
    EXPECT_EQ(got.data[1], 2);
    // The sender must not get its own frame back; 100 ms is enough to show nothing arrives.
    EXPECT_FALSE(a.receive(got, 100));

    const auto seen = bench->seen();
    ASSERT_EQ(seen.size(), 1u);
    // Clients are numbered from 1 in connection order, so source 1 is client a.
    EXPECT_EQ(seen[0].source, 1);
}

TEST_F(BenchTest, BmisAnswerTheirRequestsAndEverythingIsRecorded)
{
    RawClient a(path), b(path);
    connect(a, 1);
    connect(b, 2);
    // A read of handle 463 on 0x522 goes to the BMI with index 2.
    a.send(frame(0x522, {0xCF, 0x01}));
    can_frame got{};
    ASSERT_TRUE(a.receive(got));
    EXPECT_EQ(got.can_id, 0x532u);
    EXPECT_EQ(got.can_dlc, 5);
    // The answer has 5 bytes: handle, type, then the value low byte first, 4321 from the third
    // BMI.
    EXPECT_EQ(got.data[3] | got.data[4] << 8, 4321);
    // The other client sees request and answer, in bus order.
    ASSERT_TRUE(b.receive(got));
    EXPECT_EQ(got.can_id, 0x522u);
    ASSERT_TRUE(b.receive(got));
    EXPECT_EQ(got.can_id, 0x532u);

    a.send(frame(0x521, {0xCF, 0x01})); // no BMI with index 1
    ASSERT_TRUE(b.receive(got));
    EXPECT_FALSE(a.receive(got, 100));

    const auto seen = bench->seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].source, 1);
    // The request is recorded with its client as the source and the answer with kBenchSource; the
    // stamps must not go backwards.
    EXPECT_EQ(seen[1].source, kBenchSource);
    EXPECT_LE(seen[0].atUs, seen[1].atUs);
    EXPECT_LE(seen[1].atUs, seen[2].atUs);
}

TEST_F(BenchTest, SilentAndLateBmis)
{
    RawClient a(path);
    connect(a, 1);
    can_frame got{};

    // A silent BMI 0 answers nothing within 200 ms.
    bench->setFault(0, Fault::Silent);
    a.send(frame(0x520, {0xCF, 0x01}));
    EXPECT_FALSE(a.receive(got, 200));

    bench->setFault(0, Fault::None);
    // clearSeen is called so that the waits below find this request and its answer, not the
    // earlier ones.
    bench->setAnswerDelay(0, 150);
    bench->clearSeen();
    a.send(frame(0x520, {0xCF, 0x01}));
    ASSERT_TRUE(a.receive(got));
    EXPECT_EQ(got.can_id, 0x530u);
    SeenFrame request, answer;
    ASSERT_TRUE(bench->waitFor([](const SeenFrame &s) { return s.source == 1 && s.frame.can_id == 0x520; }, 0,
                               &request));
    ASSERT_TRUE(bench->waitFor([](const SeenFrame &s) { return s.frame.can_id == 0x530; }, 0, &answer));
    // atUs is in microseconds, so 150000 is the 150 ms answer delay.
    EXPECT_GE(answer.atUs - request.atUs, 150000);
}

TEST_F(BenchTest, WritesChangeTheBmisVariables)
{
    RawClient a(path);
    connect(a, 1);
    // A write of 0x3039 = 12345 to variable 463 on BMI 0; the answer repeats the stored value.
    a.send(frame(0x520, {0xCF, 0x01, kTypeU16, 0x39, 0x30}));
    can_frame got{};
    ASSERT_TRUE(a.receive(got));
    EXPECT_EQ(got.data[3] | got.data[4] << 8, 12345);
    EXPECT_EQ(bench->variable(0, 463)->value, 12345);

    // At access level 1 the same kind of write is refused with kAnswerNoAccess and the value stays
    // 12345.
    bench->setAccessLevel(1);
    a.send(frame(0x520, {0xCF, 0x01, kTypeU16, 0x01, 0x00}));
    ASSERT_TRUE(a.receive(got));
    EXPECT_EQ(got.data[2], kAnswerNoAccess);
    EXPECT_EQ(bench->variable(0, 463)->value, 12345);
}

TEST_F(BenchTest, AccessRequests)
{
    RawClient a(path);
    connect(a, 1);
    can_frame got{};

    // Eight zero bytes log out and are not answered.
    a.send(frame(0x500, {0, 0, 0, 0, 0, 0, 0, 0}));
    // The wait only shows that the bench has recorded the frame; 100 ms more shows no answer
    // follows.
    ASSERT_TRUE(bench->waitFor([](const SeenFrame &s) { return s.frame.can_id == 0x500; }, 2000));
    EXPECT_FALSE(a.receive(got, 100));
    EXPECT_EQ(bench->accessLevel(), -1);

    // A hook that knows the codes grants a level: every BMI answers it.
    bench->setAccessHook([](const can_frame &f) -> std::optional<int> { return f.data[0] == 0xA1 ? 1 : 0; });
    a.send(frame(0x500, {0xA1, 0, 0, 0, 0, 0, 0, 0}));
    // Both BMIs answer the granted level on 0x510, and a third answer must not follow.
    for (int n = 0; n < 2; ++n) {
        ASSERT_TRUE(a.receive(got));
        EXPECT_EQ(got.can_id, 0x510u);
        EXPECT_EQ(got.data[0], 1);
    }
    EXPECT_FALSE(a.receive(got, 100));
    EXPECT_EQ(bench->accessLevel(), 1);
}

TEST_F(BenchTest, PacingSpreadsFramesAtTheBitRate)
{
    RawClient a(path);
    connect(a, 1);
    // At 125 kbit/s, 100 eight-byte frames must be spread over at least 99 frame times, the gaps
    // between them, yet take under 2 s.
    bench->setBitrate(125000);
    const can_frame eight = frame(0x531, {1, 2, 3, 4, 5, 6, 7, 8});
    bench->flood(eight, 100);
    can_frame got{};
    for (int n = 0; n < 100; ++n)
        ASSERT_TRUE(a.receive(got)) << n;
    const auto seen = bench->seen();
    ASSERT_EQ(seen.size(), 100u);
    const std::int64_t span = seen.back().atUs - seen.front().atUs;
    EXPECT_GE(span, 99 * FrameTimeUs(8, 125000));
    EXPECT_LT(span, 2000000);
}

TEST_F(BenchTest, AClientThatDoesNotReadDoesNotHoldTheOthers)
{
    RawClient idle(path), reader(path);
    connect(idle, 1);
    connect(reader, 2);
    // The idle client never reads, yet the reader must get all 5000 frames and the bench must
    // report none dropped.
    bench->flood(frame(0x531, {1}), 5000);
    can_frame got{};
    for (int n = 0; n < 5000; ++n)
        ASSERT_TRUE(reader.receive(got)) << n;
    EXPECT_EQ(bench->droppedFrames(), 0u);
}

} // namespace
} // namespace tarvo::bmisim
