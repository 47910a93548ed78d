// The diagnostic-values page variable list (colOther, page key OTHER): 32 rows.
// Texts are kept letter for letter, blanks at their ends and misspellings
// included. Unit empty and multiplier 0 on every row; no password, no
// composites. The channel error codes 289 to 296 keep their list order, not
// handle order.
#include "dictionary/datapool.h"
#include "dictionary/rows.h"

namespace tarvo {

// handle, name, type, read, write, unit, divTo, mulTo, lower, upper, format,
// password, nhandle, tooltip
static const dict::VarRow rows[] = {
    {318, "Reason for last DIS open", 2, 0, 2, "", 0, 0, 0, 10, "DISOPEN", false, 0, "Reason for last DIS open"},
    {414, "Last reset: automatically done=>0; manually done=>1 (stored in LDM)", 2, 0, -1, "", 0, 0, 0, 1, "", false, 0, "Manual Reasons= TM, pin2, pin10procedure"},
    {428, "Actual number of STATISTIC errors", 2, 0, -1, "", 0, 0, 0, 255, "", false, 0, "Actual number of STATISTIC errors"},
    {429, "Actual number of NOTICE errors", 2, 0, -1, "", 0, 0, 0, 255, "", false, 0, "Actual number of NOTICE errors"},
    {433, "Actual number of DELAYED SWITCH OFF errors", 2, 0, -1, "", 0, 0, 0, 255, "", false, 0, "Actual number of DELAYED SWITCH OFF errors"},
    {436, "Actual number of SWITCH OFF errors", 2, 0, -1, "", 0, 0, 0, 255, "", false, 0, "Actual number of SWITCH OFF errors"},
    {818, "PWM->Zero because delay sw off will open the switches(10s later)", 0, 0, 2, "", 0, 0, 0, 0, "", false, 0, "PWM for charge zeroed 10 sec before del switch off opens the switches"},
    {290, "Battery voltage error code", 2, 2, -1, "", 0, 0, 0, 100, "", false, 0, "Battery voltage error code"},
    {289, "Battery current error code", 2, 2, -1, "", 0, 0, 0, 100, "", false, 0, "Battery current error code"},
    {293, "DC heater current error code", 2, 2, -1, "", 0, 0, 0, 100, "", false, 0, "DC heater current error code"},
    {291, "Smoothcap voltage error code", 2, 2, -1, "", 0, 0, 0, 100, "", false, 0, "Smoothcap voltage error code"},
    {292, "HV controller supply error code", 2, 2, -1, "", 0, 0, 0, 100, "", false, 0, "HV controller supply error code"},
    {294, "Temp sensor 1 error code", 2, 2, -1, "", 0, 0, 0, 100, "", false, 0, "Temp sensor 1 error code"},
    {295, "Temp sensor 2 error code", 2, 2, -1, "", 0, 0, 0, 100, "", false, 0, "Temp sensor 2 error code"},
    {296, "Temp. BMI error code", 2, 2, -1, "", 0, 0, 0, 100, "", false, 0, "Temp. BMI error code"},
    {320, "S1 Switching cycle - mechanical", 10, 0, 2, "", 0, 0, 0, 500000, "", false, 0, "S1 Switching cycle - mechanical"},
    {321, "S2 Switching cycle - mechanical", 10, 0, 2, "", 0, 0, 0, 500000, "", false, 0, "S2 Switching cycle - mechanical"},
    {322, "S3 Switching cycle - mechanical", 10, 0, 2, "", 0, 0, 0, 500000, "", false, 0, "S3 Switching cycle - mechanical"},
    {323, "S4 Switching cycle - mechanical", 10, 0, 2, "", 0, 0, 0, 500000, "", false, 0, "S4 Switching cycle - mechanical"},
    {324, "S2 Switching cycle - electrical", 10, 0, 2, "", 0, 0, 0, 500000, "", false, 0, "S2 Switching cycle - electrical"},
    {325, "S3 Switching cycle - electrical", 10, 0, 2, "", 0, 0, 0, 500000, "", false, 0, "S3 Switching cycle - electrical"},
    {714, "LAST Warning-BATTERY ALMOST EMPTY- set at SOC1 equal to ", 4, 0, -1, "", 10, 0, 0, 100000, "#0.00", false, 0, "Soc at -1 yellow threshold        DPH_RI_SOC_YELLOW_1"},
    {715, "-2° Warning -BATTERY ALMOST EMPTY- set at SOC1 equal to ", 4, 0, -1, "", 10, 0, 0, 100000, "#0.00", false, 0, "Soc at -2 yellow threshold        DPH_RI_SOC_YELLOW_2"},
    {716, "-3° Warning -BATTERY ALMOST EMPTY- set at SOC1 equal to ", 4, 0, -1, "", 10, 0, 0, 100000, "#0.00", false, 0, "Soc at -3 yellow threshold        DPH_RI_SOC_YELLOW_3"},
    {717, "-4° Warning -BATTERY ALMOST EMPTY- set at SOC1 equal to ", 4, 0, -1, "", 10, 0, 0, 100000, "#0.00", false, 0, "Soc at -4 yellow threshold        DPH_RI_SOC_YELLOW_4"},
    {718, "-5° Warning -BATTERY ALMOST EMPTY- set at SOC1 equal to ", 4, 0, -1, "", 10, 0, 0, 100000, "#0.00", false, 0, "Soc at -5 yellow threshold        DPH_RI_SOC_YELLOW_5"},
    {719, "-6° Warning -BATTERY ALMOST EMPTY- set at SOC1 equal to ", 4, 0, -1, "", 10, 0, 0, 100000, "#0.00", false, 0, "Soc at -6 yellow threshold        DPH_RI_SOC_YELLOW_6"},
    {720, "-7° Warning -BATTERY ALMOST EMPTY- set at SOC1 equal to ", 4, 0, -1, "", 10, 0, 0, 100000, "#0.00", false, 0, "Soc at -7 yellow threshold        DPH_RI_SOC_YELLOW_7"},
    {721, "-8° Warning -BATTERY ALMOST EMPTY- set at SOC1 equal to ", 4, 0, -1, "", 10, 0, 0, 100000, "#0.00", false, 0, "Soc at -8 yellow threshold        DPH_RI_SOC_YELLOW_8"},
    {722, "-9° Warning -BATTERY ALMOST EMPTY- set at SOC1 equal to ", 4, 0, -1, "", 10, 0, 0, 100000, "#0.00", false, 0, "Soc at -9 yellow threshold        DPH_RI_SOC_YELLOW_9"},
    {723, "FIRST Warn.-BATTERY ALMOST EMPTY- set at SOC1 equal to ", 4, 0, -1, "", 10, 0, 0, 100000, "#0.00", false, 0, "Soc at -10 yellow threshold        DPH_RI_SOC_YELLOW_LAST"},
    {358, "N° of times errors has been cleared with CAN message", 6, 0, 2, "", 0, 0, 0, 65535, "", false, 0, "cleared with errors sw_off or delay_sw_off or notice active"},
};

// Fails the build when a row is added to or dropped from the table without this count changing.
// AppendRows takes a table of any length, so this is the only check that the table holds 32
// definitions.
static_assert(sizeof(rows) / sizeof(rows[0]) == 32, "colOther holds 32 rows");

// Fills colOther from the table in array order, so the list order is the order written above. Each
// row becomes a clsBMIvar keyed by "H" and its handle padded to four digits, so 318 becomes
// "H0318". colOther must already point to a list, because it is dereferenced with no check. If the
// list refuses a row, RefusedRow leaves this function and the rows before it stay in colOther, so
// a caller that retries has to allow for the part already loaded.
void LoadOtherVars()
{
    // With mulTo 0 the multiply step of RawToEng is skipped on every row here. Only rows 714 to
    // 723 divide, by 10, so raw 500 shows as 50.00 under the format "#0.00", and their range of 0
    // to 100000 is checked against raw values. Rows whose upper limit is not above the lower one,
    // such as 818 with 0 and 0, pass InRange for any value.
    dict::AppendRows(*colOther, rows);
}

} // namespace tarvo
