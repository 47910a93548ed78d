#pragma once
// The texts and numbers the run window shows: elapsed time, samples and size
// written, the estimated duration and the bar of the space used with its
// tooltip. Pure functions of the run's counts, so the window only shows them.
//
// The space limit is in bytes on a removable target and in megabytes on a
// disk. The bar counts units of 10 bytes on a removable target, megabytes
// above 36 MB and kilobytes up to 36 MB; a maximum beyond the range of the
// bar's int is brought into it by dividing value and maximum by the same
// power of ten.

#include "core/fixed4.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <optional>

namespace tarvo {

// "<days> days hh:mm:ss": the calendar days from the start date to today and,
// independently, the hours, minutes and seconds elapsed (hours not reduced
// beside the day count).
QString AcqElapsedText(const QDate &startDate, const QDate &today, std::int64_t elapsedMs);
// The elapsed label before the first update.
QString AcqElapsedInitialText();
// The status label before the first sample.
QString AcqDataStatusInitialText();

// "<n> samples - 12,345 byte" on a removable target, "<n> samples - 1,234.5
// Kb" otherwise.
QString AcqDataStatusText(std::int64_t samples, std::int64_t bytesWritten, bool removable);

// The bar of the space used.
struct AcqSpaceBar {
    int maximum = 0;
    int value = 0;
    QString tooltip;
};
// The bar's maximum for a limit (before any scaling).
std::int64_t AcqSpaceBarMaximum(Fixed4 limit, bool removable);
// The bar for a count of bytes written against the limit.
AcqSpaceBar AcqSpaceUsed(std::int64_t bytesWritten, Fixed4 limit, bool removable);

// The limit in bytes: as it is on a removable target, × 1024 × 1024
// otherwise. In ten-thousandths of a byte would overflow; kept whole.
std::int64_t AcqLimitBytes(Fixed4 limit, bool removable);

// Seconds left until the space is full, as the estimate computes them:
// (limit − written) × (period + time of the first sample) / sample size,
// rounded half to even; empty for a sample size of 0.
std::optional<double> AcqEstimateSeconds(std::int64_t limitBytes, std::int64_t bytesWritten, std::int64_t periodMs,
                                         std::int64_t sampleMs, std::int64_t sampleSize);

} // namespace tarvo
