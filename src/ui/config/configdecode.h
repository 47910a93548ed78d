#pragma once
// Decoding of the stored configuration: [CAN_HW] Type, Channel and
// TeqConnection and [Setup] System give the adapter code, the Vector
// channel, the gateway link values and the system type the program runs
// with. Decoding is silent: it reports what it could not understand and
// leaves the messages to its caller.

#include <QString>

#include <cstdint>
#include <optional>

namespace tarvo {

// A number as stored in the configuration file: plain digits with an
// optional sign and "." decimals, or the regional number format. Empty for
// anything else (letters, blanks only, infinities).
std::optional<double> ParseIniNumber(const QString &text);

// Blanks are no part of a telephone number: "+39 055 123" gives "+39055123".
QString WithoutBlanks(const QString &text);

// The adapter code of a [CAN_HW] Type text, compared without regard to case:
// CANcardX 2, CANpari 3, CANcardXL 15, CANcardXLe 43, PeakUSB 101,
// TeqCANSerial 102, TeqCANTcpIp 103. Empty for any other text.
std::optional<std::int16_t> AdapterCodeOfType(const QString &type);
// The [CAN_HW] Type text written for an adapter code; empty for other codes.
QString TypeTextOfAdapter(std::int16_t code);

// The system type of a [Setup] System text, compared exactly: Single-BMI 0,
// Single-BMI-250 1, Single-BMI-500 2, Multi-BMI-125 3, Multi-BMI 4,
// Multi-BMI-500 5. Empty for any other text.
std::optional<std::int32_t> SystemTypeOfText(const QString &system);
// The [Setup] System text written for a system type 0 to 5; empty otherwise.
QString SystemTextOfType(std::int32_t systemType);

// The three comma-separated fields of [CAN_HW] TeqConnection, read as far as
// they go: a text without commas is the serial port alone, one comma gives
// the serial port and the TCP port. Text after a third comma stays in the
// telephone field.
struct TeqFields {
    QString serialPort;
    QString tcpPort;
    QString phone;
};
TeqFields SplitTeqConnection(const QString &text);

// The four stored texts as read; "***" and the empty text mean "not set".
struct StoredConfigText {
    QString type;
    QString channel;
    QString teqConnection;
    QString system;
};
StoredConfigText ReadStoredConfigText(const QString &iniFile);

struct DecodedConfig {
    std::int16_t hardwareType = 3;
    std::int16_t channel = 0;
    // False when Type was not set or not one of the known texts (the decoded
    // adapter is then CANpari on the first channel).
    bool typeKnown = false;
    // The gateway link, for the adapters 102 and 103 only (empty otherwise).
    QString teqLinkKind;
    QString teqPortParam;
    QString teqPhoneNumber;
    std::int32_t systemType = 0;
    bool multiBmi = false;
    // False when System was not set or not one of the known texts (the
    // decoded system is then a single BMI at 125 kbit/s).
    bool systemKnown = false;
};

// Decodes the stored texts. Values that are missing, not numbers or out of
// range take their defaults: a Channel that is no number gives the first
// channel and is otherwise clamped to the two channels. The gateway fields
// are kept as stored (the telephone number without blanks); only a missing
// or empty field takes its default ("COM1", "23480", no telephone number).
// Whether the link can use them is checked where it opens
// (GatewayConfigurationError).
DecodedConfig DecodeConfig(const StoredConfigText &stored);

// What the gateway link cannot use of the shared link values (TeqLinkKind,
// TeqPortParam, TeqPhoneNumber) for the adapters 102 and 103: a text naming
// the configuration key and the value, or empty when they can be used (and
// for every other adapter).
QString GatewayConfigurationError();
// The same check where the link is about to open: an unusable value is
// logged to the user-event log and named in a message ("... The CAN
// interface is not opened."). True when the link must not be opened.
bool RefuseGatewayConfiguration();

// Sets the shared values from a decoded configuration: adapter code,
// channel, system type and multi-BMI flag always; the gateway link values
// only for the adapters 102 and 103.
void ApplyDecodedConfig(const DecodedConfig &config);

// Reads the keys from TARVOmonitor.ini, decodes and applies them, and
// returns what was decoded (so the caller can tell the user about what was
// not understood).
DecodedConfig LoadStoredConfig();

} // namespace tarvo
