// The BMI menu's readouts in the started program against the bench: with a
// BMI window open and active, BMI > OCV extrapolation > Read ocv table 1
// writes the report of every BMI of the tree, and every other readout item
// of the menu reaches its command and leaves its files (or, for the clear,
// its requests).

#include "appfixture.h"

#include "bmisim/tablecurves.h"
#include "ui/bmi/frmbmi.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QTreeWidget>

namespace tarvo::test {
namespace {

class TablesProgram : public ProgramTest {
protected:
    std::vector<bmisim::SimBmi> Bmis() override
    {
        std::vector<bmisim::SimBmi> bmis = ProgramTest::Bmis();
        for (bmisim::SimBmi &b : bmis)
            for (int table = 1; table <= 3; ++table)
                bmisim::SetTableCurves(b, table,
                                       bmisim::RampCurves({3400 + 10 * table, 150, 20}, {3, -1, 1}, {300, 3500},
                                                          {2, 3}, {-300, 3300}, {-2, 3}));
        return bmis;
    }
    void SetUp() override
    {
        ProgramTest::SetUp();
        Main();
        ASSERT_TRUE(ends.empty());
        main = &MainForm();
        dialogs->shown.clear();
    }
    QStringList tableFiles(const QString &pattern) const
    {
        return QDir(QDir(AcqRootDir()).filePath(QStringLiteral("ocv_extraplolation_data")))
            .entryList({pattern}, QDir::Files, QDir::Name);
    }
    frmMain *main = nullptr;
};

TEST_F(TablesProgram, ReadOcvTable1FromTheBmiMenuOfAnOpenBmiWindow)
{
    FindTreeNode(main->treeBMI, BmiNodeKey(2))->setExpanded(true);
    ASSERT_NE(dynamic_cast<BmiWindow *>(BmiWindows[2]), nullptr);
    ASSERT_TRUE(main->mnBMI->menuAction()->isEnabled());
    QMenu *ocv = main->Menu(QStringLiteral("mnOCVEXTRA"));
    ASSERT_NE(ocv, nullptr);
    QAction *read = main->MenuItem(QStringLiteral("mnReadOcvTable1"));
    ASSERT_TRUE(ocv->actions().contains(read));
    read->trigger();

    // One report per BMI of the tree (1, 2 and 5), software 49, so without
    // DELTA; these BMIs answer six battery values and no trailer value:
    // 262 lines less 12 and 20.
    const QStringList files = tableFiles(QStringLiteral("OCV-EXTP_1BATT_SN_*"));
    ASSERT_EQ(files.size(), 3) << files;
    for (const int n : {1, 2, 5}) {
        const QString serial = QString::number(1000 + n);
        const auto it = std::find_if(files.begin(), files.end(), [&serial](const QString &f) {
            return f.startsWith(QStringLiteral("OCV-EXTP_1BATT_SN_") + serial + QStringLiteral("_Date_2026-01-02time"));
        });
        ASSERT_NE(it, files.end()) << serial << files;
        const QStringList lines =
            ReadTextFile(QDir(QDir(AcqRootDir()).filePath(QStringLiteral("ocv_extraplolation_data"))).filePath(*it));
        ASSERT_EQ(lines.size(), 230);
        EXPECT_EQ(lines[0], QStringLiteral("BMI%1 OCV-EXTRPAPOLATED-DATA1 voltage [dV]").arg(n));
        EXPECT_EQ(lines[1], QStringLiteral("OCV [decimiVoltTot TenthVoltTot]"));
        EXPECT_EQ(lines[2], QStringLiteral("03410 _001"));
        EXPECT_EQ(lines[113], QStringLiteral("Battery Serial Number= 00") + serial);
    }
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_FALSE(CommBusy);
}

TEST_F(TablesProgram, EveryReadoutItemOfTheBmiMenuReachesItsCommand)
{
    FindTreeNode(main->treeBMI, BmiNodeKey(1))->setExpanded(true);
    const struct {
        const char *item;
        const char *files; // in the folder of table files, or "pwr" for the power-method values
        int count;
    } items[] = {
        {"mnReadOcvTable2", "OCV-EXTP_2BATT_SN_*", 3},
        {"mnReadOcvTable3", "OCV-EXTP_3BATT_SN_*", 3},
        {"mnReadCurrentsVoltagesTable1", "CURR-VOLT_OCV_1BATT_SN_*", 3},
        {"mnReadCurrentsVoltagesTable2", "CURR-VOLT_OCV_2BATT_SN_*", 3},
        {"mnReadCurrentsVoltagesTable3", "CURR-VOLT_OCV_3BATT_SN_*", 3},
        {"mnStorePwr", "pwr", 3},
    };
    for (const auto &i : items) {
        SCOPED_TRACE(i.item);
        ASSERT_TRUE(main->HasCommandHandler(QString::fromLatin1(i.item)));
        main->MenuItem(QString::fromLatin1(i.item))->trigger();
        const QStringList files =
            QLatin1String(i.files) == QLatin1String("pwr")
                ? QDir(QDir(AcqRootDir()).filePath(QStringLiteral("pwr_data"))).entryList(QDir::Files)
                : tableFiles(QString::fromLatin1(i.files));
        EXPECT_EQ(files.size(), i.count) << files;
    }
    ASSERT_TRUE(main->HasCommandHandler(QStringLiteral("mnClearAll3Curves")));
    main->MenuItem(QStringLiteral("mnClearAll3Curves"))->trigger();
    for (const std::uint32_t id : {0x520u, 0x521u, 0x524u}) {
        ASSERT_TRUE(bench->waitFor(
            [id](const bmisim::SeenFrame &f) {
                return f.frame.can_id == id && f.frame.can_dlc == 3 && f.frame.data[0] == 235;
            },
            2000));
    }
    EXPECT_TRUE(bench->bmi(4)->tables[0].empty());
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_FALSE(CommBusy);
}

} // namespace
} // namespace tarvo::test
