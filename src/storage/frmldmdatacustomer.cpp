/*
 * Builds a modal form that asks for the application type, the vehicle name or system identifier,
 * the km or kWh and some notes. When CustomerDataCaller is "STORE_DATABASE" it also shows a
 * checklist of the present batteries, where unticking one marks it for replacement. The
 * constructor lays out the controls and then runs Form_Load, which fills them from [Vehicle] of
 * the configuration file and from PresentBmiMask and BatterySerial. Ok checks the two required
 * fields, writes the type, km and name back and accepts, while Esc and the close box are
 * swallowed. TakeVehicleData then copies the controls into the vehicle globals, using the battery
 * index that each list item carries.
 */
#include "storage/frmldmdatacustomer.h"

#include "core/globals.h"
#include "core/ini.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "storage/dbwriters.h"
#include "ui/main/bmitree.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace tarvo {

namespace {

// The configuration-file section shared by Form_Load's reads and cmdOk_Click's writes.
const QString kSection = QStringLiteral("Vehicle");

} // namespace

frmLDMdataCustomer::frmLDMdataCustomer(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmLDMdataCustomer"));
    setWindowTitle(QStringLiteral(" Insert application informations, please..."));
    setModal(true);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto *layout = new QVBoxLayout(this);
    auto *frame = new QGroupBox(QStringLiteral(" Application type: "), this);
    auto *frameLayout = new QVBoxLayout(frame);
    // Each caption's index is the AppType value that is stored and the number later passed to
    // AppTypeText, so reordering them changes what saved settings mean.
    static const char *const options[] = {
        "CAR electric vehicle            (QV)", "VAN electric vehicle            (QV)",
        "BUS electric vehicle            (QV)", "BUS hybrid electric vehicle (QV) ",
        "Energy Storage System       (ESS)"};
    for (int i = 0; i < 5; ++i) {
        optAppType[std::size_t(i)] = new QRadioButton(QString::fromLatin1(options[i]), frame);
        optAppType[std::size_t(i)]->setObjectName(QStringLiteral("optAppType%1").arg(i));
        // The storage-system option sits 8 pixels below the four vehicle options.
        if (i == 4)
            frameLayout->addSpacing(8);
        frameLayout->addWidget(optAppType[std::size_t(i)]);
    }
    layout->addWidget(frame);

    layout->addWidget(new QLabel(QStringLiteral("Batteries list: uncheck the batteries which need to be replaced"), this));
    lstBattStatus = new QListWidget(this);
    lstBattStatus->setObjectName(QStringLiteral("lstBattStatus"));
    // Stays disabled until Form_Load fills it, which happens only for the STORE_DATABASE caller;
    // for any other caller it stays empty and greyed.
    lstBattStatus->setEnabled(false);
    layout->addWidget(lstBattStatus);

    txtVehicleID = new QLineEdit(this);
    txtVehicleID->setObjectName(QStringLiteral("txtVehicleID"));
    txtKm = new QLineEdit(this);
    txtKm->setObjectName(QStringLiteral("txtKm"));
    // Digits only, typed or pasted.
    txtKm->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), txtKm));
    // Each field in a column of its own under its two captions: what it
    // holds for a vehicle (QV) and for a storage system (ESS).
    auto *grid = new QGridLayout;
    struct Caption {
        const char *text;
        int row;
        QLineEdit *field;
    };
    // Each field gets two captions, in rows 0 and 1 of its own column: txtVehicleID takes column 0
    // and txtKm column 1, so "KWh cycled by batteries (ESS):" lands at row 1, column 1. The fields
    // themselves go in row 2.
    const Caption captions[] = {{"Vehicle Name (QV)", 0, txtVehicleID},
                                {"System Identificator (ESS)", 1, txtVehicleID},
                                {"Km done by car (QV)", 0, txtKm},
                                {"KWh cycled by batteries (ESS):", 1, txtKm}};
    for (const Caption &c : captions) {
        auto *label = new QLabel(QString::fromLatin1(c.text), this);
        label->setBuddy(c.field);
        grid->addWidget(label, c.row, c.field == txtVehicleID ? 0 : 1);
    }
    grid->addWidget(txtVehicleID, 2, 0);
    grid->addWidget(txtKm, 2, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    layout->addWidget(new QLabel(QStringLiteral("Notes:"), this));
    txtCustomerComment = new QLineEdit(this);
    txtCustomerComment->setObjectName(QStringLiteral("txtCustomerComment"));
    layout->addWidget(txtCustomerComment);

    cmdOk = new QPushButton(QStringLiteral("&Ok"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setDefault(true);
    QFont bold = cmdOk->font();
    bold.setBold(true);
    cmdOk->setFont(bold);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    layout->addLayout(buttons);

    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    // itemChanged fires on every check change, including changes made in code, so any code that
    // sets check states blocks the list's signals first.
    connect(lstBattStatus, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) { lstBattStatus_Click(item); });

    // Runs last because it needs every control built above.
    Form_Load();
}

void frmLDMdataCustomer::Form_Load()
{
    const QString ini = IniFilePath();
    bool ok = false;
    // A stored AppType that is not a number or lies outside 0 to 4 falls back to 0, so "7" or "x"
    // ticks the CAR option instead of indexing optAppType out of range.
    int option = ReadIniString(kSection, QStringLiteral("AppType"), QStringLiteral("0"), ini).toInt(&ok);
    if (!ok || option < 0 || option > 4)
        option = 0;
    optAppType[std::size_t(option)]->setChecked(true);
    // With no saved Km the field proposes 999999, while the name starts empty.
    txtKm->setText(ReadIniString(kSection, QStringLiteral("Km"), QStringLiteral("999999"), ini));
    txtVehicleID->setText(ReadIniString(kSection, QStringLiteral("Vehicle"), QString(), ini));

    if (CustomerDataCaller != QLatin1String("STORE_DATABASE"))
        return;
    // Keeps the ticks set below from raising the replacement question.
    const QSignalBlocker block(lstBattStatus);
    // Bits 0 to 16: bit 0 is the one BMI of a single-BMI system.
    for (int bit = 0; bit <= 16; ++bit) {
        if (!(PresentBmiMask >> bit & 1u))
            continue;
        // Bits 0 and 1 both map to index 0, and any bit n above 0 maps to n - 1, so bit 5 reads
        // BatterySerial[4] and shows "Battery BMI5 (s/n ...)". A blank serial gives no item.
        const int index = bit > 0 ? bit - 1 : 0;
        const QString serial = BatterySerial[std::size_t(index)];
        if (serial.trimmed().isEmpty())
            continue;
        auto *item = new QListWidgetItem(
            QStringLiteral("Battery BMI") + QString::number(index + 1) + QStringLiteral(" (s/n ") + serial + QLatin1Char(')'),
            lstBattStatus);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Checked);
        // The index rides with the item, so TakeVehicleData can update BatteryStateText without
        // relying on row order.
        item->setData(Qt::UserRole, index);
    }
    lstBattStatus->setEnabled(true);
}

// Returns whatever the dialog seam's execDialog gives for this dialog.
int frmLDMdataCustomer::ShowModal() { return DialogSeam().execDialog(*this); }

void frmLDMdataCustomer::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    SafeSetFocus(txtCustomerComment);
}

void frmLDMdataCustomer::lstBattStatus_Click(QListWidgetItem *item)
{
    // Only an untick asks the question; ticking back, or a null item, passes silently.
    if (!item || item->checkState() != Qt::Unchecked)
        return;
    const MsgAnswer answer = MsgBox(QStringLiteral("Do you confirm to mark as 'TO BE REPLACED' the selected battery?"),
                                    MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::Yes);
    // Answering No restores the tick with signals blocked, so this handler is not re-entered by
    // its own change.
    if (answer == MsgAnswer::No) {
        const QSignalBlocker block(lstBattStatus);
        item->setCheckState(Qt::Checked);
    }
}

void frmLDMdataCustomer::cmdOk_Click()
{
    // Both fields must be non-empty; the validator already limits txtKm to digits.
    if (txtVehicleID->text().isEmpty() || txtKm->text().isEmpty()) {
        MsgBox(QStringLiteral("Please, fill in at least Km and Vehicle fields."), MsgIcon::Warning, MsgButtons::Ok);
        return;
    }
    // Stays 0 when no option is ticked.
    int option = 0;
    for (int i = 0; i < 5; ++i)
        if (optAppType[std::size_t(i)]->isChecked()) {
            option = i;
            break;
        }
    const QString ini = IniFilePath();
    WriteIniString(kSection, QStringLiteral("AppType"), QString::number(option), ini);
    // Km and name pass through OneLineText before they are stored, just as the report header
    // treats the same texts.
    WriteIniString(kSection, QStringLiteral("Km"), OneLineText(txtKm->text()), ini);
    WriteIniString(kSection, QStringLiteral("Vehicle"), OneLineText(txtVehicleID->text()), ini);
    // Only reached with both fields filled; the values just stored are what Form_Load proposes
    // next time.
    accept();
}

// No way out but Ok.
void frmLDMdataCustomer::reject() {}

// Ignoring the event keeps the window open when its close box is used.
void frmLDMdataCustomer::closeEvent(QCloseEvent *event) { event->ignore(); }

void TakeVehicleData(const frmLDMdataCustomer &dialog, bool withBatteries)
{
    // If no option is ticked, VehicleAppType keeps its old value.
    for (int i = 0; i < 5; ++i)
        if (dialog.optAppType[std::size_t(i)]->isChecked()) {
            VehicleAppType = AppTypeText(i);
            break;
        }
    if (withBatteries) {
        for (int row = 0; row < dialog.lstBattStatus->count(); ++row) {
            const QListWidgetItem *item = dialog.lstBattStatus->item(row);
            // Uses the index stored by Form_Load and skips any item whose index falls outside
            // BatteryStateText. A ticked item becomes NORMAL and an unticked one FAULT.
            const int index = item->data(Qt::UserRole).toInt();
            if (index >= 0 && index < int(BatteryStateText.size()))
                BatteryStateText[std::size_t(index)] =
                    item->checkState() == Qt::Checked ? QStringLiteral("NORMAL") : QStringLiteral("FAULT");
        }
        // The notes are taken only together with the batteries, whereas km and ID are taken on
        // every call.
        CustomerComment = dialog.txtCustomerComment->text();
    }
    VehicleKm = dialog.txtKm->text();
    VehicleId = dialog.txtVehicleID->text();
    KmLabel = QStringLiteral("Km");
}

} // namespace tarvo
