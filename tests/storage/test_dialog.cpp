// The vehicle and customer data dialog, offscreen: what it proposes, what Ok
// keeps in the configuration file, the battery list of the service-database
// store, the untick question, the km filter and the ways it cannot be left.

#include "core/globals.h"
#include "core/ini.h"
#include "storage/dbwriters.h"
#include "storage/frmldmdatacustomer.h"
#include "storage_fixture.h"
#include "ui/main/bmitree.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// Each test gets a fresh temporary program directory and a ScopedDialogs; the tests read each
// message box the dialog raised from dialogs->shown and queue the replies it is to get in
// dialogs->answers.
class Dialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The battery list is filled only for this caller, so every test starts from the
        // service-database case unless it changes the caller itself.
        CustomerDataCaller = QStringLiteral("STORE_DATABASE");
        // These are globals that outlive a test: a mask of 0 with blank serials means no battery
        // items, and an empty VehicleAppType shows whether TakeVehicleData wrote one.
        PresentBmiMask = 0;
        BatterySerial.fill(QString());
        BatteryStateText.fill(QString());
        VehicleAppType.clear();
    }
    // The battery globals are cleared again so a later dialog does not list this test's batteries.
    void TearDown() override
    {
        PresentBmiMask = 0;
        BatterySerial.fill(QString());
    }
    static QString ini(const char *key) { return ProfileRead(QStringLiteral("Vehicle"), QString::fromLatin1(key), QStringLiteral("<none>"), IniFilePath()); }
    TempProgramDir dir;
    ScopedDialogs dialogs;
};

TEST_F(Dialog, FirstUseDefaultsAndTheOkCheck)
{
    // With no configuration file yet, the dialog proposes button 0, 999999 km and an empty
    // vehicle.
    frmLDMdataCustomer d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral(" Insert application informations, please..."));
    EXPECT_TRUE(d.optAppType[0]->isChecked());
    EXPECT_EQ(d.txtKm->text(), QStringLiteral("999999"));
    EXPECT_EQ(d.txtVehicleID->text(), QString());
    EXPECT_EQ(d.lstBattStatus->count(), 0);
    // Km holds 999999, so the empty vehicle field alone raises the warning.
    d.cmdOk_Click();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("Please, fill in at least Km and Vehicle fields."));
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Warning);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    // A refused Ok writes nothing to the configuration file.
    EXPECT_EQ(ini("Km"), QStringLiteral("<none>"));
}

TEST_F(Dialog, OkKeepsTrimmedOneLineValuesAndTheCallerTakesThemAsTyped)
{
    {
        frmLDMdataCustomer d;
        d.optAppType[3]->setChecked(true);
        // Trimmed and with each CR and LF turned into a space, this becomes "Bus  [Evil] Key=1",
        // with two spaces where "\r\n" stood.
        d.txtVehicleID->setText(QStringLiteral("  Bus\r\n[Evil]\nKey=1  "));
        d.txtKm->setText(QStringLiteral("1200"));
        d.txtCustomerComment->setText(QStringLiteral(" note "));
        d.cmdOk_Click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        // The dialog is destroyed when the block ends, before the file and the globals are
        // checked.
        TakeVehicleData(d, true);
    }
    EXPECT_EQ(ini("AppType"), QStringLiteral("3"));
    EXPECT_EQ(ini("Km"), QStringLiteral("1200"));
    EXPECT_EQ(ini("Vehicle"), QStringLiteral("Bus  [Evil] Key=1"));
    // No [Evil] section appears, so the value cannot open a section of its own.
    EXPECT_EQ(ProfileRead(QStringLiteral("Evil"), QStringLiteral("Key"), QStringLiteral("<none>"), IniFilePath()),
              QStringLiteral("<none>"));
    EXPECT_EQ(VehicleAppType, QStringLiteral("BUS Hybrid Helectric Vehicle"));
    // The comment keeps its spaces, unlike the vehicle name.
    EXPECT_EQ(CustomerComment, QStringLiteral(" note "));
    EXPECT_EQ(KmLabel, QStringLiteral("Km"));

    // The next use proposes them; an AppType out of range selects button 0.
    frmLDMdataCustomer next;
    EXPECT_TRUE(next.optAppType[3]->isChecked());
    EXPECT_EQ(next.txtKm->text(), QStringLiteral("1200"));
    WriteIniString(QStringLiteral("Vehicle"), QStringLiteral("AppType"), QStringLiteral("7"), IniFilePath());
    frmLDMdataCustomer odd;
    EXPECT_TRUE(odd.optAppType[0]->isChecked());
}

TEST_F(Dialog, BatteryListForTheServiceDatabase)
{
    // Bit n stands for BMI n and serial slot n-1: bits 1, 3, 5 and 16 give slots 0, 2, 4 and 15,
    // and slot 4 is blank, so 3 items remain.
    PresentBmiMask = (1u << 1) | (1u << 3) | (1u << 5) | (1u << 16);
    BatterySerial[0] = QStringLiteral("00513");
    BatterySerial[2] = QStringLiteral("00077");
    BatterySerial[4] = QStringLiteral("   "); // blank: no item
    BatterySerial[15] = QStringLiteral("12345");
    frmLDMdataCustomer d;
    ASSERT_EQ(d.lstBattStatus->count(), 3);
    EXPECT_TRUE(d.lstBattStatus->isEnabled());
    EXPECT_EQ(d.lstBattStatus->item(0)->text(), QStringLiteral("Battery BMI1 (s/n 00513)"));
    EXPECT_EQ(d.lstBattStatus->item(1)->text(), QStringLiteral("Battery BMI3 (s/n 00077)"));
    // The item keeps its serial slot: BMI3 is slot 2.
    EXPECT_EQ(d.lstBattStatus->item(1)->data(Qt::UserRole).toInt(), 2);
    EXPECT_EQ(d.lstBattStatus->item(2)->text(), QStringLiteral("Battery BMI16 (s/n 12345)"));

    // Unticking asks; No ticks it again, Yes leaves it cleared.
    dialogs->answers = {MsgAnswer::No, MsgAnswer::Yes};
    d.lstBattStatus->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(d.lstBattStatus->item(1)->checkState(), Qt::Checked);
    d.lstBattStatus->item(2)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(d.lstBattStatus->item(2)->checkState(), Qt::Unchecked);
    ASSERT_EQ(dialogs->shown.size(), 2u);
    EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("Do you confirm to mark as 'TO BE REPLACED' the selected battery?"));
    d.lstBattStatus->item(2)->setCheckState(Qt::Checked); // ticking asks nothing
    d.lstBattStatus->item(2)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(dialogs->shown.size(), 3u);

    // Slot 4 has no item, so taking the data must leave its state text alone.
    BatteryStateText[4] = QStringLiteral("kept");
    TakeVehicleData(d, true);
    // Ticked items become NORMAL and unticked ones FAULT.
    EXPECT_EQ(BatteryStateText[0], QStringLiteral("NORMAL"));
    EXPECT_EQ(BatteryStateText[2], QStringLiteral("NORMAL"));
    EXPECT_EQ(BatteryStateText[15], QStringLiteral("FAULT"));
    EXPECT_EQ(BatteryStateText[4], QStringLiteral("kept"));

    // Other callers get an empty, disabled list.
    CustomerDataCaller = QStringLiteral("STORE_BATTERY_DATA");
    frmLDMdataCustomer other;
    EXPECT_EQ(other.lstBattStatus->count(), 0);
    EXPECT_FALSE(other.lstBattStatus->isEnabled());
}

TEST_F(Dialog, KmTakesDigitsOnlyAndThereIsNoWayOutButOk)
{
    frmLDMdataCustomer d;
    d.show();
    d.txtKm->clear();
    d.txtKm->setFocus();
    // Each key press is filtered on its own, so only the 'a' is dropped.
    QTest::keyClicks(d.txtKm, QStringLiteral("12a3"));
    EXPECT_EQ(d.txtKm->text(), QStringLiteral("123"));
    QApplication::clipboard()->setText(QStringLiteral("4x5"));
    // A paste holding any non-digit is refused as a whole, not stripped down to its digits.
    d.txtKm->paste();
    EXPECT_EQ(d.txtKm->text(), QStringLiteral("123"));
    QApplication::clipboard()->setText(QStringLiteral("45"));
    d.txtKm->paste();
    EXPECT_EQ(d.txtKm->text(), QStringLiteral("12345"));

    // Escape does not reject the dialog.
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_TRUE(d.isVisible());
    // The close event is ignored, so the window stays open.
    QCloseEvent close;
    QApplication::sendEvent(&d, &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_TRUE(d.isVisible());
    // Km already holds 12345, so a vehicle name is all Ok still needs.
    d.txtVehicleID->setText(QStringLiteral("V"));
    d.cmdOk->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

} // namespace
} // namespace tarvo::test
