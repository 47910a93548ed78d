// The temperature view of the monitoring page, colMonitoringTemp (30 definitions),
// in list order; texts exact.
#include "dictionary/datapool.h"
#include "dictionary/rows.h"

#include <iterator>

namespace tarvo {

// clang-format off
static const dict::VarRow rows[] = {
    // handle, name, type, read, write, unit, divTo, mulTo, lower, upper, format, password, nhandle,
    //  tooltip
    {579, "Ambient temperature", 4, 0, -1, "°C", 10, 0, -128, 128, "NO32767", false, 0,
     "Ambient temperature"},
    {580, "Min ambient temperature", 4, 0, -1, "°C", 10, 0, -128, 128, "NO32767", false, 0,
     "Min ambient temperature"},
    {581, "Heating setpoint", 4, 0, -1, "°C", 10, 0, -128, 128, "NO32767", false, 0,
     "Heating setpoint"},
    {582, "Cooling setpoint", 4, 0, -1, "°C", 10, 0, -128, 128, "NO32767", false, 0,
     "Cooling setpoint"},
    {473, "DC heater status", 0, 0, -1, "", 0, 0, 0, 0, "BOOL", false, 0,
     "DC heater status"},
    {531, "Measured DC heater current", 4, 0, -1, "A", 100, 0, 0, 1000, "#0.00", false, 0,
     "Measured DC heater current"},
    {474, "DC heater command", 0, 0, -1, "", 0, 0, 0, 0, "BOOL", false, 0,
     "DC heater command"},
    {583, "DC heater active", 0, 0, -1, "", 0, 0, 0, 0, "ONOFF", false, 0,
     "DC heater active"},
    {457, "DC heater disabled (switch ON/OFF)", 0, 0, -1, "", 0, 0, 0, 0, "BOOL", false, 0,
     "DC heater disabled (switch ON/OFF)"},
    {536, "DC heater current min", 4, 0, -1, "A", 100, 0, 0, 1000, "#0.00", false, 0,
     "DC heater current min"},
    {537, "DC heater current max", 4, 0, -1, "A", 100, 0, 0, 1000, "#0.00", false, 0,
     "DC heater current max"},
    {462, "DC heater disabled (Ubat low)", 0, 0, -1, "", 0, 0, 0, 0, "BOOL", false, 0,
     "DC heater disabled (Ubat low)"},
    {472, "AC heater status", 0, 0, -1, "", 0, 0, 0, 0, "BOOL", false, 0,
     "AC heater status"},
    {480, "AC heater active", 0, 0, -1, "", 0, 0, 0, 0, "ONOFF", false, 0,
     "AC heater active"},
    {467, "PWM for AC heater (reduced power)", 6, 0, -1, "%", 0, 0, 0, 100, "", false, 0,
     "PWM for AC heater (reduced power)"},
    {466, "AC heating with reduced power", 0, 0, -1, "", 0, 0, 0, 0, "BOOL", false, 0,
     "AC heating with reduced power"},
    {468, "PWM for AC heater (full power)", 6, 0, -1, "%", 0, 0, 0, 100, "", false, 0,
     "PWM for AC heater (full power)"},
    {464, "Battery temp gradient", 4, 1, -1, "°C/min", 10, 0, 0, 500, "", false, 0,
     "Battery temp gradient"},
    {524, "Temp gradient on sensor 1", 4, 1, -1, "°C/min", 10, 0, 0, 500, "", false, 0,
     "Temp gradient on sensor 1"},
    {525, "Temp gradient on sensor 2", 4, 1, -1, "°C/min", 10, 0, 0, 500, "", false, 0,
     "Temp gradient on sensor 2"},
    {526, "Temp gradient min on sensor 1", 4, 1, -1, "°C/min", 10, 0, 0, 500, "", false, 0,
     "Temp gradient min on sensor 1"},
    {527, "Temp gradient max on sensor 1", 4, 1, -1, "°C/min", 10, 0, 0, 500, "", false, 0,
     "Temp gradient max on sensor 1"},
    {528, "Temp gradient min on sensor 2", 4, 1, -1, "°C/min", 10, 0, 0, 500, "", false, 0,
     "Temp gradient min on sensor 2"},
    {529, "Temp gradient max on sensor 2", 4, 1, -1, "°C/min", 10, 0, 0, 500, "", false, 0,
     "Temp gradient max on sensor 2"},
    {530, "BMI temp gradient", 4, 2, -1, "°C/min", 0, 0, 0, 500, "", false, 0,
     "BMI temp gradient"},
    {458, "Cooling enable", 0, 0, -1, "", 0, 0, 0, 0, "BOOL", false, 0,
     "Cooling enable"},
    {459, "Heating enable", 0, 0, -1, "", 0, 0, 0, 0, "BOOL", false, 0,
     "Heating enable"},
    {465, "Batt temp between operating limits", 0, 0, -1, "", 0, 0, 0, 0, "BOOL", false, 0,
     "Batt temp between operating limits"},
    {471, "Cooling status", 0, 0, -1, "", 0, 0, 0, 0, "BOOL", false, 0,
     "Cooling status"},
    {446, "BMI reset", 0, 0, -1, "", 0, 0, 0, 0, "BOOL", false, 0,
     "BMI reset"},
};
// clang-format on

static_assert(std::size(rows) == 30);

// Fills colMonitoringTemp. ListForPageKey returns this list for MONITORING when MonitoringTempOn
// is set and MonitoringUIOn is not. colMonitoringTemp is dereferenced without a check, so
// InitDataPool must have created it first. Every row has write level -1, password false, mulTo 0
// and nhandle 0. The static_assert above stops the build if the count moves away from 30. Read
// level 1 is on the seven gradient rows 464 and 524 to 529, level 2 on 530, and 0 elsewhere.
void LoadMonitoringTempVars()
{
    // The four ambient and setpoint rows 579 to 582 share format "NO32767", divTo 10 and bounds
    // -128 to 128. The three DC heater current rows 531, 536 and 537 use divTo 100 with "#0.00"
    // and an upper bound of 1000. Row 530 has divTo 0, while the other gradient rows use 10.
    // Handle 471 is also in colIOTesting, named "Fan", so the two lists share that handle under
    // different names.
    dict::AppendRows(*colMonitoringTemp, rows);
}

} // namespace tarvo
