/*
 * Runs the manual hardware tests of one BMI from a modal dialog. OpenBmiHwTest disables the main
 * window and loops: each pass refreshes the dialog with Form_Activate and shows it. When Execute
 * closes the dialog, the chosen test runs while it is hidden, and the dialog is shown again; Close
 * ends the loop. The tests go through procedures the program may install with SetHwTestProcedures,
 * or through RunFanTest and RunPwmHeaterTest when none is set. Between Execute and the run, the
 * dialog holds only the chosen test, in m_pending.
 */
#include "ui/main/frmbmihwtest.h"

#include "core/globals.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "bmi/hwtests.h"
#include "can/linkui.h"
#include "ui/main/bmitree.h"
#include "ui/main/systemcommands.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

namespace tarvo {

namespace {

// Empty members select the built-in test routines; see runFan and runPwmHeater.
HwTestProcedures g_procedures;

void runFan(std::int16_t index)
{
    if (g_procedures.runFan)
        g_procedures.runFan(index);
    else
        RunFanTest(index);
}

void runPwmHeater(std::int16_t index, std::int16_t kind)
{
    if (g_procedures.runPwmHeater)
        g_procedures.runPwmHeater(index, kind);
    else
        RunPwmHeaterTest(index, kind);
}

QString dcHeaterCaption()
{
    // The degree sign is inserted as U+00B0, and eight spaces pad the caption before its second
    // group of conditions.
    return QStringLiteral("DC HEATER Test (must be  DC heater  connected,  AC =0FF, SOC >5%, T>240") + QChar(0x00B0) +
           QStringLiteral("C,") + QString(8, QLatin1Char(' ')) +
           QStringLiteral("DISC=CLOSE, V>2,32V/c, no cooling active)");
}

} // namespace

void SetHwTestProcedures(HwTestProcedures procedures) { g_procedures = std::move(procedures); }

// ---- The dialog -----------------------------------------------------------------

frmBmiHwTest::frmBmiHwTest(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmBmiHwTest"));
    setWindowTitle(QStringLiteral("Manual Test Of BMI's HW (Fan, PWM1, PWM2,DCheater)"));
    setModal(true);

    auto named = [this](auto *w, const char *name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    lblBmiInfo = named(new QLabel(QStringLiteral("Selected BMI"), this), "lblBmiInfo");
    lblBmiToTest = named(new QLabel(QStringLiteral("0"), this), "lblBmiToTest");
    optFanTest = named(
        new QRadioButton(QStringLiteral("FAN Test:   Execute the test with Pin4 shorted can damage the MBI !! "), this),
        "optFanTest");
    optPWM1Test =
        named(new QRadioButton(QStringLiteral("PWM1 Test (Test  of Pin 12, like charger command)"), this), "optPWM1Test");
    optPWM2Test =
        named(new QRadioButton(QStringLiteral("PWM2 Test (Test of Pin 13, like DcDc command)"), this), "optPWM2Test");
    optDChTest = named(new QRadioButton(dcHeaterCaption(), this), "optDChTest");
    Label1 = named(new QLabel(QStringLiteral("BMI's sw >= V3B4R16 for full functionality of the test"), this), "Label1");
    lblRes1 = named(new QLabel(QStringLiteral("Found problem on PWM1?"), this), "lblRes1");
    lblRes2 = named(new QLabel(QStringLiteral("Found problem on PWM2?"), this), "lblRes2");
    lblRes3 = named(new QLabel(QStringLiteral("Found problem on DC heater?"), this), "lblRes3");
    lblEsit1 = named(new QLabel(this), "lblEsit1");
    lblEsit2 = named(new QLabel(this), "lblEsit2");
    lblEsit3 = named(new QLabel(this), "lblEsit3");
    cmdExecute = named(new QPushButton(QStringLiteral("&Execute Selected Test on Selected BMI"), this), "cmdExecute");
    cmdClose = named(new QPushButton(QStringLiteral("&Close"), this), "cmdClose");
    // Return must not start a test by itself.
    cmdExecute->setAutoDefault(false);
    cmdClose->setAutoDefault(false);

    auto *bmiRow = new QHBoxLayout;
    bmiRow->addWidget(lblBmiInfo);
    bmiRow->addWidget(lblBmiToTest);
    bmiRow->addStretch();

    auto *results = new QGridLayout;
    // Pairs each question label with its verdict label, one grid row per test kind.
    const std::array<std::pair<QLabel *, QLabel *>, 3> rows{
        {{lblRes1, lblEsit1}, {lblRes2, lblEsit2}, {lblRes3, lblEsit3}}};
    for (int r = 0; r < 3; ++r) {
        results->addWidget(rows[std::size_t(r)].first, r, 0);
        results->addWidget(rows[std::size_t(r)].second, r, 1);
    }
    results->setColumnStretch(2, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdExecute);
    buttons->addStretch();
    buttons->addWidget(cmdClose);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bmiRow);
    for (QWidget *w : {static_cast<QWidget *>(optFanTest), static_cast<QWidget *>(optPWM1Test),
                       static_cast<QWidget *>(optPWM2Test), static_cast<QWidget *>(optDChTest),
                       static_cast<QWidget *>(Label1)})
        layout->addWidget(w);
    layout->addLayout(results);
    layout->addLayout(buttons);

    connect(cmdExecute, &QPushButton::clicked, this, [this] { cmdExecute_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
}

std::int16_t frmBmiHwTest::BmiIndex() const
{
    // In a multi-BMI system the label holds the BMI number; otherwise it holds 0. Example: "5" in
    // a multi-BMI system gives index 4, while a single-BMI system uses the value as is. Text that
    // is not a number reads as 0.
    const int number = lblBmiToTest->text().toInt();
    if (!MultiBmiSystem)
        return std::int16_t(number);
    return std::int16_t(number > 0 ? number - 1 : 0);
}

QLabel *frmBmiHwTest::resultLabel(int kind) const
{
    switch (kind) {
    case kHwTestPwm1: return lblEsit1;
    case kHwTestPwm2: return lblEsit2;
    case kHwTestDcHeater: return lblEsit3;
    default: return nullptr;
    }
}

void frmBmiHwTest::readResults()
{
    // The pointer shows busy while the verdicts are read from the BMI and is reset afterwards.
    SetHourglass();
    const auto results = ReadHwTestResults(BmiIndex());
    // A verdict that could not be read leaves its label's earlier text in place.
    for (int i = 0; i < 3; ++i)
        if (results[std::size_t(i)])
            resultLabel(kHwTestPwm1 + i)->setText(HwVerdictText(*results[std::size_t(i)]));
    SetDefaultPointer();
}

void frmBmiHwTest::Form_Activate()
{
    // With adapter code 103 the fan option is disabled. This is rechecked on every pass, because
    // Form_Activate runs before each showing.
    if (CanHardwareType == 103)
        optFanTest->setEnabled(false);
    readResults();
}

void frmBmiHwTest::cmdExecute_Click()
{
    readResults();
    // The buttons are tested in order. With none checked, NoneSelected makes RunPending show a
    // prompt, and the dialog then reappears.
    if (optFanTest->isChecked())
        m_pending = Pending::Fan;
    else if (optPWM1Test->isChecked())
        m_pending = Pending::Pwm1;
    else if (optPWM2Test->isChecked())
        m_pending = Pending::Pwm2;
    else if (optDChTest->isChecked())
        m_pending = Pending::DcHeater;
    else
        m_pending = Pending::NoneSelected;
    // Hiding ends the modal run; OpenBmiHwTest runs the test and shows the
    // dialog again.
    done(QDialog::Accepted);
}

void frmBmiHwTest::cmdClose_Click()
{
    // None makes OpenBmiHwTest's loop stop after this showing.
    m_pending = Pending::None;
    done(QDialog::Rejected);
}

frmBmiHwTest::Pending frmBmiHwTest::TakePending()
{
    // Resetting to None means a later showing ended by Escape or the title bar also ends the loop,
    // instead of rerunning the previous test.
    const Pending p = m_pending;
    m_pending = Pending::None;
    return p;
}

void frmBmiHwTest::RunPending(Pending what)
{
    const std::int16_t index = BmiIndex();
    std::int16_t kind = 0;
    switch (what) {
    case Pending::None: return;
    case Pending::NoneSelected:
        MsgBox(QStringLiteral("Please select one test to be executed! "), MsgIcon::Error);
        return;
    // The fan test returns at once and reads no verdict; the other three tests share the run and
    // the read below.
    case Pending::Fan: runFan(index); return;
    case Pending::Pwm1: kind = kHwTestPwm1; break;
    case Pending::Pwm2: kind = kHwTestPwm2; break;
    case Pending::DcHeater: kind = kHwTestDcHeater; break;
    }
    // kind here is always one of the three PWM and heater codes, so resultLabel below returns a
    // label.
    runPwmHeater(index, kind);
    // The verdict of this test is read directly on every adapter.
    if (const auto result = ReadHwTestResult(index, kind))
        resultLabel(kind)->setText(HwVerdictText(*result));
}

// ---- Opening the dialog -----------------------------------------------------------

void OpenBmiHwTest(std::int16_t number)
{
    // The main window stays disabled for the whole loop, including while a test runs with the
    // dialog hidden.
    LinkUiSeam().setMainEnabled(false);
    {
        // Not a child of the main window: the disabled main window would take
        // the dialog's controls with it.
        frmBmiHwTest dialog;
        // In a single-BMI system the label shows 0, which BmiIndex turns into index 0.
        dialog.lblBmiToTest->setText(QString::number(MultiBmiSystem ? number : 0));
        for (;;) {
            // Refreshes the fan option and the verdicts before each showing, including after a
            // test has run.
            dialog.Form_Activate();
            DialogSeam().execDialog(dialog);
            const frmBmiHwTest::Pending what = dialog.TakePending();
            if (what == frmBmiHwTest::Pending::None)
                break;
            dialog.RunPending(what);
        }
    }
    // The dialog's scope has ended, so the dialog is destroyed before the main window is enabled
    // again.
    LinkUiSeam().setMainEnabled(true);
}

// ---- The tree's test nodes ----------------------------------------------------------

bool HwTestNodeClick(const QTreeWidgetItem *node)
{
    // Only the page nodes; the command nodes are not test nodes.
    if (!node || !node->parent())
        return false;
    return SystemNodeClick(node);
}

} // namespace tarvo
