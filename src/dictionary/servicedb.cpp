// The column list of the service database TarvoDatabase_V20.mdb:
// 46 definitions; item k fills the table field at position k + 6.
// The rows stand in list order, which decides the database column each one fills.
// Row fields: handle, name, type, read, write, unit, divTo, mulTo, lower,
// upper, format, password, nhandle, tooltip. Tooltip, unit, levels and range
// are not used by any reader of this list and keep the class defaults. The
// service-password flag is on for 425.

#include "dictionary/datapool.h"
#include "dictionary/rows.h"

namespace tarvo {

static const dict::VarRow rows[] = {
    // 1: H0351 -> `Batt_Addr` (Long)
    {351, "Battery address", 2, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 2: H0368 -> `Batt_ID` (Text 35)
    {368, "Battery ID", 2, -1, -1, "", 0, 0, 0, 0, "", false, 4, ""},
    // 3: H0373 -> `Battery_SN` (Long)
    {373, "Battery serial number", 2, -1, -1, "", 0, 0, 0, 0, "", false, 1, ""},
    // 4: H0375 -> `Date_of_first_charge` (Date)
    {375, "Delivery date", 2, -1, -1, "", 0, 0, 0, 0, "", false, 2, ""},
    // 5: H0378 -> `Charg_Ver` (Text 10)
    {378, "Charger version", 2, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 6: H0379 -> `DC_DC_act` (Text 5)
    {379, "DC/DC function active", 2, -1, -1, "", 0, 0, 0, 0, "BOOL", false, 0, ""},
    // 7: H0350 -> `BMI_S_N` (Long)
    {350, "BMI serial number", 6, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 8: H0637 -> `BMI_SW_rel` (Date)
    {637, "BMI SW Release Date", 2, -1, -1, "", 0, 0, 0, 0, "", false, 2, ""},
    // 9: H0317 -> `BMI_SW_ver` (Integer)
    {317, "BMI SW Version", 2, -1, -1, "", 0, 0, 0, 0, ".", false, 0, ""},
    // 10: H0403 -> `Cap_fullcharg`
    {403, "Capacity fullcharged", 2, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 11: H0421 -> `T_sens_1_max` (Double)
    {421, "Temp. sensor 1 max", 6, -1, -1, "", 10, 0, 0, 0, "", false, 0, ""},
    // 12: H0422 -> `T_sens_2_max` (Double)
    {422, "Temp. sensor 2 max", 6, -1, -1, "", 10, 0, 0, 0, "", false, 0, ""},
    // 13: H0423 -> `I_disch_max` (Double)
    {423, "Current discharge max", 6, -1, -1, "", 10, 0, 0, 0, "", false, 0, ""},
    // 14: H0424 -> `Batt_V_min` (Double)
    {424, "Battery voltage min", 6, -1, -1, "", 10, 0, 0, 0, "", false, 0, ""},
    // 15: H0425 -> `First_int_iso_err` (Text 20)
    {425, "First internal Iso Error", 6, -1, -1, "", 0, 0, 0, 0, "ONLY DAYS", true, 0, ""},
    // 16: H0418 -> `Rated_cycles` (Long)
    {418, "Cyles at Nameplate capacity", 6, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 17: H0401 -> `Cum_cap_270_285` (Long)
    {401, "Cum cap.(Uch < Ubat < Ufch)", 6, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 18: H0402 -> `Cum_cap_285_310` (Long)
    {402, "Cum cap.(Ufch < Ubat < Uregen)", 6, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 19: H0384 -> `Num_BMI_changes` (Long)
    {384, "Number of BMI changes", 2, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 20: H0409 -> `Num_EOC_detect` (Long)
    {409, "Number of end of charge detections", 6, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 21: H0419 -> `Num_of_fastch` (Long)
    {419, "Usage below 10% SOC counter", 6, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 22: H0426 -> `Num_regen_brk` (Long)
    {426, "Number of regen braking", 6, -1, -1, "", 0, 10, 0, 0, "", false, 0, ""},
    // 23: H0420 -> `Cum_oper_time` (Text 20)
    {420, "Cumulated operating time", 6, -1, -1, "", 0, 0, 0, 0, "ONLY DAYS", false, 0, ""},
    // 24: H0413 -> `Cum_fastch_time` (Text 20)
    {413, "Usage below 3% SOC counter", 6, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 25: H0408 -> `Thermal_cycles` (Integer)
    {408, "Thermal cycles", 2, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 26: H0417 -> `Num_cell_fail_per_string` (Integer)
    {417, "Number of cell failed per string (<- OCV at 80% after depolarization)", 2, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 27: H0382 -> `Date_of_first_cell_fail` (Text 20)
    {382, "Number of cell failed per string (<- OCV during charge with simultaneous eqz)", 2, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 28: H0390 -> `Date_of_second_cell_fail` (Text 20)
    {390, "Date of first cell failure", 2, -1, -1, "", 0, 0, 0, 0, "WEEKS", false, 0, ""},
    // 29: H0391 -> `Date_of_third_cell_fail` (Text 20)
    {391, "Date of second cell failure", 2, -1, -1, "", 0, 0, 0, 0, "WEEKS", false, 0, ""},
    // 30: H0392 -> `Date_of_fourth_cell_fail` (Text 20)
    {392, "Date of third cell failure", 2, -1, -1, "", 0, 0, 0, 0, "WEEKS", false, 0, ""},
    // 31: H0393 -> `Date_of_fifth_cell_fail` (Text 20)
    {393, "Date of fourth cell failure", 2, -1, -1, "", 0, 0, 0, 0, "WEEKS", false, 0, ""},
    // 32: H0394 -> `Date_of_sixth_cell_fail` (Text 20)
    {394, "Date of fifth cell failure", 2, -1, -1, "", 0, 0, 0, 0, "WEEKS", false, 0, ""},
    // 33: H0395 -> `Date_of_seventh_cell_fail` (Text 20)
    {395, "Date of sixth cell failure", 2, -1, -1, "", 0, 0, 0, 0, "WEEKS", false, 0, ""},
    // 34: H0396 -> `Date_of_eighth_cell_fail` (Text 20)
    {396, "Date of seventh cell failure", 2, -1, -1, "", 0, 0, 0, 0, "WEEKS", false, 0, ""},
    // 35: H0397 -> `Date_of_ninth_cell_fail` (Text 20)
    {397, "Date of eighth cell failure", 2, -1, -1, "", 0, 0, 0, 0, "WEEKS", false, 0, ""},
    // 36: H0398 -> `Date_of_tenth_cell_fail` (Text 20)
    {398, "Date of ninth cell failure", 2, -1, -1, "", 0, 0, 0, 0, "WEEKS", false, 0, ""},
    // 37: H0399 -> `Mechanical_S1_SwCycle` (Long)
    {399, "Date of tenth cell failure", 2, -1, -1, "", 0, 0, 0, 0, "WEEKS", false, 0, ""},
    // 38: H0320 -> `Mechanical_S2_SwCycle` (Long)
    {320, "S1 Switching cycle - mechanical", 10, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 39: H0321 -> `Mechanical_S3_SwCycle` (Long)
    {321, "S2 Switching cycle - mechanical", 10, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 40: H0322 -> `Mechanical_S4_SwCycle` (Long)
    {322, "S3 Switching cycle - mechanical", 10, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 41: H0323 -> `Electrical_S2_SwCycle` (Long)
    {323, "S4 Switching cycle - mechanical", 10, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 42: H0324 -> `Electrical_S3_SwCycle` (Long)
    {324, "S2 Switching cycle - electrical", 10, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 43: H0325 -> `SPARE 1` (Text 20)
    {325, "S3 Switching cycle - electrical", 10, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 44: H0813 -> `SPARE 2` (Text 20)
    {813, "Usage below 20% SOC counter", 6, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 45: H0411 -> `SPARE 3` (Text 20)
    {411, "Number of end of Second charge detections", 6, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 46: H0817 -> `SPARE 4` (Text 20)
    {817, "Cyles at 80% nameplate capacity", 6, -1, -1, "", 80, 100, 0, 0, "", false, 0, ""},
};

void LoadServiceDbVars()
{
    dict::AppendRows(*colDatabaseV20Vars, rows);
}

} // namespace tarvo
