// Decoding the stored configuration: adapter type, channel, gateway
// connection and system type, with their defaults for values that are
// missing or not understood.

#include "core/globals.h"
#include "core/ini.h"
#include "ui/config/configdecode.h"

#include "common/testsupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <utility>

using namespace tarvo;

namespace {

const QString kUnset = QStringLiteral("***");

// Builds the four stored texts in the order type, channel, gateway connection, system. Channel and
// connection default to "***", which these cases treat as an unset key, and the system defaults to
// a known text. Only the adapter decoding is then under test.
StoredConfigText stored(const char *type, const char *channel = "***", const char *teq = "***",
                        const char *system = "Single-BMI")
{
    // Braced initialisation fills the fields in declaration order, so this order must follow the
    // order of the members of StoredConfigText.
    return {QString::fromLatin1(type), QString::fromLatin1(channel), QString::fromLatin1(teq),
            QString::fromLatin1(system)};
}

// One adapter case: the stored type text, the hardware code it must decode to, and whether the
// text counts as recognised.
struct TypeCase {
    const char *type;
    std::int16_t code;
    bool known;
};
// gtest prints each parameter with this in failure messages. The quotes make the empty text
// visible as "".
std::ostream &operator<<(std::ostream &os, const TypeCase &c) { return os << '"' << c.type << '"'; }

class AdapterType : public ::testing::TestWithParam<TypeCase> {};

// Only the adapter text varies; the other three texts keep the defaults from stored().
TEST_P(AdapterType, DecodedWithoutRegardToCase)
{
    const DecodedConfig d = DecodeConfig(stored(GetParam().type));
    EXPECT_EQ(d.hardwareType, GetParam().code);
    EXPECT_EQ(d.typeKnown, GetParam().known);
}

// "cancardxle" gives 43 like "CANcardXLe", so letter case is ignored. "Peak USB" has a blank that
// "PeakUSB" lacks, so it falls back to code 3 with typeKnown false.
INSTANTIATE_TEST_SUITE_P(
    Types, AdapterType,
    ::testing::Values(TypeCase{"CANcardX", 2, true}, TypeCase{"CANpari", 3, true}, TypeCase{"CANcardXL", 15, true},
                      TypeCase{"CANcardXLe", 43, true}, TypeCase{"PeakUSB", 101, true},
                      TypeCase{"TeqCANSerial", 102, true}, TypeCase{"TeqCANTcpIp", 103, true},
                      TypeCase{"cancardxle", 43, true}, TypeCase{"PEAKUSB", 101, true},
                      TypeCase{"TEQCANTCPIP", 103, true},
                      // Unset and unknown texts: CANpari on the first channel.
                      TypeCase{"***", 3, false}, TypeCase{"", 3, false}, TypeCase{"CANcard", 3, false},
                      TypeCase{"Peak USB", 3, false}));

// One channel case: adapter text, stored channel text and the expected zero-based channel index.
struct ChannelCase {
    const char *type;
    const char *channel;
    std::int16_t index;
};
std::ostream &operator<<(std::ostream &os, const ChannelCase &c) { return os << c.type << '/' << c.channel; }

class Channel : public ::testing::TestWithParam<ChannelCase> {};

// The stored channel counts from 1 and the decoded index from 0. Only the CANcardX family reads
// it; every other adapter decodes to index 0.
TEST_P(Channel, OnlyTheCardsReadIt)
{
    EXPECT_EQ(DecodeConfig(stored(GetParam().type, GetParam().channel)).channel, GetParam().index);
}

// "2" gives 1 and "0" or "-7" give 0. "3" and "99999999999" clamp to 1, so even text too large for
// an integer clamps instead of falling back. "2.0" reads as the number 2, giving 1, while "two" is
// not a number and gives 0.
INSTANTIATE_TEST_SUITE_P(
    Channels, Channel,
    ::testing::Values(ChannelCase{"CANcardX", "1", 0}, ChannelCase{"CANcardX", "2", 1},
                      ChannelCase{"CANcardXL", "2", 1}, ChannelCase{"cancardxle", "2", 1},
                      ChannelCase{"CANcardXL", "***", 0},
                      // Not numbers: the first channel; out of range: clamped.
                      ChannelCase{"CANcardXL", "two", 0}, ChannelCase{"CANcardXL", "0", 0},
                      ChannelCase{"CANcardXL", "-7", 0}, ChannelCase{"CANcardXL", "3", 1},
                      ChannelCase{"CANcardXL", "99999999999", 1}, ChannelCase{"CANcardXL", "2.0", 1},
                      // Other adapters have no channel.
                      ChannelCase{"CANpari", "2", 0}, ChannelCase{"PeakUSB", "2", 0},
                      ChannelCase{"TeqCANSerial", "2", 0}));

// One system case: stored text, expected system type, whether it is a multi-BMI system, and
// whether the text was recognised.
struct SystemCase {
    const char *text;
    std::int32_t type;
    bool multi;
    bool known;
};
std::ostream &operator<<(std::ostream &os, const SystemCase &c) { return os << '"' << c.text << '"'; }

class SystemText : public ::testing::TestWithParam<SystemCase> {};

// Unlike the adapter type, the system text must match exactly, so "multi-bmi" is not recognised.
TEST_P(SystemText, ComparedExactly)
{
    const DecodedConfig d = DecodeConfig(stored("CANpari", "***", "***", GetParam().text));
    EXPECT_EQ(d.systemType, GetParam().type);
    EXPECT_EQ(d.multiBmi, GetParam().multi);
    EXPECT_EQ(d.systemKnown, GetParam().known);
}

// The six known texts map to types 0 to 5, and only types 3 to 5 set multiBmi. "Multi-BMI-250" is
// not among them, so it decodes as type 0, single, unknown.
INSTANTIATE_TEST_SUITE_P(
    Systems, SystemText,
    ::testing::Values(SystemCase{"Single-BMI", 0, false, true}, SystemCase{"Single-BMI-250", 1, false, true},
                      SystemCase{"Single-BMI-500", 2, false, true}, SystemCase{"Multi-BMI-125", 3, true, true},
                      SystemCase{"Multi-BMI", 4, true, true}, SystemCase{"Multi-BMI-500", 5, true, true},
                      // Letter case counts; anything else is a single BMI at 125 kbit/s.
                      SystemCase{"multi-bmi", 0, false, false}, SystemCase{"MULTI-BMI-500", 0, false, false},
                      SystemCase{"***", 0, false, false}, SystemCase{"Multi-BMI-250", 0, false, false}));

// One gateway case: adapter text, stored connection text, and the expected link kind, port
// parameter and telephone number.
struct TeqCase {
    const char *type;
    const char *connection;
    const char *kind;
    const char *port;
    const char *phone;
};
std::ostream &operator<<(std::ostream &os, const TeqCase &c) { return os << c.type << " \"" << c.connection << '"'; }

class Gateway : public ::testing::TestWithParam<TeqCase> {};

// The link kind follows the adapter. The port parameter and telephone come from the
// comma-separated fields of the connection text.
TEST_P(Gateway, LinkValuesFromTheConnection)
{
    const TeqCase &c = GetParam();
    const DecodedConfig d = DecodeConfig(stored(c.type, "***", c.connection));
    EXPECT_EQ(d.teqLinkKind, QString::fromLatin1(c.kind));
    EXPECT_EQ(d.teqPortParam, QString::fromLatin1(c.port));
    EXPECT_EQ(d.teqPhoneNumber, QString::fromLatin1(c.phone));
}

// "COM3,5000,+39055" gives port "COM3" and no telephone over serial, but "5000" and "+39055" over
// TCP/IP. An empty field takes its default: ",6000,123" over serial gives "COM1", and "COM7,,123"
// over TCP/IP gives "23480".
INSTANTIATE_TEST_SUITE_P(
    Connections, Gateway,
    ::testing::Values(
        // The serial link takes the first field, the TCP/IP link the other two.
        TeqCase{"TeqCANSerial", "COM3,23480,+39055", "Serial", "COM3", ""},
        TeqCase{"TeqCANTcpIp", "COM3,5000,+39055", "TCPIP", "5000", "+39055"},
        TeqCase{"TeqCANTcpIp", "COM3,23480,", "TCPIP", "23480", ""},
        // Unset key: the defaults.
        TeqCase{"TeqCANSerial", "***", "Serial", "COM1", ""}, TeqCase{"TeqCANTcpIp", "***", "TCPIP", "23480", ""},
        // Fewer fields: read as far as they go, defaults for the rest.
        TeqCase{"TeqCANSerial", "COM7", "Serial", "COM7", ""}, TeqCase{"TeqCANTcpIp", "COM7", "TCPIP", "23480", ""},
        TeqCase{"TeqCANTcpIp", "COM7,6000", "TCPIP", "6000", ""},
        TeqCase{"TeqCANSerial", ",6000,123", "Serial", "COM1", ""},
        TeqCase{"TeqCANTcpIp", "COM7,,123", "TCPIP", "23480", "123"},
        // Stored texts are kept as stored, also where the link cannot use
        // them: it names them when it opens, nothing else is opened instead.
        TeqCase{"TeqCANSerial", "/dev/ttyUSB0,23480,", "Serial", "/dev/ttyUSB0", ""},
        TeqCase{"TeqCANSerial", "ABCDEFGHIJKLMNOPQRST,1,2", "Serial", "ABCDEFGHIJKLMNOPQRST", ""},
        TeqCase{"TeqCANSerial", "COM3", "Serial", "COM3", ""},
        TeqCase{"TeqCANSerial", "ttyUSB0,1,2", "Serial", "ttyUSB0", ""},
        TeqCase{"TeqCANSerial", "../../dev/x,1,2", "Serial", "../../dev/x", ""},
        TeqCase{"TeqCANTcpIp", "COM7,abc,+39", "TCPIP", "abc", "+39"},
        TeqCase{"TeqCANTcpIp", "COM7,70000,12a", "TCPIP", "70000", "12a"},
        TeqCase{"TeqCANTcpIp", "COM7,5000,+39 055 CALLME", "TCPIP", "5000", "+39055CALLME"},
        // Blanks are no part of a telephone number.
        TeqCase{"TeqCANTcpIp", "COM7,5000,+39 055 12", "TCPIP", "5000", "+3905512"}));

// One check case: adapter code, port and telephone already in the shared values, and the expected
// error text.
struct ConfigErrorCase {
    std::int16_t code;
    const char *port;
    const char *phone;
    const char *error; // empty: the link can use the values
};
std::ostream &operator<<(std::ostream &os, const ConfigErrorCase &c)
{
    return os << c.code << " \"" << c.port << "\" \"" << c.phone << '"';
}

// These tests set the shared gateway values directly. TearDown clears them so they do not reach
// later tests that read the same globals.
class GatewayValues : public ::testing::TestWithParam<ConfigErrorCase> {
protected:
    void TearDown() override
    {
        CanHardwareType = 0;
        TeqLinkKind.clear();
        TeqPortParam.clear();
        TeqPhoneNumber.clear();
    }
};

// GatewayConfigurationError takes no arguments and checks the shared values, so the test fills
// those instead of decoding a stored text.
TEST_P(GatewayValues, WhatTheLinkCannotUseIsNamedWithItsKey)
{
    const ConfigErrorCase &c = GetParam();
    CanHardwareType = c.code;
    // Code 102 is the serial link; every other code here, including 3, is given the TCP/IP kind.
    TeqLinkKind = c.code == 102 ? QStringLiteral("Serial") : QStringLiteral("TCPIP");
    TeqPortParam = QString::fromLatin1(c.port);
    TeqPhoneNumber = QString::fromLatin1(c.phone);
    EXPECT_EQ(GatewayConfigurationError(), QString::fromLatin1(c.error));
}

// Serial ports "COM3", "/dev/ttyUSB0" and "ttyUSB0" pass, while "../../dev/x" and "/etc/passwd"
// are named in the error. TCP port "23480" passes but "abc" and "70000" do not. A telephone number
// with letters fails. Code 3 gives no error even with such values.
INSTANTIATE_TEST_SUITE_P(
    Values, GatewayValues,
    ::testing::Values(
        ConfigErrorCase{102, "COM3", "", ""}, ConfigErrorCase{102, "/dev/ttyUSB0", "", ""},
        ConfigErrorCase{102, "ttyUSB0", "", ""},
        ConfigErrorCase{102, "../../dev/x", "",
                        "Gateway configuration error: [CAN_HW] TeqConnection, serial port \"../../dev/x\" cannot be "
                        "used."},
        ConfigErrorCase{102, "/etc/passwd", "",
                        "Gateway configuration error: [CAN_HW] TeqConnection, serial port \"/etc/passwd\" cannot be "
                        "used."},
        ConfigErrorCase{103, "23480", "+39055", ""},
        ConfigErrorCase{103, "abc", "+39055",
                        "Gateway configuration error: [CAN_HW] TeqConnection, TCP port \"abc\" cannot be used."},
        ConfigErrorCase{103, "70000", "+39055",
                        "Gateway configuration error: [CAN_HW] TeqConnection, TCP port \"70000\" cannot be used."},
        ConfigErrorCase{103, "5000", "+39055CALLME",
                        "Gateway configuration error: [CAN_HW] TeqConnection, telephone number \"+39055CALLME\" "
                        "cannot be used."},
        // Another adapter has no gateway values to check.
        ConfigErrorCase{3, "abc", "x", ""}));

// Splitting alone applies no defaults; those come later in DecodeConfig. Only the first two commas
// separate fields, so "a,b,c,d" leaves "c,d" whole as the telephone field. Empty text gives three
// empty fields.
TEST(ConfigDecode, SplitsAsFarAsTheFieldsGo)
{
    struct Row {
        const char *text, *serial, *tcp, *phone;
    };
    const Row rows[] = {{"", "", "", ""},
                        {"COM3", "COM3", "", ""},
                        {"COM3,23480", "COM3", "23480", ""},
                        {"COM3,23480,", "COM3", "23480", ""},
                        {"COM3,23480,+39", "COM3", "23480", "+39"},
                        {",,", "", "", ""},
                        {"a,b,c,d", "a", "b", "c,d"}};
    for (const Row &r : rows) {
        const TeqFields f = SplitTeqConnection(QString::fromLatin1(r.text));
        EXPECT_EQ(f.serialPort, QString::fromLatin1(r.serial)) << r.text;
        EXPECT_EQ(f.tcpPort, QString::fromLatin1(r.tcp)) << r.text;
        EXPECT_EQ(f.phone, QString::fromLatin1(r.phone)) << r.text;
    }
}

// These are the texts for writing the configuration back, the reverse of decoding. A code between
// the known ones, such as 4 or 100, gives empty text.
TEST(ConfigDecode, TheTextsWrittenForEachCode)
{
    const std::pair<std::int16_t, const char *> adapters[] = {{2, "CANcardX"},       {3, "CANpari"},
                                                              {15, "CANcardXL"},     {43, "CANcardXLe"},
                                                              {101, "PeakUSB"},      {102, "TeqCANSerial"},
                                                              {103, "TeqCANTcpIp"}};
    for (const auto &[code, text] : adapters)
        EXPECT_EQ(TypeTextOfAdapter(code), QString::fromLatin1(text)) << code;
    for (std::int16_t code : {0, 1, 4, 100, 104})
        EXPECT_TRUE(TypeTextOfAdapter(code).isEmpty()) << code;

    const char *systems[] = {"Single-BMI",    "Single-BMI-250", "Single-BMI-500",
                             "Multi-BMI-125", "Multi-BMI",      "Multi-BMI-500"};
    // The system type is an index into the six texts in order, so type 3 is "Multi-BMI-125". Types
    // 6 and -1 lie outside and give empty text.
    for (std::int32_t t = 0; t < 6; ++t)
        EXPECT_EQ(SystemTextOfType(t), QString::fromLatin1(systems[t])) << t;
    EXPECT_TRUE(SystemTextOfType(6).isEmpty());
    EXPECT_TRUE(SystemTextOfType(-1).isEmpty());
}

// Surrounding blanks are allowed and decimals are kept. A trailing unit, empty text, "inf" and
// "nan" give no value.
TEST(ConfigDecode, NumbersAsStored)
{
    EXPECT_EQ(ParseIniNumber(QStringLiteral(" 12 ")), 12.0);
    EXPECT_EQ(ParseIniNumber(QStringLiteral("-3.5")), -3.5);
    EXPECT_FALSE(ParseIniNumber(QStringLiteral("12px")));
    EXPECT_FALSE(ParseIniNumber(QStringLiteral("")));
    EXPECT_FALSE(ParseIniNumber(QStringLiteral("inf")));
    EXPECT_FALSE(ParseIniNumber(QStringLiteral("nan")));
}

// Loading writes the shared values, so SetUp clears them first and each test sees only what it
// loaded.
class LoadStored : public ::testing::Test {
protected:
    void SetUp() override
    {
        CanHardwareType = 0;
        CanChannel = 0;
        SystemType = 0;
        MultiBmiSystem = false;
        TeqLinkKind.clear();
        TeqPortParam.clear();
        TeqPhoneNumber.clear();
    }
    // Writes one key into the INI file at IniFilePath, which lies in the temporary program
    // directory of this fixture.
    void write(const char *section, const char *key, const char *value)
    {
        WriteIniString(QString::fromLatin1(section), QString::fromLatin1(key), QString::fromLatin1(value),
                       IniFilePath());
    }
    // gtest builds a new fixture for each test, so each test gets its own directory. The
    // empty-file test relies on no keys being there.
    test::TempProgramDir dir;
};

TEST_F(LoadStored, SetsTheSharedValuesFromTheFile)
{
    // Decoding "cancardxl" gives 15, channel "2" gives index 1, and "Multi-BMI-500" gives type 5
    // with MultiBmiSystem set.
    write("CAN_HW", "Type", "cancardxl");
    write("CAN_HW", "Channel", "2");
    write("CAN_HW", "TeqConnection", "COM4,1234,+39");
    write("Setup", "System", "Multi-BMI-500");
    const DecodedConfig d = LoadStoredConfig();
    EXPECT_TRUE(d.typeKnown);
    EXPECT_TRUE(d.systemKnown);
    EXPECT_EQ(CanHardwareType, 15);
    EXPECT_EQ(CanChannel, 1);
    EXPECT_EQ(SystemType, 5);
    EXPECT_TRUE(MultiBmiSystem);
    // Not a gateway: the link values are left alone.
    EXPECT_TRUE(TeqLinkKind.isEmpty());
    EXPECT_TRUE(TeqPortParam.isEmpty());
}

TEST_F(LoadStored, EmptyFileGivesTheDefaultsAndSaysSo)
{
    // A marker value that shows loading without a gateway type leaves the port parameter
    // untouched.
    TeqPortParam = QStringLiteral("unchanged");
    const DecodedConfig d = LoadStoredConfig();
    EXPECT_FALSE(d.typeKnown);
    EXPECT_FALSE(d.systemKnown);
    // With no keys at all the defaults apply: CANpari (3), first channel, single BMI at type 0.
    EXPECT_EQ(CanHardwareType, 3);
    EXPECT_EQ(CanChannel, 0);
    EXPECT_EQ(SystemType, 0);
    EXPECT_FALSE(MultiBmiSystem);
    EXPECT_EQ(TeqPortParam, QStringLiteral("unchanged"));
}

TEST_F(LoadStored, GatewayOverTcpIp)
{
    write("CAN_HW", "Type", "TeqCANTcpIp");
    write("CAN_HW", "Channel", "2"); // not read for the gateway
    write("CAN_HW", "TeqConnection", "COM2,23481,+4930");
    write("Setup", "System", "Single-BMI-250");
    // The return value is not needed here; the test checks only the shared values that loading
    // sets.
    LoadStoredConfig();
    EXPECT_EQ(CanHardwareType, 103);
    // The stored channel "2" is ignored for the gateway, so the index stays 0. The TCP port comes
    // from the second field, "23481".
    EXPECT_EQ(CanChannel, 0);
    EXPECT_EQ(TeqLinkKind, QStringLiteral("TCPIP"));
    EXPECT_EQ(TeqPortParam, QStringLiteral("23481"));
    EXPECT_EQ(TeqPhoneNumber, QStringLiteral("+4930"));
    EXPECT_EQ(SystemType, 1);
}

} // namespace
