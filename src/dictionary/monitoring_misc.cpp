// The miscellaneous view of the monitoring page, colMonitoringMisc (43 definitions),
// in list order; texts exact.
#include "dictionary/datapool.h"
#include "dictionary/rows.h"

#include <iterator>

namespace tarvo {

// clang-format off
static const dict::VarRow rows[] = {
    // handle, name, type, read, write, unit, divTo, mulTo, lower, upper, format, password, nhandle,
    //  tooltip
    {549, "ISO test enable from MBS", 0, 0, -1, "", 0, 0, 0, 0, "BOOL", false, 0,
     "ISO test enable from MBS"},
    {727, "ISO test enable from TarvoMonitor", 0, 0, -1, "", 0, 0, 0, 0, "BOOL", false, 0,
     "ISO test enable from TarvoMonitor"},
    {516, "ISO test in progress", 0, 0, -1, "", 0, 0, 0, 0, "BOOL", false, 0,
     "ISO test in progress"},
    {724, "ISO measurement verification cycle", 0, 0, -1, "", 0, 0, 0, 0, "BOOL", false, 0,
     "ISO measurement verification cycle"},
    {517, "ISO res measured", 4, 0, -1, "kOhm", 0, 0, 10, 1000, "", false, 0,
     "ISO res measured"},
    {357, "Minimum ISO res measured", 4, 0, 1, "kOhm", 0, 0, 10, 1000, "", false, 0,
     "Stored into BMI EEPROM, min of value in range 10K..1000K"},
    {332, "Number of ISO errors removed after verification", 6, 0, 1, "", 0, 0, 0, 65000, "", false, 0,
     "Number of ISO errors removed after verification;     DPH_NTW_CNT_REMOVED_ISO_ERROR"},
    {491, "Cumulated capacity in RAM _ continuosly updated", 10, 0, 2, "Ah", 0, 0, 0, 650250, "", false, 0,
     "Cumulated capacity in RAM, zeroed at reset "},
    {334, "Cumulated capacity in EEPROM BMS _ 5 min update only", 10, 0, -1, "Ah", 0, 0, 0, 650250, "", false, 0,
     "Cumulated capacity in EEPROM BMS"},
    {514, "Regen braking enable", 0, 0, -1, "", 0, 0, 0, 0, "BOOL", false, 0,
     "Regen braking enable"},
    {509, "Voltage max charge(internal)", 4, 0, -1, "V", 10, 0, 0, 8000, "#0.0", false, 0,
     "Voltage max charge(internal)"},
    {672, "Voltage max charge for charger", 4, 0, -1, "V", 10, 0, 0, 8000, "#0.0", false, 0,
     "Voltage max charge for charger"},
    {510, "Current max charge", 4, 0, -1, "A", 10, 0, 0, 3000, "#0.0", false, 0,
     "Current max charge"},
    {618, "Voltage max generator", 4, 0, -1, "V", 10, 0, 0, 8000, "#0.0", false, 0,
     "Voltage max generator"},
    {589, "Regen braking capacity", 10, 2, 2, "Ah", 36000, 0, 0, 9180000, "#0.0", false, 0,
     "Regen braking capacity"},
    {461, "voltage max allowed flag", 0, 0, -1, "", 0, 0, 0, 1, "BOOL", false, 0,
     "Which max voltage is allowed"},
    {482, "Regen braking SOC", 4, 0, 2, "%", 10, 0, 0, 1000, "#0.0", false, 0,
     "Regen braking SOC"},
    {506, "Batt being discharged for OCV meas", 0, 2, -1, "", 10, 0, 0, 0, "BOOL", false, 0,
     "Batt being discharged for OCV meas"},
    {505, "Measured Open Circuit Voltage", 4, 0, -1, "V", 10, 0, 0, 8000, "", false, 0,
     "Measured Open Circuit Voltage"},
    {551, "Startup message request from MBS", 0, 2, -1, "", 0, 0, 0, 0, "BOOL", false, 0,
     "Startup message request from MBS"},
    {438, "Task input ready", 0, 1, -1, "", 0, 0, 0, 0, "BOOL", false, 0,
     "Task input ready"},
    {470, "Task temperature ready", 0, 1, -1, "", 0, 0, 0, 0, "BOOL", false, 0,
     "Task temp. ready"},
    {492, "Task capacity ready", 0, 1, -1, "", 0, 0, 0, 1, "BOOL", false, 0,
     "Task capacity ready"},
    {501, "Task battery control ready", 0, 1, -1, "", 0, 0, 0, 0, "BOOL", false, 0,
     "Task battery control ready"},
    {513, "Task power ready", 0, 1, -1, "", 0, 0, 0, 0, "BOOL", false, 0,
     "Task power ready"},
    {515, "Task limit ready", 0, 1, -1, "", 0, 0, 0, 0, "BOOL", false, 0,
     "Task limit ready"},
    {532, "Task optobus temperature ready", 0, 1, -1, "", 0, 0, 0, 0, "BOOL", false, 0,
     "Task optobus temperature ready"},
    {533, "Task optobus DC heater ready", 0, 1, -1, "", 0, 0, 0, 0, "BOOL", false, 0,
     "Task optobus DC heater ready"},
    {534, "Task optobus U/I ready", 0, 1, -1, "", 0, 0, 0, 0, "BOOL", false, 0,
     "Task optobus U/I ready"},
    {535, "Task optobus smoothcap ready", 0, 1, -1, "", 0, 0, 0, 0, "BOOL", false, 0,
     "Task optobus smoothcap ready"},
    {563, "Task CAN ready", 0, 1, -1, "", 0, 0, 0, 0, "BOOL", false, 0,
     "Task CAN ready"},
    {565, "Task init ready", 0, 1, -1, "", 0, 0, 0, 0, "BOOL", false, 0,
     "Task init ready"},
    {538, "HV uC supply voltage", 4, 2, -1, "V", 100, 0, 0, 0, "#0.00", false, 0,
     "HV uC supply voltage"},
    {444, "HV uC reset", 0, 2, -1, "", 0, 0, 0, 0, "BOOL", false, 0,
     "HV uC reset"},
    {445, "HV uC reset counter", 6, 2, 2, "", 0, 0, 0, 20, "", false, 0,
     "HV uC reset counter"},
    {627, "Balancing Batt ON", 0, 0, -1, "", 0, 0, 0, 0, "BOOL", false, 0,
     "Balancing Batt ON"},
    {628, "Balancing Batt OFF", 0, 0, -1, "", 0, 0, 0, 0, "BOOL", false, 0,
     "Balancing Batt OFF"},
    {634, "Handle for LDM check failed", 2, 0, -1, "", 0, 0, 0, 255, "", false, 0,
     "Handle for LDM check failed"},
    {635, "UB Voltage detection", 2, 0, -1, "", 0, 0, 0, 255, "", false, 0,
     "UB Voltage detection"},
    {636, "Regen Mode", 2, 0, -1, "", 0, 0, 0, 255, "", false, 0,
     "Regen Mode"},
    {781, "Open Circuit Measure in Progress during charge", 0, 0, -1, "", 0, 0, 0, 1, "BOOL", false, 0,
     "OCV measure "},
    {784, "Temperature in right window for each condition", 2, 0, -1, "", 0, 0, 0, 255, "HEX", false, 0,
     "bit3=FCH bit2=CH bit1=DCDC bit0=Dch"},
    {430, "reduction factor for temperature", 2, 0, -1, "", 0, 0, 0, 255, "", false, 0,
     "100 = no reduction, 20 = max reduction"},
};
// clang-format on

static_assert(std::size(rows) == 43);

// Fills colMonitoringMisc. ListForPageKey returns this list for MONITORING when MonitoringMiscOn
// is set and neither MonitoringUIOn nor MonitoringTempOn is. colMonitoringMisc is dereferenced
// without a check, so InitDataPool must have created it first. The static_assert above stops the
// build if the table no longer holds 43 rows. Password is false and nhandle is 0 on every row.
// Write level is -1 except on 357 and 332 (both 1) and on 491, 589, 482 and 445 (all 2).
void LoadMonitoringMiscVars()
{
    // Read level 1 covers the twelve task-ready flags, handles 438 through 565. Read level 2 is on
    // 589, 506, 551, 538, 444 and 445, and all other rows read at 0. Row 589 is type 10 with divTo
    // 36000 and upper bound 9180000. The two cumulated capacities 491 and 334 are also type 10,
    // with upper bound 650250. The ISO resistance rows 517 and 357 are bounded 10 to 1000, in
    // kOhm. Voltage and current limits 509, 672, 510 and 618 use divTo 10 with format "#0.0".
    dict::AppendRows(*colMonitoringMisc, rows);
}

} // namespace tarvo
