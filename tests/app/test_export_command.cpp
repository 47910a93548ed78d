// The toolbar's BATTERYDATA button after a start-up against the bench: one
// workbook per BMI of the tree, with the windows given back.

#include "appfixture.h"

#include "storage/batteryexport.h"

#include <QDir>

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

} // namespace
} // namespace tarvo::test
