// The protocol end to end: the real Vector-style driver over the local test
// bus, the simulated bench serving it in its own thread, real waits. The
// program logs in, scans 16 numbers, reads identities and variables, writes
// with read-back, reads table entries, resets faults, updates constants and
// exchanges the EEPROM identification.

#include "core/eventlog.h"
#include "core/globals.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "bmi/modbmi.h"
#include "bmisim/bench.h"
#include "can/canlink.h"
#include "common/testsupport.h"
#include "dictionary/datapool.h"
#include "model/codesets.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>


namespace tarvo::test {
namespace {

using bmisim::Bench;
using bmisim::BenchConfig;
using bmisim::SeenFrame;
using bmisim::SimBmi;
using bmisim::SimVariable;

// The same three patterns SetUp parses into the bench's config, written to the program's secrets
// file so the program and the simulated BMIs hold the same pattern for each access level.
const QByteArray kSecrets = "[Bus]\nAccessPattern0=1032547698BADCFE\n"
                            "AccessPattern1=A1B2C3D4E5F60718\nAccessPattern2=5A5A00FF3C3C9966\n";

// Reports every key as up, so nothing the program polls between slices of a wait, such as Esc,
// ever ends a real exchange early.
class NoKeys : public KeyState {
public:
    bool isDown(int) override { return false; }
};

// A BMI of `number` with everything its identity read asks for.
SimBmi identityBmi(int number, std::uint8_t sw, int serial)
{
    SimBmi bmi = bmisim::IdentityBmi(number, sw, serial, 0, -1);
    // Each call replaces the entry of handle h; read and write are the levels SimVariable takes, 0
    // and -1 unless given, and the value of 463 is 1000 plus the BMI's number, so a read shows
    // which BMI answered (BMI 2 gives 1002).
    auto set = [&bmi](std::uint16_t h, std::uint8_t type, std::int64_t v, int read = 0, int write = -1) {
        bmi.variables[h] = SimVariable{type, v, read, write};
    };
    set(802, 6, 0x0123);
    set(463, 6, 1000 + number, 0, 1);  // writable from level 1
    set(336, 10, 7, 0, 2);             // writable at level 2 only
    set(400, 2, 0, 0, -1);
    // Reading handle 400 is expected to fail with the text "[LDM error]" in
    // ReadsWritesAndTheirRefusals.
    bmi.variables[400].ldmError = true;
    // Table 1 holds entry 111 with one value and table 2 holds entry 5 with two; TableEntries
    // selects them with handles 230 and 231 before reading.
    bmi.tables[0][111] = {3650};
    bmi.tables[1][5] = {-120, 3980};
    // EepromIdentification reads these back, then overwrites the code and checks that a status-2
    // answer leaves the new code in place.
    bmi.eeprom.versions = {11, 12, 13, 14, 15};
    bmi.eeprom.code = 0x80000001;
    return bmi;
}

class OverBench : public ::testing::Test {
protected:
    void SetUp() override
    {
        BenchConfig config;
        config.accessLevel = -1;
        config.accessPatterns[0] = bmisim::ParseAccessPattern(QStringLiteral("1032547698BADCFE"));
        config.accessPatterns[1] = bmisim::ParseAccessPattern(QStringLiteral("A1B2C3D4E5F60718"));
        config.accessPatterns[2] = bmisim::ParseAccessPattern(QStringLiteral("5A5A00FF3C3C9966"));
        // Bench BMIs sit at index number minus one, so BMI 5 is index 4 in logIn, bmi(4) and
        // accessLevelOf(4), while config.bmis[1] below is BMI 2.
        config.bmis = {identityBmi(1, 0x31, 12345), identityBmi(2, 0x40, 513), identityBmi(5, 0x14, 77)};
        // BMI 2 answers a constants update with status 4, which ServiceCommands expects as "not
        // stored" while the call itself still succeeds.
        config.bmis[1].constantsStatus = 4;
        bench = std::make_unique<Bench>(config);
        std::string error;
        ASSERT_TRUE(bench->start(path, error)) << error;

        QFile secrets(ProgramPath(QStringLiteral("TARVOmonitor.secrets")));
        ASSERT_TRUE(secrets.open(QIODevice::WriteOnly));
        secrets.write(kSecrets);
        secrets.close();
        QFile::setPermissions(secrets.fileName(), QFile::ReadOwner | QFile::WriteOwner);

        SetKeySeam(std::make_shared<NoKeys>());
        // Any path that would end the application fails the test instead of exiting the test
        // binary.
        SetExitApplicationHandler([] { ADD_FAILURE() << "the program would have ended"; });
        // With hardware type 3 the driver is pointed at the bench by the "unix:" interface
        // override set just before CanOpen.
        CanHardwareType = 3;
        CanChannel = 0;
        SystemType = 4;
        MultiBmiSystem = true;
        // LogInScanAndIdentity checks that a scan leaves these two values as set here.
        SynchTimeMs = 200;
        BmiRetries = 2;
        AccessLevel = 0;
        CommBusy = false;
        IgnoreAccessAnswers = false;
        SysEnableFrameOn = false;
        IsoTestFrameOn = false;
        MbsSwVersion = 0;
        BmiSwVersion.fill(0);
        // Identity and version state left by an earlier test would change how the reads below are
        // handled, so it is cleared before the data pool is built anew.
        CurrentBMIvar.reset();
        InitDataPool();
        SetCanInterfaceOverride(QString::fromStdString("unix:" + path));
        ASSERT_TRUE(CanOpen()) << "status " << CanStatus;
        // Up to 2000 ms for the bench to count the program as a client, so the first request of a
        // test is never sent before the bench is serving the bus.
        ASSERT_TRUE(bench->waitForClients(1, 2000));
    }
    void TearDown() override
    {
        // CAN is closed before the bench stops, so the driver never loses its peer while still
        // open.
        CanClose();
        SetCanInterfaceOverride(QString());
        ReleaseDataPool();
        SetExitApplicationHandler(nullptr);
        SetKeySeam(nullptr);
        bench->stop();
    }
    QStringList logEntries() const
    {
        QStringList out;
        // The first three lines of the log and blank lines are skipped, and the first 11
        // characters of each entry are cut, leaving texts such as "00FFH BMI: ...".
        const QStringList all = ReadTextFile(ProgramPath(QStringLiteral("CAN_BMI.log")));
        for (int i = 3; i < all.size(); ++i)
            if (!all[i].isEmpty())
                out << all[i].mid(11);
        return out;
    }
    // Logs in at a level and checks that every BMI of the bench granted it.
    void logIn(std::int16_t level)
    {
        // Asking for -1 first means every login starts from the same level, also when a test logs
        // in a second time, as at level 2 after level 1.
        ASSERT_TRUE(BmiSetAccessLevel(-1, false));
        ASSERT_TRUE(BmiSetAccessLevel(level, false));
        EXPECT_EQ(AccessLevel, level);
        // Indices 0, 1 and 4 are BMIs 1, 2 and 5, the three on the bench.
        for (const int index : {0, 1, 4})
            EXPECT_EQ(bench->accessLevelOf(index), level);
    }

    TempProgramDir dir;
    ScopedDialogs dialogs;
    QTemporaryDir base;
    const std::string path = (base.path() + QStringLiteral("/bus")).toStdString();
    std::unique_ptr<Bench> bench;
};

TEST_F(OverBench, LogInScanAndIdentity)
{
    logIn(1);

    std::vector<std::int32_t> bmis;
    for (int n = 1; n <= 16; ++n)
        bmis.push_back(n);
    bool esc = false;
    // The scan keeps each number that answered and sets the others to -1, giving 1, 2, -1, -1, 5
    // and eleven more -1.
    ASSERT_TRUE(BmiScan(bmis, esc));
    std::vector<std::int32_t> expected(16, -1);
    expected[0] = 1;
    expected[1] = 2;
    expected[4] = 5;
    EXPECT_EQ(bmis, expected);
    EXPECT_EQ(SynchTimeMs, 200);
    EXPECT_EQ(BmiRetries, 2);

    for (const int number : {1, 2}) {
        bool abort = false;
        BmiReadIdentity(number, abort);
        EXPECT_FALSE(abort);
    }
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(BmiDescription(1), QStringLiteral(" BMI1 -s/n 04001, sw 3.1.7 with date 15/06/2011 -Battery ID "
                                                "30X12340506.07, s/n 12345 "));
    EXPECT_EQ(BatteryTag(1), QStringLiteral("30X12340_06_12345"));
    // These arrays are indexed by number minus one, so index 1 is BMI 2, whose battery serial 513
    // is padded to "00513".
    EXPECT_EQ(BmiSerial[1], QStringLiteral("04002"));
    EXPECT_EQ(BatterySerial[1], QStringLiteral("00513"));
    EXPECT_EQ(MbsSwVersion, 0x21);
    EXPECT_FALSE(OldBmiSoftware);

    // BMI 5 runs old software: the question comes, Yes goes on.
    bool abort = false;
    // Software byte 0x14 marks BMI 5 as old: one warning dialog is shown, and with the answer
    // going on the read completes and sets OldBmiSoftware.
    BmiReadIdentity(5, abort);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_TRUE(dialogs->shown[0].text.startsWith(QStringLiteral("BMI5 - Warning:")));
    EXPECT_TRUE(OldBmiSoftware);
    EXPECT_EQ(BmiSwVersion[4], 0x14);
}

TEST_F(OverBench, ReadsWritesAndTheirRefusals)
{
    logIn(1);
    std::uint8_t type = 0;
    Fixed4 value;
    // BmiReadVar takes the index, not the number: index 1 is BMI 2, hence 1002.
    ASSERT_TRUE(BmiReadVar(1, 463, type, value));
    EXPECT_EQ(type, 6);
    EXPECT_EQ(value, Fixed4(1002));

    // The last argument false asks for a verified write, read back after it, and the bench's
    // stored value confirms it.
    EXPECT_TRUE(BmiWriteVar(1, 463, 6, Fixed4(4321), false));
    EXPECT_EQ(bench->variable(1, 463)->value, 4321);

    // Writable only at level 2: refused and logged; then granted at level 2.
    EXPECT_FALSE(BmiWriteVar(1, 336, 10, Fixed4(std::int64_t(3000000000LL)), false));
    EXPECT_EQ(logEntries().last(), QStringLiteral("00FFH BMI: no read/write access response"));
    logIn(2);
    EXPECT_TRUE(BmiWriteVar(1, 336, 10, Fixed4(std::int64_t(3000000000LL)), false));
    EXPECT_EQ(bench->variable(1, 336)->value, 3000000000LL);

    // Index 0 is BMI 1 with the LDM-flagged handle 400; handle 999 is not on the bench; index 3
    // would be BMI 4, which does not exist, so no answer comes.
    EXPECT_FALSE(BmiReadVar(0, 400, type, value));
    EXPECT_EQ(BmiLastErrorText(), QStringLiteral("[LDM error]"));
    EXPECT_FALSE(BmiReadVar(0, 999, type, value));
    EXPECT_EQ(BmiLastErrorText(), QStringLiteral("[invalid handle]"));
    EXPECT_FALSE(BmiReadVar(3, 463, type, value));
    EXPECT_EQ(BmiLastErrorText(), QStringLiteral("[no CAN response]"));
}

TEST_F(OverBench, TableEntries)
{
    logIn(1);
    std::uint8_t type = 0;
    Fixed4 v1;
    Fixed4 v2;
    // The select and clear commands return no entry, so each of these calls reports false; only
    // the reads after a selection give values.
    EXPECT_FALSE(BmiReadTableEntry(0, 230, type, v1, v2, 0)); // select table 1
    ASSERT_TRUE(BmiReadTableEntry(0, 111, type, v1, v2, 1));
    EXPECT_EQ(v1, Fixed4(3650));
    EXPECT_FALSE(BmiReadTableEntry(0, 231, type, v1, v2, 0)); // select table 2
    ASSERT_TRUE(BmiReadTableEntry(0, 5, type, v1, v2, 3));
    EXPECT_EQ(v1, Fixed4(-120));
    EXPECT_EQ(v2, Fixed4(3980));
    // After the clear, entry 5 is rejected as an invalid handle, and the bench records one clear.
    EXPECT_FALSE(BmiReadTableEntry(0, 235, type, v1, v2, 0)); // clear
    EXPECT_FALSE(BmiReadTableEntry(0, 5, type, v1, v2, 3));
    EXPECT_EQ(BmiLastError, BmiErrInvalidHandle);
    EXPECT_EQ(bench->bmi(0)->record.tableClears, 1);
}

TEST_F(OverBench, ServiceCommands)
{
    logIn(1);
    // The identity read tells the protocol which identifiers each BMI takes.
    for (const int number : {1, 2, 5}) {
        bool abort = false;
        BmiReadIdentity(number, abort);
    }
    // BmiResetFaults takes the BMI's number: 1, 2 and 5 answer, number 3 is absent, and BMI 5's
    // reset is counted at index 4.
    EXPECT_TRUE(BmiResetFaults(1));
    EXPECT_TRUE(BmiResetFaults(2)); // version byte 0x40: the number carries 128
    EXPECT_TRUE(BmiResetFaults(5)); // old software: 0x083 and 0x084
    EXPECT_EQ(bench->bmi(4)->record.faultResets, 1);
    EXPECT_FALSE(BmiResetFaults(3));

    std::uint8_t status = 99;
    // Status starts at 99 so the test sees the answer overwrite it.
    EXPECT_TRUE(BmiUpdateConstants(1, nullptr, status));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(BmiUpdateConstants(2, nullptr, status));
    EXPECT_EQ(status, 4); // main switches closed: not stored
    EXPECT_EQ(bench->bmi(1)->record.constantsUpdates, 1);

    // The bench serves in its own thread, so the test waits up to 2000 ms each for frames with ids
    // 0x310 and 0x081 to be seen before reading the records they change.
    EXPECT_TRUE(BmiSendResetFrame(5));
    EXPECT_TRUE(BmiSendSystemEnable(true, 0));
    ASSERT_TRUE(bench->waitFor([](const SeenFrame &s) { return s.frame.can_id == 0x310; }, 2000));
    ASSERT_TRUE(bench->waitFor([](const SeenFrame &s) { return s.frame.can_id == 0x081; }, 2000));
    EXPECT_EQ(bench->bmi(0)->record.lastSysEnable, (std::array<std::uint8_t, 3>{0, 0, 1}));
    EXPECT_EQ(bench->bmi(4)->record.bmiResets, 1);
    // None of the service commands logged an error line.
    EXPECT_TRUE(logEntries().isEmpty()) << logEntries().join(QLatin1Char('|')).toStdString();
}

TEST_F(OverBench, EepromIdentification)
{
    std::uint8_t status = 99;
    std::uint8_t v[5] = {};
    ASSERT_TRUE(BmiReadEepromVersions(1, status, v[0], v[1], v[2], v[3], v[4]));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(v, v + 5), (std::vector<std::uint8_t>{11, 12, 13, 14, 15}));
    ASSERT_TRUE(BmiWriteEepromVersions(1, 21, 22, 23, 24, 25, status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(bench->bmi(1)->eeprom.versions, (std::array<std::uint8_t, 5>{21, 22, 23, 24, 25}));

    std::uint32_t code = 0;
    ASSERT_TRUE(BmiReadEepromCode(1, status, code));
    EXPECT_EQ(code, 0x80000001u);
    ASSERT_TRUE(BmiWriteEepromCode(1, 999999999u, status));
    ASSERT_TRUE(BmiReadEepromCode(1, status, code));
    EXPECT_EQ(code, 999999999u);

    // With EEPROM status 2 the write still returns true, reports the status and leaves the stored
    // code at 999999999.
    bench->update(1, [](SimBmi &b) { b.eeprom.status = 2; });
    ASSERT_TRUE(BmiWriteEepromCode(1, 5, status));
    EXPECT_EQ(status, 2);
    EXPECT_EQ(bench->bmi(1)->eeprom.code, 999999999u);
    EXPECT_FALSE(BmiReadEepromCode(3, status, code)); // no such BMI
}

} // namespace
} // namespace tarvo::test
