#pragma once
// The acquisition period of the set-up window: whole seconds 0 to 3600 (0:
// samples back to back), shown as "hh:mm:ss" and stored as "Frequency" in
// the [Acquisition] section of the configuration file.

#include <QString>

#include <optional>

namespace tarvo {

constexpr int kAcqPeriodMax = 3600;
constexpr int kAcqPeriodDefault = 3;

// The period a stored "Frequency" gives when the window loads or becomes
// active again: a whole number of 1 to 3600; anything else (0, a negative
// number, more than 3600, a text that is no number) gives 3.
int AcqStoredPeriod(const QString &stored);

// The seconds of a period text typed or pasted into the period box: exactly
// 8 characters, hours (characters 1-2) 0 or 1, minutes (4-5) and seconds
// (7-8) 0 to 59 each, all of them digits, and in all at most 3600;
// characters 3 and 6 are not looked at. Empty for any other text.
std::optional<int> AcqPeriodFromText(const QString &text);

// "hh:mm:ss" of a period.
QString AcqPeriodText(int seconds);

} // namespace tarvo
