// The simulated BMI's side of the whole direct protocol: data tables, EEPROM
// records, service frames, life-data-memory errors and per-BMI levels; the
// bench's access exchange with its patterns; the new fields of the bench file.

#include "bmisim/bench.h"
#include "bmisim/benchconfig.h"
#include "bmisim/simbmi.h"

#include <QTemporaryDir>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tarvo::bmisim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a standard-id frame with a length equal to the byte count; at most eight bytes fit.
can_frame frame(std::uint32_t id, Bytes data)
{
    can_frame f{};
    f.can_id = id;
    f.can_dlc = std::uint8_t(data.size());
    std::copy(data.begin(), data.end(), f.data);
    return f;
}

Bytes bytesOf(const can_frame &f) { return {f.data, f.data + f.can_dlc}; }

// The one answer to a frame (id and bytes), or id 0 when none came.
std::pair<std::uint32_t, Bytes> only(const std::vector<can_frame> &answers)
{
    // Zero answers and several answers both count as none.
    if (answers.size() != 1)
        return {0, {}};
    return {answers[0].can_id, bytesOf(answers[0])};
}

// BMI number 3 (index 2) with software version byte `sw`.
SimBmi bmiNumber3(std::uint8_t sw = 0x31)
{
    // Index 2 takes requests on 0x522 and answers on 0x532; the number and version variables get
    // write level -1.
    SimBmi bmi(2);
    bmi.variables[kHandleBmiNumber] = {kTypeU8, 3, 0, -1};
    bmi.variables[kHandleSwVersion] = {kTypeU8, sw, 0, -1};
    return bmi;
}

TEST(SimBmiProtocol, DataTables)
{
    SimBmi bmi = bmiNumber3();
    // tables[0] is table 1 and tables[1] is table 2; each point holds one or two signed 16-bit
    // values.
    bmi.tables[0][111] = {3650};
    bmi.tables[1][5] = {-100, 3900};
    const std::uint32_t req = 0x522;

    struct Step {
        Bytes request;
        std::uint32_t id; // 0: no answer
        Bytes answer;
    };
    // A table request is code, 0, flag. The answer carries handle 0x014D, type 4, the flag, then
    // each value little-endian: 3650 is 0x0E42, -100 is 0xFF9C and 3900 is 0x0F3C. Code 254 marks
    // a point missing from the selected table; 231 selects table 2 and 235 clears, and neither is
    // answered.
    const Step steps[] = {
        {{111, 0, 1}, 0x532, {0x4D, 0x01, 4, 1, 0x42, 0x0E}},  // table 1, one value, the flag echoed
        {{111, 0, 0}, 0x532, {0x4D, 0x01, 4, 0, 0x42, 0x0E}},
        {{5, 0, 0}, 0x532, {0x4D, 0x01, 254}},                  // not in table 1
        {{231, 0, 0}, 0, {}},                                   // select table 2
        {{5, 0, 1}, 0x532, {0x4D, 0x01, 4, 1, 0x9C, 0xFF, 0x3C, 0x0F}},
        {{235, 0, 0}, 0, {}},                                   // clear
        {{5, 0, 1}, 0x532, {0x4D, 0x01, 254}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(int(s.request[0]));
        const auto answers = bmi.answer(frame(req, s.request));
        if (s.id == 0) {
            EXPECT_TRUE(answers.empty());
        } else {
            EXPECT_EQ(only(answers), std::make_pair(s.id, s.answer));
        }
    }
    // Clearing empties the tables but leaves table 2 selected.
    EXPECT_EQ(bmi.selectedTable, 1);
    EXPECT_EQ(bmi.record.tableClears, 1);
}

TEST(SimBmiProtocol, EepromRecords)
{
    SimBmi bmi = bmiNumber3();
    bmi.eeprom.versions = {1, 2, 3, 4, 5};
    bmi.eeprom.code = 0x84030201;

    // Handle 0xFFF0 serves the five version bytes and 0xFFF1 the 32-bit code. A third byte of 0
    // reads and 1 writes, and the answer puts the status in that byte.
    EXPECT_EQ(only(bmi.answer(frame(0x522, {0xF0, 0xFF, 0}))),
              std::make_pair(0x532u, Bytes{0xF0, 0xFF, 0, 1, 2, 3, 4, 5}));
    // The code is sent little-endian, so 0x84030201 becomes 01 02 03 84.
    EXPECT_EQ(only(bmi.answer(frame(0x522, {0xF1, 0xFF, 0}))),
              std::make_pair(0x532u, Bytes{0xF1, 0xFF, 0, 0x01, 0x02, 0x03, 0x84}));

    EXPECT_EQ(only(bmi.answer(frame(0x522, {0xF0, 0xFF, 1, 9, 8, 7, 6, 5}))),
              std::make_pair(0x532u, Bytes{0xF0, 0xFF, 0}));
    EXPECT_EQ(bmi.eeprom.versions, (std::array<std::uint8_t, 5>{9, 8, 7, 6, 5}));
    // Bytes FF C9 9A 3B are 0x3B9AC9FF, which is 999999999.
    EXPECT_EQ(only(bmi.answer(frame(0x522, {0xF1, 0xFF, 1, 0xFF, 0xC9, 0x9A, 0x3B}))),
              std::make_pair(0x532u, Bytes{0xF1, 0xFF, 0}));
    EXPECT_EQ(bmi.eeprom.code, 999999999u);

    // A refusing EEPROM: status only, nothing stored.
    bmi.eeprom.status = 4;
    // With status 4, the answer holds only the handle and the status.
    EXPECT_EQ(only(bmi.answer(frame(0x522, {0xF0, 0xFF, 0}))), std::make_pair(0x532u, Bytes{0xF0, 0xFF, 4}));
    EXPECT_EQ(only(bmi.answer(frame(0x522, {0xF1, 0xFF, 1, 1, 0, 0, 0}))),
              std::make_pair(0x532u, Bytes{0xF1, 0xFF, 4}));
    EXPECT_EQ(bmi.eeprom.code, 999999999u);
    // A write of the wrong length is not a write.
    EXPECT_TRUE(bmi.answer(frame(0x522, {0xF0, 0xFF, 1, 9})).empty());
}

TEST(SimBmiProtocol, ServiceFramesByNumberAndSoftware)
{
    struct Case {
        const char *name;
        std::uint8_t sw;
        can_frame request;
        std::uint32_t id;
        Bytes answer;
    };
    // Software 0x31 and 0x40 use the 0x58x identifiers, software 20 uses the 0x08x ones, and each
    // ignores the other's. The fault reset names the BMI number, optionally with bit 7 set (0x83).
    // The constants update answers on 0x582 with the number and constantsStatus, whichever
    // identifier it came on, and the BMI reset frame 0xFF, number gets no answer.
    const Case cases[] = {
        {"fault reset", 0x31, frame(0x583, {3}), 0x584, {3, 0}},
        {"fault reset with 128", 0x40, frame(0x583, {0x83}), 0x584, {3, 0}},
        {"fault reset, old software", 20, frame(0x083, {3}), 0x084, {3, 0}},
        {"old identifier to new software", 0x31, frame(0x083, {3}), 0, {}},
        {"new identifier to old software", 20, frame(0x583, {3}), 0, {}},
        {"fault reset of another BMI", 0x31, frame(0x583, {4}), 0, {}},
        {"constants update", 0x31, frame(0x581, {3}), 0x582, {3, 6}},
        {"constants update, old software", 20, frame(0x081, {3}), 0x582, {3, 6}},
        {"BMI reset", 0x31, frame(0x581, {0xFF, 3}), 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SimBmi bmi = bmiNumber3(c.sw);
        bmi.constantsStatus = 6;
        const auto answers = bmi.answer(c.request);
        if (c.id == 0) {
            EXPECT_TRUE(answers.empty());
        } else {
            EXPECT_EQ(only(answers), std::make_pair(c.id, c.answer));
        }
    }
    // Every frame is counted, answered or not: two constants updates give 2, and the 0x312 frame
    // is counted with its three bytes kept.
    SimBmi bmi = bmiNumber3();
    bmi.answer(frame(0x583, {3}));
    bmi.answer(frame(0x581, {3}));
    bmi.answer(frame(0x581, {3}));
    bmi.answer(frame(0x581, {0xFF, 3}));
    bmi.answer(frame(0x312, {0, 32, 1}));
    EXPECT_EQ(bmi.record.faultResets, 1);
    EXPECT_EQ(bmi.record.constantsUpdates, 2);
    EXPECT_EQ(bmi.record.bmiResets, 1);
    EXPECT_EQ(bmi.record.sysEnableFrames, 1);
    EXPECT_EQ(bmi.record.lastSysEnable, (std::array<std::uint8_t, 3>{0, 32, 1}));

    // A silent BMI still hears the system-enable frame, and answers nothing.
    bmi.fault = Fault::Silent;
    EXPECT_TRUE(bmi.answer(frame(0x312, {0, 0, 0})).empty());
    EXPECT_TRUE(bmi.answer(frame(0x583, {3})).empty());
    // The system-enable count rises to 2 while the fault-reset count stays at 1.
    EXPECT_EQ(bmi.record.sysEnableFrames, 2);
    EXPECT_EQ(bmi.record.faultResets, 1);
}

TEST(SimBmiProtocol, LdmErrorAndTheGrantedLevel)
{
    SimBmi bmi = bmiNumber3();
    // The fifth field marks the variable as having a life-data-memory error, so reading 400
    // answers 253 instead of the value.
    bmi.variables[400] = {kTypeU8, 7, 0, 2, true};
    bmi.variables[463] = {kTypeU16, 5, 1, 2};
    EXPECT_EQ(only(bmi.answer(frame(0x522, {0x90, 0x01}))), std::make_pair(0x532u, Bytes{0x90, 0x01, 253}));

    // With no level passed, reads are checked against bmi.grantedLevel: level 0 is refused with
    // 255 for read level 1, while level 1 reads 5 as U16.
    bmi.grantedLevel = 0;
    EXPECT_EQ(only(bmi.answer(frame(0x522, {0xCF, 0x01}))), std::make_pair(0x532u, Bytes{0xCF, 0x01, 255}));
    bmi.grantedLevel = 1;
    EXPECT_EQ(only(bmi.answer(frame(0x522, {0xCF, 0x01}))), std::make_pair(0x532u, Bytes{0xCF, 0x01, 6, 5, 0}));
    // At level 1, a write to a variable of write level 2 is refused with the same 255.
    EXPECT_EQ(only(bmi.answer(frame(0x522, {0xCF, 0x01, 6, 9, 0}))), std::make_pair(0x532u, Bytes{0xCF, 0x01, 255}));
}

TEST(BenchConfigProtocol, ParsesPatternsTablesEepromAndStatus)
{
    // Access patterns are sixteen hex digits for eight bytes, one per level slot, and an empty
    // string leaves that slot empty. Table keys "1" and "3" fill tables[0] and tables[2].
    const QByteArray json = R"({
        "accessPatterns": ["0011223344556677", "", "8899aabbccddeeff"],
        "bmis": [ { "number": 2, "constantsStatus": 4,
                    "variables": { "400": { "type": 2, "ldmError": true } },
                    "eeprom": { "versions": [1, 2, 3, 4, 5], "code": 4000000000, "status": 1 },
                    "tables": { "1": { "111": [3650] }, "3": { "0": [-5, 7] } } } ] })";
    BenchConfig config;
    QString error;
    ASSERT_TRUE(ParseBenchConfig(json, config, error)) << error.toStdString();
    ASSERT_TRUE(config.accessPatterns[0]);
    EXPECT_EQ(*config.accessPatterns[0], (AccessPattern{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}));
    EXPECT_FALSE(config.accessPatterns[1]);
    EXPECT_EQ(*config.accessPatterns[2], (AccessPattern{0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}));
    const SimBmi &bmi = config.bmis.at(0);
    EXPECT_EQ(bmi.constantsStatus, 4);
    EXPECT_TRUE(bmi.variables.at(400).ldmError);
    EXPECT_EQ(bmi.eeprom.versions, (std::array<std::uint8_t, 5>{1, 2, 3, 4, 5}));
    EXPECT_EQ(bmi.eeprom.code, 4000000000u);
    EXPECT_EQ(bmi.eeprom.status, 1);
    EXPECT_EQ(bmi.tables[0].at(111), std::vector<std::int16_t>{3650});
    EXPECT_EQ(bmi.tables[2].at(0), (std::vector<std::int16_t>{-5, 7}));

    // In order: a pattern too short, one with non-hex digits, a fourth pattern, a status beyond a
    // byte, two versions instead of five, table 4, point code 231 which selects a table, three
    // values, a value outside the 16-bit range and an ldmError that is not a boolean.
    const char *bad[] = {
        R"({"accessPatterns": ["00112233445566"]})",
        R"({"accessPatterns": ["00112233445566ZZ"]})",
        R"({"accessPatterns": ["", "", "", "0011223344556677"]})",
        R"({"bmis": [ {"number": 1, "constantsStatus": 256} ]})",
        R"({"bmis": [ {"number": 1, "eeprom": {"versions": [1, 2]}} ]})",
        R"({"bmis": [ {"number": 1, "tables": {"4": {}}} ]})",
        R"({"bmis": [ {"number": 1, "tables": {"1": {"231": [1]}}} ]})",
        R"({"bmis": [ {"number": 1, "tables": {"1": {"5": [1, 2, 3]}}} ]})",
        R"({"bmis": [ {"number": 1, "tables": {"1": {"5": [40000]}}} ]})",
        R"({"bmis": [ {"number": 1, "variables": {"12": {"type": 2, "ldmError": 1}}} ]})",
    };
    for (const char *text : bad) {
        SCOPED_TRACE(text);
        BenchConfig refused;
        EXPECT_FALSE(ParseBenchConfig(text, refused, error));
    }
}

// ---- The bench's access exchange over the test bus ------------------------------------

class RawClient {
public:
    explicit RawClient(const std::string &path)
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The path is copied with its terminating NUL, so it must fit in sun_path.
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        // SOCK_SEQPACKET keeps each frame a separate message, so one recv returns one frame.
        m_fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        connected = ::connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    }
    ~RawClient() { ::close(m_fd); }
    // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of SIGPIPE.
    void send(const can_frame &f) const { ::send(m_fd, &f, sizeof f, MSG_NOSIGNAL); }
    bool receive(can_frame &f, int timeoutMs = 2000) const
    {
        pollfd p{m_fd, POLLIN, 0};
        // Fails on timeout, on error or on a message shorter than a full can_frame.
        return ::poll(&p, 1, timeoutMs) > 0 && ::recv(m_fd, &f, sizeof f, 0) == ssize_t(sizeof f);
    }
    bool connected = false;

private:
    int m_fd = -1;
};

TEST(BenchAccess, PatternsGrantLevelsPerBmi)
{
    BenchConfig config;
    // Every BMI starts at level 0, and only pattern slot 1 is set.
    config.accessLevel = 0;
    config.accessPatterns[1] = ParseAccessPattern(QStringLiteral("0102030405060708"));
    SimBmi a(0), b(1), c(2);
    // Read level 1 makes this read fail until level 1 is granted.
    a.variables[463] = {kTypeU16, 5, 1, 1};
    config.bmis = {a, b, c};
    Bench bench(config);
    QTemporaryDir base;
    const std::string path = (base.path() + QStringLiteral("/bus")).toStdString();
    std::string error;
    ASSERT_TRUE(bench.start(path, error)) << error;
    // BMI 2 stays silent, so it will not answer the access exchange.
    bench.setFault(2, Fault::Silent);
    RawClient client(path);
    ASSERT_TRUE(client.connected);
    // Waiting until the bench counts the client means the frames sent next reach a registered
    // connection.
    ASSERT_TRUE(bench.waitForClients(1, 2000));
    can_frame got{};

    // Level 0: the variable of read level 1 is refused.
    client.send(frame(0x520, {0xCF, 0x01}));
    ASSERT_TRUE(client.receive(got));
    EXPECT_EQ(got.data[2], kAnswerNoAccess);

    // An unknown code is not answered and changes nothing.
    client.send(frame(0x500, {9, 9, 9, 9, 9, 9, 9, 9}));
    // 150 ms without a frame is taken as no answer.
    EXPECT_FALSE(client.receive(got, 150));
    EXPECT_EQ(bench.accessLevelOf(0), 0);

    // The pattern of level 1: the two BMIs that are not silent answer.
    client.send(frame(0x500, {1, 2, 3, 4, 5, 6, 7, 8}));
    for (int n = 0; n < 2; ++n) {
        ASSERT_TRUE(client.receive(got));
        EXPECT_EQ(got.can_id, 0x510u);
        EXPECT_EQ(bytesOf(got), Bytes{1});
    }
    EXPECT_FALSE(client.receive(got, 150));
    EXPECT_EQ(bench.accessLevelOf(0), 1);
    EXPECT_EQ(bench.accessLevelOf(2), 1);
    client.send(frame(0x520, {0xCF, 0x01}));
    ASSERT_TRUE(client.receive(got));
    EXPECT_EQ(got.data[2], kTypeU16);

    // A log-out resets every BMI.
    client.send(frame(0x500, {0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(client.receive(got, 150));
    EXPECT_EQ(bench.accessLevelOf(0), -1);
    EXPECT_EQ(bench.accessLevelOf(1), -1);
    EXPECT_EQ(bench.accessLevelOf(5), -2);
}

} // namespace
} // namespace tarvo::bmisim
