/*
 * Builds and runs the system configuration dialog. The constructor lays out the controls, connects
 * the option toggles to their actions and only then runs formLoad. Because the connections already
 * exist, every option that formLoad selects runs the same action a user click would: availability
 * checks, channel resets, retry texts. Ok turns the checked options back into codes, writes
 * [CAN_HW] and [Setup], closes the previous link when the adapter code changed, and updates the
 * shared values. Cancel restores only the retry count. The checks and the close go through a
 * replaceable ConfigLinkOps.
 */
#include "ui/config/frmconfiguration.h"

#include "core/globals.h"
#include "core/ini.h"
#include "core/numtext.h"
#include "core/seams.h"
#include "ui/config/configdecode.h"
#include "ui/config/linkfields.h"
#include "can/canlink.h"
#include "ui/dialogs/frmselectbmis.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo {

namespace {

// A function-local static, created on first use and shared by every dialog; SetConfigLinkOps
// overwrites it as a whole.
ConfigLinkOps &linkOps()
{
    static ConfigLinkOps ops;
    return ops;
}

// Each check calls the installed operation when one is set and otherwise the CAN link's own
// function.
bool checkVector() { return linkOps().checkVector ? linkOps().checkVector() : CanCheckVectorDlls(); }
bool checkPeak() { return linkOps().checkPeak ? linkOps().checkPeak() : CanCheckPeakDll(); }
bool checkRemote() { return linkOps().checkRemote ? linkOps().checkRemote() : CanCheckRemoteDll(); }
void closeLink()
{
    if (linkOps().close)
        linkOps().close();
    else
        CanClose();
}

QString section(const char *name) { return QString::fromLatin1(name); }

QRadioButton *option(const char *name, const char *caption, QWidget *parent)
{
    auto *b = new QRadioButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// The picture of the BMI selection button: a small list with ticks.
QIcon selectionPicture()
{
    // Three rows at y = 3, 9 and 15. Each row has a green tick from (2, y+2) down to (4, y+4) and
    // up to (7.5, y-0.5), then a dark line from x = 10 to 18 at y+2. The last row's line is at y =
    // 17, inside the 20-pixel picture.
    QPixmap pix(20, 20);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    for (int row = 0; row < 3; ++row) {
        const int y = 3 + row * 6;
        p.setPen(QPen(QColor(0, 110, 0), 1.6));
        p.drawLine(QPointF(2, y + 2), QPointF(4, y + 4));
        p.drawLine(QPointF(4, y + 4), QPointF(7.5, y - 0.5));
        p.setPen(QPen(QColor(40, 40, 40), 1.4));
        p.drawLine(QPointF(10, y + 2), QPointF(18, y + 2));
    }
    p.end();
    return QIcon(pix);
}

} // namespace

void SetConfigLinkOps(ConfigLinkOps ops) { linkOps() = std::move(ops); }

frmConfiguration::frmConfiguration(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmConfiguration"));
    setWindowTitle(QStringLiteral(" System configuration..."));
    setModal(true);
    // The order matters: formLoad relies on the toggle connections made by connectActions to run
    // the option actions while it loads.
    buildControls();
    connectActions();
    formLoad();
}

void frmConfiguration::buildControls()
{
    // Interface type: the five adapters, the two gateway options below them.
    fraInterface = new QGroupBox(QStringLiteral(" Interface type: "), this);
    fraInterface->setObjectName(QStringLiteral("fraInterface"));
    optCANpari = option("optCANpari", "Vector CANpari", fraInterface);
    optCANcardX = option("optCANcardX", "Vector CANcardX", fraInterface);
    optCANcardXL = option("optCANcardXL", "Vector CANcardXL", fraInterface);
    optCANcardXLe = option("optCANcardXLe", "Vector CANcardXLe", fraInterface);
    optPeakUSB = option("optPeakUSB", "Peak CAN-USB", fraInterface);
    optCANTeqSerial = option("optCANTeqSerial", "Teq CAN-Serial", fraInterface);
    optCANTeqTcpIp = option("optCANTeqTcpIp", "Teq CAN-TcpIp", fraInterface);
    // This runs before connectActions, so no action runs here. A later setChecked on CANpari
    // changes nothing, so loading code 3 runs no availability check.
    optCANpari->setChecked(true);
    auto *interfaceLayout = new QVBoxLayout(fraInterface);
    for (QRadioButton *b : {optCANpari, optCANcardX, optCANcardXL, optCANcardXLe, optPeakUSB, optCANTeqSerial,
                            optCANTeqTcpIp})
        interfaceLayout->addWidget(b);
    interfaceLayout->addStretch(1);

    fraChannel = new QGroupBox(QStringLiteral(" Connection channel: "), this);
    fraChannel->setObjectName(QStringLiteral("fraChannel"));
    optChannel1 = option("optChannel1", "Channel 1", fraChannel);
    optChannel2 = option("optChannel2", "Channel 2", fraChannel);
    optChannel1->setChecked(true);
    // The channel options stay disabled until a Vector card (CANcardX, CANcardXL or CANcardXLe) is
    // selected.
    optChannel1->setEnabled(false);
    optChannel2->setEnabled(false);
    auto *channelLayout = new QHBoxLayout(fraChannel);
    channelLayout->addWidget(optChannel1);
    channelLayout->addWidget(optChannel2);

    fraSystem = new QGroupBox(QStringLiteral(" TARVO system type: "), this);
    fraSystem->setObjectName(QStringLiteral("fraSystem"));
    optSingleBMI = option("optSingleBMI", "Single BMI", fraSystem);
    optMultiBMI = option("optMultiBMI", "Multi BMIs", fraSystem);
    optSingleBMI->setChecked(true);
    cmdSelectBMI = new QToolButton(fraSystem);
    cmdSelectBMI->setObjectName(QStringLiteral("cmdSelectBMI"));
    cmdSelectBMI->setIcon(selectionPicture());
    cmdSelectBMI->setIconSize(QSize(20, 20));
    cmdSelectBMI->setEnabled(false);
    auto *systemLayout = new QGridLayout(fraSystem);
    systemLayout->addWidget(optSingleBMI, 0, 0);
    systemLayout->addWidget(optMultiBMI, 1, 0);
    systemLayout->addWidget(cmdSelectBMI, 1, 1);

    fraBaud = new QGroupBox(QStringLiteral(" CAN baudrate: "), this);
    fraBaud->setObjectName(QStringLiteral("fraBaud"));
    optBaud125K = option("optBaud125K", "125 Kbps", fraBaud);
    optBaud250K = option("optBaud250K", "250 Kbps", fraBaud);
    optBaud500K = option("optBaud500K", "500 Kbps", fraBaud);
    optBaud125K->setChecked(true);
    auto *baudLayout = new QVBoxLayout(fraBaud);
    baudLayout->addWidget(optBaud125K);
    baudLayout->addWidget(optBaud250K);
    baudLayout->addWidget(optBaud500K);

    auto *lblRetry = new QLabel(QStringLiteral("Transmission retry:"), this);
    RetryRate = new QLineEdit(QStringLiteral("3"), this);
    RetryRate->setObjectName(QStringLiteral("RetryRate"));
    RetryRate->setMaximumWidth(60);
    lblRetry->setBuddy(RetryRate);

    fraTeq = new QGroupBox(QStringLiteral("Teq Connection Options"), this);
    fraTeq->setObjectName(QStringLiteral("fraTeq"));
    cmbSerialPort = new QComboBox(fraTeq);
    cmbSerialPort->setObjectName(QStringLiteral("cmbSerialPort"));
    cmbSerialPort->setEditable(false);
    txtTcpIpPort = new QLineEdit(fraTeq);
    txtTcpIpPort->setObjectName(QStringLiteral("txtTcpIpPort"));
    // Five characters match the largest TCP port, 65535; the validator also rejects values above
    // it.
    txtTcpIpPort->setMaxLength(5);
    txtTcpIpPort->setValidator(new TcpPortValidator(txtTcpIpPort));
    txtTelNumber = new QLineEdit(fraTeq);
    txtTelNumber->setObjectName(QStringLiteral("txtTelNumber"));
    txtTelNumber->setMaxLength(kPhoneNumberMaxLength);
    txtTelNumber->setValidator(new PhoneNumberValidator(txtTelNumber));
    auto *teqLayout = new QGridLayout(fraTeq);
    teqLayout->addWidget(new QLabel(QStringLiteral("Serial Port:"), fraTeq), 0, 0);
    teqLayout->addWidget(cmbSerialPort, 0, 1);
    teqLayout->addWidget(new QLabel(QStringLiteral("TcpIp Port:"), fraTeq), 1, 0);
    teqLayout->addWidget(txtTcpIpPort, 1, 1);
    teqLayout->addWidget(new QLabel(QStringLiteral("Vehicle Tel.:"), fraTeq), 2, 0);
    teqLayout->addWidget(txtTelNumber, 2, 1);

    cmdOk = new QPushButton(QStringLiteral("&Ok"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);

    auto *left = new QVBoxLayout;
    left->addWidget(fraInterface);
    left->addWidget(fraChannel);
    auto *retryRow = new QHBoxLayout;
    retryRow->addWidget(lblRetry);
    retryRow->addWidget(RetryRate);
    retryRow->addStretch(1);
    auto *right = new QVBoxLayout;
    right->addWidget(fraSystem);
    right->addWidget(fraBaud);
    right->addLayout(retryRow);
    right->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);

    auto *grid = new QGridLayout(this);
    grid->addLayout(left, 0, 0);
    grid->addLayout(right, 0, 1);
    grid->addWidget(fraTeq, 1, 0, 1, 2);
    grid->addLayout(buttons, 2, 0, 1, 2);
    // The dialog keeps the fixed size of its layout, so hiding fraTeq and the gateway options
    // shrinks it.
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

void frmConfiguration::connectActions()
{
    // An option's action runs when the option becomes selected, by the user
    // or by the opening steps; selecting the option already selected runs
    // nothing.
    for (QRadioButton *b : {optCANpari, optCANcardX, optCANcardXL, optCANcardXLe, optPeakUSB, optCANTeqSerial,
                            optCANTeqTcpIp})
        connect(b, &QRadioButton::toggled, this, [this, b](bool on) {
            if (on)
                adapterSelected(b);
        });
    connect(optSingleBMI, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            singleSelected();
    });
    connect(optMultiBMI, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            multiSelected();
    });
    connect(RetryRate, &QLineEdit::textChanged, this, &frmConfiguration::retryRateChanged);
    connect(cmdSelectBMI, &QToolButton::clicked, this, &frmConfiguration::cmdSelectBMI_Click);
    connect(cmdOk, &QPushButton::clicked, this, &frmConfiguration::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmConfiguration::cmdCancel_Click);
}

void frmConfiguration::formLoad()
{
    // Kept for reject, because retryRateChanged writes BmiRetries while the dialog is still open.
    m_retriesAtOpening = BmiRetries;

    // 1. All BMIs.
    m_bmiList = QString::fromLatin1(kAllBmis);

    // 2. The gateway choices stay out of sight; the frame shows the five
    // adapters only.
    fraTeq->hide();
    optCANTeqSerial->hide();
    optCANTeqTcpIp->hide();

    // 3. The retry count: a default when none was set in this run.
    if (BmiRetries == 0)
        BmiRetries = MultiBmiSystem ? 3 : 8;
    // Setting the text runs retryRateChanged, which stores the same value back into BmiRetries.
    RetryRate->setText(QString::number(BmiRetries));

    // 4. The adapter in force now is the one Ok may have to close.
    m_previousKind = CanHardwareType;

    // 5. The adapter and its channel.
    switch (CanHardwareType) {
    case 2:
    case 15:
    case 43: {
        QRadioButton *card = CanHardwareType == 2 ? optCANcardX : CanHardwareType == 15 ? optCANcardXL : optCANcardXLe;
        // The card has to be checked before the channel: its toggle runs adapterSelected, which
        // resets the choice to Channel 1.
        card->setChecked(true);
        (CanChannel == 0 ? optChannel1 : optChannel2)->setChecked(true);
        optChannel1->setEnabled(true);
        optChannel2->setEnabled(true);
        break;
    }
    case 3:
        optCANpari->setChecked(true);
        break;
    case 102:
        optCANTeqSerial->setChecked(true);
        break;
    case 103:
        optCANTeqTcpIp->setChecked(true);
        break;
    // This also catches any other code, so an unexpected value shows Peak CAN-USB.
    default: // 101, and 0 before anything was decoded
        optPeakUSB->setChecked(true);
        break;
    }
    // Needed for code 3 as well, where no toggle ran, so the channel state is set explicitly.
    if (CanHardwareType != 2 && CanHardwareType != 15 && CanHardwareType != 43) {
        optChannel1->setChecked(true);
        optChannel1->setEnabled(false);
        optChannel2->setEnabled(false);
    }

    // 6. System type and bit rate.
    const bool known = SystemType >= 0 && SystemType <= 5;
    (known && SystemType >= 3 ? optMultiBMI : optSingleBMI)->setChecked(true);
    const int rate = known ? SystemType % 3 : 0;
    (rate == 0 ? optBaud125K : rate == 1 ? optBaud250K : optBaud500K)->setChecked(true);

    // 7. The serial ports and the stored gateway connection.
    cmbSerialPort->clear();
    cmbSerialPort->addItems(DefaultSerialPorts());
    // "***" stands for a missing key.
    selectSerialPort(ReadIniString(section("CAN_HW"), QStringLiteral("TeqConnection"), QStringLiteral("***"),
                                   IniFilePath()));
}

void frmConfiguration::selectSerialPort(const QString &stored)
{
    // A missing key selects the first port and leaves the TCP port and telephone boxes empty.
    if (stored == QLatin1String("***")) {
        cmbSerialPort->setCurrentIndex(0);
        return;
    }
    const TeqFields f = SplitTeqConnection(stored);

    // A stored port that is not in the list is added to it and chosen, so
    // that Ok writes back what was stored unless the user chose another. A
    // missing port selects the first entry. Whether the link can use the
    // port is checked where it opens.
    const QString port = f.serialPort.trimmed();
    // The match is exact and case-sensitive: a stored "com3" does not match "COM3" and is added as
    // its own entry.
    int index = cmbSerialPort->findText(port, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0 && !port.isEmpty()) {
        cmbSerialPort->addItem(port);
        index = cmbSerialPort->count() - 1;
    }
    cmbSerialPort->setCurrentIndex(index < 0 ? 0 : index);

    // The boxes show the stored texts (their filters apply to what is typed
    // or pasted), so that Ok keeps them as well.
    const auto show = [](QLineEdit *box, const QString &text) {
        // QLineEdit::setText cuts text to maxLength, so the limit is raised to the stored length
        // first. A stored TCP port of 6 characters raises the limit from 5 to 6 and shows the port
        // whole.
        box->setMaxLength(std::max(box->maxLength(), int(text.size())));
        box->setText(text);
    };
    show(txtTcpIpPort, f.tcpPort.trimmed());
    show(txtTelNumber, WithoutBlanks(f.phone));
}

void frmConfiguration::adapterSelected(QRadioButton *option)
{
    const bool card = option == optCANcardX || option == optCANcardXL || option == optCANcardXLe;
    // Every adapter change goes back to Channel 1; only the cards enable Channel 2.
    optChannel1->setChecked(true);
    optChannel1->setEnabled(card);
    optChannel2->setEnabled(card);

    bool present = true;
    if (option == optCANTeqSerial || option == optCANTeqTcpIp) {
        // The gateway adapters take 250 Kbps; formLoad sets the stored rate after this.
        optBaud250K->setChecked(true);
        present = checkRemote();
    } else if (option == optPeakUSB) {
        present = checkPeak();
    } else {
        present = checkVector();
    }
    // The message is the only effect: the option stays selected and Ok can still store it.
    if (!present)
        MsgBox(QStringLiteral("Interface DLL not present!"), MsgIcon::Error, MsgButtons::Ok);
}

void frmConfiguration::singleSelected()
{
    // Setting the text runs retryRateChanged, so BmiRetries becomes 8 at once.
    RetryRate->setText(QStringLiteral("8"));
    cmdSelectBMI->setEnabled(false);
}

void frmConfiguration::multiSelected()
{
    RetryRate->setText(QStringLiteral("3"));
    cmdSelectBMI->setEnabled(true);
}

void frmConfiguration::retryRateChanged(const QString &text)
{
    // In force at once; text that is no 16-bit number changes nothing.
    if (const auto number = ReadNumber(text))
        if (const auto retries = ToInt16(*number))
            BmiRetries = *retries;
}

void frmConfiguration::cmdSelectBMI_Click()
{
    // The chooser is reset before it is shown, and read before UnloadSelectBMIsForm releases it.
    frmSelectBMIs &chooser = SelectBMIsForm();
    chooser.ResetAll();
    chooser.ShowModal();
    // A cancelled chooser keeps its own list, all 16 BMIs.
    m_bmiList = chooser.SelectedBMIs();
    UnloadSelectBMIsForm();
}

void frmConfiguration::cmdOk_Click()
{
    const QString ini = IniFilePath();

    // 1. An international prefix "00" becomes "+".
    QString phone = txtTelNumber->text();
    // "0049301" becomes "+49301". The box is updated to show what is written.
    if (phone.startsWith(QLatin1String("00"))) {
        phone = QLatin1Char('+') + phone.mid(2);
        txtTelNumber->setText(phone);
    }

    // 2. The gateway connection is written whatever adapter is chosen.
    WriteIniString(section("CAN_HW"), QStringLiteral("TeqConnection"),
                   cmbSerialPort->currentText() + QLatin1Char(',') + txtTcpIpPort->text() + QLatin1Char(',') + phone,
                   ini);

    // 3. The adapter.
    std::int16_t code = 3;
    if (optCANpari->isChecked())
        code = 3;
    else if (optCANcardX->isChecked())
        code = 2;
    else if (optCANcardXL->isChecked())
        code = 15;
    else if (optCANcardXLe->isChecked())
        code = 43;
    else if (optPeakUSB->isChecked())
        code = 101;
    else if (optCANTeqSerial->isChecked())
        code = 102;
    else if (optCANTeqTcpIp->isChecked())
        code = 103;

    const bool card = code == 2 || code == 15 || code == 43;
    // Only a card with Channel 2 checked gives channel 1. The file stores channel + 1, so Channel
    // 2 is written as "2".
    const std::int16_t channel = card && !optChannel1->isChecked() ? 1 : 0;
    WriteIniString(section("CAN_HW"), QStringLiteral("Type"), TypeTextOfAdapter(code), ini);
    // The gateway adapters leave any stored Channel key as it was.
    if (code != 102 && code != 103)
        WriteIniString(section("CAN_HW"), QStringLiteral("Channel"), QString::number(channel + 1), ini);

    // The adapter that was in use is closed while its code is still in force.
    if (code != m_previousKind)
        closeLink();

    CanHardwareType = code;
    CanChannel = channel;
    // Serial sets only the link kind and port, and TeqPhoneNumber keeps its value. TCP/IP sets all
    // three link values.
    if (code == 102) {
        TeqLinkKind = QStringLiteral("Serial");
        TeqPortParam = cmbSerialPort->currentText();
    } else if (code == 103) {
        TeqLinkKind = QStringLiteral("TCPIP");
        TeqPortParam = txtTcpIpPort->text();
        TeqPhoneNumber = phone;
    }

    // 4. The system type.
    const int rate = optBaud500K->isChecked() ? 2 : optBaud250K->isChecked() ? 1 : 0;
    MultiBmiSystem = optMultiBMI->isChecked();
    // Multi BMIs at 250 Kbps gives 3 + 1 = 4, which is written as "Multi-BMI".
    SystemType = (MultiBmiSystem ? 3 : 0) + rate;
    WriteIniString(section("Setup"), QStringLiteral("System"), SystemTextOfType(SystemType), ini);

    // 5. Done.
    Tag = QStringLiteral("OK");
    accept();
}

void frmConfiguration::cmdCancel_Click() { reject(); }

void frmConfiguration::reject()
{
    // This undoes the live edits that retryRateChanged made during this use of the dialog. Every
    // other shared value is set only by Ok.
    BmiRetries = m_retriesAtOpening;
    Tag = QStringLiteral("CANCEL");
    QDialog::reject();
}

} // namespace tarvo
