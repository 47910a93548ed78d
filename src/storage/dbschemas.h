#pragma once
// The battery tables of the two databases: one table per battery, named by
// its tag, with the fixed columns and then the variable columns that the
// record writers fill by position from the column lists. The column order is
// part of the stored format. Both tables have the primary key "TimeIndex"
// over (Time_ACQ, Date_ACQ, Batt_ID).
//
// Cap_fullcharg (capacity at full charge, a number of Ah or an error text)
// is a DOUBLE column in both tables, like Nameplate_Cap beside it.

#include "storage/dbengine.h"

#include <QString>

#include <vector>

namespace tarvo {

// The 59 columns of a service-database table (TarvoDatabase_V20).
const std::vector<DbColumn> &ServiceDbColumns();
// The 136 columns of a battery-data table (BatteryData).
const std::vector<DbColumn> &BatteryDataColumns();

// Why a battery tag cannot name a table, or an empty text when it can: it
// must have 1 to 64 characters, survive a UTF-8 round trip, hold no control,
// format (U+FEFF among them), surrogate or unassigned character and none of
// " ` [ ] !, have no leading blank, and must not begin with "sqlite_". Tags come from the
// BMIs, so they are checked before they reach the engine.
QString TableNameProblem(const QString &tag);

// Create the named table in the open database; on a refused name or an engine
// failure they show "Errore non contemplato : " with the reason and answer
// false (no table is made).
bool creaTabellaDatabase(DbDatabase &db, const QString &nomeTabella);
bool creaTabella(DbDatabase &db, const QString &nomeTabella);

} // namespace tarvo
