#include "ui/bmi/bmicommandrun.h"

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
    if (!answered)
        MsgBox(QStringLiteral("BMI fault reset error!"), MsgIcon::Error);
    SetDefaultPointer();
    return answered;
}

QString ConstantsStatusText(std::uint8_t status)
{
    if (status == 0)
        return QStringLiteral("BMI constants updated");
    if (status & 0x01)
        return QStringLiteral("Constants update error: ignition key is on!");
    if (status & 0x02)
        return QStringLiteral("Constants update error: AC mains plugged in!");
    if (status & 0x04)
        return QStringLiteral("Constants update error: main switches closed!");
    return QStringLiteral("Constants update error: update failed!");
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
