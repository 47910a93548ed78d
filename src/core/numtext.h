#pragma once
// Number and date texts as the program writes them everywhere: the general
// number text, the format-pattern language, date/time patterns with their own
// token rules, reading numbers in the regional format, and the whole-number
// conversions (half to even, with a range error).

#include "core/fixed4.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>

namespace tarvo {

// The application-wide "regional settings". QLocale::system() until set.
const QLocale &RegionalLocale();
void SetRegionalLocale(const QLocale &locale);
QChar RegionalDecimalSeparator();
QChar RegionalGroupSeparator();
QChar RegionalDateSeparator();
QChar RegionalTimeSeparator();

// printf("%.15G") with the regional decimal separator.
QString GeneralNumberText(double value);
// All integer digits, at most four decimals with trailing zeros dropped.
QString GeneralNumberText(Fixed4 value);

// Renders a number with a pattern ("#0.0", "00000", "#,##0.00", "00 000").
// Rounds a half away from zero.
QString FormatPattern(double value, const QString &pattern);
// Renders a date/time with a pattern ("hh:nn:ss", "dd/mm/yyyy", "yyyymmdd_HHmmss").
QString FormatDateTime(const QDateTime &when, const QString &pattern);
// The platform's short date text of a date.
QString ShortDateText(const QDate &date);

// Reads a number written in the regional format: optional sign, digits, the
// regional decimal separator; surrounding blanks ignored. Empty on failure.
std::optional<double> ReadNumber(const QString &text);

// Whole-number conversions: round a half to the even neighbour and refuse
// values outside the target range.
std::optional<std::uint8_t> ToByte(double value);
std::optional<std::int16_t> ToInt16(double value);
std::optional<std::int32_t> ToInt32(double value);
std::optional<std::int64_t> ToInt64(double value);

// Hexadecimal digits (upper case, no leading zeros) of a whole number.
QString HexDigits(std::uint64_t value);

} // namespace tarvo
