// Fuzz entry point of the number reader and the format patterns: the input
// is a text a user typed or a file held, read in one of several regional
// settings and also used as a number and a date pattern.
//
// Input: byte 0 picks the regional settings, the rest is the text (UTF-8).
//
// Invariants: a number read is finite; when its general text has no
// exponent, that text reads back as the same number; the whole-number
// conversions give a value only within their range.
#include "core/numtext.h"

#include "fuzzcheck.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>
#include <cstdint>
#include <iterator>

using namespace tarvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QLocale locales[] = {
        QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany),
        QLocale(QLocale::Italian, QLocale::Italy),        QLocale(QLocale::French, QLocale::France),
        QLocale(QLocale::English, QLocale::India),        QLocale::c(),
    };
    if (size < 1)
        return 0;
    SetRegionalLocale(locales[data[0] % std::size(locales)]);
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    const std::optional<double> value = ReadNumber(text);
    if (value) {
        FUZZ_CHECK(std::isfinite(*value));
        const QString general = GeneralNumberText(*value);
        if (!general.contains(QLatin1Char('E'))) {
            const std::optional<double> again = ReadNumber(general);
            FUZZ_CHECK(again.has_value());
            FUZZ_CHECK(std::fabs(*again - *value) <= std::fabs(*value) * 1e-14);
        }
        if (const std::optional<std::int16_t> v = ToInt16(*value))
            FUZZ_CHECK(std::fabs(double(*v) - *value) <= 0.5);
        if (const std::optional<std::int32_t> v = ToInt32(*value))
            FUZZ_CHECK(std::fabs(double(*v) - *value) <= 0.5);
        if (const std::optional<std::uint8_t> v = ToByte(*value))
            FUZZ_CHECK(std::fabs(double(*v) - *value) <= 0.5);
        ToInt64(*value);
        if (const std::optional<Fixed4> f = Fixed4::fromDouble(*value))
            GeneralNumberText(*f);
    }
    // The text as a pattern, for a read number and for awkward ones.
    for (const double v : {value.value_or(0.0), -1234567.8915, 0.00005, 1e300})
        FormatPattern(v, text);
    FormatDateTime(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58, 999)), text);
    return 0;
}
