/*
 * Runs the commands that act on whole BMIs. These are the System Enable keep-alive, the BMI reset
 * with its selection dialog, the isolation tests and the clicks on the tree's command and page
 * nodes. SystemNodeClick routes a click through the gate (level first, then local connection),
 * asks for confirmation, and starts the command. Keep-alive state lives in globals shared by
 * activation, the timer tick and SwitchOffSysEnab. The reset and the tests hold CommBusy in an
 * inner scope and disable the main window while they wait with a progress bar.
 */
#include "ui/main/systemcommands.h"

#include "core/busyhold.h"
#include "core/eventlog.h"
#include "core/globals.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "core/waitdisplay.h"
#include "bmi/bmicommands.h"
#include "bmi/hwtests.h"
#include "can/canlink.h"
#include "can/linkui.h"
#include "ui/dialogs/frmselectbmis.h"
#include "ui/main/bmitree.h"
#include "ui/main/frmbmihwtest.h"
#include "ui/main/frmmain.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

namespace tarvo {

namespace {

const QString kNotAtLevel = QStringLiteral("Function not available at this level!");
const QString kNotRemote = QStringLiteral("Function not available using a remote connection!");
const QString kSysEnableKey = QStringLiteral("SYSENABLE");
const QString kSysDisableImage = QStringLiteral("SYSDISABLE");


bool confirm(const QString &question)
{
    return MsgBox(question, MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::Yes) == MsgAnswer::Yes;
}

// Turns a 1-based BMI number into a bus index, so 1 gives 0; 0 or less is clamped to 0 rather than
// going negative.
std::int16_t indexOfNumber(int n) { return std::int16_t(n - 1 < 0 ? 0 : n - 1); }

// The root nodes of BMIs in the tree (every root node but the command nodes).
QList<int> treeBmiNumbers()
{
    QList<int> numbers;
    if (!MainFormLoaded())
        return numbers;
    const QTreeWidget *tree = MainForm().treeBMI;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QString key = TreeNodeKey(tree->topLevelItem(i));
        static const QStringList commands{QStringLiteral("SYSENABLE"), QStringLiteral("ISO"), QStringLiteral("RST"),
                                          QStringLiteral("ACQ"), QStringLiteral("ALL")};
        if (commands.contains(key))
            continue;
        // The last two characters of a BMI node's key give its number: a key ending "07" gives 7,
        // and a key without digits there gives 0 and is skipped.
        const int n = key.right(2).toInt();
        if (n >= 1 && n <= 16)
            numbers << n;
    }
    return numbers;
}

void setSysEnableNodeImage(const QString &image)
{
    if (!MainFormLoaded())
        return;
    frmMain &main = MainForm();
    if (QTreeWidgetItem *node = FindTreeNode(main.treeBMI, kSysEnableKey)) {
        node->setData(0, kTreeImageRole, image);
        node->setIcon(0, main.imglstTree.icon(image));
    }
    main.treeBMI->viewport()->update();
}

void setSysEnablePicture(bool shown)
{
    if (!MainFormLoaded())
        return;
    frmMain &main = MainForm();
    if (StatusPanel *panel = main.sbStato->panel(kPanelSysEnable))
        panel->setPicture(shown ? main.imgSysEnabSignal->pixmap() : QPixmap());
}

QTimer *sysEnableTimer() { return MainFormLoaded() ? MainForm().tmrSysEnab : nullptr; }

// The refresh of BMI window n stays off while `run` runs; then the window
// gets the focus.
void withTimerOff(int n, const std::function<void()> &run)
{
    // Existence is checked again after `run`, so a window closed by the command is neither
    // restarted nor focused.
    if (BmiFormExists(n))
        BmiWindows[std::size_t(n)]->TimerOff();
    run();
    if (BmiFormExists(n))
        BmiWindows[std::size_t(n)]->TimerOn();
    if (BmiFormExists(n))
        BmiWindows[std::size_t(n)]->Focus();
}

// The wait display with the hourglass, for the reset and the isolation tests.
void openWait(const QString &action, int maximum)
{
    WaitDisplay &d = WaitDisplaySeam();
    d.open();
    SetHourglass();
    d.setAction(action);
    if (QProgressBar *bar = d.bar()) {
        bar->setMinimum(0);
        bar->setMaximum(maximum);
        bar->setValue(0);
    }
}

} // namespace

// ---- The command gate ------------------------------------------------------------

bool LevelAllowed(int minLevel)
{
    if (AccessLevel >= minLevel)
        return true;
    MsgBox(kNotAtLevel, MsgIcon::Error);
    return false;
}

bool LocalConnectionAllowed()
{
    // Hardware type 103 is the only one refused here; every other type passes.
    if (CanHardwareType != 103)
        return true;
    MsgBox(kNotRemote, MsgIcon::Error);
    return false;
}

bool CommandAllowed(int minLevel, bool localOnly)
{
    // The level is tested first, so a user below the level sees only the level message, even for a
    // remote-only refusal.
    if (!LevelAllowed(minLevel))
        return false;
    return !localOnly || LocalConnectionAllowed();
}

// ---- System Enable ---------------------------------------------------------------------

void SelezionaBMIsysEnable()
{
    frmSelectBMIs &dialog = SelectBMIsForm();
    dialog.Tag = QStringLiteral("SYSENABLE");
    // Select-all and deselect-all are hidden here, so each BMI has to be ticked one by one.
    dialog.cmdSelAll->hide();
    dialog.cmdDeselAll->hide();
    for (int n : treeBmiNumbers())
        dialog.chkBMI[std::size_t(n - 1)]->setEnabled(true);
    dialog.ShowModal();
    if (dialog.Tag != QLatin1String("OK"))
        return;
    dialog.hide();
    // The mask is cleared before it is rebuilt, and only ticks on enabled boxes count: ticking
    // boxes 0 and 2 gives bits 0 and 2, mask 5.
    SysEnableMask = 0;
    for (int i = 0; i < frmSelectBMIs::kBmiCount; ++i) {
        const QCheckBox *box = dialog.chkBMI[std::size_t(i)];
        if (box->isEnabled() && box->isChecked())
            SetBit(i, SysEnableMask);
    }
}

void SystemEnableActivate()
{
    SelezionaBMIsysEnable();
    // The Tag left by the dialog decides; any outcome other than "OK" leaves System Enable off.
    if (SelectBMIsForm().Tag == QLatin1String("OK")) {
        MsgBox(QStringLiteral("Remember! Disconnect the MBS before going on."), MsgIcon::Warning);
        setSysEnableNodeImage(kSysEnableKey);
        // Events are processed here so the node's new image is drawn before the timer starts.
        QCoreApplication::processEvents();
        // Stamping the clock now makes the first cycle due only after kSysEnableCycleMs, not on
        // the timer's first tick.
        SysEnableLastRound = ElapsedMs();
        SysEnableActive = true;
        if (QTimer *timer = sysEnableTimer())
            timer->start();
    } else {
        SysEnableActive = false;
    }
    UnloadSelectBMIsForm();
}

void tmrSysEnab_Timer()
{
    // The timer ticks faster than the cycle, so most ticks return here without sending anything.
    if (!TimeoutElapsed(SysEnableLastRound, kSysEnableCycleMs))
        return;
    for (int i = 0; i < 16; ++i)
        if (IsBitSet(i, SysEnableMask))
            BmiSendSystemEnable(true, i);
    // The count runs 1, 2, 3, 0, and the picture shows on 2 and 0, so it toggles on each cycle.
    SysEnableBlinkCount = std::int16_t((SysEnableBlinkCount + 1) % 4);
    setSysEnablePicture(SysEnableBlinkCount % 2 == 0);
    // The stamp is taken after the frames are sent, so the time spent sending adds to the spacing.
    SysEnableLastRound = ElapsedMs();
}

void SystemEnableOFF()
{
    for (int i = 0; i < 16; ++i)
        if (IsBitSet(i, SysEnableMask))
            BmiSendSystemEnable(false, i);
}

void SwitchOffSysEnab()
{
    // The timer is stopped before the disable frames so that no enable frame follows them.
    if (QTimer *timer = sysEnableTimer())
        timer->stop();
    SysEnableActive = false;
    SystemEnableOFF();
    // The mask is cleared only after SystemEnableOFF, which reads it to pick the BMIs.
    SysEnableMask = 0;
    SetHourglass();
    WaitMs(kSysEnableOffWaitMs);
    setSysEnableNodeImage(kSysDisableImage);
    setSysEnablePicture(false);
    SetDefaultPointer();
}

// ---- BMI reset ------------------------------------------------------------------------

void SelezionaBMIreset()
{
    if (!confirm(QStringLiteral("Remember to disconnect the AC before resetting.") + QLatin1Char('\n') +
                 QStringLiteral("(After reset, wait at least 10sec before wake up BMIs!)") + QLatin1Char('\n') +
                 QStringLiteral("Do you want to proceed?")))
        return;

    frmSelectBMIs &dialog = SelectBMIsForm();
    dialog.Tag = QStringLiteral("RESETBMI");
    for (int n : treeBmiNumbers()) {
        dialog.chkBMI[std::size_t(n - 1)]->setEnabled(true);
        // Every BMI in the tree starts ticked, unlike the System Enable choice, where none are.
        dialog.chkBMI[std::size_t(n - 1)]->setChecked(true);
    }
    dialog.ShowModal();
    const QString outcome = dialog.Tag;
    // Cancel unloads the dialog and returns without the rescan.
    if (outcome == QLatin1String("CANCEL")) {
        UnloadSelectBMIsForm();
        return;
    }
    if (outcome == QLatin1String("OK")) {
        // A running keep-alive is switched off before any BMI is reset.
        if (SysEnableActive)
            SwitchOffSysEnab();
        dialog.hide();
        std::array<bool, 16> chosen{};
        for (int i = 0; i < frmSelectBMIs::kBmiCount; ++i)
            chosen[std::size_t(i)] = dialog.chkBMI[std::size_t(i)]->isEnabled() &&
                                     dialog.chkBMI[std::size_t(i)]->isChecked();
        for (int i = 0; i < frmSelectBMIs::kBmiCount; ++i) {
            if (!chosen[std::size_t(i)])
                continue;
            // In a multi-BMI system box i is BMI number i + 1 (box 2 is BMI3); in a single-BMI
            // system box 0 gives number 0.
            const int number = MultiBmiSystem ? i + 1 : i;
            const bool sent = ResetBMIs(std::int16_t(number));
            LogUserEvent(QStringLiteral("BMI") + QString::number(number) + QLatin1Char(':') +
                         (sent ? QStringLiteral("BMI has been reset ") : QStringLiteral("BMI reset frame not sent")));
        }
    }
    // Also a dialog closed in another way: the rescan, with nothing reset.
    UnloadSelectBMIsForm();
    if (MainFormLoaded())
        MainForm().RunCommand(QStringLiteral("mnSystemRescan"));
}

bool ResetBMIs(std::int16_t n, bool longerWait, std::optional<std::uint8_t> sw)
{
    SetHourglass();
    WaitDisplay &d = WaitDisplaySeam();
    d.open();
    // The wait text names BMI 1 in a single-BMI system, where n is 0.
    d.setAction(QStringLiteral("Reset of BMI") + QLatin1Char(' ') + QString::number(MultiBmiSystem ? n : 1) +
                QStringLiteral(" in progress..."));
    const int waitMs = longerWait ? kResetLongWaitMs : kResetWaitMs;
    if (QProgressBar *bar = d.bar()) {
        bar->setMinimum(0);
        bar->setMaximum(waitMs);
    }

    bool sent = false;
    {
        CommBusyHold busy;
        ShowCanActivity(true, false);
        sent = BmiSendResetFrame(n, sw);
        // Hardware types 102 and 103 get 1.5 s more before the reset wait starts.
        if (CanHardwareType == 102 || CanHardwareType == 103)
            WaitMs(kResetGatewayExtraMs);
        if (!sent)
            CanLogError(QStringLiteral("BMI RESET: BMI RESET error"), 0);
        // The full wait runs even when the frame was not sent, so the call always takes at least
        // 10 or 15 s.
        WaitWithProgress(waitMs, d.bar());
    }
    // CommBusyHold has already been released at the end of the scope before the display closes.
    d.close();
    ShowCanActivity(false, false);
    SetDefaultPointer();
    return sent;
}

// ---- Isolation tests -------------------------------------------------------------------

IsoTestKind ChooseIsolationTest(std::uint8_t swVersion, const QDate &swDate)
{
    // Version 49 and above always uses the BMI's own request. For example, version 47 dated
    // 2004-01-10 gets the timed test, while version 47 with an invalid date gets the pulsed one.
    if (swVersion >= 49)
        return IsoTestKind::Request;
    if (swVersion >= 46 && swDate.isValid() && swDate >= QDate(2003, 12, 4))
        return IsoTestKind::Timed;
    return IsoTestKind::Pulsed;
}

void IsoTestPulsed(std::int16_t n)
{
    const std::int16_t i = indexOfNumber(n);
    {
        CommBusyHold busy;
        ShowCanActivity(true, false);
        LinkUiSeam().setMainEnabled(false);
        constexpr int kMaximum = 10000;
        openWait(QStringLiteral("Isolation test in progress..."), kMaximum);
        QProgressBar *bar = WaitDisplaySeam().bar();

        struct Phase {
            bool on;
            int lengthMs;
        };
        const Phase phases[] = {{true, 2000}, {false, 3000}, {true, 2000}, {false, 3000}};
        int progress = 0;
        for (int p = 0; p < 4; ++p) {
            const int base = progress;
            const std::int64_t start = ElapsedMs();
            // Each phase starts 100 ms after its clock stamp, before its first frame.
            WaitMs(100);
            bool done = false;
            do {
                // `done` is read before the frame is sent, so one more frame goes out after a
                // phase's time has passed.
                done = TimeoutElapsed(start, phases[p].lengthMs);
                if (!BmiSendIsoTest(i, phases[p].on))
                    CanLogError(QStringLiteral("ISO_TEST: Iso Test error"), 0);
                const std::int64_t elapsed = ElapsedMs() - start;
                const std::int64_t value = base + elapsed - (p == 3 ? 2000 : 0);
                // Values above the bar's 10000 are not written, and `progress` keeps the last
                // value written.
                if (value <= kMaximum) {
                    progress = int(value);
                    SetProgressValue(progress, bar);
                }
                WaitMs(kIsoPulseSpacingMs);
            } while (!done);
        }
        WaitDisplaySeam().close();
        LinkUiSeam().setMainEnabled(true);
    }
    ShowCanActivity(false, false);
    SetDefaultPointer();
}

void IsoTestTimed(std::int16_t n)
{
    const std::int16_t i = indexOfNumber(n);
    {
        CommBusyHold busy;
        ShowCanActivity(true, false);
        LinkUiSeam().setMainEnabled(false);
        openWait(QStringLiteral("Isolation test in progress..."), kIsoTimedMs);
        // The results of both frames are not checked, unlike the pulsed test, which logs each
        // failed frame.
        BmiSendIsoTest(i, true);
        WaitWithProgress(kIsoTimedMs, WaitDisplaySeam().bar());
        BmiSendIsoTest(i, false);
        WaitMs(1000);
        WaitDisplaySeam().close();
        LinkUiSeam().setMainEnabled(true);
    }
    ShowCanActivity(false, false);
    SetDefaultPointer();
}

// ---- Tree nodes ----------------------------------------------------------------------------

namespace {

bool pageNodeClick(int n, int page)
{
    const std::int16_t i = indexOfNumber(n);
    // Pages 10 to 12 return true even when the gate or the question refuses, so the click counts
    // as handled; any other page returns false.
    switch (page) {
    case 10:
        if (!LevelAllowed(1))
            break;
        // Page 10 opens the hardware test only when the BMI's window exists.
        if (BmiFormExists(n))
            withTimerOff(n, [n] { OpenBmiHwTest(std::int16_t(n)); });
        break;
    case 11:
        if (!CommandAllowed(1, true))
            break;
        if (confirm(QStringLiteral("Do you confirm the manual switch-off error?")))
            withTimerOff(n, [i] { RaiseSwitchOffError(i); });
        break;
    case 12: {
        if (!LocalConnectionAllowed())
            break;
        if (!confirm(QStringLiteral("Do you confirm the Isolation test execution?")))
            break;
        // Every isolation test needs level 1; the refusal comes before any
        // frame.
        if (!LevelAllowed(1))
            break;
        // The kind comes from the software version and date stored at the BMI's bus index.
        switch (ChooseIsolationTest(BmiSwVersion[std::size_t(i)], BmiSwDate[std::size_t(i)])) {
        case IsoTestKind::Request: withTimerOff(n, [i] { RequestIsolationTest(i); }); break;
        case IsoTestKind::Timed: IsoTestTimed(std::int16_t(n)); break;
        case IsoTestKind::Pulsed: IsoTestPulsed(std::int16_t(n)); break;
        }
        break;
    }
    default: return false;
    }
    return true;
}

} // namespace

bool SystemNodeClick(const QTreeWidgetItem *node)
{
    if (!node)
        return false;
    const QString key = TreeNodeKey(node);
    // Root nodes other than RST and SYSENABLE, including the BMI nodes, are left to other
    // handlers.
    if (!node->parent()) {
        if (key == QLatin1String("RST")) {
            if (CommandAllowed(1, true)) {
                SetStatusText(QStringLiteral("Selecting target BMIs..."));
                SelezionaBMIreset();
                SetStatusText(QString());
            }
            return true;
        }
        if (key == kSysEnableKey) {
            if (!CommandAllowed(1, true))
                return true;
            // The same node toggles the feature: when it is active, a click switches it off
            // without asking.
            if (SysEnableActive)
                SwitchOffSysEnab();
            else if (confirm(QStringLiteral("Do you confirm the System Enable activation?")))
                SystemEnableActivate();
            return true;
        }
        return false;
    }
    // Page nodes are handled only under a BMI node whose tag is "ON".
    if (TreeNodeTag(node->parent()) != QLatin1String("ON"))
        return false;
    const QString bmiKey = TreeNodeKey(node->parent());
    // A page node's key is its BMI's key plus six characters, whose last two give the page: a key
    // ending "11" is page 11.
    if (!key.startsWith(bmiKey) || key.size() != bmiKey.size() + 6)
        return false;
    const int page = key.right(2).toInt();
    if (page < 10 || page > 12)
        return false;
    const int n = bmiKey.right(2).toInt();
    if (n < 1 || n > 16)
        return false;
    return pageNodeClick(n, page);
}

} // namespace tarvo
