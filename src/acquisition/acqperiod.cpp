/*
 * Reads a period from the stored setting or from the period box, and formats one back as text.
 */
#include "acquisition/acqperiod.h"

#include "model/formats.h"

namespace tarvo {

namespace {

// Two digits at `pos`; empty when they are not both digits.
std::optional<int> twoDigits(const QString &text, int pos)
{
    // QChar::isDigit() also accepts digits of other scripts, so the test against '9' keeps only
    // ASCII 0-9. The caller must make sure pos + 1 is in range.
    const QChar a = text.at(pos), b = text.at(pos + 1);
    if (!a.isDigit() || !b.isDigit() || a.unicode() > '9' || b.unicode() > '9')
        return std::nullopt;
    return (a.unicode() - '0') * 10 + (b.unicode() - '0');
}

} // namespace

int AcqStoredPeriod(const QString &stored)
{
    bool ok = false;
    const int seconds = stored.trimmed().toInt(&ok);
    if (!ok || seconds < 1 || seconds > kAcqPeriodMax)
        return kAcqPeriodDefault;
    return seconds;
}

std::optional<int> AcqPeriodFromText(const QString &text)
{
    if (text.size() != 8)
        return std::nullopt;
    const auto hours = twoDigits(text, 0);
    const auto minutes = twoDigits(text, 3);
    const auto seconds = twoDigits(text, 6);
    // "01:00:01" passes these tests but is 3,601 seconds, so it is refused below.
    if (!hours || !minutes || !seconds || *hours > 1 || *minutes > 59 || *seconds > 59)
        return std::nullopt;
    const int total = *hours * 3600 + *minutes * 60 + *seconds;
    if (total > kAcqPeriodMax)
        return std::nullopt;
    return total;
}

QString AcqPeriodText(int seconds)
{
    return SecondsToTime24(seconds).value_or(QString());
}

} // namespace tarvo
