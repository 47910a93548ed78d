#pragma once
// The system configuration dialog: the CAN adapter and its channel, the
// system type with the bus bit rate, the gateway connection data, the number
// of request retries and, for a multi-BMI system, the BMIs to scan.
//
// Constructing the dialog loads it: it starts from its initial state and
// runs its opening steps from the shared configuration values (which is why
// start-up decodes the stored configuration before opening it). The caller
// shows it through DialogSeam().execDialog(), reads Tag ("OK" after Ok,
// "CANCEL" otherwise) and SelectedBMIs, and destroys it.
//
// Ok writes [CAN_HW] and [Setup] and sets the shared values; Cancel writes
// nothing and changes nothing, and gives the retry count back the value it
// had when the dialog opened.

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace tarvo {

// What the dialog asks of the CAN link: the availability checks of the three
// adapter families and the close of the adapter in use. Members left empty
// use the link's own operations (CanCheckVectorDlls, CanCheckPeakDll,
// CanCheckRemoteDll, CanClose).
struct ConfigLinkOps {
    std::function<bool()> checkVector;
    std::function<bool()> checkPeak;
    std::function<bool()> checkRemote;
    std::function<void()> close;
};
void SetConfigLinkOps(ConfigLinkOps ops);

class frmConfiguration : public QDialog {
    Q_OBJECT

public:
    static constexpr const char *kAllBmis = "1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16";

    explicit frmConfiguration(QWidget *parent = nullptr);

    // The BMIs chosen with the selection button in this use of the dialog,
    // joined by "-"; all 16 unless the button was used.
    QString SelectedBMIs() const { return m_bmiList; }
    // The adapter code in force when the dialog opened.
    std::int16_t PreviousKind() const { return m_previousKind; }

    // The button handlers.
    void cmdOk_Click();
    void cmdCancel_Click();
    void cmdSelectBMI_Click();

    // "OK" or "CANCEL" once the dialog has closed; empty while it is open.
    QString Tag;

    QGroupBox *fraInterface = nullptr;
    QRadioButton *optCANpari = nullptr;
    QRadioButton *optCANcardX = nullptr;
    QRadioButton *optCANcardXL = nullptr;
    QRadioButton *optCANcardXLe = nullptr;
    QRadioButton *optPeakUSB = nullptr;
    QRadioButton *optCANTeqSerial = nullptr;
    QRadioButton *optCANTeqTcpIp = nullptr;

    QGroupBox *fraChannel = nullptr;
    QRadioButton *optChannel1 = nullptr;
    QRadioButton *optChannel2 = nullptr;

    QGroupBox *fraSystem = nullptr;
    QRadioButton *optSingleBMI = nullptr;
    QRadioButton *optMultiBMI = nullptr;
    QToolButton *cmdSelectBMI = nullptr;

    QGroupBox *fraBaud = nullptr;
    QRadioButton *optBaud125K = nullptr;
    QRadioButton *optBaud250K = nullptr;
    QRadioButton *optBaud500K = nullptr;

    QLineEdit *RetryRate = nullptr;

    QGroupBox *fraTeq = nullptr;
    QComboBox *cmbSerialPort = nullptr;
    QLineEdit *txtTcpIpPort = nullptr;
    QLineEdit *txtTelNumber = nullptr;

    QPushButton *cmdOk = nullptr;
    QPushButton *cmdCancel = nullptr;

public slots:
    // Cancel, Esc and the window's close box.
    void reject() override;

private:
    void buildControls();
    void connectActions();
    void formLoad();
    void selectSerialPort(const QString &stored);

    // Actions run when an option becomes selected.
    void adapterSelected(QRadioButton *option);
    void singleSelected();
    void multiSelected();
    void retryRateChanged(const QString &text);

    std::int16_t m_previousKind = 0;
    std::int16_t m_retriesAtOpening = 0;
    QString m_bmiList;
};

} // namespace tarvo
