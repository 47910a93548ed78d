/*
 * Carries an edit from the selected row through its gate checks, the service lock, the frmInput
 * entry dialog and a write loop over the tree's BMI nodes, reaching the window only through
 * EditHost and sharing the rest through globals such as CurrentBMIvar, CommBusy, CommError,
 * MultiPartValue and BmiSwVersion. The refresh timer is switched off before the lock and switched
 * on again, with endEdit run, on each return after that point. The definition's BMIvarType is set
 * to 6 for the split capacity only while the lock and dialog run and restored on both ways out.
 * Follow-ups run per target inside the loop, only after that target's write succeeded.
 */
#include "ui/bmi/valueedit.h"

#include "core/eventlog.h"
#include "core/globals.h"
#include "core/ini.h"
#include "core/numtext.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "bmi/bmiidentity.h"
#include "bmi/bmivaraccess.h"
#include "can/canlink.h"
#include "dictionary/datapool.h"
#include "ui/bmi/bitdialogs.h"
#include "ui/bmi/frminput.h"
#include "ui/bmi/servicelock.h"

#include <QCheckBox>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

// Handles with their own rules.
constexpr std::int32_t kOcvStatus = 335;
constexpr std::int32_t kPt1000 = 389;
constexpr std::int32_t kBmiSerial = 350;
constexpr std::int32_t kBmiNumber = 351;
constexpr std::int32_t kChargerVersion = 378;
constexpr std::int32_t kCapacityLow = 403;
constexpr std::int32_t kCapacityHigh = 381;
constexpr std::int32_t kStateOfCharge = 487;
constexpr std::int32_t kCmuGuarded = 830;
// Handles 0 to 117 count as constants: a successful write of one marks ConstantsChanged for the
// target's address.
constexpr std::int32_t kLastConstant = 117;
// From this software version byte on, 403 and 381 hold the capacity's two bytes.
constexpr std::uint8_t kSplitCapacityAbove = 45;
// Adapter code of the gateway over TCP/IP: no address or charger changes remotely.
constexpr std::int16_t kRemoteGateway = 103;

// Waits before the BMI is reset: 5000 ms after a new number or charger version, 3000 ms after a
// new serial.
constexpr int kNumberChangeWaitMs = 5000;
constexpr int kSerialChangeWaitMs = 3000;
constexpr int kDepthOfDischargePauseMs = 1000;

const QString kAddressAdvice = QStringLiteral(
    "If during the following system rescanning doesn't appear the new BMI address, "
    "please remove the power on pin 10 and 11 of 16poles connector or "
    "disconnect all the connector for 20sec roughly, and then repeat the rescan.");

// The raw text used in tooltips and in the user-event log.
QString rawText(Fixed4 value) { return GeneralNumberText(value); }

// The value cell's text as the page shows a value.
QString cellTextOf(const clsBMIvar &var, Fixed4 value)
{
    // A value the definition cannot render starts as empty text, which SpecialValueText may still
    // replace for its handle.
    QString text = var.BuildOutput(value).value_or(QString());
    SpecialValueText(var.BMIvarHandle, text);
    return text;
}

// Writes the state of charge's derived values: the three life-data copies,
// the actual capacity and its copy, and a second later the depth of
// discharge. CommError tells the outcome of the last step.
void stateOfChargeFollowUp(EditHost &host, std::int16_t index, Fixed4 soc)
{
    // Example: soc 800 writes 80 to 405, 406 and 407 (type 2); with a capacity of 100 it writes
    // round(800 * 100 * 36) = 2,880,000 to 592 and 593 (type 10); after the pause it writes 1000 -
    // 800 = 200 to 488 (type 4). Each step runs only when the one before it succeeded.
    const double v = soc.toDouble();
    bool ok = true;
    for (const std::int16_t copy : {405, 406, 407}) {
        // A value fromDouble cannot hold is written as 0.
        ok = RefreshRowValue(host, copy, index, 2, Fixed4::fromDouble(v / 10).value_or(Fixed4(0)));
        CommError = !ok;
        if (!ok)
            break;
    }
    if (ok) {
        std::uint8_t type = 0;
        Fixed4 capacity;
        ok = BmiReadVar(index, kCapacityLow, type, capacity);
        // From software version 46 on, 381 is the high byte: 403 = 44 and 381 = 1 give a capacity
        // of 44 + 256 = 300.
        if (ok && BmiSwVersion[std::size_t(index)] > kSplitCapacityAbove) {
            Fixed4 high;
            ok = BmiReadVar(index, kCapacityHigh, type, high);
            if (ok)
                capacity = capacity + Fixed4::fromDouble(256.0 * high.toDouble()).value_or(Fixed4(0));
        }
        CommError = !ok;
        if (ok) {
            const Fixed4 c2 = RoundHalfEven(Fixed4::fromDouble(v * capacity.toDouble() * 36).value_or(Fixed4(0)));
            ok = RefreshRowValue(host, 592, index, 10, c2);
            if (ok)
                ok = RefreshRowValue(host, 593, index, 10, c2);
            CommError = !ok;
        }
    }
    // The pause runs even when an earlier step failed.
    WaitMs(kDepthOfDischargePauseMs);
    if (ok) {
        ok = RefreshRowValue(host, 488, index, 4, Fixed4::fromDouble(1000 - v).value_or(Fixed4(0)));
        CommError = !ok;
    }
}

// A BMI's new number: the system type follows it, then the advice. The BMI
// is reset at its new number with its own software version (`sw`). True
// when the tree must be rescanned.
bool bmiNumberFollowUp(EditHost &host, Fixed4 written, std::uint8_t sw)
{
    SetHourglass();
    host.WaitWithProgressBar(kNumberChangeWaitMs);
    SetDefaultPointer();
    // The written number, truncated; 0 makes the system single-BMI.
    const int v = int(written.truncated());
    // A rescan is needed for any non-zero number, or for 0 while the system is still multi-BMI; 0
    // in a single-BMI system only shows the advice.
    const bool rescan = v != 0 || MultiBmiSystem;
    if (rescan) {
        MultiBmiSystem = v != 0;
        host.ResetBMIs(v, true, sw);
        // Type 4 and 0 are the "Multi-BMI" and "Single-BMI" entries that the INI value written
        // next names.
        SystemType = v != 0 ? 4 : 0;
        WriteIniString(QStringLiteral("Setup"), QStringLiteral("System"),
                       v != 0 ? QStringLiteral("Multi-BMI") : QStringLiteral("Single-BMI"),
                       ProgramPath(QStringLiteral("TARVOmonitor.ini")));
        host.ShowSysConf();
    }
    MsgBox(kAddressAdvice, MsgIcon::Warning);
    return rescan;
}

} // namespace

bool NeverWrittenInAll(std::int32_t handle)
{
    // Handles that are written only into the window's BMI even when "write all" is ticked.
    static const std::int32_t never[] = {487, 351, 403, 350, 373, 374, 383, 382, 417};
    return std::find(std::begin(never), std::end(never), handle) != std::end(never);
}

bool WritableAtLevel(const clsBMIvar &var, std::int16_t level)
{
    // A negative write level is never writable; otherwise the level must not exceed the access
    // level, e.g. level 1 passes at access 1 or 2.
    return var.BMIvarWriteLevel >= 0 && var.BMIvarWriteLevel <= level;
}

std::int16_t LockContextFor(std::int32_t handle)
{
    // Only 487 and 830 get their own prefix; every other guarded handle gets the plain challenge.
    if (handle == kStateOfCharge)
        return kDynPwdSoc;
    if (handle == kCmuGuarded)
        return kDynPwdCmu;
    return kDynPwdPlain;
}

bool RefreshRowValue(EditHost &host, std::int16_t handle, std::int16_t index, std::uint8_t type, Fixed4 value)
{
    // Writes with read-back (the last argument false); the row is refreshed only on success, while
    // CanFlush runs either way.
    const bool ok = BmiWriteVar(index, handle, type, value, false);
    if (ok) {
        const QString key = clsBMIvar::HandleKey(handle);
        // The display text comes from the REALTIME definition of the key; without one, or without
        // that collection, the value is written but no row changes.
        const BmiVarPtr def = colRealTime ? colRealTime->Item(key) : nullptr;
        if (def)
            host.SetRowCell(key, def->BuildOutput(value).value_or(QString()), QStringLiteral("RAW: ") + rawText(value),
                            value);
    }
    CanFlush(false);
    return ok;
}

void EditSelectedValue(EditHost &host, const std::optional<EditRow> &selected)
{
    if (!selected)
        return;
    const EditRow &row = *selected;
    // The handle is the tag's last four digits: "H0487" gives 487.
    const std::int32_t handle = row.tag.right(4).toInt();

    // Both bit dialogs read the cell's first four characters as hex. The 335 dialog only informs,
    // the 389 dialog's answer decides whether the edit goes on.
    if (handle == kOcvStatus)
        ShowOcvStatus(row.cellText.left(4).toLongLong(nullptr, 16), host.DialogParent());
    bool editContinue = true;
    if (handle == kPt1000)
        editContinue = ShowPt1000(row.cellText.left(4).toLongLong(nullptr, 16), host.DialogParent());
    // On the error-stack page the bit dialogs are all there is: no value is ever written from it.
    if (host.PageKey() == QLatin1String("ERRORSTACK"))
        return;

    const BmiVarPtr var = host.PageVar(row.tag);
    if (!var || !editContinue)
        return;
    // Number, serial and charger version changes need a reset and rescan, refused over the remote
    // gateway.
    if ((handle == kBmiSerial || handle == kBmiNumber || handle == kChargerVersion) &&
        CanHardwareType == kRemoteGateway) {
        MsgBox(QStringLiteral("Function not available using a remote connection!"), MsgIcon::Error);
        return;
    }
    if (!row.cellFilled) {
        MsgBox(QStringLiteral("Value not loaded yet!"), MsgIcon::Error);
        return;
    }
    // A non-writable row, or a cell that is not black, ends the edit without a message.
    if (!WritableAtLevel(*var, AccessLevel) || !row.cellBlack)
        return;

    // ---- Dialog phase ----
    CurrentBMIvar = var;
    // The window's BMI number 1..16 as a 0-based index.
    const auto index = std::int16_t(host.BmiNumber() - 1);
    FormatBmiIndex = index;
    const bool splitCapacity = handle == kCapacityLow && BmiSwVersion[std::size_t(index)] > kSplitCapacityAbove;
    const std::int16_t savedType = var->BMIvarType;
    // The entry dialog sees type 6 instead of the definition's own.
    if (splitCapacity)
        var->BMIvarType = 6;
    host.TimerOff();

    // Shared ending: drops the current definition, optionally re-reads the page, flushes CAN,
    // refocuses the list and asks for the rescan last, since the rescan closes this window.
    auto endEdit = [&](bool refreshPage, bool rescan) {
        CurrentBMIvar.reset();
        if (refreshPage)
            host.RefreshPage();
        CanFlush(false);
        host.FocusList();
        if (rescan)
            host.RequestRescan();
    };

    // The lock is asked only for guarded definitions below access level 2.
    if (var->BMIdynPassword && AccessLevel < 2 && !RunServiceLock(LockContextFor(handle), host.DialogParent())) {
        var->BMIvarType = savedType;
        MsgBox(QStringLiteral("Wrong password!"), MsgIcon::Error);
        host.TimerOn();
        endEdit(false, false);
        return;
    }

    QString tag;
    QString text;
    std::optional<Fixed4> accepted;
    bool writeAll = false;
    {
        frmInput input(var, host.DialogParent());
        input.setTag(row.cellText.trimmed());
        input.PrepareInput();
        host.SetHideSelection(false);
        DialogSeam().execDialog(input);
        host.SetHideSelection(true);
        tag = input.tag();
        const bool ticked = input.Check1->isChecked();
        // "Write all" takes effect only for a single-handle definition, in a multi-BMI system, for
        // a handle not in the never-in-all list.
        if (var->BMIvarNhandle != 0 || !MultiBmiSystem || NeverWrittenInAll(handle)) {
            if (ticked)
                MsgBox(QStringLiteral("Write All BMI Not Allowed! only on selected BMI writed! "), MsgIcon::Error);
        } else {
            writeAll = ticked;
        }
        text = input.txtVal->text();
        // The dialog's results are copied out before it is destroyed at the end of this block.
        accepted = input.AcceptedValue();
    }
    var->BMIvarType = savedType;
    // Any cancel, empty text, rejected value or running exchange ends the edit without writing.
    if (tag != QLatin1String("WRITE") || text.isEmpty() || !accepted || !host.BeginExchange()) {
        host.TimerOn();
        endEdit(false, false);
        return;
    }

    // ---- Write phase ----
    CommBusy = true;
    CommError = false;
    bool rescan = false;
    Fixed4 value = *accepted;
    Fixed4 high;
    if (splitCapacity) {
        // The rounded value is split into two bytes: 300 gives high 1 and low 44; 300.5 rounds
        // half-even to 300 first.
        const std::int64_t w = RoundHalfEven(value).truncated();
        high = Fixed4(std::int64_t(w / 256));
        value = Fixed4(std::int64_t(w & 255));
    }

    const auto type = std::uint8_t(var->BMIvarType);
    bool partsWritten = true;
    // The further parts go to handle + 1 ... handle + N, from MultiPartValue, only into the
    // window's BMI; one failure stops the loop and skips the main write.
    for (int i = 1; i <= var->BMIvarNhandle && i < int(MultiPartValue.size()); ++i) {
        if (!BmiWriteVar(index, std::int16_t(handle + i), type, MultiPartValue[std::size_t(i)], false)) {
            CommError = true;
            partsWritten = false;
            break;
        }
    }

    if (partsWritten) {
        // 351 and 378 are written without read-back.
        const bool noVerify = handle == kChargerVersion || handle == kBmiNumber;
        // Decided once: a new number (351 = 0) turns the system single-BMI
        // inside the loop, which must not retarget the nodes after it.
        const bool multi = MultiBmiSystem;
        for (const int number : host.BmiNodeNumbers()) {
            // In a single-BMI system every node maps to the window's index; without "write all",
            // nodes mapping elsewhere are skipped.
            const auto target = multi ? std::int16_t(number - 1) : index;
            if (!writeAll && target != index)
                continue;
            const bool ok = BmiWriteVar(target, std::int16_t(handle), type, value, noVerify);
            CommError = !ok;
            // The logged address is 0 in a single-BMI system.
            const int address = multi ? target + 1 : 0;
            LogUserEvent(QStringLiteral("BMI %1 - write %2 = %3 %4")
                             .arg(address)
                             .arg(clsBMIvar::HandleKey(handle), rawText(value), ok ? QStringLiteral("ok")
                                                                                  : QStringLiteral("failed")));
            // A failed target gets no cell update and no follow-up.
            if (!ok)
                continue;

            // The cell shows the written value.
            const QString shown = cellTextOf(*var, value);
            QString tip = QStringLiteral("RAW ") + rawText(value);
            std::vector<Fixed4> parts;
            for (int i = 1; i <= var->BMIvarNhandle && i < int(MultiPartValue.size()); ++i) {
                tip += QStringLiteral(", ") + rawText(MultiPartValue[std::size_t(i)]);
                parts.push_back(MultiPartValue[std::size_t(i)]);
            }
            host.SetEditedCell(shown, tip, shown == QLatin1String("EMERGENCY") || shown == QLatin1String("FAULT"),
                               value, parts);

            if (splitCapacity) {
                // The high byte is written with type 2 after the low byte; its failure sets
                // CommError, which keeps the last value and constants mark below from changing.
                CommError = !BmiWriteVar(target, kCapacityHigh, 2, high, false);
            }
            const std::uint8_t sw = BmiSwVersion[std::size_t(target)];
            // The new-number follow-up replaces the rest of this iteration.
            if (handle == kBmiNumber) {
                rescan = bmiNumberFollowUp(host, value, sw) || rescan;
                continue;
            }
            if (handle == kChargerVersion || handle == kBmiSerial) {
                SetHourglass();
                host.WaitWithProgressBar(handle == kChargerVersion ? kNumberChangeWaitMs : kSerialChangeWaitMs);
                SetDefaultPointer();
                host.ResetBMIs(multi ? target + 1 : 0, true, sw);
                rescan = true;
                // Without "write all" the charger version is written and reset once; with it, each
                // further node is written and reset too.
                if (handle == kChargerVersion) {
                    if (!writeAll)
                        break;
                    continue;
                }
            }
            if (!CommError) {
                if (handle >= 0 && handle <= kLastConstant)
                    ConstantsChanged[std::size_t(multi ? target + 1 : 0)] = true;
                var->BMIvarLastValue = value;
            }
            if (handle == kStateOfCharge)
                stateOfChargeFollowUp(host, target, value);
        }
    }

    CommBusy = false;
    host.EndExchange();
    if (CommError)
        MsgBox(QStringLiteral("BMI write error!"), MsgIcon::Error);
    host.TimerOn();
    // The page is re-read only after the two-part capacity, and the rescan comes last.
    endEdit(splitCapacity, rescan);
}

} // namespace tarvo
