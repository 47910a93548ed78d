#pragma once
// Display texts of BMI values: the duration helpers used by the value texts
// (and by the acquisition windows for periods and elapsed times). The value
// text itself is clsBMIvar::BuildOutput, defined beside these helpers.

#include <QString>

#include <optional>

namespace tarvo {

// "hh:mm:ss" with hours not wrapped at 24 ("100:00:00"); the seconds are
// rounded half to even, so 59.5 s or more that goes up shows "60". Empty when
// the hours do not fit a 32-bit count of seconds.
std::optional<QString> SecondsToTime24(double seconds);

// "[y year(s) ][d day(s) ]hh:mm:ss", a year counted as 365 days.
QString SecondsToDuration(double seconds);

// "d day(s) hh.mm hh:mm": the day part is always present.
QString HoursToText(double hours);

// The day count of a value in units of two weeks.
QString WeeksToText(double value);

// "[y year(s) ]d day(s)", a year counted as 365 days.
QString DaysToText(double days);

} // namespace tarvo
