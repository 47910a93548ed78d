// The toolbar's BATTERYDATA button after a start-up against the bench: one
// workbook per BMI of the tree, with the windows given back and the main
// window active again; the same over the Teq gateway.

#include "gatewayfixture.h"

#include "can/gatewayteq.h"
#include "storage/batteryexport.h"
#include "storage/storage_support.h"

#include <QDir>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>

namespace tarvo::test {
namespace {

class ExportCommandTest : public ProgramTest {};

TEST_F(ExportCommandTest, TheToolbarButtonWritesOneWorkbookPerBmiOfTheTree)
{
    Main();
    ASSERT_TRUE(ends.empty());
    frmMain &main = MainForm();
    ASSERT_TRUE(main.HasCommandHandler(QStringLiteral("mnSaveAllBatteryData_Click")));
    bench->clearSeen();

    main.tbStrumenti_ButtonClick(QStringLiteral("BATTERYDATA"));

    const QStringList files = QDir(AcqRootDir()).entryList({QStringLiteral("*.xlm")}, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 3) << files;
    for (const int n : {1, 2, 5})
        EXPECT_EQ(files.filter(QStringLiteral("_%1_2026").arg(n)).size(), 1) << n;
    // Every BMI of the tree was asked for its pages.
    for (const std::uint32_t id : {0x520u, 0x521u, 0x524u})
        EXPECT_GT(sentTo(id).size(), 500u) << id;
    EXPECT_TRUE(main.isEnabled());
    EXPECT_FALSE(WaitFormLoaded());
    EXPECT_FALSE(CommBusy);
    EXPECT_TRUE(dialogs->shown.empty()) << dialogs->texts();
}

// One BMI keeps the run short.
class ExportOfOneBmi : public ProgramTest {
protected:
    std::vector<bmisim::SimBmi> Bmis() override { return {IdentityBmi(1)}; }
};

TEST_F(ExportOfOneBmi, TheMainWindowIsActiveAgainAfterTheRun)
{
    Main();
    ASSERT_TRUE(ends.empty());
    frmMain &main = MainForm();
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    // Another top-level window has the focus when the run starts.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

    main.RunCommand(QStringLiteral("mnSaveAllBatteryData_Click"));
    EXPECT_TRUE(main.isEnabled());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&main));
    EXPECT_EQ(QApplication::activeWindow(), &main);

    // A run refused while the link is busy leaves the focus where it is.
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    CommBusy = true;
    main.RunCommand(QStringLiteral("mnSaveAllBatteryData_Click"));
    CommBusy = false;
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activeWindow(), &other);
}

// The program started over the Teq gateway on a pseudo-terminal, one BMI
// behind it.
class ExportOverGateway : public GatewayProgramTest {
protected:
    std::vector<bmisim::SimBmi> Bmis() override
    {
        bmisim::SimBmi bmi = IdentityBmi(1);
        bmi.variables[520] = {4, 3961, 0, 2}; // "Battery voltage", 396.1 V
        return {bmi};
    }
    void SetUp() override
    {
        GatewayProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        storeSerialGateway();
        answerStartUpDialogs();
    }
};

TEST_F(ExportOverGateway, TheToolbarButtonWritesTheWorkbookThroughTheGateway)
{
    Main();
    ASSERT_TRUE(ends.empty());
    ASSERT_EQ(CanHardwareType, 102);
    frmMain &main = MainForm();
    gateway.clearReceived();

    main.tbStrumenti_ButtonClick(QStringLiteral("BATTERYDATA"));

    EXPECT_TRUE(dialogs->shown.empty()) << dialogs->texts();
    EXPECT_FALSE(gateway.received().empty()) << "nothing went through the gateway";
    const QStringList files = QDir(AcqRootDir()).entryList({QStringLiteral("*.xlm")}, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 1) << files;
    const QString path = QDir(AcqRootDir()).filePath(files[0]);
    EXPECT_TRUE(files[0].contains(QStringLiteral("_1_2026"))) << files[0];
    EXPECT_EQ(XmlLintProblems(path), QString());
    const QByteArray bytes = FileBytes(path);
    EXPECT_EQ(FirstNonAsciiByte(bytes), -1);
    EXPECT_EQ(bytes.count("<Worksheet "), 10);
    EXPECT_TRUE(bytes.contains("<Data ss:Type=\"String\">Battery voltage</Data></Cell>\r\n\r\n"
                               "    <Cell><Data ss:Type=\"String\">V</Data></Cell>\r\n\r\n"
                               "    <Cell><Data ss:Type=\"String\">396.1</Data></Cell>"));
    EXPECT_TRUE(main.isEnabled());
    EXPECT_FALSE(CommBusy);
}

} // namespace
} // namespace tarvo::test
