// The column list of the battery-data database BatteryData.mdb:
// 132 definitions; entry k fills the table field at ordinal k + 8 (entries
// 128 to 132 have no column).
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
    // 7: H0350 -> `BMI_SN` (Long)
    {350, "BMI serial number", 6, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 8: H0637 -> `BMI_SW_rel` (Date)
    {637, "BMI SW Release Date", 2, -1, -1, "", 0, 0, 0, 0, "", false, 2, ""},
    // 9: H0317 -> `BMI_SW_ver` (Integer)
    {317, "BMI SW Version", 2, -1, -1, "", 0, 0, 0, 0, ".", false, 0, ""},
    // 10: H0463 -> `Batt_Temp` (Double)
    {463, "Battery temp.", 4, -1, -1, "", 10, 0, 0, 0, "#0.0", false, 0, ""},
    // 11: H0521 -> `T_sensor_1` (Double)
    {521, "Temp. sensor 1", 4, -1, -1, "", 10, 0, 0, 0, "#0.0", false, 0, ""},
    // 12: H0522 -> `T_sensor_2` (Double)
    {522, "Temp. sensor 2", 4, -1, -1, "", 10, 0, 0, 0, "#0.0", false, 0, ""},
    // 13: H0523 -> `Temp_BMI` (Double)
    {523, "Temp. BMI", 4, -1, -1, "", 10, 0, 0, 0, "#0.0", false, 0, ""},
    // 14: H0620 -> `IX20_Calibr` (Text 6)
    {620, "IX20 calibration state", 0, -1, -1, "", 0, 0, 0, 0, "ONOFF", false, 0, ""},
    // 15: H0518 -> `Batt_Curr` (Double)
    {518, "Battery current", 4, -1, -1, "", 10, 0, 0, 0, "#0.0", false, 0, ""},
    // 16: H0520 -> `Batt_Volt` (Double)
    {520, "Battery voltage", 4, -1, -1, "", 10, 0, 0, 0, "#0.0", false, 0, ""},
    // 17: H0487 -> `SOC` (Double)
    {487, "SOC", 4, -1, -1, "", 10, 0, 0, 0, "#0.0", false, 0, ""},
    // 18: H0592 -> `Act_Batt_Cap` (Double)
    {592, "Actual battery capacity", 10, -1, -1, "", 36000, 0, 0, 0, "#0.0", false, 0, ""},
    // 19: H0403 -> `Cap_fullcharg`
    {403, "Capacity fullcharged", 2, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 20: H0404 -> `Nameplate_Cap` (Double)
    {404, "Nameplate capacity", 2, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 21: H0437 -> `Ignition_Key` (Text 3)
    {437, "Ignition Key", 0, -1, -1, "", 0, 0, 0, 0, "ONOFF", false, 0, ""},
    // 22: H0447 -> `S1_Precharge` (Text 5)
    {447, "S1 -> Precharge", 0, -1, -1, "", 0, 0, 0, 0, "OPENCLOSE", false, 0, ""},
    // 23: H0448 -> `S2_Batt` (Text 5)
    {448, "S2 -> Battery -", 0, -1, -1, "", 0, 0, 0, 0, "OPENCLOSE", false, 0, ""},
    // 24: H0449 -> `S3_Batt` (Text 5)
    {449, "S3 -> Battery +", 0, -1, -1, "", 0, 0, 0, 0, "OPENCLOSE", false, 0, ""},
    // 25: H0450 -> `S4_Charge` (Text 5)
    {450, "S4 -> Charge", 0, -1, -1, "", 0, 0, 0, 0, "OPENCLOSE", false, 0, ""},
    // 26: H0479 -> `Dis_Relay` (Text 5)
    {479, "Disconnection relay", 0, -1, -1, "", 0, 0, 0, 0, "OPENCLOSE", false, 0, ""},
    // 27: H0318 -> `Dis_open_Reason` (Text 25)
    {318, "Reason for last DIS open", 2, -1, -1, "", 0, 0, 0, 0, "DISOPEN", false, 0, ""},
    // 28: H0119 -> `Emergency` (Text 10)
    {119, "Emergency", 0, -1, -1, "", 0, 0, 0, 0, "NORMEM", false, 0, ""},
    // 29: H0550 -> `MBS_SysEnab` (Text 5)
    {550, "System enable from MBS", 0, -1, -1, "", 0, 0, 0, 0, "BOOL", false, 0, ""},
    // 30: H0442 -> `AC_voltage` (Text 15)
    {442, "AC voltage", 4, -1, -1, "", 0, 0, 0, 0, "NO32767", false, 0, ""},
    // 31: H0439 -> `DC_supp_avail` (Text 5)
    {439, "DC supply available (pin 10)", 0, -1, -1, "", 0, 0, 0, 0, "BOOL", false, 0, ""},
    // 32: H0440 -> `UB_voltage` (Double)
    {440, "UB voltage (pin 11)", 4, -1, -1, "", 1000, 64.6, 0, 0, "#0.0", false, 0, ""},
    // 33: H0063 -> `Recharge_V_for_12_24V` (Double)
    {63, "12/24V recharge voltage", 4, -1, -1, "", 1000, 64.52, 0, 0, "#0.0", false, 0, ""},
    // 34: H0084 -> `DC_DC_oper_time` (Date)
    {84, "12/24V recharge voltage for cold Tamb", 4, -1, -1, "", 1000, 64.52, 0, 0, "#0.0", false, 0, ""},
    // 35: H0064 -> `ACheat_Charg_same_phase` (Text 5)
    {64, "DC/DC operation time", 4, -1, -1, "", 1000, 250, 0, 0, "TIME24", false, 0, ""},
    // 36: H0380 -> `Mains_I_max_avail` (Double)
    {380, "ACheater/Charger on the same phase", 2, -1, -1, "", 0, 0, 0, 0, "BOOL", false, 0, ""},
    // 37: H0061 -> `SOC_limit_for_power_red` (Double)
    {61, "Mains current max available", 2, -1, -1, "", 5, 0, 0, 0, "#0.0", false, 0, ""},
    // 38: H0095 -> `V_max_charge` (Double)
    {95, "SOC limit for power red", 4, -1, -1, "", 10, 0, 0, 0, "#0.0", false, 0, ""},
    // 39: H0509 -> `I_max_charge` (Double)
    {509, "Voltage max charge", 4, -1, -1, "", 10, 0, 0, 0, "#0.0", false, 0, ""},
    // 40: H0510 -> `Batt_I_X100` (Text 10)
    {510, "Current max charge", 4, -1, -1, "", 10, 0, 0, 0, "#0.0", false, 0, ""},
    // 41: H0616 -> `Cumul_I_Offset` (Double)
    {616, "Battery current X100", 4, -1, -1, "", 100, 0, 0, 0, "NO32768", false, 0, ""},
    // 42: H0619 -> `I_max_disch` (Double)
    {619, "Cumulated integral offset", 10, -1, -1, "", 36000, 0, 0, 0, "#0.000", false, 0, ""},
    // 43: H0508 -> `V_min_disch` (Double)
    {508, "Current max discharge", 4, -1, -1, "", 10, 0, 0, 0, "#0.0", false, 0, ""},
    // 44: H0507 -> `SOC_when_EOD_was_detect` (Double)
    {507, "Voltage min discharge", 4, -1, -1, "", 10, 0, 0, 0, "#0.0", false, 0, ""},
    // 45: H0504 -> `PWM_for_batt_charger` (Double)
    {504, "PWM for battery charger (BC-T-3)", 6, -1, -1, "", 1023, 100, 0, 0, "#0", false, 0, ""},
    // 46: H0502 -> `Charging_volt` (Double)
    {502, "Charging voltage (NLG4/NLG5)", 4, -1, -1, "", 10, 0, 0, 0, "#0.0", false, 0, ""},
    // 47: H0588 -> `SOC_when_EOC_was_detect` (Double)
    {588, "SOC when EOC was detected", 4, -1, -1, "", 10, 0, 0, 0, "", false, 0, ""},
    // 48: H0517 -> `Iso res meas` (Long)
    {517, "ISO res measured", 4, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 49: H0505 -> `Measured_OCV` (Double)
    {505, "Measured Open Circuit Voltage", 4, -1, -1, "", 10, 0, 0, 0, "", false, 0, ""},
    // 50: H0473 -> `DC_heater_status` (Text 5)
    {473, "DC heater status", 0, -1, -1, "", 0, 0, 0, 0, "BOOL", false, 0, ""},
    // 51: H0531 -> `Meas_DC_heat_curr` (Double)
    {531, "Measured DC heater current", 4, -1, -1, "", 100, 0, 0, 0, "#0.00", false, 0, ""},
    // 52: H0474 -> `DC_heater_command` (Text 5)
    {474, "DC heater command", 0, -1, -1, "", 0, 0, 0, 0, "BOOL", false, 0, ""},
    // 53: H0583 -> `DC_heater_active` (Text 5)
    {583, "DC heater active", 0, -1, -1, "", 0, 0, 0, 0, "ONOFF", false, 0, ""},
    // 54: H0536 -> `DC_heater_curr_min` (Double)
    {536, "DC heater current min", 4, -1, -1, "", 100, 0, 0, 0, "#0.00", false, 0, ""},
    // 55: H0537 -> `DC_heater_curr_max` (Double)
    {537, "DC heater current max", 4, -1, -1, "", 100, 0, 0, 0, "#0.00", false, 0, ""},
    // 56: H0472 -> `AC_heater_status` (Text 5)
    {472, "AC heater status", 0, -1, -1, "", 0, 0, 0, 0, "BOOL", false, 0, ""},
    // 57: H0480 -> `AC_heater_active` (Text 5)
    {480, "AC heater active", 0, -1, -1, "", 0, 0, 0, 0, "ONOFF", false, 0, ""},
    // 58: H0539 -> `Charger_fault_NLG4_NLG5` (Text 5)
    {539, "Charger fault (NLG4/NLG5)", 0, -1, -1, "", 0, 0, 0, 0, "BOOL", false, 0, ""},
    // 59: H0540 -> `Charger_overtemp_NLG4_NLG5` (Text 5)
    {540, "Charger overtemp (NLG4/NLG5)", 0, -1, -1, "", 0, 0, 0, 0, "BOOL", false, 0, ""},
    // 60: H0499 -> `Mains_I_max_for_ch` (Double)
    {499, "Mains current max for charger", 2, -1, -1, "", 5, 0, 0, 0, "#0.0", false, 0, ""},
    // 61: H0542 -> `Measured_main_curr_NLG4_NLG5` (Double)
    {542, "Measured main current (NLG4/NLG5)", 2, -1, -1, "", 5, 0, 0, 0, "#0.0", false, 0, ""},
    // 62: H0421 -> `T_sens_1_max` (Double)
    {421, "Temp. sensor 1 max", 6, -1, -1, "", 10, 0, 0, 0, "", false, 0, ""},
    // 63: H0422 -> `T_sens_2_max` (Double)
    {422, "Temp. sensor 2 max", 6, -1, -1, "", 10, 0, 0, 0, "", false, 0, ""},
    // 64: H0423 -> `I_disch_max` (Double)
    {423, "Current discharge max", 6, -1, -1, "", 10, 0, 0, 0, "", false, 0, ""},
    // 65: H0424 -> `Batt_V_min` (Double)
    {424, "Battery voltage min", 6, -1, -1, "", 10, 0, 0, 0, "", false, 0, ""},
    // 66: H0425 -> `First_int_iso_err` (Text 20)
    {425, "First internal Iso Error", 6, -1, -1, "", 0, 0, 0, 0, "ONLY DAYS", true, 0, ""},
    // 67: H0418 -> `Rated_cycles` (Long)
    {418, "Cyles at Nameplate capacity", 6, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 68: H0401 -> `Cum_cap_270_285` (Long)
    {401, "Cum cap.(Uch < Ubat < Ufch)", 6, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 69: H0402 -> `Cum_cap_285_310` (Long)
    {402, "Cum cap.(Ufch < Ubat < Uregen)", 6, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 70: H0384 -> `Num_BMI_changes` (Long)
    {384, "Number of BMI changes", 2, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 71: H0409 -> `Num_EOC_detect` (Long)
    {409, "Number of end of charge detections", 6, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 72: H0419 -> `Num_of_fastch` (Long)
    {419, "Usage below 10% SOC counter", 6, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 73: H0426 -> `Num_regen_brk` (Long)
    {426, "Number of regen braking", 6, -1, -1, "", 0, 10, 0, 0, "", false, 0, ""},
    // 74: H0420 -> `Cum_oper_time` (Text 20)
    {420, "Cumulated operating time", 6, -1, -1, "", 0, 0, 0, 0, "ONLY DAYS", false, 0, ""},
    // 75: H0413 -> `Cum_fastch_time` (Text 20)
    {413, "Usage below 3% SOC counter", 6, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 76: H0408 -> `Thermal_cycles` (Integer)
    {408, "Thermal cycles", 2, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 77: H0417 -> `Num_cell_fail_per_string` (Integer)
    {417, "Number of cell failed per string (<- OCV at 80% after depolarization)", 2, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 78: H0382 -> `Date_of_first_cell_fail` (Text 20)
    {382, "Number of cell failed per string (<- OCV during charge with simultaneous eqz)", 2, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 79: H0390 -> `Date_of_second_cell_fail` (Text 20)
    {390, "Date of first cell failure", 2, -1, -1, "", 0, 0, 0, 0, "WEEKS", false, 0, ""},
    // 80: H0391 -> `Date_of_third_cell_fail` (Text 20)
    {391, "Date of second cell failure", 2, -1, -1, "", 0, 0, 0, 0, "WEEKS", false, 0, ""},
    // 81: H0392 -> `Date_of_fourth_cell_fail` (Text 20)
    {392, "Date of third cell failure", 2, -1, -1, "", 0, 0, 0, 0, "WEEKS", false, 0, ""},
    // 82: H0393 -> `Date_of_fifth_cell_fail` (Text 20)
    {393, "Date of fourth cell failure", 2, -1, -1, "", 0, 0, 0, 0, "WEEKS", false, 0, ""},
    // 83: H0394 -> `Date_of_sixth_cell_fail` (Text 20)
    {394, "Date of fifth cell failure", 2, -1, -1, "", 0, 0, 0, 0, "WEEKS", false, 0, ""},
    // 84: H0395 -> `Date_of_seventh_cell_fail` (Text 20)
    {395, "Date of sixth cell failure", 2, -1, -1, "", 0, 0, 0, 0, "WEEKS", false, 0, ""},
    // 85: H0396 -> `Date_of_eighth_cell_fail` (Text 20)
    {396, "Date of seventh cell failure", 2, -1, -1, "", 0, 0, 0, 0, "WEEKS", false, 0, ""},
    // 86: H0397 -> `Date_of_ninth_cell_fail` (Text 20)
    {397, "Date of eighth cell failure", 2, -1, -1, "", 0, 0, 0, 0, "WEEKS", false, 0, ""},
    // 87: H0398 -> `Date_of_tenth_cell_fail` (Text 20)
    {398, "Date of ninth cell failure", 2, -1, -1, "", 0, 0, 0, 0, "WEEKS", false, 0, ""},
    // 88: H0399 -> `Err1_Code_Last` (Text 36)
    {399, "Date of tenth cell failure", 2, -1, -1, "", 0, 0, 0, 0, "WEEKS", false, 0, ""},
    // 89: H0297 -> `Err1_Date` (Text 10)
    {297, "", 2, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 90: H0596 -> `Err2_Code` (Text 36)
    {596, "", 6, -1, -1, "", 0, 0, 0, 0, "ONLY DAYS", false, 0, ""},
    // 91: H0298 -> `Err2_Date` (Text 10)
    {298, "", 2, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 92: H0597 -> `Err3_Code` (Text 36)
    {597, "", 6, -1, -1, "", 0, 0, 0, 0, "ONLY DAYS", false, 0, ""},
    // 93: H0299 -> `Err3_Date` (Text 10)
    {299, "", 2, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 94: H0598 -> `Err4_Code` (Text 36)
    {598, "", 6, -1, -1, "", 0, 0, 0, 0, "ONLY DAYS", false, 0, ""},
    // 95: H0300 -> `Err4_Date` (Text 10)
    {300, "", 2, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 96: H0599 -> `Err5_Code` (Text 36)
    {599, "", 6, -1, -1, "", 0, 0, 0, 0, "ONLY DAYS", false, 0, ""},
    // 97: H0301 -> `Err5_Date` (Text 10)
    {301, "", 2, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 98: H0600 -> `Err6_Code` (Text 36)
    {600, "", 6, -1, -1, "", 0, 0, 0, 0, "ONLY DAYS", false, 0, ""},
    // 99: H0302 -> `Err6_Date` (Text 10)
    {302, "", 2, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 100: H0601 -> `Err7_Code` (Text 36)
    {601, "", 6, -1, -1, "", 0, 0, 0, 0, "ONLY DAYS", false, 0, ""},
    // 101: H0303 -> `Err7_Date` (Text 10)
    {303, "", 2, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 102: H0602 -> `Err8_Code` (Text 36)
    {602, "", 6, -1, -1, "", 0, 0, 0, 0, "ONLY DAYS", false, 0, ""},
    // 103: H0304 -> `Err8_Date` (Text 10)
    {304, "", 2, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 104: H0603 -> `Err9_Code` (Text 36)
    {603, "", 6, -1, -1, "", 0, 0, 0, 0, "ONLY DAYS", false, 0, ""},
    // 105: H0305 -> `Err9_Date` (Text 10)
    {305, "", 2, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 106: H0604 -> `Err10_Code` (Text 36)
    {604, "", 6, -1, -1, "", 0, 0, 0, 0, "ONLY DAYS", false, 0, ""},
    // 107: H0306 -> `Err10_Date` (Text 10)
    {306, "", 2, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 108: H0605 -> `Err11_Code` (Text 36)
    {605, "", 6, -1, -1, "", 0, 0, 0, 0, "ONLY DAYS", false, 0, ""},
    // 109: H0307 -> `Err11_Date` (Text 10)
    {307, "", 2, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 110: H0606 -> `Err12_Code` (Text 36)
    {606, "", 6, -1, -1, "", 0, 0, 0, 0, "ONLY DAYS", false, 0, ""},
    // 111: H0308 -> `Err12_Date` (Text 10)
    {308, "", 2, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 112: H0607 -> `Err13_Code` (Text 36)
    {607, "", 6, -1, -1, "", 0, 0, 0, 0, "ONLY DAYS", false, 0, ""},
    // 113: H0309 -> `Err13_Date` (Text 10)
    {309, "", 2, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 114: H0608 -> `Err14_Code` (Text 36)
    {608, "", 6, -1, -1, "", 0, 0, 0, 0, "ONLY DAYS", false, 0, ""},
    // 115: H0310 -> `Err14_Date` (Text 10)
    {310, "", 2, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 116: H0609 -> `Err15_Code` (Text 36)
    {609, "", 6, -1, -1, "", 0, 0, 0, 0, "ONLY DAYS", false, 0, ""},
    // 117: H0311 -> `Err15_Date` (Text 10)
    {311, "", 2, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 118: H0610 -> `Err16_Code` (Text 36)
    {610, "", 6, -1, -1, "", 0, 0, 0, 0, "ONLY DAYS", false, 0, ""},
    // 119: H0312 -> `Err16_Date` (Text 10)
    {312, "", 2, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 120: H0611 -> `Err17_Code` (Text 36)
    {611, "", 6, -1, -1, "", 0, 0, 0, 0, "ONLY DAYS", false, 0, ""},
    // 121: H0313 -> `Err17_Date` (Text 10)
    {313, "", 2, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 122: H0612 -> `Err18_Code` (Text 36)
    {612, "", 6, -1, -1, "", 0, 0, 0, 0, "ONLY DAYS", false, 0, ""},
    // 123: H0314 -> `Err18_Date` (Text 10)
    {314, "", 2, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 124: H0613 -> `Err19_Code` (Text 36)
    {613, "", 6, -1, -1, "", 0, 0, 0, 0, "ONLY DAYS", false, 0, ""},
    // 125: H0315 -> `Err19_Date` (Text 10)
    {315, "", 2, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 126: H0614 -> `Err20_Code` (Text 36)
    {614, "", 6, -1, -1, "", 0, 0, 0, 0, "ONLY DAYS", false, 0, ""},
    // 127: H0316 -> `Err20_Date` (Text 10)
    {316, "", 2, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 128: H0615 -> none
    {615, "", 6, -1, -1, "", 0, 0, 0, 0, "ONLY DAYS", false, 0, ""},
    // 129: H0707 -> none
    {707, "Actual battery capacity -> SOC", 10, -1, -1, "", 36000, 0, 0, 0, "#0.0", false, 0, ""},
    // 130: H0813 -> none
    {813, "Usage below 20% SOC counter", 6, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 131: H0411 -> none
    {411, "Number of end of Second charge detections", 6, -1, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    // 132: H0817 -> none
    {817, "Cyles at 80% nameplate capacity", 6, -1, -1, "", 80, 100, 0, 0, "", false, 0, ""},
};

void LoadBatteryDataVars()
{
    dict::AppendRows(*colBatteryDataVars, rows);
}

} // namespace tarvo
