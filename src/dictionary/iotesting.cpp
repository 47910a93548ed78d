// The I/O-testing page variable list (colIOTesting, page key IOTESTING): 55 rows.
// Texts are kept letter for letter, blanks at their ends and misspellings included.
#include "dictionary/datapool.h"
#include "dictionary/rows.h"

namespace tarvo {

// handle, name, type, read, write, unit, divTo, mulTo, lower, upper, format,
// password, nhandle, tooltip
static const dict::VarRow rows[] = {
    {437, "Ignition Key", 0, 0, -1, "", 0, 0, 0, 0, "ONOFF", false, 0, "Ignition Key"},
    {832, "Ignition can message", 0, 0, -1, "", 0, 0, 0, 0, "ONOFF", false, 0, "Ignition canmessage"},
    {831, "Battery charge request (from CAN BRASKO)", 0, 0, -1, "", 0, 0, 0, 0, "BOOL", false, 0, "Battery charge request from CAN Brasko"},
    {835, "Supplementary Discharge enable via CAN bus", 0, 0, -1, "", 0, 0, 0, 0, "BOOL", false, 0, "discharge allowed only if it is true"},
    {836, "Supplementary charge enable via CAN bus", 0, 0, -1, "", 0, 0, 0, 0, "BOOL", false, 0, " battery charge allowed only if it is true"},
    {834, "Request of Clear erasabled error", 0, 0, -1, "", 0, 0, 0, 0, "BOOL", false, 0, "Via Can requested to clear erasabled errors"},
    {447, "S1 -> Precharge", 0, 0, -1, "", 0, 0, 0, 0, "OPENCLOSE", false, 0, "S1 -> Precharge"},
    {448, "S2 -> Battery -", 0, 0, -1, "", 0, 0, 0, 0, "OPENCLOSE", false, 0, "S2 -> Battery -"},
    {449, "S3 -> Battery +", 0, 0, -1, "", 0, 0, 0, 0, "OPENCLOSE", false, 0, "S3 -> Battery +"},
    {450, "S4 -> Charge", 0, 0, -1, "", 0, 0, 0, 0, "OPENCLOSE", false, 0, "S4 -> Charge"},
    {479, "Disconnection relay", 0, 0, -1, "", 0, 0, 0, 0, "OPENCLOSE", false, 0, "Disconnection relay"},
    {119, "Emergency", 0, 0, -1, "", 0, 0, 0, 0, "NORMEM", false, 0, "Emergency"},
    {471, "Fan", 0, 0, -1, "", 0, 0, 0, 0, "ONOFF", false, 0, "Fan"},
    {443, "Reset input", 0, 0, -1, "", 0, 0, 0, 0, "ONOFF", false, 0, "Reset input"},
    {675, "Fan test", 0, 0, -1, "", 0, 0, 0, 0, "BOOL", false, 0, "Fan test"},
    {676, "Manual switch-off error", 0, 0, -1, "", 0, 0, 0, 0, "BOOL", false, 0, "Manual switch-off error"},
    {733, "Check PWM out1 for charger, (USED ONLY IN CERTAIN OLD BMI's SW)", 0, 1, 1, "", 0, 0, 0, 0, "BOOL", false, 0, "If dutycycle>=95%-> (PWM out voltage > Vthreshold?)"},
    {734, "ADC channel 0, AC level", 6, 0, -1, "", 0, 0, 0, 0, "HEX", false, 0, ""},
    {735, "ADC channel 1, diag output fan", 6, 0, -1, "", 0, 0, 0, 0, "HEX", false, 0, ""},
    {736, "ADC channel 2, diag output 2", 6, 0, -1, "", 0, 0, 0, 0, "HEX", false, 0, ""},
    {737, "ADC channel 3, diag output 1", 6, 0, -1, "", 0, 0, 0, 0, "HEX", false, 0, ""},
    {738, "ADC channel 4, diag +5V", 6, 0, -1, "", 0, 0, 0, 0, "HEX", false, 0, ""},
    {739, "ADC channel 5, diag +Vreg", 6, 0, -1, "", 0, 0, 0, 0, "HEX", false, 0, ""},
    {740, "ADC channel 6, diag HV dc/dc output", 6, 0, -1, "", 0, 0, 0, 0, "HEX", false, 0, ""},
    {741, "ADC channel 7, diag pre regulator input", 6, 0, -1, "", 0, 0, 0, 0, "HEX", false, 0, ""},
    {742, "ADC channel 8, diag ext. DC supply", 6, 0, -1, "", 0, 0, 0, 0, "HEX", false, 0, ""},
    {743, "ADC channel 9, mainswitch voltage", 6, 0, -1, "", 0, 0, 0, 0, "HEX", false, 0, ""},
    {744, "ADC channel 10, vehicle voltage", 6, 0, -1, "", 0, 0, 0, 0, "HEX", false, 0, ""},
    {745, "ADC channel 11, iso result", 6, 0, -1, "", 0, 0, 0, 0, "HEX", false, 0, ""},
    {746, "ADC channel 12, I mainswitch 2", 6, 0, -1, "", 0, 0, 0, 0, "HEX", false, 0, ""},
    {747, "ADC channel 13, I mainswitch 1", 6, 0, -1, "", 0, 0, 0, 0, "HEX", false, 0, ""},
    {748, "DEBUG: Error counter ADC IR pending at start ADC", 2, 0, -1, "", 0, 0, 0, 0, "#0", false, 0, ""},
    {749, "DEBUG: Error counter PEC at start ADC", 2, 0, -1, "", 0, 0, 0, 0, "#0", false, 0, ""},
    {760, "PWM1 pin 12 Result of Test asked by Tmonitor", 0, 0, -1, "", 0, 0, 0, 0, "BOOL", false, 0, "BMI's HW had problem during test asked by Tmonitor?"},
    {761, "PWM2 pin 13 Result of Test asked by Tmonitor", 0, 0, -1, "", 0, 0, 0, 0, "BOOL", false, 0, "BMI's HW had problem during test asked by Tmonitor?"},
    {762, "DC heater without current during test asked by Tmonitor", 0, 0, -1, "", 0, 0, 0, 0, "BOOL", false, 0, "BMI's HW or DCheater had problem during test asked by Tmonitor?"},
    {774, "'START HEAT LOSS TEST Request cmd'(AC voltage on and AC hetaer off is required)", 0, 2, 2, "", 0, 0, 0, 0, "BOOL", false, 0, "REMAIND: start test only if Temperature average is in window Tsetpoint ± Hysteresi"},
    {590, "Number of cycles for Heat loss test", 2, 2, 2, "", 0, 0, 0, 0, "#0", false, 0, "more cycles for better approssimations'"},
    {775, "Temperature threshold at the beginning of the test for heat loss", 4, 2, -1, "°C", 10, 0, -400, 4000, "#0.0", false, 0, "REMAIND: at the end of the test AC heater disabled, out pin 13 set to show test's end"},
    {800, "Error during heat loss test_T1T2 detected swapped", 0, 0, -1, "", 0, 0, 0, 0, "BOOL", false, 0, "no condition to start test, T1<->T2, T always constant"},
    {776, "Time lenght of the heat loss test", 4, 2, -1, "min", 0, 0, 0, 3000, "", false, 0, "REMAIND: to re-enable AC heater, the comand has to be reset !"},
    {830, "Command to power the Chain*Monitoring*Unit  ", 0, 0, 1, "", 0, 0, 0, 0, "BOOL", true, 0, "1_start; 0_not start; no other tests must be on"},
    {431, " Chain*Monitoring*Unit status", 2, 0, -1, "", 0, 0, 0, 255, "HEX", false, 0, "bit_5:Vnotvalid _4:V>Vmax(2,817) _3:V<Vmin(2,40) _2:PowerSupply _1:80%test _0:cmdTM"},
    {319, " last previous CMU final status test result ", 2, 0, -1, "", 0, 0, 0, 255, "HEX", false, 0, "bit_5:Vnotvalid _4:V>Vmax _3:V<Vmin _2:PowerSupply _1:at80%test _0:cmdTM"},
    {819, "Voltage [mV] of cell in chain 1 (CMU test)", 6, 0, -1, "", 0, 0, 0, 65535, "#00000", false, 0, "DPH_RW_BOXFC_VOLT_CHAIN_1 in mV"},
    {820, "Voltage [mV] of cell in chain 2 (CMU test)", 6, 0, -1, "", 0, 0, 0, 65535, "#00000", false, 0, "DPH_RW_BOXFC_VOLT_CHAIN_x in mV"},
    {821, "Voltage [mV] of cell in chain 3 (CMU test)", 6, 0, -1, "", 0, 0, 0, 65535, "#00000", false, 0, "DPH_RW_BOXFC_VOLT_CHAIN_x in mV"},
    {822, "Voltage [mV] of cell in chain 4 (CMU test)", 6, 0, -1, "", 0, 0, 0, 65535, "#00000", false, 0, "DPH_RW_BOXFC_VOLT_CHAIN_x in mV"},
    {823, "Voltage [mV] of cell in chain 5 (CMU test)", 6, 0, -1, "", 0, 0, 0, 65535, "#00000", false, 0, "DPH_RW_BOXFC_VOLT_CHAIN_x in mV"},
    {824, "Voltage [mV] of cell in chain 6 (CMU test)", 6, 0, -1, "", 0, 0, 0, 65535, "#00000", false, 0, "DPH_RW_BOXFC_VOLT_CHAIN_x in mV"},
    {825, "Voltage [mV] of cell in chain 7 (CMU test)", 6, 0, -1, "", 0, 0, 0, 65535, "#00000", false, 0, "DPH_RW_BOXFC_VOLT_CHAIN_x in mV"},
    {826, "Voltage [mV] of cell in chain 8 (CMU test)", 6, 0, -1, "", 0, 0, 0, 65535, "#00000", false, 0, "DPH_RW_BOXFC_VOLT_CHAIN_x in mV"},
    {827, "Voltage [mV] of cell in chain 9 (CMU test)", 6, 0, -1, "", 0, 0, 0, 65535, "#00000", false, 0, "DPH_RW_BOXFC_VOLT_CHAIN_x in mV"},
    {828, "Voltage [mV] of cell in chain 10 (CMU test)", 6, 0, -1, "", 0, 0, 0, 65535, "#00000", false, 0, "DPH_RW_BOXFC_VOLT_CHAIN_x in mV"},
    {829, "Voltage [mV] of cell in chain 11 (CMU test)", 6, 0, -1, "", 0, 0, 0, 65535, "#00000", false, 0, "DPH_RW_BOXFC_VOLT_CHAIN_x in mV"},
};

// Stops the build if a row is added or removed without changing 55 here. In the table, password is
// true only on handle 830, and nhandle and mulTo are 0 on every row. The write column is -1 except
// on 733 and 830 (both 1) and on 774 and 590 (both 2). Read level 2 is on 774, 590, 775 and 776,
// level 1 on 733, and 0 elsewhere. The only negative lower bound and the only nonzero divTo belong
// to 775, with bounds -400 to 4000 and divTo 10.
static_assert(sizeof(rows) / sizeof(rows[0]) == 55, "colIOTesting holds 55 rows");

// Fills colIOTesting. InitDataPool calls it only after creating that list. The list pointer is
// dereferenced without a check, so this must not run before InitDataPool or after ReleaseDataPool
// has reset colIOTesting. The rows are passed as one array in the order written, so the ADC
// channels 0 to 13 (handles 734 to 747) sit together, and the eleven chain voltages 819 to 829
// follow the two CMU status rows 431 and 319.
void LoadIOTestingVars()
{
    // Rows of type 0 carry two-state formats: BOOL, ONOFF, OPENCLOSE or NORMEM. The fourteen ADC
    // readings are type 6 with format HEX. The eleven chain voltages are type 6 with "#00000" and
    // an upper bound of 65535. The two DEBUG counters and the two CMU status bytes are type 2.
    // Handle 471 is also in colMonitoringTemp, named "Cooling status", so one handle sits in two
    // lists with different texts.
    dict::AppendRows(*colIOTesting, rows);
}

} // namespace tarvo
