/*
 * Runs a BMI's fault reset and constants update with their user-facing steps: a busy hold and
 * hourglass for the whole run, CAN flushes before and after, and one user-event line and a message
 * box for the outcome. At access level 2, RunFaultReset resets at once; below that, a critical
 * active fault reported by the reader must first pass RunServiceLock, and an answered reset reads
 * the faults again. RunConstantsUpdate hands the wait window's progress bar to BmiUpdateConstants
 * and counts as stored only an answered request with status 0.
 */
#include "ui/bmi/bmicommandrun.h"

#include "acquisition/allbmicommands.h"
#include "core/busyhold.h"
#include "core/eventlog.h"
#include "core/globals.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "core/waitdisplay.h"
#include "bmi/bmicommands.h"
#include "can/canlink.h"
#include "ui/bmi/servicelock.h"

#include <QProgressBar>

namespace tarvo {

namespace {

constexpr int kConstantsBarMax = 10000;


} // namespace

bool RunFaultReset(std::int16_t address, const QString &caption, const ActiveFaultsReader &readActiveFaults)
{
    CommBusyHold busy;
    SetHourglass();
    CanFlush(false);

    bool answered = false;
    if (AccessLevel == 2) {
        answered = BmiResetFaults(address);
    } else {
        // With no reader, the default finding is not critical, so the reset goes ahead without the
        // lock.
        const ActiveFaultsFound found = readActiveFaults ? readActiveFaults() : ActiveFaultsFound{};
        if (!found.critical || RunServiceLock(found.context))
            answered = BmiResetFaults(address);
    }
    if (answered) {
        if (readActiveFaults)
            readActiveFaults();
        LogUserEvent(QStringLiteral("Faults reset done for ") + caption.trimmed());
    }

    CanFlush(false);
    // Also shown when the lock was refused, since no reset was then sent.
    if (!answered)
        MsgBox(QStringLiteral("BMI fault reset error!"), MsgIcon::Error);
    SetDefaultPointer();
    return answered;
}

bool RunConstantsUpdate(std::int16_t address)
{
    CommBusyHold busy;
    SetHourglass();

    WaitDisplay &wait = WaitDisplaySeam();
    wait.open();
    wait.setAction(QStringLiteral("Updating BMI constants..."));
    QProgressBar *bar = wait.bar();
    if (bar) {
        bar->setRange(0, kConstantsBarMax);
        bar->setValue(0);
    }
    CanFlush(false);

    std::uint8_t status = 0;
    const bool answered = BmiUpdateConstants(address, bar, status);
    const QString prefix = QStringLiteral("BMI %1 - ").arg(address);
    bool stored = false;
    if (!answered) {
        const QString text = QStringLiteral("Error while updating BMI constants!");
        LogUserEvent(prefix + text);
        MsgBox(text, MsgIcon::Error);
    } else if (status == 0) {
        stored = true;
        LogUserEvent(prefix + ConstantsStatusText(status));
        // An address outside the ConstantsChanged range, such as a negative one, leaves the marks
        // alone.
        if (address >= 0 && std::size_t(address) < ConstantsChanged.size())
            ConstantsChanged[std::size_t(address)] = false;
        MsgBox(QStringLiteral("BMI costants correctly updated!"), MsgIcon::Warning);
    } else {
        const QString text = ConstantsStatusText(status);
        LogUserEvent(prefix + text);
        MsgBox(text, MsgIcon::Error);
    }

    CanFlush(false);
    wait.close();
    SetDefaultPointer();
    return stored;
}

} // namespace tarvo
