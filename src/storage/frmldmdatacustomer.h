#pragma once
// The vehicle and customer data dialog, asked before every store into the
// battery databases (and before the life-data-memory report): application
// type, vehicle name or system identifier, km or kWh, a comment and, for the
// service database, the batteries to be replaced.
//
// The kind, the km and the name are kept in [Vehicle] of the configuration
// file ("AppType", "Km", "Vehicle") and proposed again next time. The dialog
// has no Cancel: Esc and the close box do nothing, only Ok with the km and
// vehicle fields filled closes it (a termination request ends it as
// rejected, seams.h: the caller then takes nothing and stores nothing). It
// keeps nothing else itself: the caller
// shows it modally, then copies its controls into the vehicle data
// (TakeVehicleData) and drops it. What it shows depends on
// CustomerDataCaller at construction: "STORE_DATABASE" lists the present
// batteries, ticked.

#include <QDialog>

#include <array>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;

namespace tarvo {

class frmLDMdataCustomer : public QDialog {
    Q_OBJECT

public:
    explicit frmLDMdataCustomer(QWidget *parent = nullptr);

    // Shows it modally through the dialog seam.
    int ShowModal();

    std::array<QRadioButton *, 5> optAppType{};
    QListWidget *lstBattStatus = nullptr;
    QLineEdit *txtVehicleID = nullptr;
    QLineEdit *txtKm = nullptr;
    QLineEdit *txtCustomerComment = nullptr;
    QPushButton *cmdOk = nullptr;

    void cmdOk_Click();

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void Form_Load();
    void lstBattStatus_Click(QListWidgetItem *item);
};

// Copies the dialog into the vehicle data: VehicleAppType (unchanged when no
// option is on), with the battery list BatteryStateText and CustomerComment,
// then VehicleKm and VehicleId; KmLabel becomes "Km".
void TakeVehicleData(const frmLDMdataCustomer &dialog, bool withBatteries);

} // namespace tarvo
