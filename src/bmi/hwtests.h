#pragma once
// The BMI's hardware tests as run from this side: the cooling fan, the two
// PWM outputs (pin 12 like a charger command, pin 13 like a DC/DC command),
// the DC heater, a manual switch-off error and the BMI's own isolation test.
//
// Every command goes out as a verified bit write (BmiWriteVar); the BMI runs
// the test itself and keeps the verdicts of the PWM and DC heater tests in
// 760, 761 and 762 (0 = no problem found). The procedures show their
// progress in the wait window, through the display seam so that tests can
// watch the texts. Each holds CommBusy while it runs and gives back the value
// it found, so that the windows' periodic reads stay away from the link.

#include "core/fixed4.h"
#include "core/waitdisplay.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

class QProgressBar;

namespace tarvo {

// ---- Handles -----------------------------------------------------------------

constexpr std::int16_t kHwFanTest = 675;
constexpr std::int16_t kHwSwitchOffError = 676;
constexpr std::int16_t kHwIsolationRequest = 727;
constexpr std::int16_t kHwPwm1Test = 757;
constexpr std::int16_t kHwPwm2Test = 758;
constexpr std::int16_t kHwDcHeaterTest = 759;
constexpr std::int16_t kHwPwm1Result = 760;
constexpr std::int16_t kHwPwm2Result = 761;
constexpr std::int16_t kHwDcHeaterResult = 762;
constexpr std::int16_t kHwDcHeaterPower = 567;     // W
constexpr std::int16_t kHwBatteryVoltage = 520;    // 0.1 V
constexpr std::int16_t kHwAcVoltage = 442;         // V
constexpr std::int16_t kHwCoolingStatus = 471;
constexpr std::int16_t kHwHeatingEnable = 459;
constexpr std::int16_t kHwSoc = 487;               // 0.1 %
constexpr std::int16_t kHwBatteryTempMean = 463;   // raw
constexpr std::int16_t kHwHeaterLowVoltage = 462;
constexpr std::int16_t kHwDisconnectionRelay = 479; // 0 open, 1 closed
constexpr std::int16_t kHwHeaterOutOfControl = 265;
constexpr std::int16_t kHwHeaterCurrent = 531;     // 0.01 A
constexpr std::int16_t kHwHeaterCommand = 474;

// Kinds of RunPwmHeaterTest.
enum : std::int16_t { kHwTestPwm1 = 1, kHwTestPwm2 = 2, kHwTestDcHeater = 3 };

// Length of the BMI's own PWM, heater and fan runs, and the pause of the fan
// command.
constexpr int kHwTestRunMs = 28000;
constexpr int kHwFanPulseMs = 1000;
// Spacing of the DC heater test's current and command reads.
constexpr int kHwHeaterPollMs = 200;
// What the isolation test request waits before its result can be read.
constexpr int kHwIsolationWaitMs = 6000;

// ---- Progress display ------------------------------------------------------------

// The tests show what they do through the wait display (core/waitdisplay.h).

// ---- Results and texts --------------------------------------------------------------

// The text a result row shows for a verdict read from 760..762.
QString HwVerdictText(Fixed4 result);

// The three verdicts (PWM1, PWM2, DC heater); empty where the variable was
// not read. Over the Teq gateway (102, 103) in one batch, otherwise one by
// one with BmiReadVar (CommError tells whether the last read failed).
std::array<std::optional<Fixed4>, 3> ReadHwTestResults(std::int16_t index);
// One verdict read with BmiReadVar on every adapter; kind 1..3.
std::optional<Fixed4> ReadHwTestResult(std::int16_t index, std::int16_t kind);

// The heater current to expect: power (W) over the battery voltage in volts
// (raw in 0.1 V), rounded to four decimals; empty for a voltage of 0.
std::optional<Fixed4> ExpectedHeaterCurrent(Fixed4 powerW, Fixed4 voltageRaw);

// The raw values of the DC heater test's conditions.
struct DcHeaterConditions {
    Fixed4 acVoltage;       // 442
    Fixed4 cooling;         // 471
    Fixed4 heatingEnable;   // 459
    Fixed4 soc;             // 487
    Fixed4 batteryTemp;     // 463
    Fixed4 lowVoltage;      // 462
    Fixed4 relay;           // 479
    Fixed4 outOfControl;    // 265
};
bool DcHeaterConditionsMet(const DcHeaterConditions &c);
// The first reason why the test may not start; empty when none applies.
QString DcHeaterRefusalReason(const DcHeaterConditions &c);

// ---- Procedures -----------------------------------------------------------------------

// The manual switch-off error: 676 := 1, outcome in a message.
void RaiseSwitchOffError(std::int16_t index);
// The BMI's own isolation test: 727 := 1, then 6 s until the result can be
// checked.
void RequestIsolationTest(std::int16_t index);
// The fan test, after the user's confirmation.
void RunFanTest(std::int16_t index);
// The PWM tests (kind 1, 2) and the DC heater test (kind 3); any other kind
// only shows and closes the wait window. The DC heater test refuses when a
// condition read is not met; when some could not be read it names them and
// starts only on the user's Yes.
void RunPwmHeaterTest(std::int16_t index, std::int16_t kind);

} // namespace tarvo
