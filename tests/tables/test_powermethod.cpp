// The power-method values file: its name from the battery ID and serial
// number, its one line with the ten values from the last warning to the
// first in the regional number format, reads that fail, and the folder.

#include "tablesfixture.h"

#include "tables/powermethod.h"

namespace tarvo::test {
namespace {

const QStringList kTree = {QStringLiteral("BMI02"), QStringLiteral("ACQ"), QStringLiteral("BMI05")};

QString line(const QString &path) { return QString::fromLatin1(FileBytes(path)); }

TEST_F(TablesTest, PowerMethodValuesOfEveryBmi)
{
    ScopedLocale comma(QLocale(QLocale::Italian, QLocale::Italy));
    bench->update(1, [](bmisim::SimBmi &b) {
        const int parts[5] = {12, 5, 7, 30, 1};
        for (int k = 0; k < 5; ++k)
            b.variables[std::uint16_t(368 + k)].value = parts[k];
    });
    ASSERT_EQ(StorePowerMethodValues(kTree), ReadoutOutcome::Completed);

    const QString name2 = QStringLiteral("pwr_values_ID_12X050730.01_SN_12345_Date_2026-03-14_09-05.txt");
    // IdentityBmi's ID parts 30, 1234, 5, 6, 7.
    const QString name5 = QStringLiteral("pwr_values_ID_30X12340506.07_SN_513_Date_2026-03-14_09-05.txt");
    ASSERT_EQ(filesIn(powerFolder()), (QStringList{name2, name5}));
    // 714 (the last warning) first, 723 (the first) last.
    EXPECT_EQ(line(QDir(powerFolder()).filePath(name2)),
              QStringLiteral("BMI2 SOC1 at yellow from LAST to FIRST   020,0  020,7  021,4  022,1  022,8  023,5  "
                             "024,2  024,9  025,6  -000,5\r\n"));
    EXPECT_EQ(line(QDir(powerFolder()).filePath(name5)),
              QStringLiteral("BMI5 SOC1 at yellow from LAST to FIRST   050,0  050,7  051,4  052,1  052,8  053,5  "
                             "054,2  054,9  055,6  -000,5\r\n"));
    const QStringList sent = requests(1);
    QStringList expected;
    for (const int h : {373, 374, 368, 369, 370, 371, 372, 714, 715, 716, 717, 718, 719, 720, 721, 722, 723})
        expected << QStringLiteral("R%1").arg(h);
    EXPECT_EQ(sent, expected);
    EXPECT_FALSE(CommBusy);
}

// Every read starts from 0: a failed value writes 000.0 and a failed ID
// part 00, never the value read before it; a BMI that answers nothing
// still gets its file.
TEST_F(TablesTest, PowerMethodFailedReadsWriteZeros)
{
    bench->update(4, [](bmisim::SimBmi &b) {
        b.variables.erase(369);
        b.variables.erase(716);
    });
    ASSERT_EQ(StorePowerMethodValues(kTree), ReadoutOutcome::Completed);
    const QString name5 = QStringLiteral("pwr_values_ID_30X000506.07_SN_513_Date_2026-03-14_09-05.txt");
    EXPECT_EQ(line(QDir(powerFolder()).filePath(name5)),
              QStringLiteral("BMI5 SOC1 at yellow from LAST to FIRST   050.0  050.7  000.0  052.1  052.8  053.5  "
                             "054.2  054.9  055.6  -000.5\r\n"));

    bench->setFault(1, bmisim::Fault::Silent);
    SynchTimeMs = 20;
    ASSERT_EQ(StorePowerMethodValues({QStringLiteral("BMI02")}), ReadoutOutcome::Completed);
    EXPECT_EQ(line(QDir(powerFolder()).filePath(QStringLiteral("pwr_values_ID_00X000000.00_SN_0_Date_2026-03-14_09-05.txt"))),
              QStringLiteral("BMI2 SOC1 at yellow from LAST to FIRST   000.0  000.0  000.0  000.0  000.0  000.0  "
                             "000.0  000.0  000.0  000.0\r\n"));
}

TEST_F(TablesTest, PowerMethodSingleBmiAndFolderFailure)
{
    MultiBmiSystem = false;
    bench->addBmi(ReadoutBmi(0, 77, 49));
    ASSERT_EQ(StorePowerMethodValues(kTree), ReadoutOutcome::Completed);
    const QStringList files = filesIn(powerFolder());
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(line(QDir(powerFolder()).filePath(files[0])).startsWith(QStringLiteral("BMI1 SOC1 at yellow")));
    EXPECT_TRUE(requests(1).isEmpty());

    ASSERT_TRUE(QDir(powerFolder()).removeRecursively());
    QFile blocker(powerFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(StorePowerMethodValues(kTree), ReadoutOutcome::Failed);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_TRUE(dialogs->shown[0].text.startsWith(QStringLiteral("Cannot create the folder '") + powerFolder()));
    EXPECT_TRUE(userEvents().last().startsWith(QStringLiteral("Store power meth. values: cannot create the folder")));
}

} // namespace
} // namespace tarvo::test
