#pragma once
// The identity of each BMI and the small value texts built from it: the
// direct identity read (software version, internal revision, multi-battery
// software version, software date, battery ID, battery serial, BMI serial),
// the one-line description of a BMI, the battery's table tag, the names of
// the life-data-memory items and the texts of four coded variables.

#include "core/fixed4.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <functional>

namespace tarvo {

// True when the BMI read last runs software older than version byte 21.
inline bool OldBmiSoftware = false;

// The software version byte from which a BMI counts as current.
constexpr std::uint8_t kFirstCurrentSwVersion = 21;

// The orderly shut-down the identity read runs when the user declines to go
// on with old BMI software. Start-up installs the program's own; until then
// the process ends. It is not expected to return; when it does (tests), the
// read ends as usual.
void SetExitApplicationHandler(std::function<void()> handler);
// Runs that shut-down (the batch identity read asks the same question).
void RunExitApplication();

// Reads the identity of one BMI (number 1..16, 0 in a single-BMI system)
// variable by variable into the identity slots, MbsSwVersion and
// OldBmiSoftware. Holding Esc sets `abort`; nothing more is read once it is
// set. Failures are told in message boxes; a BMI with old software brings a
// Yes/No question, and No ends the program. Marks the link busy while it runs.
void BmiReadIdentity(std::int32_t number, bool &abort);

// " BMI<n> -s/n <serial>, sw <major>.<minor>.<rev> with date dd/mm/yyyy
// -Battery ID <id>, s/n <battery serial> " (on one line).
QString BmiDescription(std::int16_t number);

// The name of the battery's table in the battery databases; empty when the
// BMI has neither battery ID nor serial number.
QString BatteryTag(std::int16_t number);

// The name of life-data-memory item 0..66; "(not defined)" otherwise.
QString LdmItemName(std::int32_t item);

// Replaces the display text of the coded variables 634, 635, 636 and 378;
// other handles leave it alone.
void SpecialValueText(std::int32_t handle, QString &text);

// The "00000" pattern of identity texts: a number with fewer than five
// digits gets leading zeros; other texts stay as they are.
QString PadSerialText(const QString &text);

// Shared by the direct and the batch identity reads.
// The software version byte of a BMI whose version was not read.
constexpr std::uint8_t kUnreadSwVersion = 16;
// The software date of a BMI whose date was not read.
const QDate &BmiNoDate();
// The low byte of a value's whole part.
std::uint8_t ValueLowByte(Fixed4 value);
// A date text "dd/mm/yyyy" read day first; invalid for any other shape.
QDate DayFirstDate(const QString &text);

} // namespace tarvo
