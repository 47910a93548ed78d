// The OCV tables 2 and 3 and the current/voltage tables 1 to 3 read from the
// bench into their files, and the clearing of the curves: file names and
// bytes, the requests on the bus and their order, the single-BMI forms,
// entries that fail or answer late, equal serial numbers, and the failures
// of the folder and the files.

#include "tablesfixture.h"

#include "tables/datatables.h"
#include "can/canlink.h"

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace tarvo::test {
namespace {

const QString kStamp = QStringLiteral("_Date_2026-03-14time09-05.txt");

struct Member {
    const char *name;
    bool ocv;
    int table;
    const char *prefix;
    const char *header2; // the header of BMI 2, multi-BMI
    const char *header1; // the header, single-BMI
};

const Member kMembers[] = {
    {"Ocv2", true, 2, "OCV-EXTP_2", "BMI2 OCV-EXTRPAPOLATED-DATA2 voltage [dV]", "BMI1 OCV-EXTRPAPOLATED-DATA2  voltage [dV]"},
    {"Ocv3", true, 3, "OCV-EXTP_3", "BMI2 OCV-EXTRPAPOLATED-DATA3 voltage [dV]", "BMI1 OCV-EXTRPAPOLATED-DATA3  voltage [dV]"},
    {"CurrVolt1", false, 1, "CURR-VOLT_OCV_1", "BMI2 CurrentH VoltageH....CurrentL VoltageL OCV-EXTRPAPOLATED-DATA1 ",
     "BMI1CurrentH VoltageH....CurrentL VoltageL OCV-EXTRPAPOLATED-DATA1 "},
    {"CurrVolt2", false, 2, "CURR-VOLT_OCV_2", "BMI2 CurrentH VoltageH....CurrentL VoltageL OCV-EXTRPAPOLATED-DATA2 ",
     "BMI1CurrentH VoltageH....CurrentL VoltageL OCV-EXTRPAPOLATED-DATA2 "},
    {"CurrVolt3", false, 3, "CURR-VOLT_OCV_3", "BMI2 CurrentH VoltageH....CurrentL VoltageL OCV-EXTRPAPOLATED-DATA3 ",
     "BMI1CurrentH VoltageH....CurrentL VoltageL OCV-EXTRPAPOLATED-DATA3 "},
};

// A value as four digits at least, its sign in front.
QString Four(int v) { return (v < 0 ? QStringLiteral("-") : QString()) + QStringLiteral("%1").arg(std::abs(v), 4, 10, QLatin1Char('0')); }

ReadoutOutcome runMember(const Member &m, const QStringList &keys)
{
    return m.ocv ? ReadOcvTable(m.table, keys) : ReadCurrentsVoltagesTable(m.table, keys);
}

// The tree of a multi-BMI system with BMIs 2 and 5, command nodes around them.
const QStringList kTree = {QStringLiteral("ALL"), QStringLiteral("ACQ"), QStringLiteral("RST"),
                           QStringLiteral("SYSENABLE"), QStringLiteral("BMI02"), QStringLiteral("ISO"),
                           QStringLiteral("BMI05")};

// The requests of one BMI's readout: the serial parts, the selection, the
// entries in the member's order.
QStringList expectedRequests(const Member &m)
{
    QStringList out{QStringLiteral("R373"), QStringLiteral("R374"), QStringLiteral("T%1/0").arg(229 + m.table)};
    for (int e = 0; e < 110; ++e) {
        if (m.ocv) {
            out << QStringLiteral("T%1/1").arg(111 + e);
        } else {
            out << QStringLiteral("T%1/1").arg(e) << QStringLiteral("T%1/0").arg(e);
        }
    }
    return out;
}

class MemberTest : public TablesTest, public ::testing::WithParamInterface<Member> {};

TEST_P(MemberTest, WritesOneFilePerBmiOfTheTreeWithItsRequestsInOrder)
{
    const Member m = GetParam();
    ASSERT_EQ(runMember(m, kTree), ReadoutOutcome::Completed);

    const QString bmi2 = QString::fromLatin1(m.prefix) + QStringLiteral("BATT_SN_12345") + kStamp;
    const QString bmi5 = QString::fromLatin1(m.prefix) + QStringLiteral("BATT_SN_513") + kStamp;
    EXPECT_EQ(filesIn(tableFolder()), (QStringList{bmi2, bmi5}));
    // Indices 1 and 4; nothing to the others.
    EXPECT_EQ(requests(1), expectedRequests(m));
    EXPECT_EQ(requests(4), expectedRequests(m));
    for (const int other : {0, 2, 3, 5})
        EXPECT_TRUE(requests(other).isEmpty()) << other;

    const QStringList lines2 = CrLfLines(FileBytes(QDir(tableFolder()).filePath(bmi2)));
    const QStringList lines5 = CrLfLines(FileBytes(QDir(tableFolder()).filePath(bmi5)));
    // 111 or 225 lines, each ended by CR LF, no empty line.
    ASSERT_EQ(lines2.size(), m.ocv ? 112 : 226);
    EXPECT_EQ(lines2.last(), QString());
    EXPECT_FALSE(lines2.mid(0, lines2.size() - 1).contains(QString()));
    EXPECT_EQ(lines2[0], QString::fromLatin1(m.header2));
    EXPECT_EQ(lines5[0], QString::fromLatin1(m.header2).replace(QStringLiteral("BMI2"), QStringLiteral("BMI5")));
    // The table's own entries, read after its selection.
    if (m.ocv) {
        EXPECT_EQ(lines2[1], Four(OcvOf(2, m.table, 1)) + QStringLiteral(" _001"));
        EXPECT_EQ(lines5[110], Four(OcvOf(5, m.table, 110)) + QStringLiteral(" _110"));
    } else {
        EXPECT_EQ(lines2[3], Four(CurrentOf(2, m.table, 0, true)) + QLatin1Char('\t') + Four(VoltageOf(2, m.table, 0, true)));
        EXPECT_EQ(lines5[115], Four(CurrentOf(5, m.table, 0, false)) + QLatin1Char('\t') + Four(VoltageOf(5, m.table, 0, false)));
    }
}

TEST_P(MemberTest, SingleBmiSystemReadsIndexZeroOnceWithItsOwnForms)
{
    const Member m = GetParam();
    MultiBmiSystem = false;
    bench->addBmi(ReadoutBmi(0, 77, 49));
    ASSERT_EQ(runMember(m, kTree), ReadoutOutcome::Completed);

    const QString name = QString::fromLatin1(m.prefix) + QStringLiteral("BATT_SN_77") + kStamp;
    ASSERT_EQ(filesIn(tableFolder()), QStringList{name});
    EXPECT_EQ(requests(0), expectedRequests(m));
    EXPECT_TRUE(requests(1).isEmpty());
    const QStringList lines = CrLfLines(FileBytes(QDir(tableFolder()).filePath(name)));
    ASSERT_EQ(lines.size(), m.ocv ? 112 : 226);
    EXPECT_EQ(lines[0], QString::fromLatin1(m.header1));
    if (!m.ocv) {
        EXPECT_EQ(lines[1], QStringLiteral("High "));
        EXPECT_EQ(lines[113], QStringLiteral("Low "));
    }
}

INSTANTIATE_TEST_SUITE_P(Members, MemberTest, ::testing::ValuesIn(kMembers),
                         [](const ::testing::TestParamInfo<Member> &info) { return std::string(info.param.name); });

// Byte for byte: OCV table 2 and current/voltage table 1 of both BMIs. The
// files are readable by others as any new file (not private like the
// temporary file they were written through).
TEST_F(TablesTest, FilesMatchTheirGoldenCopies)
{
    const mode_t previous = ::umask(022);
    ASSERT_EQ(ReadOcvTable(2, kTree), ReadoutOutcome::Completed);
    ASSERT_EQ(ReadCurrentsVoltagesTable(1, kTree), ReadoutOutcome::Completed);
    ::umask(previous);
    for (const QString &f : filesIn(tableFolder())) {
        struct stat st{};
        ASSERT_EQ(::stat(QFile::encodeName(QDir(tableFolder()).filePath(f)).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u) << f;
    }
    const QDir folder(tableFolder());
    for (const auto &[file, golden] : {std::pair{"OCV-EXTP_2BATT_SN_12345", "ocv2_bmi2.txt"},
                                       std::pair{"OCV-EXTP_2BATT_SN_513", "ocv2_bmi5.txt"},
                                       std::pair{"CURR-VOLT_OCV_1BATT_SN_12345", "currvolt1_bmi2.txt"},
                                       std::pair{"CURR-VOLT_OCV_1BATT_SN_513", "currvolt1_bmi5.txt"}})
        EXPECT_EQ(FileBytes(folder.filePath(QString::fromLatin1(file) + kStamp)),
                  FileBytes(GoldenPath(QString::fromLatin1(golden))))
            << golden;
}

// An entry that fails writes zeros for both values, never what another BMI
// left at that place; the other entries stay where they belong.
TEST_F(TablesTest, FailedEntriesWriteZerosWhatEverAnotherBmiAnswered)
{
    bench->update(4, [](bmisim::SimBmi &b) {
        b.tables[0].erase(5); // HIGH pair 5
        b.tables[0].erase(6); // both pairs 6
        b.tablesFlag0[0].erase(6);
        b.tables[1].erase(111 + 9); // point 10 of table 2
    });
    ASSERT_EQ(ReadCurrentsVoltagesTable(1, kTree), ReadoutOutcome::Completed);
    ASSERT_EQ(ReadOcvTable(2, kTree), ReadoutOutcome::Completed);
    const QDir folder(tableFolder());
    const QStringList cv2 = CrLfLines(FileBytes(folder.filePath(QStringLiteral("CURR-VOLT_OCV_1BATT_SN_12345") + kStamp)));
    const QStringList cv5 = CrLfLines(FileBytes(folder.filePath(QStringLiteral("CURR-VOLT_OCV_1BATT_SN_513") + kStamp)));
    EXPECT_EQ(cv2[3 + 5], QStringLiteral("0215\t3517")); // BMI 2 answered
    EXPECT_EQ(cv5[3 + 5], QStringLiteral("0000\t0000"));
    EXPECT_EQ(cv5[115 + 5], QStringLiteral("-0515\t3320"));
    EXPECT_EQ(cv5[3 + 6], QStringLiteral("0000\t0000"));
    EXPECT_EQ(cv5[115 + 6], QStringLiteral("0000\t0000"));
    EXPECT_EQ(cv5[115 + 7], QStringLiteral("-0517\t3322"));
    const QStringList ocv5 = CrLfLines(FileBytes(folder.filePath(QStringLiteral("OCV-EXTP_2BATT_SN_513") + kStamp)));
    EXPECT_EQ(ocv5[10], QStringLiteral("0000 _010"));
    EXPECT_EQ(ocv5[11], QStringLiteral("3261 _011"));
    EXPECT_EQ(dialogs->shown.size(), 0u);
}

// An answer left in the receive ring (here one like HIGH pair 20's, in front
// of pair 21's request) is dropped: the ring is emptied before every table
// request. Answers that come only during the next request's wait are drained
// by the protocol (test_late_answers.cpp).
TEST_F(TablesTest, LateAnswerInTheRingIsNotTakenForTheNextEntry)
{
    Fixed4 v1;
    Fixed4 v2;
    ASSERT_TRUE(TableRequest(1, 230, 0, v1, v2) == false);
    const std::uint8_t late[8] = {333 & 0xFF, 333 >> 8, 4, 1, 230, 0, 220, 13}; // 230, 3548
    CanRxPut(0x531, 8, late);
    ASSERT_TRUE(TableRequest(1, 21, 3, v1, v2));
    EXPECT_EQ(v1, Fixed4(CurrentOf(2, 1, 21, true)));
    EXPECT_EQ(v2, Fixed4(VoltageOf(2, 1, 21, true)));
}

// A request that fails gives 0 for both values, whatever the variables
// held before.
TEST_F(TablesTest, FailedTableRequestGivesZeros)
{
    Fixed4 v1 = Fixed4(77);
    Fixed4 v2 = Fixed4(88);
    SynchTimeMs = 20;
    EXPECT_FALSE(TableRequest(2, 21, 3, v1, v2)); // no BMI 3
    EXPECT_EQ(v1, Fixed4());
    EXPECT_EQ(v2, Fixed4());
}

TEST_F(TablesTest, ClearSendsOneRequestPerBmiAndWritesNothing)
{
    ASSERT_EQ(ClearAll3Curves(kTree), ReadoutOutcome::Completed);
    EXPECT_EQ(requests(1, 1), QStringList{QStringLiteral("T235/0")});
    EXPECT_EQ(requests(4, 1), QStringList{QStringLiteral("T235/0")});
    EXPECT_TRUE(requests(0).isEmpty());
    ASSERT_TRUE(bench->waitFor([](const bmisim::SeenFrame &f) { return f.frame.can_id == 0x524; }, 2000));
    EXPECT_TRUE(bench->bmi(4)->tables[0].empty());
    EXPECT_FALSE(QDir(dir.file(QStringLiteral("TARVOcquisitionDir"))).exists());
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_FALSE(CommBusy);
}

// Two BMIs with one serial number: the later file gets its BMI number, and
// a file of an earlier run under the first name is replaced.
TEST_F(TablesTest, EqualSerialNumbersWithinAMinuteKeepBothFiles)
{
    bench->update(4, [](bmisim::SimBmi &b) {
        b.variables[373].value = 12345 & 0xFF;
        b.variables[374].value = 12345 >> 8;
    });
    ASSERT_TRUE(QDir().mkpath(tableFolder()));
    const QString first = QDir(tableFolder()).filePath(QStringLiteral("OCV-EXTP_3BATT_SN_12345") + kStamp);
    QFile earlier(first);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier run\r\n");
    earlier.close();

    ASSERT_EQ(ReadOcvTable(3, kTree), ReadoutOutcome::Completed);
    EXPECT_EQ(filesIn(tableFolder()), (QStringList{QStringLiteral("OCV-EXTP_3BATT_SN_12345") + kStamp,
                                                   QStringLiteral("OCV-EXTP_3BATT_SN_12345_Date_2026-03-14time09-05_BMI5.txt")}));
    EXPECT_TRUE(FileBytes(first).startsWith("BMI2 OCV"));
    EXPECT_TRUE(FileBytes(QDir(tableFolder()).filePath(QStringLiteral(
                              "OCV-EXTP_3BATT_SN_12345_Date_2026-03-14time09-05_BMI5.txt")))
                    .startsWith("BMI5 OCV"));
}

// A folder that cannot be written: one critical message naming the file, a
// user-event line, no file, no further BMI, the busy flag given back.
TEST_F(TablesTest, ReadOnlyFolderEndsTheCommandInOrder)
{
    ASSERT_TRUE(QDir().mkpath(tableFolder()));
    ASSERT_EQ(::chmod(QFile::encodeName(tableFolder()).constData(), 0555), 0);
    // The folders above it stay open to the unprivileged user, and so does
    // the user-event log.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    LogUserEvent(QStringLiteral("read-only folder case"));
    ASSERT_EQ(::chmod(QFile::encodeName(ProgramPath(QStringLiteral("UserEvents.log"))).constData(), 0666), 0);
    ReadoutOutcome outcome;
    {
        UnprivilegedFileRights unprivileged;
        outcome = ReadCurrentsVoltagesTable(2, kTree);
    }
    ::chmod(QFile::encodeName(tableFolder()).constData(), 0755);

    EXPECT_EQ(outcome, ReadoutOutcome::Failed);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Error);
    const QString path = QDir(tableFolder()).filePath(QStringLiteral("CURR-VOLT_OCV_2BATT_SN_12345") + kStamp);
    EXPECT_TRUE(dialogs->shown[0].text.startsWith(QStringLiteral("Cannot open the file '") + path + QStringLiteral("'!\n")))
        << dialogs->shown[0].text;
    EXPECT_TRUE(filesIn(tableFolder()).isEmpty());
    // The file is opened before the entries are read; BMI 5 is not visited.
    EXPECT_EQ(requests(1, 3), (QStringList{QStringLiteral("R373"), QStringLiteral("R374"), QStringLiteral("T231/0")}));
    EXPECT_TRUE(requests(4).isEmpty());
    ASSERT_FALSE(userEvents().isEmpty());
    EXPECT_TRUE(userEvents().last().startsWith(QStringLiteral("Read currents voltages table 2: cannot open the file '")))
        << userEvents();
    EXPECT_FALSE(CommBusy);
}

// A file where the folder of table files should be: the folder cannot be
// made, which is said before anything is read.
TEST_F(TablesTest, FolderThatCannotBeMadeEndsTheCommandBeforeAnyRead)
{
    ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("TARVOcquisitionDir"))));
    QFile blocker(tableFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(ReadOcvTable(2, kTree), ReadoutOutcome::Failed);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Error);
    EXPECT_TRUE(dialogs->shown[0].text.startsWith(QStringLiteral("Cannot create the folder '") + tableFolder()))
        << dialogs->shown[0].text;
    ::poll(nullptr, 0, 50);
    EXPECT_TRUE(requests(1).isEmpty());
    EXPECT_FALSE(CommBusy);
}

// A disk that fills up while the file is written: reported, and no short
// file stays behind.
TEST_F(TablesTest, FullDiskLeavesNoShortFile)
{
    {
        FileSizeLimit limit(2000);
        ASSERT_TRUE(limit.active());
        EXPECT_EQ(ReadCurrentsVoltagesTable(1, QStringList{QStringLiteral("BMI05")}), ReadoutOutcome::Failed);
    }
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_TRUE(dialogs->shown[0].text.startsWith(QStringLiteral("Cannot write the file '"))) << dialogs->shown[0].text;
    EXPECT_TRUE(filesIn(tableFolder()).isEmpty()) << filesIn(tableFolder());
    EXPECT_FALSE(CommBusy);
}

// While another exchange holds the link the readouts and the clear do
// nothing at all, and the flag stays with its holder.
TEST_F(TablesTest, NothingWhileAnotherExchangeRuns)
{
    CommBusy = true;
    EXPECT_EQ(ReadOcvTable(2, kTree), ReadoutOutcome::Busy);
    EXPECT_EQ(ReadCurrentsVoltagesTable(3, kTree), ReadoutOutcome::Busy);
    EXPECT_EQ(ClearAll3Curves(kTree), ReadoutOutcome::Busy);
    EXPECT_TRUE(CommBusy);
    ::poll(nullptr, 0, 50);
    EXPECT_TRUE(requests(1).isEmpty());
    EXPECT_TRUE(requests(4).isEmpty());
    EXPECT_FALSE(QDir(dir.file(QStringLiteral("TARVOcquisitionDir"))).exists());
}

TEST_F(TablesTest, MultiBmiTreeWithoutBmiNodesWritesNothing)
{
    EXPECT_EQ(ReadOcvTable(2, {QStringLiteral("ALL"), QStringLiteral("ACQ"), QStringLiteral("RST")}),
              ReadoutOutcome::Completed);
    EXPECT_TRUE(filesIn(tableFolder()).isEmpty());
    EXPECT_TRUE(dialogs->shown.empty());
}

} // namespace
} // namespace tarvo::test
