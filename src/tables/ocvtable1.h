#pragma once
// The OCV table 1 report of the BMI menu: one file per BMI visited, in the
// folder of table files, "OCV-EXTP_1BATT_SN_<SN>_Date_<date>time<time>.txt":
// the title, the 110 OCV points, the DELTA points (software version 50 or
// later), the battery block, the 110 internal-resistance points and the
// trailer of charge-integral offsets and end-of-charge knees.
//
// Two transports write the same file. Over the Teq gateway (adapters 102 and
// 103) the 15 battery values and the 10 trailer values go out as two batches
// per BMI, with the wait window counting ten steps per BMI; over the direct
// adapters every value is a request of its own, with the hourglass only, and
// the serial-number line is written also when 374 gives no answer. Table
// points are one request each on both.

#include "tables/readoutframe.h"

#include <QStringList>

namespace tarvo {

// The menu command: the batched transport for adapters 102 and 103, the
// direct one for every other.
ReadoutOutcome ReadOcvTable1(const QStringList &rootNodeKeys);
ReadoutOutcome ReadOcvTable1Direct(const QStringList &rootNodeKeys);
ReadoutOutcome ReadOcvTable1Batched(const QStringList &rootNodeKeys);

// The battery block's line(s) of an answered handle (none for 373 and 374,
// which form the serial number); empty for a handle outside the block.
QStringList Ocv1BatteryLines(std::int16_t handle, Fixed4 value);
// The trailer's label and value lines of an answered handle.
QStringList Ocv1TrailerLines(std::int16_t handle, Fixed4 value);
// "Battery Serial Number= " and the serial in six digits.
QString Ocv1SerialLine(std::int64_t serial);

} // namespace tarvo
