#include "bmi/bmicommands.h"

#include "core/busyhold.h"
#include "core/globals.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "bmi/accesspattern.h"
#include "bmi/bmiframe.h"
#include "bmi/bmivaraccess.h"
#include "can/canlink.h"
#include "can/linkui.h"

#include <QProgressBar>
#include <QString>

#include <algorithm>
#include <array>
#include <initializer_list>

namespace tarvo {

namespace {

constexpr std::int32_t kFaultResetRequest = 0x583;
constexpr std::int32_t kFaultResetRequestOld = 0x083;
constexpr std::int32_t kFaultResetAnswer = 0x584;
constexpr std::int32_t kFaultResetAnswerOld = 0x084;
constexpr std::int32_t kConstantsRequest = 0x581; // also the BMI reset frame
constexpr std::int32_t kConstantsRequestOld = 0x081;
// BMIs with a version byte below this use the old service identifiers.
constexpr std::uint8_t kFirstNewIdVersion = 21;
// From this version byte on the fault reset carries 128 beside the number.
constexpr std::uint8_t kFirstFlaggedResetVersion = 64;
// Below this version byte the isolation test rides on the 0x310 frame.
constexpr std::uint8_t kFirstIsoVariableVersion = 49;
constexpr int kFaultResetPauseMs = 50;
constexpr int kEepromWritePauseMs = 250;
constexpr int kConstantsProgressStep = 500;
constexpr std::uint8_t kEepromVersions = 0xF0;
constexpr std::uint8_t kEepromCode = 0xF1;

// Puts a value back when the scope ends, however it ends.
template <typename T>
class Restore {
public:
    explicit Restore(T &target) : m_target(target), m_saved(target) {}
    ~Restore() { m_target = m_saved; }
    Restore(const Restore &) = delete;
    Restore &operator=(const Restore &) = delete;

private:
    T &m_target;
    T m_saved;
};

bool validNumber(std::int32_t number) { return number >= 0 && number <= 16; }

std::uint8_t versionOfNumber(std::int32_t number) { return BmiVersionOfIndex(BmiIndexOfNumber(number)); }

// Reads frames straight from the driver, with no window events, until one
// grants `level` or the wait is over.
bool awaitGrant(std::int16_t level)
{
    const std::int64_t start = ElapsedMs();
    while (!TimeoutElapsed(start, kAccessAnswerWaitMs)) {
        std::int32_t id = 0;
        std::int16_t length = 0;
        bool noFrame = true;
        if (!CanReadDirect(id, length, noFrame))
            continue;
        AccessAnswerId = id;
        AccessAnswerLen = length;
        if (id == kAccessAnswerFrameId && length >= 1 && CanData[0] == std::uint8_t(level))
            return true;
    }
    return false;
}

// Builds and sends the 0x310 frame of an index with the two states.
bool sendSysEnableFrame(std::int32_t index)
{
    CanData = {};
    CanData[0] = 0;
    CanData[1] = IsoTestFrameOn && BmiVersionOfIndex(index) < kFirstIsoVariableVersion ? 32 : 0;
    CanData[2] = SysEnableFrameOn ? 1 : 0;
    return CanSend(kSysEnableBase + index, 3);
}

bool BmiSendResetFaults(std::int16_t number)
{
    const std::uint8_t version = versionOfNumber(number);
    CanData = {};
    CanData[0] = std::uint8_t(number + (version >= kFirstFlaggedResetVersion ? 128 : 0));
    return CanSend(version < kFirstNewIdVersion ? kFaultResetRequestOld : kFaultResetRequest, 1);
}

// One wait for the fault-reset answer. True with the answer's number when
// the frame is the answer; false with timedOut when nothing came.
bool BmiWaitResetFaults(std::int16_t &number, bool &timedOut)
{
    BmiFrame f;
    timedOut = !BmiTakeFrame(f);
    if (timedOut)
        return false;
    // Only a number 0..16 names a BMI whose identifier can be told.
    const std::uint8_t rxNumber = f.data[0];
    bool answer = f.length == 2 && f.data[1] == 0 && validNumber(rxNumber);
    if (answer) {
        const std::int32_t expected =
            versionOfNumber(rxNumber) < kFirstNewIdVersion ? kFaultResetAnswerOld : kFaultResetAnswer;
        answer = f.id == expected;
    }
    if (!answer) {
        CanLogError(QStringLiteral("BMI: reset faults response error"), 0);
        return false;
    }
    number = rxNumber;
    return true;
}

bool BmiSendUpdateConstants(std::int16_t number)
{
    CanData = {};
    CanData[0] = std::uint8_t(number);
    return CanSend(versionOfNumber(number) < kFirstNewIdVersion ? kConstantsRequestOld : kConstantsRequest, 1);
}

// Waits up to 10 s (plus one frame wait) for the constants-update answer.
bool BmiWaitUpdateConstants(std::int16_t &number, bool &timedOut, QProgressBar *bar, std::uint8_t &status)
{
    const std::int64_t start = ElapsedMs();
    do {
        BmiFrame f;
        if (BmiTakeFrame(f) && f.id == kConstantsAnswerId && f.length == 2) {
            number = f.data[0];
            status = f.data[1];
            timedOut = false;
            return true;
        }
        if (bar && bar->value() < bar->maximum())
            AdvanceProgress(bar, kConstantsProgressStep);
    } while (!TimeoutElapsed(start, kConstantsAnswerWaitMs));
    timedOut = true;
    return false;
}

// One EEPROM exchange: the request bytes, an optional pause, one answer on
// 0x530 + index that repeats the request's first two bytes.
bool eepromExchange(std::int16_t index, std::initializer_list<std::uint8_t> request, bool pause, BmiFrame &answer)
{
    // The answers ride on the identifiers of the variable answers: a late
    // answer of either kind is drained first.
    BmiSettleOwedAnswers(index);
    CanFlush(false);
    CanData = {};
    std::copy(request.begin(), request.end(), CanData.begin());
    const std::uint8_t lead = *request.begin();
    bool recognised = false;
    if (CanSend(kBmiRequestBase + index, std::int16_t(request.size()))) {
        BmiNoteRequestSent(index, pause ? kEepromWritePauseMs : 0);
        if (pause)
            WaitMs(kEepromWritePauseMs);
        recognised = BmiTakeFrame(answer, index) && answer.id == kBmiAnswerBase + index && answer.length >= 3 &&
                     answer.data[0] == lead && answer.data[1] == 0xFF;
    }
    CanFlush(false);
    return recognised;
}

} // namespace

// ---- Access level ---------------------------------------------------------------

bool BmiSetAccessLevel(std::int16_t level, bool noStatus)
{
    // A caller that holds the busy mark still holds it afterwards.
    CommBusyHold busy;
    ShowCanActivity(true, false);

    std::array<std::uint8_t, 8> request{};
    bool ready = true;
    if (level != -1 && !ReadAccessPattern(level, request)) {
        CanLogError(QStringLiteral("BMI: access pattern of level %1 not configured").arg(level), 0);
        ready = false;
    }
    IgnoreAccessAnswers = false;

    bool granted = false;
    if (ready) {
        CanData = request;
        const bool sent = CanSend(kAccessRequestFrameId, 8);
        // The pattern does not stay in the shared buffer or on the stack.
        CanData = {};
        request = {};
        if (sent && level == -1) {
            granted = true;
        } else if (sent) {
            granted = awaitGrant(level);
            if (granted)
                IgnoreAccessAnswers = true; // the other BMIs' answers are dropped from now on
            CanFlush(true);
        }
    }

    if (granted) {
        AccessLevel = level;
        if (!noStatus)
            ShowAccessLevel(level);
    } else {
        CanLogError(QStringLiteral("BMI: access denied"), 0);
    }
    ShowCanActivity(false, false);
    return granted;
}

// ---- Presence and scan -----------------------------------------------------------

bool BmiIsPresent(std::int32_t bmi, bool &escFlag)
{
    const std::int16_t index = std::int16_t(BmiIndexOfNumber(bmi));
    if (EscPressed()) {
        escFlag = true;
        return false;
    }
    CanFlush(false);
    bool present = false;
    {
        Restore<std::int16_t> retries(BmiRetries);
        BmiRetries = 0;
        std::uint8_t type = 0;
        Fixed4 value;
        present = BmiReadVar(index, kBmiNumberHandle, type, value) && RoundHalfEven(value) == Fixed4(bmi);
    }
    CanFlush(false);
    return present;
}

bool BmiScan(std::vector<std::int32_t> &bmis, bool &escFlag)
{
    bool ok = true;
    {
        Restore<std::int16_t> synch(SynchTimeMs);
        SynchTimeMs = 300;
        for (std::int32_t &number : bmis) {
            if (number < -1 || number > 16) {
                ok = false;
                break;
            }
            if (!BmiIsPresent(number, escFlag))
                number = -1;
            if (escFlag)
                break;
        }
    }
    if (ok)
        CanFlush(false);
    return ok;
}

// ---- System enable and isolation test --------------------------------------------

bool BmiSendSystemEnable(bool enable, std::int32_t index)
{
    // The keep-alive sends from a timer tick, also while another exchange
    // waits: that exchange's busy mark must stand afterwards.
    Restore<bool> busy(CommBusy);
    SysEnableFrameBusy = true;
    CommBusy = true;
    SysEnableFrameOn = enable;
    const bool sent = sendSysEnableFrame(index);
    SysEnableFrameBusy = false;
    return sent;
}

bool BmiSendIsoTest(std::int16_t index, bool isoOn)
{
    if (SysEnableFrameBusy) {
        while (SysEnableFrameBusy && !EscPressed())
            ClockSeam().processEventsFor(10);
    } else if (!SysEnableFrameOn) {
        std::uint8_t type = 0;
        Fixed4 value;
        if (BmiReadVar(index, kSysEnableHandle, type, value)) {
            if (value != Fixed4())
                SysEnableFrameOn = true;
        } else {
            MsgBox((isoOn ? QStringLiteral("Start test: ") : QStringLiteral("Stop test: ")) +
                       QStringLiteral("unable to read System Enable variable from BMI!"),
                   MsgIcon::Error);
        }
    }
    IsoTestFrameOn = isoOn;
    const bool sent = sendSysEnableFrame(index);
    if (!sent)
        CanLogError(QStringLiteral("ISO_TEST: Iso Test error"), 0);
    return sent;
}

// ---- Service commands --------------------------------------------------------------

bool BmiResetFaults(std::int16_t number)
{
    if (!validNumber(number) || !BmiSendResetFaults(number)) {
        CanLogError(QStringLiteral("BMI: reset faults request error"), 0);
        return false;
    }
    WaitMs(kFaultResetPauseMs);
    std::int16_t answered = -1;
    bool timedOut = false;
    if (!BmiWaitResetFaults(answered, timedOut))
        return false;
    return answered == number;
}

bool BmiUpdateConstants(std::int16_t number, QProgressBar *bar, std::uint8_t &status)
{
    if (!validNumber(number) || !BmiSendUpdateConstants(number)) {
        CanLogError(QStringLiteral("BMI: constants update request error"), 0);
        return false;
    }
    std::int16_t answered = -1;
    bool timedOut = false;
    if (!BmiWaitUpdateConstants(answered, timedOut, bar, status)) {
        CanLogError(QStringLiteral("BMI: constants update response error"), 0);
        return false;
    }
    return answered == number;
}

bool BmiSendResetFrame(std::int16_t number, std::optional<std::uint8_t> sw)
{
    if (!validNumber(number))
        return false; // no BMI answers there: the byte would carry another number
    CanData = {};
    CanData[0] = 0xFF;
    CanData[1] = std::uint8_t(number);
    const std::uint8_t version = sw ? *sw : versionOfNumber(number);
    return CanSend(version < kFirstNewIdVersion ? kConstantsRequestOld : kConstantsRequest, 2);
}

// ---- EEPROM identification --------------------------------------------------------

bool BmiReadEepromVersions(std::int16_t index, std::uint8_t &status, std::uint8_t &ver1, std::uint8_t &ver2,
                           std::uint8_t &ver3, std::uint8_t &ver4, std::uint8_t &ver5)
{
    BmiFrame a;
    if (!eepromExchange(index, {kEepromVersions, 0xFF, 0}, false, a))
        return false;
    status = a.data[2];
    if (status == 0) {
        ver1 = a.data[3];
        ver2 = a.data[4];
        ver3 = a.data[5];
        ver4 = a.data[6];
        ver5 = a.data[7];
    }
    return true;
}

bool BmiWriteEepromVersions(std::int16_t index, std::uint8_t ver1, std::uint8_t ver2, std::uint8_t ver3,
                            std::uint8_t ver4, std::uint8_t ver5, std::uint8_t &status)
{
    BmiFrame a;
    if (!eepromExchange(index, {kEepromVersions, 0xFF, 1, ver1, ver2, ver3, ver4, ver5}, true, a))
        return false;
    status = a.data[2];
    return true;
}

bool BmiReadEepromCode(std::int16_t index, std::uint8_t &status, std::uint32_t &code)
{
    BmiFrame a;
    if (!eepromExchange(index, {kEepromCode, 0xFF, 0}, false, a))
        return false;
    status = a.data[2];
    if (status == 0)
        code = std::uint32_t(a.data[3]) | std::uint32_t(a.data[4]) << 8 | std::uint32_t(a.data[5]) << 16 |
               std::uint32_t(a.data[6]) << 24;
    return true;
}

bool BmiWriteEepromCode(std::int16_t index, std::uint32_t code, std::uint8_t &status)
{
    BmiFrame a;
    if (!eepromExchange(index,
                        {kEepromCode, 0xFF, 1, std::uint8_t(code), std::uint8_t(code >> 8), std::uint8_t(code >> 16),
                         std::uint8_t(code >> 24)},
                        true, a))
        return false;
    status = a.data[2];
    return true;
}

// ---- Progress ---------------------------------------------------------------------

void AdvanceProgress(QProgressBar *bar, int step)
{
    if (!bar)
        return;
    const int lo = bar->minimum();
    const int hi = bar->maximum();
    const std::int64_t from = std::max<std::int64_t>(bar->value(), lo); // a reset bar reads minimum - 1
    bar->setValue(int(std::clamp<std::int64_t>(from + step, lo, hi)));
}

} // namespace tarvo
