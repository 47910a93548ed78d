/*
 * Turns a raw value read from a BMI into the text shown for it, and writes the duration texts that
 * edit.cpp later reads back. clsBMIvar::BuildOutput picks the path. A composite variable is
 * rendered from its raw value and the parts left in the global MultiPartValue, without scaling.
 * Any other value is first scaled by RawToEng and then rendered by the format keyword in
 * BMIvarFormat, or by BMIvarFormat itself as a FormatPattern pattern when it is no keyword. A
 * conversion that fails gives an empty result instead of text.
 */
#include "model/formats.h"

#include "core/globals.h"
#include "core/numtext.h"
#include "core/utilities.h"
#include "model/bmivar.h"
#include "model/codesets.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tarvo {

namespace {

QString P(double value, const char *pattern)
{
    return FormatPattern(value, QLatin1String(pattern));
}

QString plural(double count, const char *one, const char *many)
{
    // Only counts above 1 take the plural, so 0 and negative counts read as singular.
    return QLatin1String(count > 1 ? many : one);
}

// The 23 software configurations a BMI can be compiled for.
const std::array<const char *, 23> BmiConfigurationNames = {
    "Electric car",
    "Electric car with AC heater",
    "Electric car with DC heater",
    "Electric van",
    "Electric van with DC heater",
    "Electric bus",
    "Electric bus with DC heater",
    "Hybrid bus",
    "Hybrid bus with DC heater",
    "Hybrid car",
    "Stationary storage",
    "Stationary storage with fan control",
    "Multi-BMI electric bus",
    "Multi-BMI hybrid bus",
    "Multi-BMI stationary storage",
    "Electric truck",
    "Multi-BMI electric truck",
    "Industrial vehicle",
    "Electric boat",
    "Railway auxiliary supply",
    "Laboratory test bench",
    "End-of-line test",
    "Customer special",
};

// The 16 configurations of the multi-battery system controller.
const std::array<const char *, 16> MbsConfigurationNames = {
    "MBS standard, CAN 11 bit identifiers",
    "MBS standard, CAN 29 bit identifiers",
    "MBS electric bus, CAN 11 bit identifiers",
    "MBS electric bus, CAN 29 bit identifiers",
    "MBS hybrid bus, CAN 11 bit identifiers",
    "MBS hybrid bus, CAN 29 bit identifiers",
    "MBS stationary storage, CAN 11 bit identifiers",
    "MBS stationary storage, CAN 29 bit identifiers",
    "MBS electric truck, CAN 11 bit identifiers",
    "MBS electric truck, CAN 29 bit identifiers",
    "MBS railway, CAN 11 bit identifiers",
    "MBS railway, CAN 29 bit identifiers",
    "MBS marine, CAN 29 bit identifiers",
    "MBS laboratory test bench",
    "MBS end-of-line test",
    "MBS customer special",
};

// The MBS values are only meaningful from this controller version on.
constexpr std::uint8_t MbsMinVersion = 66;

const QString NotAvail = QStringLiteral("NOT AVAIL");

// Hexadecimal digits of a whole number 0 to 2^32-1 (half to even); empty
// for anything else.
std::optional<QString> unsignedHex(double d)
{
    const auto whole = ToInt64(d);
    if (!whole || *whole < 0 || *whole > 0xFFFFFFFFLL)
        return std::nullopt;
    return HexDigits(std::uint64_t(*whole));
}

std::optional<QString> versionText(double d)
{
    const auto h = unsignedHex(d);
    if (!h)
        return std::nullopt;
    // The first hex digit is the major number. When the rest is a single letter, it is written as
    // its decimal value: 26 (hex 1A) gives "1.10", while 18 (hex 12) gives "1.2".
    QString rest = h->mid(1);
    if (rest.size() == 1 && rest[0] >= QLatin1Char('A') && rest[0] <= QLatin1Char('F'))
        rest = QString::number(rest[0].unicode() - 'A' + 10);
    return h->left(1) + QLatin1Char('.') + rest;
}

std::optional<QString> hexText(double d, std::int16_t type)
{
    // The digits follow the bus width of the type and end in "H"; an unknown type gives an empty
    // text rather than a failure.
    switch (type) {
    case BmiTypeBit:
        return GeneralNumberText(d) + QLatin1Char('H');
    case BmiTypeU8: {
        const auto b = ToByte(d);
        if (!b)
            return std::nullopt;
        return Hex2(*b) + QLatin1Char('H');
    }
    case BmiTypeS16:
    case BmiTypeU16: {
        const auto v = ToInt32(d);
        if (!v)
            return std::nullopt;
        return Hex4(*v) + QLatin1Char('H');
    }
    case BmiTypeS32:
    case BmiTypeU32: {
        const auto f = Fixed4::fromDouble(d);
        if (!f)
            return std::nullopt;
        const auto h = Hex8(*f);
        if (!h)
            return std::nullopt;
        return *h + QLatin1Char('H');
    }
    default:
        return QString();
    }
}

std::optional<QString> warrantyText(double d)
{
    const auto b = ToByte(d);
    if (!b)
        return std::nullopt;
    const QString h = Hex2(*b);
    const QString tail = QStringLiteral("; LDM byte value is hex") + h;
    // Only the byte texts "1A" and "0A" are known; any other byte shows the generic active text
    // without the byte.
    if (h == QLatin1String("1A"))
        return QStringLiteral("WARRANTY NOT ACTIVE") + tail;
    if (h == QLatin1String("0A"))
        return QStringLiteral("WARRANTY ACTIVE ") + tail;
    return QStringLiteral("WARRANTY ACTIVE, info not available from LDM");
}

// The index of a whole value 0 .. count-1, or -1.
int tableIndex(double d, size_t count)
{
    // Fractions, negatives and values past the table's end give -1.
    if (d < 0 || d > double(count - 1) || d != std::trunc(d))
        return -1;
    return int(d);
}

QString bmiConfigurationText(double d)
{
    const int i = tableIndex(d, BmiConfigurationNames.size());
    return QStringLiteral("Configuration: ")
        + (i < 0 ? QStringLiteral("unKnown") : QString::fromLatin1(BmiConfigurationNames[size_t(i)]));
}

std::optional<QString> mbsDateText(double d)
{
    // A value of 0 carries no date.
    if (d == 0)
        return NotAvail;
    const auto v = ToInt32(d);
    if (!v)
        return std::nullopt;
    // In the hex text of the value, the second digit is the month and the last two the day: 799
    // (hex 031F) gives "mm=3 dd=31".
    const QString h = Hex4(*v);
    const int month = h.mid(1, 1).toInt(nullptr, 16);
    const int day = h.right(2).toInt(nullptr, 16);
    return QStringLiteral("mm=") + QString::number(month) + QStringLiteral(" dd=") + QString::number(day);
}

std::optional<QString> mbsBatteryCountText(double d)
{
    if (d > 16)
        return NotAvail;
    const auto b = ToByte(d);
    if (!b)
        return std::nullopt;
    // Only the low four bits of the byte are shown.
    return QString::number(*b & 0x0F);
}

QString mbsConfigurationText(double d)
{
    const int i = tableIndex(d, MbsConfigurationNames.size());
    return i < 0 ? QStringLiteral("configuration unKnown") : QString::fromLatin1(MbsConfigurationNames[size_t(i)]);
}

std::optional<QString> mbsParameterText(double d)
{
    const auto v = ToInt32(d);
    if (!v)
        return std::nullopt;
    const QString h = Hex4(*v);
    QString balancing;
    // The first hex digit selects the balancing mode. The second is 8 or more when its top bit is
    // set, which turns the isolation check on. For example, hex 2800 gives "Balancing only in
    // charge; IsoErrVerification in all=Yes".
    switch (h.mid(0, 1).toInt(nullptr, 16)) {
    case 0: balancing = QStringLiteral("Standard balancing in discharge; "); break;
    case 1: balancing = QStringLiteral("Balancing not active; "); break;
    case 2: balancing = QStringLiteral("Balancing only in charge; "); break;
    case 3: balancing = QStringLiteral("Balancing at bus stop for EV; "); break;
    case 4: balancing = QStringLiteral("Balancing only in discharge; "); break;
    default: balancing = QStringLiteral("Balancing type is UnKnown; "); break;
    }
    const bool isoCheck = h.mid(1, 1).toInt(nullptr, 16) >= 8;
    return balancing + QStringLiteral("IsoErrVerification in all=") + (isoCheck ? QStringLiteral("Yes") : QStringLiteral("No"));
}

// Composite values are built from their own raw value v and the raw values of
// the handles that follow, without scaling.
std::optional<QString> compositeText(std::int32_t handle, Fixed4 raw)
{
    const double v = raw.toDouble();
    const double p1 = MultiPartValue[1].toDouble();
    const double p2 = MultiPartValue[2].toDouble();
    const double p3 = MultiPartValue[3].toDouble();
    const double p4 = MultiPartValue[4].toDouble();
    switch (handle) {
    case 368: { // battery ID
        const QString head = P(v, "00");
        const QString digits = GeneralNumberText(MultiPartValue[1]) + P(p2, "00") + P(p3, "00");
        // A part 0 of 30 gives the "aaXbccdd.ee" form, 80 gives the digits with a one-digit tail,
        // and any other value adds " WRONG ID". For example, 30 with parts 5, 12, 34 and 56 gives
        // "30X51234.56".
        if (v == 30)
            return head + QLatin1Char('X') + digits + QLatin1Char('.') + P(p4, "00");
        if (v == 80)
            return head + digits + P(p4, "0");
        return head + digits + P(p4, "00") + QStringLiteral(" WRONG ID");
    }
    case 373: { // battery serial number
        const auto low = ToByte(v);
        const auto high = ToByte(p1);
        // FormatBmiIndex selects the BatteryIdText entry, so it must lie in 0–15 before the
        // lookup.
        if (!low || !high || FormatBmiIndex < 0 || FormatBmiIndex > 15)
            return std::nullopt;
        // Bytes 18 and 52 give 18·256 + 52 = 4660, shown as "04660"; a battery ID starting with
        // "80" appends "12".
        QString text = P(double(*high) * 256 + double(*low), "00000");
        if (BatteryIdText[size_t(FormatBmiIndex)].left(2) == QLatin1String("80"))
            text += QStringLiteral("12");
        return text;
    }
    case 375: // delivery date
    case 637: // software release date
        return P(v, "00") + QLatin1Char('/') + P(p1, "00") + QLatin1Char('/') + P(p2, "00");
    default:
        return QString();
    }
}

} // namespace

std::optional<QString> SecondsToTime24(double seconds)
{
    if (!std::isfinite(seconds))
        return std::nullopt;
    // Hours are truncated toward zero and must fit 32 bits, as must their seconds, before the rest
    // is split. For example, 3725 s gives 1 h, 1 min and 5 s, "01:01:05".
    const double hours = std::trunc(seconds / 3600);
    if (hours < double(std::numeric_limits<std::int32_t>::min()) || hours > double(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    const std::int64_t hourSeconds = std::int64_t(hours) * 3600;
    if (hourSeconds < std::numeric_limits<std::int32_t>::min() || hourSeconds > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    const double minutes = std::trunc((seconds - double(hourSeconds)) / 60);
    const auto secs = ToInt32(seconds - double(hourSeconds) - minutes * 60);
    if (!secs)
        return std::nullopt;
    return P(hours, "00") + QLatin1Char(':') + P(minutes, "00") + QLatin1Char(':') + P(*secs, "00");
}

QString SecondsToDuration(double seconds)
{
    constexpr double Year = 365.0 * 86400;
    // A year counts 365 days; 31626061 s gives 1 year, 1 day and 3661 s, "1 year 1 day 01:01:01".
    // Zero years or days are left out.
    const double years = std::trunc(seconds / Year);
    double rest = seconds - years * Year;
    const double days = std::trunc(rest / 86400);
    rest -= days * 86400;
    const double hours = std::trunc(rest / 3600);
    rest -= hours * 3600;
    const double minutes = std::trunc(rest / 60);
    rest -= minutes * 60;
    QString text = P(hours, "00") + QLatin1Char(':') + P(minutes, "00") + QLatin1Char(':') + P(rest, "00");
    if (days != 0)
        text = GeneralNumberText(days) + plural(days, " day ", " days ") + text;
    if (years != 0)
        text = GeneralNumberText(years) + plural(years, " year ", " years ") + text;
    return text;
}

QString HoursToText(double hours)
{
    // 50.5 hours give 2 days, 2 hours and 30 minutes, "2 days 02.30 hh:mm"; HoursToEditText reads
    // back this plain ".".
    const double days = std::trunc(hours / 24);
    const double h = std::trunc(hours - days * 24);
    const double m = std::trunc((hours - days * 24 - h) * 60);
    return GeneralNumberText(days) + plural(days, " day ", " days ") + P(h, "00") + QLatin1Char('.') + P(m, "00")
        + QStringLiteral(" hh:mm");
}

// The reverse of WeeksTextToValue: a value of 2 shows as 28.
QString WeeksToText(double value) { return GeneralNumberText(value * 14); }

QString DaysToText(double days)
{
    // 400 days give 1 year and 35 days, "1 year 35 days".
    const double years = std::trunc(days / 365);
    const double d = std::trunc(days - years * 365);
    QString text = GeneralNumberText(d) + plural(d, " day", " days");
    if (years != 0)
        text = GeneralNumberText(years) + plural(years, " year ", " years ") + text;
    return text;
}

std::optional<QString> clsBMIvar::BuildOutput(Fixed4 raw) const
{
    // Composites bypass both RawToEng and the format keywords.
    if (BMIvarNhandle > 0)
        return compositeText(BMIvarHandle, raw);

    double d = raw.toDouble();
    if (!RawToEng(d))
        return std::nullopt;

    const QString &f = BMIvarFormat;
    auto is = [&f](const char *keyword) { return f == QLatin1String(keyword); };
    // The two-state formats show the first text for exactly 0 and the second for any other value.
    auto choose = [d](const char *zero, const char *other) { return QString::fromLatin1(d == 0 ? zero : other); };

    if (f.isEmpty())
        return GeneralNumberText(d);
    if (is("BOOL"))
        return choose("FALSE", "TRUE");
    if (is("ONOFF"))
        return choose("OFF", "ON");
    if (is("OPENCLOSE"))
        return choose("OPEN", "CLOSE");
    if (is("NORMEM"))
        return choose("NORMAL", "EMERGENCY");
    if (is("FAULTNORM"))
        return choose("", "FAULT");
    if (is("DISOPEN"))
        return DisconnectionReasonText(d);
    if (is("NO32767"))
        return (d == -32767 || d == 32767 || d == -3276.7 || d == 3276.7) ? NotAvail : GeneralNumberText(d);
    if (is("NO32768"))
        return (d == -32768 || d == 32768 || d == -327.68 || d == 327.68) ? NotAvail : GeneralNumberText(d);
    if (is("TIME24"))
        return SecondsToTime24(d);
    if (is("SECONDS"))
        return SecondsToDuration(d);
    if (is("HOURS"))
        return HoursToText(d);
    if (is("WEEKS"))
        return WeeksToText(d);
    if (is("DAYS"))
        return DaysToText(d);
    if (is("ONLY DAYS"))
        return GeneralNumberText(d);
    if (is("HEX"))
        return hexText(d, BMIvarType);
    if (is("DECtoHEX"))
        return unsignedHex(d);
    if (is("."))
        return versionText(d);
    if (is("WARRANT"))
        return warrantyText(d);
    if (is("BMI_COMPIL"))
        return bmiConfigurationText(d);
    if (is("BMI_COMPIL_APPL")) {
        if (d == 0)
            return QStringLiteral("Pure Eletric Application");
        if (d == 1)
            return QStringLiteral("Hybrid Application");
        return QStringLiteral("Generic application non defined");
    }
    // The MBS formats show NOT AVAIL on a controller version below MbsMinVersion, whatever their
    // value.
    const bool mbsKeyword = is("WORD_DATE") || is("MBS_NBAT_EXP") || is("MBS_COMPIL") || is("MBS_PARAM");
    if (mbsKeyword && MbsSwVersion < MbsMinVersion)
        return NotAvail;
    if (is("WORD_DATE"))
        return mbsDateText(d);
    if (is("MBS_NBAT_EXP"))
        return mbsBatteryCountText(d);
    if (is("MBS_COMPIL"))
        return mbsConfigurationText(d);
    if (is("MBS_PARAM"))
        return mbsParameterText(d);
    // A format that matches no keyword is used as a FormatPattern pattern itself.
    return FormatPattern(d, f);
}

} // namespace tarvo
