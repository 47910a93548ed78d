#include "can/canlink.h"

#include "core/eventlog.h"
#include "core/globals.h"
#include "core/ini.h"
#include "core/numtext.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "can/canbindings.h"
#include "can/canbus.h"
#include "can/gatewaybinding.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <poll.h>

#include <algorithm>
#include <optional>

namespace tarvo {

namespace {

// A wait sleeps on the bus descriptor in slices of at most this length, so
// that it also notices frames of a driver that has no descriptor.
constexpr int kWaitSliceMs = 50;
// The longest CanReadDirect sleeps on the bus when nothing waits.
constexpr int kDirectReadWaitMs = 10;

// The family that the last successful open opened, while it is open.
std::optional<CanFamily> g_openFamily;
QString g_interfaceOverride;
std::uint32_t g_openCount = 0;
// Overruns counted by the running poll, logged when it ends.
std::int64_t g_pollOverruns = 0;

int nextSlot(int slot) { return slot >= kCanRxSlots - 1 ? 0 : slot + 1; }

void emptyRing()
{
    for (CanRxSlot &slot : CanRxRing)
        slot.Full = 0;
    CanRxWrite = 0;
    CanRxRead = 0;
}

void reportOverruns()
{
    if (g_pollOverruns == 0)
        return;
    const std::int64_t lost = g_pollOverruns;
    g_pollOverruns = 0;
    CanLogError(QStringLiteral("CAN: receive buffer overrun, oldest frames lost"),
                std::int32_t(std::min<std::int64_t>(lost, INT32_MAX)));
}

// Closes whatever family is open, or the configured one when none is.
void closeLink()
{
    const CanFamily family = g_openFamily.value_or(CanFamilyOf(CanHardwareType));
    switch (family) {
    case CanFamily::Vector: CanCloseVector(); break;
    case CanFamily::Peak: CanClosePeak(); break;
    case CanFamily::Gateway: GatewayBindingSeam().close(CanStatus); break;
    }
    if (family == CanFamily::Gateway && GatewayBindingSeam().isOpen())
        g_openFamily = CanFamily::Gateway;
    else
        g_openFamily.reset();
}

bool openLink()
{
    // An adapter that an earlier open left open is released first, so that
    // opening twice never leaks a port or a client. A connected gateway link
    // is kept: its binding returns at once while it is connected.
    if (g_openFamily && *g_openFamily != CanFamily::Gateway)
        closeLink();

    const CanFamily family = CanFamilyOf(CanHardwareType);
    bool ok = false;
    switch (family) {
    case CanFamily::Vector: ok = CanOpenVector(); break;
    case CanFamily::Peak: ok = CanOpenPeak(); break;
    case CanFamily::Gateway: ok = GatewayBindingSeam().open(CanStatus); break;
    }
    emptyRing();
    if (ok)
        g_openFamily = family;
    else if (family != CanFamily::Gateway || !GatewayBindingSeam().isOpen())
        g_openFamily.reset();
    return ok;
}

bool backingAvailable()
{
    const BusAddress address = ParseBusAddress(CanInterfaceSpec().toStdString());
    switch (address.kind) {
    case BusAddress::Kind::TestBus: return !address.name.empty();
    case BusAddress::Kind::SocketCan: return CanSocketFamilyAvailable();
    case BusAddress::Kind::None: return false;
    }
    return false;
}

// Sends through the family's binding and logs a failure; a gateway status
// of 3000 to 3021 reopens the link. The send's own outcome is reported: a
// reopen that worked does not make a lost frame count as sent.
bool finishSend()
{
    if (CanStatus == 0)
        return true;
    const std::int32_t sendStatus = CanStatus;
    CanLogError(QStringLiteral("CAN: transmission error"), sendStatus);
    if (CanFamilyOf(CanHardwareType) == CanFamily::Gateway && sendStatus >= 3000 && sendStatus <= 3021) {
        CanReopen();
        CanStatus = sendStatus;
    }
    return false;
}

// Skips unread entries of the other kind at the read position (stale by the
// time a wait of this kind runs), so that a wait finds only its own kind.
bool headIsWanted(bool wantLong)
{
    while (CanRxRing[CanRxRead].Full && CanRxRing[CanRxRead].Long != wantLong) {
        CanRxRing[CanRxRead].Full = 0;
        CanRxRead = nextSlot(CanRxRead);
    }
    return CanRxRing[CanRxRead].Full != 0;
}

// The wait of CanWaitFrame and CanWaitLong: polls until the slot at
// CanRxRead holds an entry of the wanted kind or the time-out has passed,
// sleeping on the bus descriptor in between while window events run.
void waitForSlot(int timeoutMs, void (*pollOnce)(), bool stopOnEsc, bool wantLong)
{
    const std::int64_t start = ElapsedMs();
    while (!headIsWanted(wantLong)) {
        pollOnce();
        if (headIsWanted(wantLong))
            break;
        if (TimeoutElapsed(start, timeoutMs) || (stopOnEsc && EscPressed()))
            break;
        const std::int64_t remaining = start + timeoutMs + 1 - ElapsedMs();
        const int slice = int(std::clamp<std::int64_t>(remaining, 1, kWaitSliceMs));
        ClockSeam().processEventsFor(slice, CanWaitFd());
    }
}

void pollLongOnce()
{
    GatewayBindingSeam().pollLong();
    reportOverruns();
}

} // namespace

// ---- Family and configuration ----------------------------------------------

CanFamily CanFamilyOf(std::int16_t hardwareType)
{
    if (hardwareType == 101)
        return CanFamily::Peak;
    if (hardwareType == 102 || hardwareType == 103)
        return CanFamily::Gateway;
    return CanFamily::Vector;
}

QString CanInterfaceSpec()
{
    if (!g_interfaceOverride.isEmpty())
        return g_interfaceOverride;
    const QString key = ReadIniString(QStringLiteral("CAN_HW"), QStringLiteral("Interface"), QString(), IniFilePath())
                            .trimmed();
    if (!key.isEmpty())
        return key;
    if (CanFamilyOf(CanHardwareType) == CanFamily::Peak)
        return QString::fromStdString(DefaultPeakInterface());
    return QStringLiteral("can") + QString::number(CanChannel);
}

void SetCanInterfaceOverride(const QString &iface) { g_interfaceOverride = iface.trimmed(); }

// ---- Availability checks ----------------------------------------------------

bool CanCheckVectorDlls() { return backingAvailable(); }
bool CanCheckPeakDll() { return backingAvailable(); }
bool CanCheckRemoteDll() { return GatewayBindingSeam().available(); }

// ---- Open, close, reopen ----------------------------------------------------

bool CanOpen()
{
    ++g_openCount;
    CanLogInit();
    return openLink();
}

void CanClose()
{
    CanLogFlushRepeats();
    closeLink();
}

void CanReopen()
{
    WaitMs(350);
    closeLink();
    WaitMs(200);
    // The log is not rewritten: it keeps the line of the failure that made
    // the caller reopen.
    openLink();
}

std::uint32_t CanOpenCount() { return g_openCount; }

bool CanIsOpen() { return g_openFamily.has_value(); }

// ---- Sending ----------------------------------------------------------------

bool CanSend(std::int32_t id, std::int16_t length)
{
    const int len = std::clamp<int>(length, 0, 8);
    switch (CanFamilyOf(CanHardwareType)) {
    case CanFamily::Vector: CanSendVector(id, len); break;
    case CanFamily::Peak: CanSendPeak(id, len); break;
    case CanFamily::Gateway: GatewayBindingSeam().send(id, CanData.data(), len, CanStatus); break;
    }
    return finishSend();
}

bool CanSendLong(std::int16_t lastIndex)
{
    const int count = std::clamp<int>(lastIndex + 1, 0, int(CanLongData.size()));
    GatewayBindingSeam().sendLong(CanLongData.data(), count, CanStatus);
    return finishSend();
}

// ---- Receiving --------------------------------------------------------------

void CanRxPut(std::int32_t id, int length, const std::uint8_t *bytes, bool isLong)
{
    CanRxSlot &slot = CanRxRing[CanRxWrite];
    if (slot.Full) {
        // All slots unread: the oldest frame (the one at CanRxRead, which is
        // this slot) is dropped and the read position moves on, so the
        // frames stay in order.
        CanRxRead = nextSlot(CanRxWrite);
        ++CanRxOverruns;
        ++g_pollOverruns;
    }
    slot.Id = id;
    slot.Long = isLong;
    if (isLong) {
        const int n = std::clamp(length, 0, int(slot.LongData.size()));
        std::copy_n(bytes, n, slot.LongData.begin());
        slot.Length = std::uint16_t(n);
    } else {
        const int n = std::clamp(length, 0, 8);
        std::copy_n(bytes, n, slot.Data.begin());
        slot.Length = std::uint16_t(n);
    }
    slot.Full = 1;
    CanRxWrite = nextSlot(CanRxWrite);
}

void CanPoll()
{
    switch (CanFamilyOf(CanHardwareType)) {
    case CanFamily::Vector: CanPollVector(); break;
    case CanFamily::Peak: CanPollPeak(); break;
    case CanFamily::Gateway: GatewayBindingSeam().poll(); break;
    }
    reportOverruns();
}

int CanWaitFd()
{
    switch (CanFamilyOf(CanHardwareType)) {
    case CanFamily::Vector: return CanVectorFd();
    case CanFamily::Peak: return CanPeakFd();
    case CanFamily::Gateway: return GatewayBindingSeam().receiveFd();
    }
    return -1;
}

void CanWaitFrame(std::int32_t &id, std::int16_t &length, bool &timedOut)
{
    CanWaitFrameFor(SynchTimeMs, id, length, timedOut);
}

void CanWaitFrameFor(int timeoutMs, std::int32_t &id, std::int16_t &length, bool &timedOut)
{
    waitForSlot(std::max(timeoutMs, 0), &CanPoll, false, false);
    CanRxSlot &slot = CanRxRing[CanRxRead];
    if (!slot.Full || slot.Long) {
        timedOut = true;
        return;
    }
    id = slot.Id;
    length = std::int16_t(slot.Length);
    std::copy_n(slot.Data.begin(), std::min<int>(slot.Length, 8), CanData.begin());
    slot.Full = 0;
    CanRxRead = nextSlot(CanRxRead);
    timedOut = false;
}

void CanWaitLong(std::int32_t &id, std::int16_t &length, bool &timedOut)
{
    CanWaitLongFor(kCanLongWaitMs, id, length, timedOut);
}

void CanWaitLongFor(int timeoutMs, std::int32_t &id, std::int16_t &length, bool &timedOut)
{
    waitForSlot(std::max(timeoutMs, 0), &pollLongOnce, true, true);
    CanRxSlot &slot = CanRxRing[CanRxRead];
    if (!slot.Full || !slot.Long) {
        timedOut = true;
        return;
    }
    id = slot.Id;
    length = std::int16_t(slot.Length);
    std::copy_n(slot.LongData.begin(), std::min<int>(slot.Length, int(CanLongData.size())), CanLongData.begin());
    slot.Full = 0;
    CanRxRead = nextSlot(CanRxRead);
    timedOut = false;
}

bool CanReadDirect(std::int32_t &id, std::int16_t &length, bool &noFrame)
{
    bool taken = false;
    switch (CanFamilyOf(CanHardwareType)) {
    case CanFamily::Vector: taken = CanReadDirectVector(id, length, noFrame); break;
    case CanFamily::Peak: taken = CanReadDirectPeak(id, length, noFrame); break;
    case CanFamily::Gateway: taken = GatewayBindingSeam().readDirect(id, length, noFrame); break;
    }
    if (!taken) {
        // Nothing came: sleep briefly on the bus (no window events run) so
        // that the caller's loop does not spin. With no descriptor (the link
        // is closed or lost) the whole pause is slept.
        ClockSeam().blockFor(kDirectReadWaitMs, CanWaitFd());
    }
    return taken;
}

bool CanFlush(bool drain)
{
    if (drain) {
        std::int32_t id = 0;
        std::int16_t length = 0;
        bool timedOut = false;
        do {
            CanWaitFrame(id, length, timedOut);
        } while (!timedOut);
    }
    // Every unread frame is skipped, also when all 1000 slots are unread.
    while (CanRxRing[CanRxRead].Full) {
        CanRxRing[CanRxRead].Full = 0;
        CanRxRead = nextSlot(CanRxRead);
    }
    CanRxRead = CanRxWrite;
    if (CanFamilyOf(CanHardwareType) == CanFamily::Vector)
        CanFlushVectorQueue();
    return true;
}

// ---- The communication log ------------------------------------------------

namespace {

// Folding of repeated lines: the first line is written, the repetitions are
// only counted, and the count goes into one line when another line comes,
// when the link closes, and every 10 s while the repetition lasts.
constexpr std::int64_t kFoldReportMs = 10000;
struct LogFold {
    QString text;
    std::int32_t code = 0;
    bool any = false;           // a line was written since the log began
    std::int64_t repeats = 0;   // identical lines not written yet
    std::int64_t sinceMs = 0;   // when the first line or the last count was written
    bool timerArmed = false;
    std::uint64_t generation = 0; // a new log invalidates a pending timer
};
LogFold g_fold;

QString logLine(const QString &text, std::int32_t code)
{
    return FormatDateTime(ClockSeam().now(), QStringLiteral("hh:nn:ss")) + QStringLiteral(" - ") + Hex4(code) +
           QStringLiteral("H ") + text;
}

void writeRepeats()
{
    if (g_fold.repeats == 0)
        return;
    AppendTextLines(ProgramPath(QStringLiteral("CAN_BMI.log")),
                    {logLine(g_fold.text, g_fold.code) + QStringLiteral(" (repeated ") +
                     QString::number(g_fold.repeats) + QStringLiteral(" times)")});
    g_fold.repeats = 0;
    g_fold.sinceMs = ElapsedMs();
}

// The count is written after 10 s also when nothing else is logged.
void armFoldTimer()
{
    if (g_fold.timerArmed || !QCoreApplication::instance())
        return;
    g_fold.timerArmed = true;
    const std::uint64_t generation = g_fold.generation;
    QTimer::singleShot(int(kFoldReportMs), QCoreApplication::instance(), [generation] {
        if (generation != g_fold.generation)
            return;
        g_fold.timerArmed = false;
        writeRepeats();
    });
}

} // namespace

void CanLogInit()
{
    g_fold.repeats = 0;
    g_fold.any = false;
    g_fold.timerArmed = false;
    ++g_fold.generation;
    WriteTextFile(ProgramPath(QStringLiteral("CAN_BMI.log")),
                  {QStringLiteral("---- CAN_BMI Error Log File"),
                   QStringLiteral("---- ") + ShortDateText(ClockSeam().now().date()), QString()});
}

void CanLogError(const QString &text, std::int32_t code)
{
    const std::int64_t now = ElapsedMs();
    if (g_fold.any && text == g_fold.text && code == g_fold.code) {
        ++g_fold.repeats;
        if (now - g_fold.sinceMs >= kFoldReportMs)
            writeRepeats();
        else
            armFoldTimer();
        return;
    }
    writeRepeats();
    AppendTextLines(ProgramPath(QStringLiteral("CAN_BMI.log")), {logLine(text, code)});
    g_fold.text = text;
    g_fold.code = code;
    g_fold.any = true;
    g_fold.sinceMs = now;
}

void CanLogFlushRepeats() { writeRepeats(); }

QString CanFixedText(const QString &text) { return text.left(255).leftJustified(255, QLatin1Char(' ')); }

} // namespace tarvo
