#pragma once
// The record writers of the two battery databases and the vehicle data they
// put into every record.
//
// A writer fills a new record of a battery table from one BMI: the fixed
// columns by name (time, vehicle data, battery state, for the battery-data
// table also the computer name), and the variable columns by position from
// its column list: item k of colDatabaseV20Vars goes to field k + 6, item k
// of colBatteryDataVars to field k + 8; items past the last column are read
// and dropped. A failed read puts the bracketed text of its error kind into
// the field; a text the column cannot take leaves the field empty. The
// caller opens the record, sets Date_ACQ (and Selection), calls the writer
// and saves the record.
//
// The "Multi" writers read through Teq gateway batches of at most 30
// requests, never splitting the requests of one composite item.

#include "storage/dbengine.h"

#include <QString>

#include <array>
#include <cstdint>

namespace tarvo {

// ---- Vehicle data, filled by the callers of the vehicle data dialog ----------

// Who shows the dialog: "STORE_BATTERY_DATA", "STORE_DATABASE" or "SAVE_LDM".
inline QString CustomerDataCaller;
inline QString VehicleAppType;
inline QString VehicleId;
inline QString VehicleKm;
inline QString CustomerComment;
inline QString KmLabel;
// "NORMAL" or "FAULT" per BMI index (0 to 16).
inline std::array<QString, 17> BatteryStateText{};
// The computer's name, up to its first "."; set by the automatic store.
inline QString ComputerName;

// The application type text of option 0 to 4; empty for other numbers.
QString AppTypeText(int option);

// The BMI index a slot reads (slot - 1, 0 for slot 0).
std::int16_t SlotBmiIndex(std::int16_t numBmi);

// The most requests one gateway batch carries.
constexpr int kBatchMaxRequests = 30;

void WriteTabellaDatabase(DbRecord &record, std::int16_t numBmi);
void WriteTabellaDatabaseMulti(DbRecord &record, std::int16_t numBmi);
void WriteTabella(DbRecord &record, std::int16_t numBmi);
void WriteTabellaMulti(DbRecord &record, std::int16_t numBmi);

// The day-stamp text of an error-stack place: empty after an empty fault
// name; "NOT AVAIL" for stamp 65535 or an unread day counter; else today
// moved back by (counter - stamp) days, as "dd/MM/yy".
QString ErrorStampText(const QString &lastFaultName, std::int64_t stamp, const std::int32_t *dayCounter,
                       const QDate &today);

} // namespace tarvo
