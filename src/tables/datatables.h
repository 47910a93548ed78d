#pragma once
// The data-table readouts of the BMI menu and the clearing of the curves.
// Every BMI keeps three OCV-extrapolation tables; each holds an OCV curve of
// 110 points and two sets, HIGH and LOW, of 110 current/voltage pairs. A
// readout selects table n (code 229 + n, no answer), then reads its entries
// one request each and writes one file per BMI visited into the folder of
// table files:
//
//   OCV-EXTP_<n>BATT_SN_<SN>_Date_<yyyy-mm-dd>time<hh-mm>.txt       111 lines
//   CURR-VOLT_OCV_<n>BATT_SN_<SN>_Date_<yyyy-mm-dd>time<hh-mm>.txt  225 lines
//
// They ask nothing and show no wait window: what they leave is their files
// (or, for a failure, one message naming the file).

#include "tables/readoutframe.h"

#include <QStringList>

namespace tarvo {

// The OCV readout of table 2 or 3 (points 111..220 with flag 1).
ReadoutOutcome ReadOcvTable(int table, const QStringList &rootNodeKeys);
// The current/voltage readout of table 1, 2 or 3 (pairs 0..109: HIGH with
// kind 3, then LOW with kind 2, pair after pair).
ReadoutOutcome ReadCurrentsVoltagesTable(int table, const QStringList &rootNodeKeys);
// Sends the clear request 235 to every BMI visited; nothing is awaited, no
// question is asked and no file is written.
ReadoutOutcome ClearAll3Curves(const QStringList &rootNodeKeys);

} // namespace tarvo
