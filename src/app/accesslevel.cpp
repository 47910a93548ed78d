// The change of the BMIs' access level.
#include "app/accesslevel.h"

#include "core/eventlog.h"
#include "core/globals.h"
#include "core/secrets.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "app/frmaccesso.h"
#include "bmi/bmicommands.h"
#include "can/canlink.h"
#include "ui/main/bmitree.h"
#include "ui/main/framelogic.h"
#include "ui/main/frmmain.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>

#include <optional>

namespace tarvo {

namespace {

// The adapter types 102 and 103 choose the 4000 ms pause between the two level sets and reloading
// the windows' variables instead of updating them.
bool gatewayAdapter() { return CanHardwareType == 102 || CanHardwareType == 103; }

// A plain function pointer is taken, so every lambda passed here must be captureless. Windows are
// addressed by BMI number 1..16.
void forEachBmiWindow(void (*action)(BmiWindowPort &))
{
    for (int n = 1; n <= 16; ++n)
        if (BmiFormExists(n))
            action(*BmiWindows[std::size_t(n)]);
}

// The menu items that follow a granted level, for the active child window.
void enableLevelMenus(int level)
{
    frmMain &main = MainForm();
    const QString tag = main.ActiveChildTag();
    if (IsBmiWindowTag(tag)) {
        // The BMI number is read from the tag's last two characters.
        const int n = tag.right(2).toInt();
        // When the window is gone the page is empty, so only updateConst can be enabled.
        const QString page = BmiFormExists(n) ? BmiWindows[std::size_t(n)]->SelectedPageKey() : QString();
        const BmiMenuState state = BmiMenuStateFor(level, page);
        main.mnBMIresetFaults->setEnabled(state.resetFaults);
        main.ToolButton(QStringLiteral("RESET"))->setEnabled(state.resetFaults);
        main.mnBMIupdateConst->setEnabled(state.updateConst);
        main.ToolButton(QStringLiteral("FLASH"))->setEnabled(state.updateConst);
        main.mnBMIpageLoad->setEnabled(state.pageFiles);
        main.mnBMIpageSave->setEnabled(state.pageFiles);
        main.mnBMIpageSend->setEnabled(state.pageFiles);
    }
    // This block runs second, so it decides the shared RESET and FLASH buttons when both checks
    // hold.
    if (main.AllBmisWindowActive()) {
        const AllBmisMenuState state = AllBmisMenuStateFor(level);
        main.mnAllBMIresetFaults->setEnabled(state.resetFaults);
        main.ToolButton(QStringLiteral("RESET"))->setEnabled(state.resetFaults);
        main.mnAllBMIupdateConst->setEnabled(state.updateConst);
        main.ToolButton(QStringLiteral("FLASH"))->setEnabled(state.updateConst);
    }
}

} // namespace

BmiMenuState BmiMenuStateFor(int level, const QString &pageKey)
{
    // Only levels 1 and 2 open anything. At level 2 on "DIAGNOSTIC", resetFaults and updateConst
    // open but pageFiles does not.
    const bool granted = level == 1 || level == 2;
    BmiMenuState s;
    s.resetFaults = granted && pageKey == QLatin1String("DIAGNOSTIC");
    s.updateConst = granted;
    s.pageFiles = granted && (pageKey == QLatin1String("MONITORING") || pageKey == QLatin1String("PARAMETERS") ||
                              pageKey == QLatin1String("LIFEDATA"));
    return s;
}

AllBmisMenuState AllBmisMenuStateFor(int level)
{
    AllBmisMenuState s;
    s.resetFaults = level == 2;
    s.updateConst = level == 1 || level == 2;
    return s;
}

bool AccessPasswordMatches(int level, const QString &typed)
{
    // Levels 0 and -1 have no password, so they never match.
    if (level != 1 && level != 2)
        return false;
    // The typed text is upper-cased first, so passwords are entered without regard to letter case.
    return VerifySecret(QStringLiteral("Access"), QStringLiteral("Level") + QString::number(level), typed.toUpper());
}

void NuovoLivelloAccesso(int level)
{
    // An out-of-range level returns before the status text or the timers are touched, so nothing
    // needs restoring.
    if (level < -1 || level > 2)
        return;
    // 1. No access at all (refused at start-up, or no link to ask).
    if (BmiAccessDenied || !CanIsOpen())
        return;

    // 2.-4.
    SetStatusText(QStringLiteral("Changing access level..."));
    // The BMI windows' timers stop for the whole change and are restarted at the end on every path
    // that gets past step 1.
    forEachBmiWindow([](BmiWindowPort &w) { w.TimerOff(); });
    const std::int16_t previous = AccessLevel;

    // 5.-7. The dialog; what it holds is taken and the dialog is gone.
    QString tag;
    int chosen = -1;
    QString typed;
    {
        const std::optional<int> unattended = level >= 0 ? std::optional<int>(level) : std::nullopt;
        frmAccesso dialog(unattended, MainFormLoaded() ? &MainForm() : nullptr);
        DialogSeam().execDialog(dialog);
        SetHourglass();
        tag = dialog.Tag;
        chosen = dialog.cmbLevel->currentIndex();
        // In the unattended change, the level passed in overrides the combo box.
        if (unattended)
            chosen = *unattended; // the program's level, whatever the list shows
        // The password is taken only from an enabled box, and the box is cleared before the dialog
        // is destroyed.
        if (dialog.txtPsw->isEnabled())
            typed = dialog.txtPsw->text();
        dialog.txtPsw->clear();
    }

    // 8.
    if (tag == QLatin1String("OK") && chosen >= 0 && chosen <= 2) {
        // The password is asked for a level above the one in force (never for
        // level 0, never in the unattended change), whatever the box showed.
        const bool needsPassword = level < 0 && chosen > 0 && chosen > previous;
        const bool passed = !needsPassword || AccessPasswordMatches(chosen, typed);
        // The copy of the typed password is overwritten with blanks and then emptied once it has
        // been checked.
        typed.fill(QLatin1Char(' '));
        typed.clear();
        if (!passed) {
            MsgBox(QStringLiteral("BMI access password wrong!"), MsgIcon::Error, MsgButtons::Ok);
        } else {
            // Level -1 is set first, and then the chosen level.
            BmiSetAccessLevel(-1, false);
            if (gatewayAdapter())
                WaitMs(4000);
            if (BmiSetAccessLevel(std::int16_t(chosen), false)) {
                if (gatewayAdapter())
                    forEachBmiWindow([](BmiWindowPort &w) { w.CaricaVars(); });
                else
                    forEachBmiWindow([](BmiWindowPort &w) { w.DoUpdate(); });
                if (MainFormLoaded())
                    enableLevelMenus(chosen);
                LogUserEvent(QStringLiteral("New access level set: ") + QString::number(AccessLevel));
            } else {
                MsgBox(QStringLiteral("BMI access denied!\nHowever, the system configuration may be not correctly "
                                      "set.\nDo you want to configure the system?"),
                       MsgIcon::Error, MsgButtons::Ok);
                // On a refusal, the level held before the change is set again.
                BmiSetAccessLevel(previous, false);
            }
        }
    }

    // 9.-10.
    forEachBmiWindow([](BmiWindowPort &w) { w.TimerOn(); });
    SetStatusText(QString());
    WaitMs(500);
    SetDefaultPointer();
}

} // namespace tarvo
