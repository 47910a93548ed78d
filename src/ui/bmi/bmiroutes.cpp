/*
 * Connects three main-frame menu commands to the BMI window that is active when the command runs,
 * asking the finder afresh on each command. Reset and constants update show status text and clear
 * it afterwards, even when no window is found. The constants update is refused with an error box
 * before any status text when the CAN hardware is the remote gateway. The identification command
 * shows no status text.
 */
#include "ui/bmi/bmiroutes.h"

#include "core/globals.h"
#include "core/seams.h"
#include "ui/main/bmitree.h"
#include "ui/main/framelogic.h"
#include "ui/main/frmmain.h"

namespace tarvo {

namespace {

// Adapter code of the gateway over TCP/IP.
constexpr std::int16_t kRemoteGateway = 103;

} // namespace

BmiCommandTarget *ActiveBmiCommandTarget(const frmMain &frame)
{
    const QString tag = frame.ActiveChildTag();
    if (!IsBmiWindowTag(tag))
        return nullptr;
    // The tag's last two characters give the window number, e.g. "BMI03" gives 3. BmiWindows is
    // indexed with it only after BmiFormExists accepts it.
    const int number = tag.right(2).toInt();
    if (!BmiFormExists(number))
        return nullptr;
    // Gives nullptr when the registered window does not implement BmiCommandTarget.
    return dynamic_cast<BmiCommandTarget *>(BmiWindows[std::size_t(number)]);
}

void InstallBmiCommandRoutes(frmMain &frame, ActiveBmiWindowFinder finder)
{
    if (!finder)
        finder = [&frame] { return ActiveBmiCommandTarget(frame); };

    frame.SetCommandHandler(QStringLiteral("mnBMIresetFaults"), [&frame, finder] {
        frame.SetStatusText(QStringLiteral("Resetting BMI faults..."));
        if (BmiCommandTarget *window = finder())
            window->DoResetFault();
        frame.SetStatusText(QString());
    });
    frame.SetCommandHandler(QStringLiteral("mnBMIupdateConst"), [&frame, finder] {
        if (CanHardwareType == kRemoteGateway) {
            MsgBox(QStringLiteral("Function not available using a remote connection!"), MsgIcon::Error);
            return;
        }
        frame.SetStatusText(QStringLiteral("Updating BMI constants..."));
        if (BmiCommandTarget *window = finder())
            window->DoUpdateConst();
        frame.SetStatusText(QString());
    });
    frame.SetCommandHandler(QStringLiteral("mnBMIEEPROMvers"), [finder] {
        if (BmiCommandTarget *window = finder())
            window->DoEEPROMvers();
    });
}

} // namespace tarvo
