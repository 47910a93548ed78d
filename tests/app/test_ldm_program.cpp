// The life-data-memory report in the started program against the bench: the
// toolbar's DBLDM asks the application information, then writes the report
// of every BMI of the tree, enables the button that opens it and names it as
// the last file; the acquisition window's list stays as the user left it.

#include "appfixture.h"

#include "storage/dbwriters.h"
#include "storage/frmldmdatacustomer.h"
#include "tables/ldmreport.h"
#include "ui/main/testlistwindow.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>

namespace tarvo::test {
namespace {

class LdmProgram : public ProgramTest {
protected:
    std::vector<bmisim::SimBmi> Bmis() override
    {
        std::vector<bmisim::SimBmi> bmis = ProgramTest::Bmis();
        for (bmisim::SimBmi &b : bmis) {
            b.variables[421] = bmisim::SimVariable{6, 512 + b.index(), 0, 2};
            b.variables[418] = bmisim::SimVariable{6, 123, 0, 2};
        }
        return bmis;
    }
    void TearDown() override
    {
        SetAcqCommands(nullptr);
        ProgramTest::TearDown();
    }
};

TEST_F(LdmProgram, DbldmWritesTheReportAfterTheApplicationInformation)
{
    Main();
    ASSERT_TRUE(ends.empty());
    frmMain *main = &MainForm();
    {
        QFile list(ProgramPath(kLdmValuesList));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("TARVO MONITOR\r\n03 H0421\r\n03 H0418\r\n");
    }
    // The user's acquisition list, with a value in its cell.
    TestListWindow acq(QStringLiteral("frmAcquisizione"), {2});
    ASSERT_TRUE(acq.CaricaItem(QStringLiteral("H0463"), 1));
    SetAcqCommands(&acq);
    const QStringList acqRows = acq.rows();

    QStringList order;
    dialogs->onDialog = [&order](QDialog &d) {
        auto *form = dynamic_cast<frmLDMdataCustomer *>(&d);
        if (!form)
            return int(QDialog::Rejected);
        order << QStringLiteral("dialog ") + CustomerDataCaller;
        form->optAppType[2]->setChecked(true);
        form->txtKm->setText(QStringLiteral("4711"));
        form->txtVehicleID->setText(QStringLiteral("Bus 9"));
        form->cmdOk_Click();
        return d.result();
    };
    QAction *excel = main->ToolButton(QStringLiteral("CALLEXCEL"));
    ASSERT_NE(excel, nullptr);
    excel->setEnabled(false);
    QAction *button = main->ToolButton(QStringLiteral("DBLDM"));
    ASSERT_NE(button, nullptr);
    dialogs->shown.clear();
    button->trigger();

    EXPECT_EQ(order, QStringList{QStringLiteral("dialog SAVE_LDM")});
    const QStringList files = QDir(AcqRootDir()).entryList({QStringLiteral("LDM_*.txt")}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << files;
    EXPECT_EQ(LastAcqFile, files[0]);
    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("File '") + AcqRootDir() + files[0] +
                                            QStringLiteral("' successfully saved.")});
    EXPECT_TRUE(excel->isEnabled());

    QFile file(AcqRootDir() + files[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("TARVOmonitor - Data acquisition -     Start acquisition date -> 02/01/2026\r\n\r\n"
                                 "VEHICLE TYPE = BUS Helectric vehicle\r\nVEHICLE ID = Bus 9\r\nKm = 4711\r\n"));
    // One cell per BMI of the tree (1, 2, 5) and row.
    const struct {
        int n;
        QByteArray value;
    } temps[] = {{1, "51.2"}, {2, "51.3"}, {5, "51.6"}};
    for (const auto &[n, value] : temps) {
        EXPECT_TRUE(bytes.contains("BMI " + QByteArray::number(n) + "-Temp. sensor 1 max\t" + QByteArray(11, ' ') +
                                   value + "\r"))
            << n;
        EXPECT_TRUE(bytes.contains("BMI " + QByteArray::number(n) + "-Cyles at full nameplate capacity\t            123\r"))
            << n;
    }
    EXPECT_TRUE(bytes.endsWith("\r\r\n"));

    EXPECT_EQ(acq.rows(), acqRows);
    EXPECT_FALSE(LdmDumpActive);
    EXPECT_FALSE(CommBusy);
    EXPECT_FALSE(WaitFormLoaded() && WaitForm().isVisible());
}

} // namespace
} // namespace tarvo::test
