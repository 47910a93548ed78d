// The real-time page list colRealTime (22 definitions), in list order; texts exact.
#include "dictionary/datapool.h"
#include "dictionary/rows.h"

#include <iterator>

namespace tarvo {

// clang-format off
static const dict::VarRow rows[] = {
    // handle, name, type, read, write, unit, divTo, mulTo, lower, upper, format, password, nhandle,
    //  tooltip
    {463, "Battery temp. mean", 4, 0, -1, "°C", 10, 0, -400, 4000, "#0.0", false, 0,
     "if T1 and T2 valid and Tmean not=> check errors set"},
    {521, "Temp. sensor 1", 4, 0, -1, "°C", 10, 0, -400, 4000, "#0.0", false, 0,
     "Temp. sensor 1"},
    {522, "Temp. sensor 2", 4, 0, -1, "°C", 10, 0, -400, 4000, "#0.0", false, 0,
     "Temp. sensor 2"},
    {523, "Temp. BMI", 4, 0, -1, "°C", 10, 0, -400, 1500, "#0.0", false, 0,
     "Temp. BMI"},
    {518, "Battery current", 4, 0, -1, "A", 10, 0, -3000, 4000, "#0.0", false, 0,
     "Battery current read from electronics"},
    {705, "Battery Current used to compute SOC", 8, 1, -1, "A", 10000, 0, 0, 0, "#0.0000", false, 0,
     "Battery curent plus offset"},
    {625, "Battery current Raw (from HV micro)", 4, 2, -1, "A", 10, 0, -3000, 4000, "#0.0", false, 0,
     "Battery current from HV micro "},
    {520, "Battery voltage", 4, 0, -1, "V", 10, 0, 0, 8000, "#0.0", false, 0,
     "Battery voltage"},
    {519, "Smoothcap voltage", 4, 0, -1, "V", 10, 0, 0, 8000, "#0.0", false, 0,
     "Smoothcap voltage"},
    {487, "SOC", 4, 0, 1, "%", 10, 0, 0, 1000, "#0.00", true, 0,
     "SOC"},
    {405, "SOC (LDM copy 1)", 2, 1, -1, "%", 0, 0, 0, 100, "", false, 0,
     "SOC (LDM copy 1)"},
    {406, "SOC (LDM copy 2)", 2, 1, -1, "%", 0, 0, 0, 100, "", false, 0,
     "SOC (LDM copy 2)"},
    {407, "SOC (LDM copy 3)", 2, 1, -1, "%", 0, 0, 0, 100, "", false, 0,
     "SOC (LDM copy 3)"},
    {488, "DOD", 4, 0, -1, "%", 10, 0, 0, 1000, "#0.0", false, 0,
     "DOD"},
    {592, "Actual battery capacity", 10, 0, -1, "Ah", 36000, 0, 0, 0, "#0.0", false, 0,
     "Actual battery capacity"},
    {593, "Actual battery capacity (copy)", 10, 1, -1, "Ah", 36000, 0, 0, 0, "#0.0", false, 0,
     "Actual battery capacity (copy)"},
    {403, "Capacity fullcharged", 2, 0, 2, "Ah", 0, 0, 0, 0, "", false, 0,
     "Capacity fullcharged"},
    {404, "Nameplate capacity", 2, 0, -1, "Ah", 0, 0, 0, 0, "", false, 0,
     "Nameplate capacity"},
    {546, "Nameplate capacity of one string only ", 4, 0, -1, "Ah", 0, 0, 0, 0, "", false, 0,
     "Nameplate capacity per one string"},
    {678, "Energy in precharge resistor (Ws)", 4, 0, -1, "Ws", 0, 0, 0, 0, "#0", false, 0,
     "Energy in precharge resistor (Ws)"},
    {679, "Regen braking exceeded limits (ONLY FOR SPECIAL BMI's SW)", 0, 0, 2, "", 0, 0, 0, 255, "BOOL", false, 0,
     "Regen braking exceeded limits (ONLY FOR SPECIAL BMI's SW)"},
    {751, "SOC(Current+100mA/s): SOC integral", 4, 0, -1, "%", 10, 0, 0, 1000, "#0.00", false, 0,
     "computed with real current, without offset DPH_RI_SOC_INTEGRAL "},
};
// clang-format on

static_assert(std::size(rows) == 22);

// Appends the 22 real-time definitions to colRealTime in array order, under keys such as "H0463".
// colRealTime must already point to a list, because it is dereferenced unchecked. A refused row
// ends the load with RefusedRow, and the rows before it stay in the list.
void LoadRealTimeVars()
{
    // Scaling follows RawToEng. The temperatures divide by 10, so raw -400 is -40.0 °C, and their
    // range of -400 to 4000 is in raw units. The capacities 592 and 593 divide by 36000, so raw
    // 360000 is 10.0 Ah. Rows 705, 592, 593, 403, 404, 546 and 678 have a lower and upper limit of
    // 0, which InRange treats as no limit at all.
    dict::AppendRows(*colRealTime, rows);
}

} // namespace tarvo
