#pragma once
// The power-method values file of the BMI menu ("Store power meth. values"):
// for every BMI visited, one line with the state of charge SOC1 at which it
// set its last ten "battery almost empty" warnings (714, the last, to 723,
// the first), in the folder of power-method values files:
//
//   pwr_values_ID_<ID>_SN_<SN>_Date_<yyyy-mm-dd>_<hh-mm>.txt
//
// where ID is the battery ID from the five parts 368 to 372
// ("12X050730.01"). Every read starts from 0, so a value that cannot be read
// writes 000.0 and an ID part 00.

#include "tables/readoutframe.h"

#include <QStringList>

namespace tarvo {

ReadoutOutcome StorePowerMethodValues(const QStringList &rootNodeKeys);

// The ID text of the five parts 368 to 372.
QString PowerFileIdText(const Fixed4 (&parts)[5]);

} // namespace tarvo
