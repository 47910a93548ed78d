/*
 * Converts numbers and dates to and from text under one process-wide locale, which supplies the
 * decimal, group, date and time separators every function here uses. FormatPattern takes a double
 * through toDecimal (15 significant digits as a digit string) and roundDecimal (a half rounded
 * away from zero) and lays the digits into the "0" and "#" placeholders of a pattern.
 * FormatDateTime expands date and time tokens. ReadNumber and the To* functions go the other way,
 * from text or double to checked values that are empty on failure.
 */
#include "core/numtext.h"

#include <QRegularExpression>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace tarvo {

namespace {

// Function-local static: the first call fills it from the system locale, and SetRegionalLocale
// replaces it for every later call.
QLocale &localeSlot()
{
    static QLocale locale = QLocale::system();
    return locale;
}

// The first character of a format that is no letter, space or quote. "dd.MM.yyyy" gives '.', and a
// format with none gives the fallback.
QChar firstSeparator(const QString &format, QChar fallback)
{
    for (QChar c : format) {
        if (!c.isLetter() && !c.isSpace() && c != QLatin1Char('\''))
            return c;
    }
    return fallback;
}

// A decimal number as a digit string: value = 0.d1d2d3... x 10^exponent.
struct Decimal {
    bool negative = false;
    QString digits;   // no leading zeros; empty means zero
    int exponent = 0; // position of the decimal point counted from the left of digits
};

// Example: 123.45 prints as "1.23450000000000e+02", giving mantissa "123450000000000" and exp10 2.
// That becomes digits "12345" with exponent 3, that is 0.12345 x 10^3. Zero, NaN and infinities
// all come back as zero.
Decimal toDecimal(double value)
{
    Decimal d;
    if (value == 0 || !std::isfinite(value))
        return d;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value)); // 15 significant digits
    d.negative = value < 0;
    // buf: D.DDDDDDDDDDDDDDe[+-]XX
    QString mant;
    const char *p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.')
            mant += QLatin1Char(*p);
    const int exp10 = std::atoi(p + 1);
    d.digits = mant;
    d.exponent = exp10 + 1;
    // strip trailing zeros
    while (d.digits.endsWith(QLatin1Char('0')))
        d.digits.chop(1);
    if (d.digits.isEmpty())
        d.negative = false;
    return d;
}

// Integer and fraction digit texts after rounding to `decimals` places, a half
// away from zero.
void roundDecimal(const Decimal &d, int decimals, QString &intPart, QString &fracPart)
{
    // Build the full digit run covering integer part and `decimals` places.
    QString all;
    int pointPos; // number of integer digits in `all`
    // A positive exponent pads with zeros up to the point: digits "5" with exponent 3 give "500".
    // Otherwise zeros go in front: 0.0012 (digits "12", exponent -2) gives "0012" with no integer
    // digits.
    if (d.exponent > 0) {
        all = d.digits.leftJustified(std::max<qsizetype>(d.exponent, d.digits.size()), QLatin1Char('0'));
        pointPos = d.exponent;
    } else {
        all = QString(-d.exponent, QLatin1Char('0')) + d.digits;
        pointPos = 0;
    }
    const int keep = pointPos + decimals;
    // Only the first dropped digit decides, and the run holds the magnitude, so a half goes away
    // from zero. 123.45 with 1 decimal gives keep 4, and digit '5' rounds "1234" up to "1235", so
    // the result is "123" and "5".
    bool roundUp = keep < all.size() && all.at(keep) >= QLatin1Char('5');
    if (keep < all.size())
        all.truncate(std::max(keep, 0));
    else
        all = all.leftJustified(keep, QLatin1Char('0'));
    // A negative count of decimals leaves no digits and no rounding.
    if (keep < 0) {
        all.clear();
        roundUp = false;
    }
    // The carry runs leftwards through nines. 9.96 with 1 decimal turns "99" into "00", then the
    // leading '1' is added and the point moves: the result is "10" and "0".
    if (roundUp) {
        int i = int(all.size()) - 1;
        for (; i >= 0; --i) {
            if (all[i] == QLatin1Char('9')) {
                all[i] = QLatin1Char('0');
            } else {
                all[i] = QChar(all[i].unicode() + 1);
                break;
            }
        }
        if (i < 0) {
            all.prepend(QLatin1Char('1'));
            ++pointPos;
        }
    }
    intPart = all.left(pointPos);
    fracPart = all.mid(pointPos);
    // A zero integer part ends up empty, and callers read empty as zero.
    while (intPart.startsWith(QLatin1Char('0')))
        intPart.remove(0, 1);
}

bool isPlaceholder(QChar c) { return c == QLatin1Char('0') || c == QLatin1Char('#'); }

} // namespace

const QLocale &RegionalLocale() { return localeSlot(); }
void SetRegionalLocale(const QLocale &locale) { localeSlot() = locale; }
QChar RegionalDecimalSeparator() { return localeSlot().decimalPoint().at(0); }
QChar RegionalGroupSeparator() { return localeSlot().groupSeparator().at(0); }
QChar RegionalDateSeparator()
{
    return firstSeparator(localeSlot().dateFormat(QLocale::ShortFormat), QLatin1Char('/'));
}
QChar RegionalTimeSeparator()
{
    return firstSeparator(localeSlot().timeFormat(QLocale::ShortFormat), QLatin1Char(':'));
}

// %.15G gives up to 15 significant digits and switches to exponent form for very large or small
// values. "-0" becomes "0", and the point becomes the regional separator, so 0.1 gives "0,1" under
// a comma locale.
QString GeneralNumberText(double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15G", value);
    QString s = QString::fromLatin1(buf);
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    s.replace(QLatin1Char('.'), RegionalDecimalSeparator());
    return s;
}

QString GeneralNumberText(Fixed4 value)
{
    const std::int64_t units = value.units();
    const bool negative = units < 0;
    // The magnitude is negated in unsigned arithmetic, so even the most negative units value is
    // well defined.
    const std::uint64_t mag = negative ? std::uint64_t(0) - std::uint64_t(units) : std::uint64_t(units);
    QString s = QString::number(mag / Fixed4::Scale);
    // Exact text with trailing zeros dropped: units -12500 give integer 1 and fraction "2500",
    // shown as "-1" plus the separator plus "25".
    std::uint64_t frac = mag % Fixed4::Scale;
    if (frac) {
        QString f = QString::number(frac).rightJustified(4, QLatin1Char('0'));
        while (f.endsWith(QLatin1Char('0')))
            f.chop(1);
        s += RegionalDecimalSeparator() + f;
    }
    return negative ? QLatin1Char('-') + s : s;
}

QString FormatPattern(double value, const QString &pattern)
{
    // Split at the first "." into the integer and the fraction section.
    const qsizetype dot = pattern.indexOf(QLatin1Char('.'));
    QString intSec = dot < 0 ? pattern : pattern.left(dot);
    const QString fracSec = dot < 0 ? QString() : pattern.mid(dot + 1);

    // Prefix and suffix: literal text outside the digit placeholders.
    qsizetype firstPh = -1, lastPh = -1;
    for (qsizetype i = 0; i < intSec.size(); ++i) {
        if (isPlaceholder(intSec[i])) {
            if (firstPh < 0)
                firstPh = i;
            lastPh = i;
        }
    }
    // Literal characters in the fraction section are copied later; only placeholders set the
    // rounding places.
    int decimals = 0;
    for (QChar c : fracSec)
        if (isPlaceholder(c))
            ++decimals;

    // Grouping: a "," between digit placeholders of the integer section.
    bool grouping = false;
    if (firstPh >= 0) {
        for (qsizetype i = firstPh; i < lastPh; ++i)
            if (intSec[i] == QLatin1Char(','))
                grouping = true;
        // The grouping commas are taken out and the placeholder span is found again on the
        // shortened section.
        if (grouping) {
            QString stripped;
            for (qsizetype i = 0; i < intSec.size(); ++i)
                if (!(intSec[i] == QLatin1Char(',') && i > firstPh && i < lastPh))
                    stripped += intSec[i];
            intSec = stripped;
            firstPh = -1;
            for (qsizetype i = 0; i < intSec.size(); ++i)
                if (isPlaceholder(intSec[i])) {
                    if (firstPh < 0)
                        firstPh = i;
                    lastPh = i;
                }
        }
    }

    const Decimal dec = toDecimal(value);
    QString intDigits, fracDigits;
    roundDecimal(dec, decimals, intDigits, fracDigits);
    const bool isZero = intDigits.isEmpty() && !fracDigits.contains(QRegularExpression(QStringLiteral("[1-9]")));
    // The sign is kept only for a rounded non-zero result, so -0.04 with "0.0" gives "0.0", not
    // "-0.0".
    const bool negative = dec.negative && !isZero;

    // Integer section, right to left.
    QString out;
    // With a pattern such as ".00", the integer digits stand before the separator. Without a "."
    // and without placeholders they are dropped.
    if (firstPh < 0) {
        // No digit placeholders before the separator: the integer digits go
        // in front of the fraction (when there is a separator) or nowhere.
        out = intSec;
        if (dot >= 0)
            out += intDigits;
    } else {
        // Minimum integer digits: placeholders from the first "0" on.
        int minDigits = 0;
        bool seenZero = false;
        // In "###0" only the last place is forced, so 0.4 shows as "0". 0.5 rounds to "1".
        for (qsizetype i = firstPh; i <= lastPh; ++i) {
            if (intSec[i] == QLatin1Char('0'))
                seenZero = true;
            if (seenZero && isPlaceholder(intSec[i]))
                ++minDigits;
        }
        QString digits = intDigits;
        if (digits.size() < minDigits)
            digits = digits.rightJustified(minDigits, QLatin1Char('0'));
        // Digits go in as one block with a group separator every three from the right, so 1234567
        // gives "1.234.567" under a dot-grouping locale.
        if (grouping) {
            QString g;
            for (qsizetype i = 0; i < digits.size(); ++i) {
                if (i > 0 && (digits.size() - i) % 3 == 0)
                    g += RegionalGroupSeparator();
                g += digits[i];
            }
            out = intSec.left(firstPh) + g + intSec.mid(lastPh + 1);
        } else {
            // Placeholders are filled right to left. A literal inside the span stays only while
            // digits remain, and surplus digits go in front: 12345 with "0-00" gives "123-45".
            QString body;
            qsizetype di = digits.size();
            for (qsizetype i = lastPh; i >= firstPh; --i) {
                const QChar c = intSec[i];
                if (isPlaceholder(c)) {
                    if (di > 0)
                        body.prepend(digits[--di]);
                } else if (di > 0) {
                    body.prepend(c);
                }
            }
            if (di > 0)
                body.prepend(digits.left(di));
            out = intSec.left(firstPh) + body + intSec.mid(lastPh + 1);
        }
    }

    // Fraction section, left to right; "#" drops trailing zeros.
    if (dot >= 0) {
        // '#' places after the last non-zero digit are left out: 1.5 with "0.0##" gives "1,5",
        // while "0.00#" gives "1,50".
        int lastSignificant = -1;
        for (int i = 0; i < fracDigits.size(); ++i)
            if (fracDigits[i] != QLatin1Char('0'))
                lastSignificant = i;
        QString frac;
        int fi = 0;
        for (QChar c : fracSec) {
            if (c == QLatin1Char('0')) {
                frac += fracDigits.at(fi++);
            } else if (c == QLatin1Char('#')) {
                if (fi <= lastSignificant)
                    frac += fracDigits.at(fi);
                ++fi;
            } else {
                frac += c;
            }
        }
        // A pattern with a "." always gets the separator, even when no fraction digits follow.
        out += RegionalDecimalSeparator() + frac;
    }
    return negative ? QLatin1Char('-') + out : out;
}

// Tokens match without regard to case, and "yyyy" is tried before "yy". "mm" means minutes right
// after "hh" (a ':' in between does not count) and the month otherwise, while "nn" is always
// minutes. "hh:mm" at 9:05 gives "09" and "05" around the regional time separator.
QString FormatDateTime(const QDateTime &when, const QString &pattern)
{
    const QDate date = when.date();
    const QTime time = when.time();
    auto two = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    QString out;
    bool lastWasHour = false;
    qsizetype i = 0;
    auto startsWith = [&](const char *token) {
        return pattern.mid(i, qsizetype(std::strlen(token))).compare(QLatin1String(token), Qt::CaseInsensitive) == 0;
    };
    while (i < pattern.size()) {
        if (startsWith("yyyy")) {
            out += QString::number(date.year()).rightJustified(4, QLatin1Char('0'));
            i += 4;
            lastWasHour = false;
        } else if (startsWith("yy")) {
            out += two(date.year() % 100);
            i += 2;
            lastWasHour = false;
        } else if (startsWith("dd")) {
            out += two(date.day());
            i += 2;
            lastWasHour = false;
        } else if (startsWith("mm")) {
            out += lastWasHour ? two(time.minute()) : two(date.month());
            i += 2;
            lastWasHour = false;
        } else if (startsWith("hh")) {
            out += two(time.hour());
            i += 2;
            lastWasHour = true;
        } else if (startsWith("nn")) {
            out += two(time.minute());
            i += 2;
            lastWasHour = false;
        } else if (startsWith("ss")) {
            out += two(time.second());
            i += 2;
            lastWasHour = false;
        } else if (pattern[i] == QLatin1Char('/')) {
            out += RegionalDateSeparator();
            ++i;
        } else if (pattern[i] == QLatin1Char(':')) {
            out += RegionalTimeSeparator();
            ++i;
        } else {
            out += pattern[i];
            ++i;
        }
    }
    return out;
}

QString ShortDateText(const QDate &date)
{
    return localeSlot().toString(date, QLocale::ShortFormat);
}

// Only an optional sign, digits and at most one regional decimal separator are accepted: no group
// separators, exponents or inner spaces. "-,5" under a comma locale reads as -0.5, a lone "+" is
// rejected, and a digit run too long for a double is rejected too.
std::optional<double> ReadNumber(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const QChar sep = RegionalDecimalSeparator();
    QByteArray ascii;
    qsizetype i = 0;
    if (t[0] == QLatin1Char('-') || t[0] == QLatin1Char('+')) {
        ascii += char(t[0].unicode());
        ++i;
    }
    bool digits = false, point = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            ascii += char(c.unicode());
            digits = true;
        } else if (c == sep && !point) {
            ascii += '.';
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digits)
        return std::nullopt;
    bool ok = false;
    const double v = QString::fromLatin1(ascii).toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

namespace {
// The rounded value is range-checked, with a half going to even under the default rounding mode.
// For a byte, 254.5 gives 254, 255.5 rounds to 256 and is rejected, and -0.4 gives 0.
template <typename T>
std::optional<T> toWhole(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double r = std::nearbyint(value); // half to even
    if (r < double(std::numeric_limits<T>::min()) || r > double(std::numeric_limits<T>::max()))
        return std::nullopt;
    return T(r);
}
} // namespace

std::optional<std::uint8_t> ToByte(double value) { return toWhole<std::uint8_t>(value); }
std::optional<std::int16_t> ToInt16(double value) { return toWhole<std::int16_t>(value); }
std::optional<std::int32_t> ToInt32(double value) { return toWhole<std::int32_t>(value); }
std::optional<std::int64_t> ToInt64(double value)
{
    // The bound is tested before rounding, the same limit Fixed4::fromDouble uses for 64-bit
    // units.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2233720368547e18)
        return std::nullopt;
    return std::int64_t(std::nearbyint(value));
}

// Upper case, with no prefix and no padding: 255 gives "FF".
QString HexDigits(std::uint64_t value)
{
    return QString::number(value, 16).toUpper();
}

} // namespace tarvo
