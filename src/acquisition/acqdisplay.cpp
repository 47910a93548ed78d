/*
 * Turns the run's counters into the run window's texts, bar values and duration estimate; nothing
 * is kept between calls.
 */
#include "acquisition/acqdisplay.h"

#include "core/numtext.h"
#include "model/formats.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvo {

namespace {

// Above this many megabytes the bar counts megabytes, up to it kilobytes.
constexpr std::int64_t kKilobyteBarLimitMb = 36;
// A removable target's bar counts units of this many bytes.
constexpr std::int64_t kRemovableBarUnit = 10;
constexpr std::int64_t kMegabyte = 1024 * 1024;

// Patterns for FormatPattern: grouped whole bytes such as 12,345, and kilobytes with one decimal
// such as 1,234.5.
const QString kBytePattern = QStringLiteral("#,#,#,#0");
const QString kKilobytePattern = QStringLiteral("#,#,#0.0");

// A whole number, a half to the even neighbour.
std::int64_t roundEven(double v) { return std::int64_t(std::nearbyint(v)); }

double kilobytes(std::int64_t bytes) { return double(bytes) / 1024.0; }

// The power of ten that brings the maximum into the bar's range.
std::int64_t barScale(std::int64_t maximum)
{
    // A maximum of 5,000,000,000 needs scale 10 and becomes 500,000,000.
    std::int64_t scale = 1;
    while (maximum / scale > std::numeric_limits<int>::max())
        scale *= 10;
    return scale;
}

} // namespace

// Days come from the calendar and the clock part from elapsedMs cut to whole seconds. A run from
// 23:00 to 01:00 shows 1 day and two hours.
QString AcqElapsedText(const QDate &startDate, const QDate &today, std::int64_t elapsedMs)
{
    const qint64 days = startDate.daysTo(today);
    const std::int64_t seconds = elapsedMs / 1000;
    return QString::number(days) + QStringLiteral(" days ") + SecondsToTime24(double(seconds)).value_or(QString());
}

QString AcqElapsedInitialText() { return QStringLiteral("0 days, 00:00:00"); }

QString AcqDataStatusInitialText() { return QStringLiteral("0 samples - 0 Kb"); }

QString AcqDataStatusText(std::int64_t samples, std::int64_t bytesWritten, bool removable)
{
    const QString count = QString::number(samples) + QStringLiteral(" samples - ");
    if (removable)
        return count + FormatPattern(double(bytesWritten), kBytePattern) + QStringLiteral(" byte");
    return count + FormatPattern(kilobytes(bytesWritten), kKilobytePattern) + QStringLiteral(" Kb");
}

std::int64_t AcqLimitBytes(Fixed4 limit, bool removable)
{
    if (removable)
        return limit.truncated();
    // On a removable target the fraction of a byte is dropped. Otherwise the product is formed in
    // 128 bits, so it cannot overflow before the division; 2.5 MB gives 2,621,440 bytes.
    return std::int64_t((static_cast<__int128>(limit.units()) * kMegabyte) / Fixed4::Scale);
}

std::int64_t AcqSpaceBarMaximum(Fixed4 limit, bool removable)
{
    if (removable)
        return roundEven(limit.toDouble() / double(kRemovableBarUnit));
    // nearbyint() rounds a half to the even neighbour under the default rounding mode: 2.5 gives 2
    // and 3.5 gives 4.
    const std::int64_t whole = roundEven(limit.toDouble());
    // 20 MB gives a maximum of 20,480 kilobytes, and 100 MB gives 100 megabytes. A limit of
    // exactly 36 still counts in kilobytes.
    return limit > Fixed4(int(kKilobyteBarLimitMb)) ? whole : whole * 1024;
}

AcqSpaceBar AcqSpaceUsed(std::int64_t bytesWritten, Fixed4 limit, bool removable)
{
    AcqSpaceBar bar;
    const std::int64_t maximum = AcqSpaceBarMaximum(limit, removable);
    std::int64_t value = 0;
    if (removable) {
        value = roundEven(double(bytesWritten) / double(kRemovableBarUnit));
        bar.tooltip = FormatPattern(double(bytesWritten), kBytePattern) + QStringLiteral(" byte of ") +
                      FormatPattern(limit.toDouble(), kBytePattern) + QStringLiteral(" byte");
    } else {
        const double kb = kilobytes(bytesWritten);
        // The value uses the same unit as the maximum chosen above, so the bar and the limit
        // agree.
        value = limit > Fixed4(int(kKilobyteBarLimitMb)) ? roundEven(kb / 1024.0) : roundEven(kb);
        bar.tooltip = FormatPattern(kb, kKilobytePattern) + QStringLiteral(" Kb of ") + GeneralNumberText(limit) +
                      QStringLiteral(" Mb");
    }
    // A negative maximum is treated as 0. The clamp keeps the value inside the bar even when more
    // was written than the limit.
    const std::int64_t scale = barScale(std::max<std::int64_t>(maximum, 0));
    bar.maximum = int(std::max<std::int64_t>(maximum, 0) / scale);
    bar.value = int(std::clamp<std::int64_t>(value / scale, 0, bar.maximum));
    return bar;
}

std::optional<double> AcqEstimateSeconds(std::int64_t limitBytes, std::int64_t bytesWritten, std::int64_t periodMs,
                                         std::int64_t sampleMs, std::int64_t sampleSize)
{
    if (sampleSize <= 0)
        return std::nullopt;
    const double remaining = double(limitBytes - bytesWritten);
    const double sampleTime = double(periodMs + sampleMs);
    // With 1,000,000 bytes left, 3,000 + 500 ms per sample and 100 bytes per sample, the result is
    // 35,000 seconds. More written than the limit gives a negative result.
    return std::nearbyint(remaining * sampleTime / double(sampleSize) / 1000.0);
}

} // namespace tarvo
