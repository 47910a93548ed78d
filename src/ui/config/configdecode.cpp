/*
 * Reads the four stored texts of [CAN_HW] and [Setup] from the INI file, decodes them into a
 * DecodedConfig and copies that into the global link and system settings; LoadStoredConfig runs
 * those three steps in that order. A missing key reads as "***" and, like a blank text, counts as
 * unset, leaving the decoded field at its default. Adapter names match without regard to case,
 * system names exactly. After the gateway values are applied, GatewayConfigurationError checks
 * them against the link's own checks, and RefuseGatewayConfiguration logs and shows any error it
 * finds.
 */
#include "ui/config/configdecode.h"

#include "core/eventlog.h"
#include "core/globals.h"
#include "core/ini.h"
#include "core/numtext.h"
#include "core/seams.h"
#include "can/gatewaylink.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

const QString kUnset = QStringLiteral("***");

bool isUnset(const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() || t == kUnset;
}

struct AdapterName {
    const char *type;
    std::int16_t code;
};
constexpr AdapterName kAdapters[] = {{"CANcardX", 2},     {"CANpari", 3},        {"CANcardXL", 15},
                                     {"CANcardXLe", 43},  {"PeakUSB", 101},      {"TeqCANSerial", 102},
                                     {"TeqCANTcpIp", 103}};

constexpr const char *kSystems[] = {"Single-BMI",    "Single-BMI-250", "Single-BMI-500",
                                    "Multi-BMI-125", "Multi-BMI",      "Multi-BMI-500"};

const QString kDefaultSerialPort = QStringLiteral("COM1");
const QString kDefaultTcpPort = QStringLiteral("23480");

} // namespace

// Drops every whitespace character, tabs included: " 12 34 " gives "1234".
QString WithoutBlanks(const QString &text)
{
    QString out;
    for (QChar c : text)
        if (!c.isSpace())
            out += c;
    return out;
}

std::optional<double> ParseIniNumber(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    // The C locale is tried first, so "1.5" parses with a dot whatever the system locale; a
    // failure or a non-finite result falls back to ReadNumber.
    const double c = QLocale::c().toDouble(t, &ok);
    if (ok && std::isfinite(c))
        return c;
    return ReadNumber(t);
}

std::optional<std::int16_t> AdapterCodeOfType(const QString &type)
{
    // "peakusb" and "PeakUSB" both give 101.
    const QString upper = type.trimmed().toUpper();
    for (const AdapterName &a : kAdapters)
        if (upper == QString::fromLatin1(a.type).toUpper())
            return a.code;
    return std::nullopt;
}

QString TypeTextOfAdapter(std::int16_t code)
{
    for (const AdapterName &a : kAdapters)
        if (a.code == code)
            return QString::fromLatin1(a.type);
    return QString();
}

std::optional<std::int32_t> SystemTypeOfText(const QString &system)
{
    // Case-sensitive: "multi-bmi" gives nothing.
    for (std::int32_t i = 0; i < 6; ++i)
        if (system == QLatin1String(kSystems[i]))
            return i;
    return std::nullopt;
}

QString SystemTextOfType(std::int32_t systemType)
{
    return systemType >= 0 && systemType < 6 ? QString::fromLatin1(kSystems[systemType]) : QString();
}

TeqFields SplitTeqConnection(const QString &text)
{
    TeqFields f;
    // "COM3,5000,12 34" gives serial "COM3", TCP "5000", phone "12 34"; everything after the
    // second comma, commas included, is the phone.
    const qsizetype first = text.indexOf(QLatin1Char(','));
    if (first < 0) {
        f.serialPort = text;
        return f;
    }
    f.serialPort = text.left(first);
    const qsizetype second = text.indexOf(QLatin1Char(','), first + 1);
    if (second < 0) {
        f.tcpPort = text.mid(first + 1);
        return f;
    }
    f.tcpPort = text.mid(first + 1, second - first - 1);
    f.phone = text.mid(second + 1);
    return f;
}

StoredConfigText ReadStoredConfigText(const QString &iniFile)
{
    StoredConfigText s;
    s.type = ReadIniString(QStringLiteral("CAN_HW"), QStringLiteral("Type"), kUnset, iniFile);
    s.channel = ReadIniString(QStringLiteral("CAN_HW"), QStringLiteral("Channel"), kUnset, iniFile);
    s.teqConnection = ReadIniString(QStringLiteral("CAN_HW"), QStringLiteral("TeqConnection"), kUnset, iniFile);
    s.system = ReadIniString(QStringLiteral("Setup"), QStringLiteral("System"), kUnset, iniFile);
    return s;
}

DecodedConfig DecodeConfig(const StoredConfigText &stored)
{
    DecodedConfig d;

    if (const auto code = isUnset(stored.type) ? std::nullopt : AdapterCodeOfType(stored.type)) {
        d.hardwareType = *code;
        d.typeKnown = true;
    }

    // Only the cards with codes 2, 15 and 43 use a channel: stored 1 gives 0, 2 gives 1, 3 is
    // clamped to 1, 0 to 0, and 1.6 rounds to 2 and gives 1.
    if (d.hardwareType == 2 || d.hardwareType == 15 || d.hardwareType == 43) {
        // The stored channel counts from 1; the cards have two.
        if (const auto v = isUnset(stored.channel) ? std::nullopt : ParseIniNumber(stored.channel))
            d.channel = std::int16_t(std::clamp(std::nearbyint(*v) - 1.0, 0.0, 1.0));
    }

    if (d.hardwareType == 102 || d.hardwareType == 103) {
        TeqFields f;
        if (!isUnset(stored.teqConnection))
            f = SplitTeqConnection(stored.teqConnection);
        // The texts are taken as stored: whether the link can use them is
        // decided where it opens, which names what it cannot use.
        if (d.hardwareType == 102) {
            const QString port = f.serialPort.trimmed();
            d.teqLinkKind = QStringLiteral("Serial");
            // An empty port falls back to COM1 for the serial gateway and 23480 for TCP/IP.
            d.teqPortParam = port.isEmpty() ? kDefaultSerialPort : port;
        } else {
            const QString port = f.tcpPort.trimmed();
            d.teqLinkKind = QStringLiteral("TCPIP");
            d.teqPortParam = port.isEmpty() ? kDefaultTcpPort : port;
            d.teqPhoneNumber = WithoutBlanks(f.phone);
        }
    }

    if (const auto type = isUnset(stored.system) ? std::nullopt : SystemTypeOfText(stored.system)) {
        d.systemType = *type;
        d.systemKnown = true;
    }
    // System types 3, 4 and 5 are the three Multi-BMI entries.
    d.multiBmi = d.systemType >= 3;
    return d;
}

QString GatewayConfigurationError()
{
    if (CanHardwareType != 102 && CanHardwareType != 103)
        return {};
    // The same reading of the values as the link's own.
    const bool serial = TeqLinkKind == QLatin1String("Serial") ||
                        (TeqLinkKind != QLatin1String("TCPIP") && CanHardwareType == 102);
    QString port = TeqPortParam.trimmed();
    if (port.isEmpty())
        port = serial ? kDefaultSerialPort : kDefaultTcpPort;
    const auto fault = [](const char *what, const QString &value) {
        return QStringLiteral("Gateway configuration error: [CAN_HW] TeqConnection, ") + QLatin1String(what) +
               QStringLiteral(" \"") + value + QStringLiteral("\" cannot be used.");
    };
    if (serial)
        return TeqSerialDevice(port) ? QString() : fault("serial port", port);
    if (!TeqTcpPort(port))
        return fault("TCP port", port);
    if (!TeqPhoneNumberValid(TeqPhoneNumber))
        return fault("telephone number", TeqPhoneNumber);
    return {};
}

bool RefuseGatewayConfiguration()
{
    const QString error = GatewayConfigurationError();
    if (error.isEmpty())
        return false;
    LogUserEvent(error);
    MsgBox(error + QStringLiteral("\nThe CAN interface is not opened."), MsgIcon::Error, MsgButtons::Ok);
    return true;
}

void ApplyDecodedConfig(const DecodedConfig &config)
{
    CanHardwareType = config.hardwareType;
    CanChannel = config.channel;
    SystemType = config.systemType;
    MultiBmiSystem = config.multiBmi;
    // For any other adapter the gateway globals keep whatever they held before.
    if (config.hardwareType == 102 || config.hardwareType == 103) {
        TeqLinkKind = config.teqLinkKind;
        TeqPortParam = config.teqPortParam;
        TeqPhoneNumber = config.teqPhoneNumber;
    }
}

DecodedConfig LoadStoredConfig()
{
    const DecodedConfig d = DecodeConfig(ReadStoredConfigText(IniFilePath()));
    ApplyDecodedConfig(d);
    return d;
}

} // namespace tarvo
