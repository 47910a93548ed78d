#pragma once
// The hardware test dialog of one BMI: the user picks the fan, PWM1, PWM2 or
// DC heater test and runs it; the three result rows show the BMI's verdicts
// of the PWM and DC heater tests (760, 761, 762).
//
// The dialog reads the verdicts on every activation. While a test runs it is
// hidden; OpenBmiHwTest runs the chosen test and shows the dialog modally
// again, until the user closes it.

#include <QDialog>

#include <cstdint>
#include <functional>

class QLabel;
class QPushButton;
class QRadioButton;
class QTreeWidgetItem;

namespace tarvo {

class frmBmiHwTest : public QDialog {
    Q_OBJECT

public:
    // What Execute asked for: nothing, one of the tests, or the "select one
    // test" message.
    enum class Pending { None, Fan, Pwm1, Pwm2, DcHeater, NoneSelected };

    explicit frmBmiHwTest(QWidget *parent = nullptr);

    // The BMI index the caption of lblBmiToTest stands for.
    std::int16_t BmiIndex() const;

    // Reads the three verdicts; with the TCP/IP gateway the fan test is not
    // offered.
    void Form_Activate();
    // Reads the verdicts, takes the first option set and hides the dialog to
    // run it.
    void cmdExecute_Click();
    void cmdClose_Click();

    // The test Execute chose, taken by the caller to run it.
    Pending TakePending();
    // Runs a chosen test with the dialog hidden, and shows its verdict.
    void RunPending(Pending what);

    QLabel *lblBmiInfo = nullptr;
    QLabel *lblBmiToTest = nullptr;
    QRadioButton *optFanTest = nullptr;
    QRadioButton *optPWM1Test = nullptr;
    QRadioButton *optPWM2Test = nullptr;
    QRadioButton *optDChTest = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *lblRes1 = nullptr;
    QLabel *lblRes2 = nullptr;
    QLabel *lblRes3 = nullptr;
    QLabel *lblEsit1 = nullptr;
    QLabel *lblEsit2 = nullptr;
    QLabel *lblEsit3 = nullptr;
    QPushButton *cmdExecute = nullptr;
    QPushButton *cmdClose = nullptr;

private:
    QLabel *resultLabel(int kind) const;
    void readResults();

    Pending m_pending = Pending::None;
};

// Disables the main window, shows the dialog for BMI number `number` (0 in a
// single-BMI system) until it is closed, and enables the main window again.
void OpenBmiHwTest(std::int16_t number);

// The test procedures the dialog runs; tests may put their own in place (an
// empty member keeps ours).
struct HwTestProcedures {
    std::function<void(std::int16_t index)> runFan;
    std::function<void(std::int16_t index, std::int16_t kind)> runPwmHeater;
};
void SetHwTestProcedures(HwTestProcedures procedures);

// The BMI tree's nodes of the hardware tests (page nodes 10 to 12 of a live
// BMI): SystemNodeClick (systemcommands.h) for page nodes only. False for any
// other node.
bool HwTestNodeClick(const QTreeWidgetItem *node);

} // namespace tarvo
