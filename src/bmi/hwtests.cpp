/*
 * Runs the BMI hardware tests and reads their verdicts. Each procedure below takes CommBusyHold
 * for its whole run and commands the BMI with verified bit writes through writeBit. The test runs
 * show their progress in the wait display, reached through WaitDisplaySeam. The DC heater test
 * reads power and battery voltage to derive the current to expect, reads eight start conditions,
 * checks them with DcHeaterConditionsMet and DcHeaterRefusalReason, and then polls the measured
 * current for the run length. The verdicts come from the three handles from kHwPwm1Result on: one
 * batch over adapter types 102 and 103, one read at a time otherwise.
 */
#include "bmi/hwtests.h"

#include "core/busyhold.h"
#include "core/globals.h"
#include "core/numtext.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "core/waitdisplay.h"
#include "bmi/bmibatch.h"
#include "bmi/bmivaraccess.h"
#include "can/linkui.h"
#include "model/collections.h"

#include <QLabel>
#include <QStringList>
#include <QProgressBar>

namespace tarvo {

namespace {


// Variable type sent with every command of this file; BmiEncodeWrite turns the value into a whole
// number of this type.
constexpr std::uint8_t kBitType = 0;
const QString kHeaterInProgress = QStringLiteral("DC heater test in progress...");
const QString kHeaterExpected = QStringLiteral("A expected in DCheater");
const QString kHeaterCheckCurrent = QStringLiteral("check consistency of DCheater current");
const QString kPwmHeaterError = QStringLiteral("Error while executing the PWM or DCheater test!");
const QString kFanError = QStringLiteral("Error while executing the Fan test!");


// Always verified, so true needs both the BMI's acknowledgement and a read-back giving the written
// value. A false can therefore still follow a write the BMI took.
bool writeBit(std::int16_t index, std::int16_t handle, int value)
{
    return BmiWriteVar(index, handle, kBitType, Fixed4(value), false);
}

// The answer's type is dropped. On failure the value keeps what the caller put in, which the
// current polls below rely on.
bool readRaw(std::int16_t index, std::int16_t handle, Fixed4 &value)
{
    std::uint8_t type = 0;
    return BmiReadVar(index, handle, type, value);
}

// Opens the display the way every test does and sets its action text and the
// bar's range.
void openDisplay()
{
    // Opens the display and sets the busy pointer; the action text and the bar range come
    // afterwards from each caller, the range through setUpBar.
    WaitDisplay &d = WaitDisplaySeam();
    d.open();
    SetHourglass();
}

void setUpBar()
{
    // The bar may be absent. Its range is the run length in ms, so a progress value is the
    // milliseconds elapsed: 14000 fills half of it.
    if (QProgressBar *bar = WaitDisplaySeam().bar()) {
        bar->setMinimum(0);
        bar->setMaximum(kHwTestRunMs);
    }
}

// Undoes openDisplay, pointer first, then the display.
void closeDisplay()
{
    SetDefaultPointer();
    WaitDisplaySeam().close();
}

// The current as the action texts show it.
QString amps(Fixed4 value) { return GeneralNumberText(value); }
// A raw current in 0.01 A as amperes (exact for whole raw values).
Fixed4 centiAmps(Fixed4 raw) { return Fixed4::fromUnits(raw.units() / 100); }

// Kind 3 of RunPwmHeaterTest, run inside that caller's open display and busy hold; every early
// return leaves closing the display to it. Order: expected current, conditions, the user's consent
// where needed, the start command, then polling until the run length has passed since start.
void runDcHeaterTest(std::int16_t index)
{
    WaitDisplay &d = WaitDisplaySeam();

    Fixed4 power;
    Fixed4 voltage;
    const bool powerRead = readRaw(index, kHwDcHeaterPower, power);
    const bool voltageRead = readRaw(index, kHwBatteryVoltage, voltage);
    // Both reads always run. CommError tells whether either failed, and the expected current is
    // derived only when both succeeded.
    CommError = !(powerRead && voltageRead);
    std::optional<Fixed4> expected;
    if (!CommError)
        expected = ExpectedHeaterCurrent(power, voltage);
    // A battery voltage of 0 gives no expected current: the run goes on as
    // when the two reads failed.
    if (expected)
        d.setAction(kHeaterInProgress + amps(*expected) + kHeaterExpected);
    else
        d.setAction(kHeaterInProgress + kHeaterCheckCurrent);

    setUpBar();
    // Taken before the condition reads and the dialogs, so the time they take comes out of the
    // polling: a user who answers after 10 s leaves about 18 s of polls.
    const std::int64_t start = ElapsedMs();

    // The conditions; one that cannot be read keeps a value that passes, so
    // that only the conditions read can refuse.
    DcHeaterConditions c;
    // Each default sits just inside the limit DcHeaterConditionsMet checks: SOC 51 against more
    // than 50, temperature 2351 against more than 2350, AC voltage 0 against below 80, relay and
    // heating enable exactly 1, the three flags 0.
    c.acVoltage = Fixed4(0);
    c.cooling = Fixed4(0);
    c.heatingEnable = Fixed4(1);
    c.soc = Fixed4(51);
    c.batteryTemp = Fixed4(2351);
    c.lowVoltage = Fixed4(0);
    c.relay = Fixed4(1);
    c.outOfControl = Fixed4(0);
    // Ties each handle to the field it fills and to the name shown when its read fails.
    struct Condition {
        std::int16_t handle;
        Fixed4 *value;
        const char *name;
    };
    const Condition conditions[] = {
        {kHwAcVoltage, &c.acVoltage, "AC voltage"},
        {kHwCoolingStatus, &c.cooling, "cooling status"},
        {kHwHeatingEnable, &c.heatingEnable, "heating enable"},
        {kHwSoc, &c.soc, "SOC"},
        {kHwBatteryTempMean, &c.batteryTemp, "battery temperature"},
        {kHwHeaterLowVoltage, &c.lowVoltage, "battery voltage low"},
        {kHwDisconnectionRelay, &c.relay, "disconnection relay"},
        {kHwHeaterOutOfControl, &c.outOfControl, "DC heater out of control"},
    };
    QStringList unread;
    for (const Condition &cond : conditions) {
        Fixed4 value;
        // A failed read leaves the default in place and adds an entry such as "SOC (487)" to the
        // list put to the user.
        if (readRaw(index, cond.handle, value))
            *cond.value = value;
        else
            unread << QStringLiteral("%1 (%2)").arg(QString::fromLatin1(cond.name)).arg(cond.handle);
    }

    if (!DcHeaterConditionsMet(c)) {
        MsgBox(QStringLiteral("Conditions to activate DC heater test not verified"), MsgIcon::Error);
        // The reasons test the values in their own order and name relay and heating enable only at
        // 0. A relay of 2 fails the check that wants exactly 1 yet gives an empty reason, so only
        // the first message appears.
        const QString reason = DcHeaterRefusalReason(c);
        if (!reason.isEmpty())
            MsgBox(reason, MsgIcon::Error);
        return;
    }
    // Conditions that could not be read are named; the user decides.
    if (!unread.isEmpty() &&
        MsgBox(QStringLiteral("Conditions not read: ") + unread.join(QStringLiteral(", ")) + QLatin1Char('\n') +
                   QStringLiteral("Start the DC heater test without verified conditions?"),
               MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::No) != MsgAnswer::Yes)
        return;

    // Start command on 759. When verification fails the write may still have reached the BMI, so a
    // 0 goes out, its result ignored, before the error message.
    if (!writeBit(index, kHwDcHeaterTest, 1)) {
        writeBit(index, kHwDcHeaterTest, 0);
        MsgBox(kPwmHeaterError, MsgIcon::Error);
        return;
    }

    // Both start at the default value. A poll whose read fails keeps the previous value, so the
    // text then shows the last good reading.
    Fixed4 current;
    Fixed4 command;
    do {
        const std::int64_t passStart = ElapsedMs();
        readRaw(index, kHwHeaterCurrent, current);
        if (expected) {
            readRaw(index, kHwHeaterCommand, command);
            // Read only when an expected current exists. A nonzero command shows the expected
            // current, a zero one " 0": "DC heater test in progress... 0A expected in DCheater;
            // measured = ...".
            const QString shown = command != Fixed4() ? amps(*expected) : QStringLiteral(" 0");
            d.setAction(kHeaterInProgress + shown + kHeaterExpected + QStringLiteral("; measured = ") +
                        amps(centiAmps(current)) + QStringLiteral("A"));
        } else {
            // The raw current is in 0.01 A: a raw 1234 is shown as 12.34 A.
            d.setAction(kHeaterInProgress + kHeaterCheckCurrent + QStringLiteral("; measured = ") +
                        amps(centiAmps(current)) + QStringLiteral("A"));
        }
        SetProgressValue(int(ElapsedMs() - start), d.bar());
        // One pass every 200 ms; the events run meanwhile.
        const std::int64_t rest = passStart + kHwHeaterPollMs - ElapsedMs();
        if (rest > 0 && !TimeoutElapsed(start, kHwTestRunMs))
            WaitMs(int(rest));
    } while (!TimeoutElapsed(start, kHwTestRunMs));
    // The BMI ends the test itself: 759 is not written back.
}

} // namespace


// ---- Results and texts --------------------------------------------------------------

QString HwVerdictText(Fixed4 result) { return result == Fixed4() ? QStringLiteral("False") : QStringLiteral("True"); }

// Kinds 1 to 3 map to 760 to 762 (kind 2 reads 760 + 2 − 1 = 761). Any other kind gives empty
// without taking the link or touching CommError.
std::optional<Fixed4> ReadHwTestResult(std::int16_t index, std::int16_t kind)
{
    if (kind < kHwTestPwm1 || kind > kHwTestDcHeater)
        return std::nullopt;
    CommBusyHold busy;
    Fixed4 value;
    const bool ok = readRaw(index, std::int16_t(kHwPwm1Result + kind - 1), value);
    CommError = !ok;
    return ok ? std::optional<Fixed4>(value) : std::nullopt;
}

// The hold spans the whole batch or all three single reads.
std::array<std::optional<Fixed4>, 3> ReadHwTestResults(std::int16_t index)
{
    std::array<std::optional<Fixed4>, 3> out;
    CommBusyHold busy;
    // The batch path keys each request by index and handle and takes only entries whose Risposta()
    // is true; CommError is not changed here. ClearAll empties the dictionary once the values are
    // copied out.
    if (CanHardwareType == 102 || CanHardwareType == 103) {
        clsDictionary requests;
        for (int i = 0; i < 3; ++i)
            AddBmiRequest(requests, index, std::int16_t(kHwPwm1Result + i));
        BmiReadBatch(requests);
        for (int i = 0; i < 3; ++i) {
            const DicMsgPtr r = requests.Item(BmiRequestKey(index, std::int16_t(kHwPwm1Result + i)));
            if (r && r->Risposta())
                out[std::size_t(i)] = r->varValue();
        }
        requests.ClearAll();
    } else {
        // Each single read sets CommError, so afterwards it reflects the third read only.
        for (int i = 0; i < 3; ++i)
            out[std::size_t(i)] = ReadHwTestResult(index, std::int16_t(kHwTestPwm1 + i));
    }
    return out;
}

// Power in W over raw voltage in 0.1 V: 500 W at raw 125 (12.5 V) gives 5000000 units × 100000 /
// 1250000 = 400000 units, 40 A. The product is widened to 128 bits because power units times
// 100000 can leave the 64-bit range.
std::optional<Fixed4> ExpectedHeaterCurrent(Fixed4 powerW, Fixed4 voltageRaw)
{
    if (voltageRaw == Fixed4())
        return std::nullopt;
    // power / (voltage / 10) in ten-thousandths: power * 10 * Scale / voltage,
    // rounded half to even at the fourth decimal.
    const __int128 num = __int128(powerW.units()) * 10 * Fixed4::Scale;
    const __int128 den = voltageRaw.units();
    __int128 q = num / den;
    const __int128 r = num % den;
    // Integer division truncates toward zero. The quotient moves one unit away from zero when the
    // remainder is over half the divisor, or exactly half with an odd quotient. At 100 W and raw
    // 30 the quotient is 333333 with remainder 100000 against 300000, so 33.3333 stays.
    const __int128 twice = (r < 0 ? -r : r) * 2;
    const __int128 absDen = den < 0 ? -den : den;
    const bool negative = (num < 0) != (den < 0);
    if (twice > absDen || (twice == absDen && (q % 2 != 0)))
        q += negative ? -1 : 1;
    return Fixed4::fromUnits(std::int64_t(q));
}

// All eight must hold: relay and heating enable exactly 1, the three flags exactly 0, and strict
// limits for AC voltage, SOC and temperature.
bool DcHeaterConditionsMet(const DcHeaterConditions &c)
{
    return c.acVoltage < Fixed4(80) && c.soc > Fixed4(50) && c.batteryTemp > Fixed4(2350) &&
           c.outOfControl == Fixed4() && c.lowVoltage == Fixed4() && c.cooling == Fixed4() && c.relay == Fixed4(1) &&
           c.heatingEnable == Fixed4(1);
}

QString DcHeaterRefusalReason(const DcHeaterConditions &c)
{
    // Checked in this order: with AC at 90 and SOC at 40 only the AC message is given.
    if (!(c.acVoltage < Fixed4(80)))
        return QStringLiteral("Disconnect AC voltage");
    if (c.cooling != Fixed4())
        return QStringLiteral("Cooling_fan must be not active");
    if (c.heatingEnable == Fixed4())
        return QStringLiteral("heating not possible, e.g. temperature not available..");
    if (c.soc <= Fixed4(50))
        return QStringLiteral("DC heater disabled if SOC <= 5%");
    if (c.batteryTemp <= Fixed4(2350))
        return QStringLiteral("DC heater disabled if Batt Temp too low");
    if (c.lowVoltage != Fixed4())
        return QStringLiteral("DC heater disabled if Batt voltage too low");
    if (c.relay == Fixed4())
        return QStringLiteral("DC heater disabled if Disconnection relay open");
    if (c.outOfControl != Fixed4())
        return QStringLiteral("DC heater not active because of with error");
    return QString();
}

// ---- Procedures -----------------------------------------------------------------------

void RaiseSwitchOffError(std::int16_t index)
{
    // The link is held and the main window disabled for the verified write of 676. The pointer is
    // restored before the window is enabled again.
    CommBusyHold busy;
    LinkUiSeam().setMainEnabled(false);
    SetHourglass();
    if (writeBit(index, kHwSwitchOffError, 1))
        MsgBox(QStringLiteral("Switch-off error raised!"), MsgIcon::Information);
    else
        MsgBox(QStringLiteral("Error while raising the switch-off error!"), MsgIcon::Error);
    SetDefaultPointer();
    LinkUiSeam().setMainEnabled(true);
}

void RequestIsolationTest(std::int16_t index)
{
    CommBusyHold busy;
    LinkUiSeam().setMainEnabled(false);
    SetHourglass();
    if (writeBit(index, kHwIsolationRequest, 1)) {
        // The 6 s wait follows only an acknowledged request, with the link still held and the main
        // window still disabled.
        WaitMs(kHwIsolationWaitMs);
        MsgBox(QStringLiteral("Isolation test result can be checked!"), MsgIcon::Information);
    } else {
        MsgBox(QStringLiteral("Error while raising the isolation test request!"), MsgIcon::Error);
    }
    SetDefaultPointer();
    LinkUiSeam().setMainEnabled(true);
}

void RunFanTest(std::int16_t index)
{
    CommBusyHold busy;
    // The display opens before the question, so it stands behind the confirmation; a No goes
    // straight to closing it.
    openDisplay();
    WaitDisplaySeam().setAction(QStringLiteral("Fan test in progress..."));
    setUpBar();
    if (MsgBox(QStringLiteral("Do you confirm the Fan test execution?"), MsgIcon::Question, MsgButtons::YesNo,
               MsgAnswer::Yes) == MsgAnswer::Yes) {
        // Fan command 675 := 1, then 0 after the 1000 ms pause. Each failed write is followed by
        // two more 0 writes whose results are ignored. After a good 0, two further 0 writes go out
        // before the run-length wait with the bar.
        if (!writeBit(index, kHwFanTest, 1)) {
            writeBit(index, kHwFanTest, 0);
            writeBit(index, kHwFanTest, 0);
            MsgBox(kFanError, MsgIcon::Error);
        } else {
            WaitMs(kHwFanPulseMs);
            if (!writeBit(index, kHwFanTest, 0)) {
                writeBit(index, kHwFanTest, 0);
                writeBit(index, kHwFanTest, 0);
                MsgBox(kFanError, MsgIcon::Error);
            } else {
                writeBit(index, kHwFanTest, 0);
                writeBit(index, kHwFanTest, 0);
                WaitWithProgress(kHwTestRunMs, WaitDisplaySeam().bar());
            }
        }
    }
    closeDisplay();
}

// Kind 1 drives 757 (pin 12) and kind 2 drives 758 (pin 13); the BMI steps the PWM itself while
// this side only waits the run length. After a good start no 0 is written; after a failed one a 0
// goes out, its result ignored.
void RunPwmHeaterTest(std::int16_t index, std::int16_t kind)
{
    CommBusyHold busy;
    openDisplay();
    WaitDisplay &d = WaitDisplaySeam();
    const QString pwmSteps = QStringLiteral("PWM 50% (10s)-> PWM 100% (10s) -> PWM 0% (10s)");
    if (kind == kHwTestPwm1 || kind == kHwTestPwm2) {
        const std::int16_t handle = kind == kHwTestPwm1 ? kHwPwm1Test : kHwPwm2Test;
        d.setAction((kind == kHwTestPwm1 ? QStringLiteral("pin 12 test run...") : QStringLiteral("pin 13 test run...")) +
                    pwmSteps);
        setUpBar();
        if (writeBit(index, handle, 1)) {
            WaitWithProgress(kHwTestRunMs, d.bar());
        } else {
            writeBit(index, handle, 0);
            MsgBox(kPwmHeaterError, MsgIcon::Error);
        }
    } else if (kind == kHwTestDcHeater) {
        // The heater test runs inside this display and hold; closeDisplay below also closes the
        // display after the test's early returns.
        runDcHeaterTest(index);
    }
    closeDisplay();
}

} // namespace tarvo
