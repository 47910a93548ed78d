// The life-data page variable list (colLifeData, page key LIFEDATA): 44 rows.
// Texts are kept letter for letter, blanks at their ends and misspellings
// included. Read level 0 on every row; the service password on 425, 417 and
// 382 only; no composites.
#include "dictionary/datapool.h"
#include "dictionary/rows.h"

namespace tarvo {

// handle, name, type, read, write, unit, divTo, mulTo, lower, upper, format,
// password, nhandle, tooltip
static const dict::VarRow rows[] = {
    {421, "Temp. sensor 1 max", 6, 0, 2, "°C", 10, 0, 0, 4000, "", false, 0, "Temp. sensor 1 max"},
    {422, "Temp. sensor 2 max", 6, 0, 2, "°C", 10, 0, 0, 4000, "", false, 0, "Temp. sensor 2 max"},
    {339, "Temp. BMS max (stored in BMI's EEPROM, not in flange)", 2, 0, 1, "°C", 0, 0, 0, 255, "", false, 0, "Temp, in BMS electronic of BMI, max"},
    {423, "Current discharge max", 6, 0, 2, "A", 10, 0, 0, 3000, "", false, 0, "Current discharge max"},
    {424, "Battery voltage min", 6, 0, 2, "V", 10, 0, 0, 6000, "", false, 0, "Battery voltage min"},
    {425, "First internal Iso Error", 6, 0, 1, "Days", 0, 0, 0, 65535, "ONLY DAYS", true, 0, "First internal Iso Error"},
    {418, "Cyles at full nameplate capacity", 6, 0, 2, "", 0, 0, 0, 65535, "", false, 0, "Kept for compatibility - at 100% Nameplate capacity"},
    {817, "Cyles at 80% nameplate capacity", 6, 0, -1, "", 80, 100, 0, 65535, "#0", false, 0, "Execute an Ignition Key cycle to update, in case cycles changed with TM"},
    {401, "Cum cap.(Uch < Ubat < Ufch)", 6, 0, 2, "Ah", 0, 0, 0, 65535, "", false, 0, "Cumulated capacity with cell voltage between 2.70V and 2.85V"},
    {402, "Cum cap.(Ufch < Ubat < Uregen)", 6, 0, 2, "Ah", 0, 0, 0, 65535, "", false, 0, "Cumulated capacity with cell voltage between 2.85V and 3.10V"},
    {384, "Number of BMI changes", 2, 0, 2, "", 0, 0, 0, 255, "", false, 0, "Number of BMI changes"},
    {409, "Number of end of charge detections", 6, 0, 2, "", 0, 0, 0, 65535, "", false, 0, "Number of end of charge detections"},
    {411, "Number of end of Second charge detections", 6, 0, 2, "", 0, 0, 0, 65535, "", false, 0, "Number of end of Second charge detections"},
    {426, "Number of regen braking", 6, 0, 2, "", 0, 10, 0, 65535, "", false, 0, "Number of regen braking"},
    {420, "Cumulated operating time", 6, 0, 2, "Days", 0, 0, 0, 65535, "ONLY DAYS", false, 0, "Cumulated operating time"},
    {408, "Thermal cycles", 2, 0, 2, "", 0, 0, 0, 255, "", false, 0, "Thermal cycles"},
    {417, "N° of failed cells per string (<- OCV at 80% after depolarization)", 2, 0, 1, "", 0, 0, 0, 40, "", true, 0, "using OCV measured at 80% after depol. with DC heater"},
    {382, "N° of failed cells per string (<- OCV during charge with simultaneous eqz)", 2, 0, 1, "", 0, 0, 0, 40, "", true, 0, "using OCV measured each 1% of charge"},
    {390, "Date of first cell failure", 2, 0, 2, "Days", 0, 0, 0, 255, "WEEKS", false, 0, "Date of first cell failure"},
    {391, "Date of second cell failure", 2, 0, 2, "Days", 0, 0, 0, 255, "WEEKS", false, 0, "Date of second cell failure"},
    {392, "Date of third cell failure", 2, 0, 2, "Days", 0, 0, 0, 255, "WEEKS", false, 0, "Date of third cell failure"},
    {393, "Date of fourth cell failure", 2, 0, 2, "Days", 0, 0, 0, 255, "WEEKS", false, 0, "Date of fourth cell failure"},
    {394, "Date of fifth cell failure", 2, 0, 2, "Days", 0, 0, 0, 255, "WEEKS", false, 0, "Date of fifth cell failure"},
    {395, "Date of sixth cell failure", 2, 0, 2, "Days", 0, 0, 0, 255, "WEEKS", false, 0, "Date of sixth cell failure"},
    {396, "Date of seventh cell failure", 2, 0, 2, "Days", 0, 0, 0, 255, "WEEKS", false, 0, "Date of seventh cell failure"},
    {397, "Date of eighth cell failure", 2, 0, 2, "Days", 0, 0, 0, 255, "WEEKS", false, 0, "Date of eighth cell failure"},
    {398, "Date of ninth cell failure", 2, 0, 2, "Days", 0, 0, 0, 255, "WEEKS", false, 0, "Date of ninth cell failure"},
    {399, "Date of tenth cell failure", 2, 0, 2, "Days", 0, 0, 0, 255, "WEEKS", false, 0, "Date of tenth cell failure"},
    {388, "Warranty status", 2, 0, -1, "", 0, 0, 0, 255, "WARRANT", false, 0, "has been lost warranty due to long time with high delta failed cell?"},
    {813, "Usage below 20% SOC counter", 6, 0, 2, "", 0, 0, 0, 65535, "", false, 0, "n° of time with SOC below 20% coming from SOC above 30%"},
    {419, "Usage below 10% SOC counter", 6, 0, 2, "", 0, 0, 0, 65535, "", false, 0, "n° of time with SOC below 10% coming from SOC above 20%"},
    {413, "Usage below 3% SOC counter", 6, 0, 2, "", 0, 0, 0, 65535, "", false, 0, "n° of time with SOC below 3% coming from SOC above 10%"},
    {769, "SOCeoc - SOCknee last stored", 4, 0, -1, "%", 0, 0, 0, 255, "#0.00", false, 0, "aging rating of the battery (EOC - OCVknee)"},
    {770, "SOCeoc - SOCknee last stored - 1", 4, 0, -1, "%", 0, 0, 0, 255, "#0.00", false, 0, "aging rating of the battery (EOC - OCVknee)"},
    {771, "SOCeoc - SOCknee last stored - 2", 4, 0, -1, "%", 0, 0, 0, 255, "#0.00", false, 0, "aging rating of the battery (EOC - OCVknee)"},
    {772, "SOCeoc - SOCknee last stored - 3", 4, 0, -1, "%", 0, 0, 0, 255, "#0.00", false, 0, "aging rating of the battery (EOC - OCVknee)"},
    {773, "SOCeoc - SOCknee last stored - 4", 4, 0, -1, "%", 0, 0, 0, 255, "#0.00", false, 0, "aging rating of the battery (EOC - OCVknee)"},
    {814, "How many times above CurrMaxRegen in discharge (long) OSS:InBMInotLDM", 6, 0, 2, "", 0, 0, 0, 65535, "", false, 0, "In BMI's EEPROM"},
    {815, "How many times above VoltMaxRegen in discharge (long) OSS:InBMInotLDM", 6, 0, 2, "", 0, 0, 0, 65535, "", false, 0, "In BMI's EEPROM"},
    {414, "Last reset: automatically done=>0; manually done=>1 (stored in LDM)", 2, 0, -1, "", 0, 0, 0, 1, "", false, 0, "Manual Reasons= TM, pin2, pin10procedure"},
    {485, "Communication frames exchanged properly", 10, 0, -1, "", 0, 0, 0, 4294967295, "", false, 0, "DPH_RDW_LDM_DATAOK_CNT - Counter of communication frame exchanged properly"},
    {489, "Communication frames with reading error", 10, 0, -1, "", 0, 0, 0, 4294967295, "", false, 0, "DPH_RDW_LDM_READ_ERROR_CNT - Counter of communication frame with reading error"},
    {490, "Communication frames with writing error", 10, 0, -1, "", 0, 0, 0, 4294967295, "", false, 0, "DPH_RDW_LDM_WRITE_ERROR_CNT - Counter of communication frame with writing error"},
    {354, "N° of communication error with the flange", 6, 0, 1, "", 0, 0, 0, 65535, "", false, 0, "DPH_NTW_LDM_ERR_COUNTER - updated every 5 minute, stored in EEPROM, kept at BMI reset"},
};

// Stops the build if the row count moves away from 44. Write level is 1 on 339, 425, 417, 382 and
// 354. It is -1 on 817, 388, 769 to 773, 414, 485, 489 and 490, and 2 on the other 28 rows. The
// only nonzero mulTo values are on 817 (divTo 80, mulTo 100) and 426 (mulTo 10). divTo 10 appears
// only on the maxima and minimum 421 to 424.
static_assert(sizeof(rows) / sizeof(rows[0]) == 44, "colLifeData holds 44 rows");

// Fills colLifeData, which InitDataPool creates just before the fillers run. colLifeData is
// dereferenced without a check, so this must not run while it is null. Formats are "ONLY DAYS" on
// 425 and 420, "WEEKS" on the ten cell-failure dates 390 to 399, "WARRANT" on 388, "#0.00" on the
// five stored SOC differences 769 to 773, and "#0" on 817. Most other rows have an empty format.
void LoadLifeDataVars()
{
    // The three frame counters 485, 489 and 490 are the only rows of type 10 here. Their upper
    // bound is 4294967295, which is 2^32 - 1. The two failed-cell counts 417 and 382 are capped at
    // 40, row 414 at 1, and the byte-wide rows of type 2 mostly at 255. Handles in the table are
    // not sorted (421 comes before 339), so nothing here depends on handle order.
    dict::AppendRows(*colLifeData, rows);
}

} // namespace tarvo
