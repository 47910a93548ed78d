// The life-data-memory report against the bench, over the direct link and
// the bench's gateway: the report byte for byte (one golden file for both
// transports), the requests each cell sends, the gateway's sets, a set that
// fails as a whole, the values-list errors, the single-BMI name, the wait
// window, the flags on every end, an unwritable folder and the old-software
// question.

#include "acquisition/acq_bench.h"
#include "tablesfixture.h"

#include "acquisition/gridread.h"
#include "acquisition/listmodel.h"
#include "bmi/bmibatch.h"
#include "bmi/bmiidentity.h"
#include "core/eventlog.h"
#include "core/ini.h"
#include "model/listfiles.h"
#include "tables/ldmreport.h"

#include <QFile>

#include <chrono>

#include <sys/stat.h>
#include <unistd.h>

namespace tarvo::test {
namespace {

using bmisim::SimVariable;

const QDateTime kStarted(QDate(2012, 5, 3), QTime(9, 7, 5));
const QString kName = QStringLiteral("LDM_3-5-2012_9-7-5.txt");
const QStringList kTree = {QStringLiteral("ALL"), QStringLiteral("ACQ"), QStringLiteral("BMI01"),
                           QStringLiteral("RST"), QStringLiteral("BMI02")};

void setVar(bmisim::SimBmi &bmi, std::uint16_t handle, std::uint8_t type, std::int64_t value)
{
    bmi.variables[handle] = SimVariable{type, value, 0, 2};
}

// The values list of the golden report: life data, a composite date whose
// part BMI 2 lacks, a value BMI 2 lacks, a five-request composite, an
// error-stack row, a monitoring row that the voltage/current view does not
// hold, a large value, a composite of three requests that does not fit into
// the gateway's first set of 28, a low byte whose high byte the report does
// not ask for and a coded value the report shows as its number.
const QStringList kGoldenList = {
    QStringLiteral("TARVO MONITOR"), QStringLiteral("03 H0421"), QStringLiteral("02 H0375"),
    QStringLiteral("03 H0423"),      QStringLiteral("03 H0769"), QStringLiteral("02 H0368"),
    QStringLiteral("09 H0297"),      QStringLiteral("05 H0731"), QStringLiteral("03 H0485"),
    QStringLiteral("02 H0637"),      QStringLiteral("01 H0404"), QStringLiteral("05 H0634"),
};

// Life-data handles of plain 16-bit values, for long lists.
const std::vector<std::uint16_t> kPlainHandles{421, 422, 423, 424, 425, 418, 401, 402, 409, 411, 426,
                                               420, 813, 419, 413, 814, 815, 354, 339, 384, 408, 417,
                                               382, 390, 391, 392, 393, 394, 395, 396, 397};

class LdmReport : public AcqBenchTest, public ::testing::WithParamInterface<bool> {
protected:
    bool overGateway() const override { return GetParam(); }
    void configure(bmisim::BenchConfig &config) override
    {
        for (const int n : {1, 2}) {
            bmisim::SimBmi bmi = bmisim::IdentityBmi(n, 49, 40 + n);
            setVar(bmi, 421, bmisim::kTypeU16, 512 + n);
            setVar(bmi, 375, bmisim::kTypeU8, 3);
            setVar(bmi, 376, bmisim::kTypeU8, 5);
            setVar(bmi, 377, bmisim::kTypeU8, 12);
            setVar(bmi, 423, bmisim::kTypeU16, 1875);
            setVar(bmi, 769, bmisim::kTypeS16, -361 * n);
            setVar(bmi, 297, bmisim::kTypeU8, 17);
            setVar(bmi, 731, bmisim::kTypeBit, 1);
            setVar(bmi, 485, bmisim::kTypeU32, 4000000000LL + n);
            setVar(bmi, 404, bmisim::kTypeU8, 40);
            setVar(bmi, 427, bmisim::kTypeU8, 1);
            setVar(bmi, 634, bmisim::kTypeU8, 255);
            for (const std::uint16_t h : kPlainHandles)
                if (!bmi.variables.count(h))
                    setVar(bmi, h, bmisim::kTypeU16, h);
            if (n == 2) {
                bmi.variables.erase(376);
                bmi.variables.erase(423);
            }
            config.bmis.push_back(bmi);
        }
    }
    void SetUp() override
    {
        AcqBenchTest::SetUp();
        if (HasFatalFailure())
            return;
        pinned = std::make_shared<PinnedNowClock>(ClockSeam(), kStarted);
        SetClockSeam(pinned);
        SetWaitDisplaySeam(&wait);
        SetExitApplicationHandler(nullptr);
        for (int i = 0; i < 2; ++i) {
            BmiSwVersion[std::size_t(i)] = 49;
            BmiSwIntRev[std::size_t(i)] = 3;
            BmiSwDate[std::size_t(i)] = QDate(2011, 6, 15);
            BmiSerial[std::size_t(i)] = QStringLiteral("0400%1").arg(i + 1);
            BatteryIdText[std::size_t(i)] = QStringLiteral("30-1234-5");
            BatterySerial[std::size_t(i)] = QStringLiteral("0004%1").arg(i + 1);
        }
        LastAcqFile = QStringLiteral("before.txt");
        OldBmiSoftware = false;
        MonitoringUIOn = true;
    }
    void TearDown() override
    {
        SetBmiBatchHooks({});
        SetWaitDisplaySeam(nullptr);
        SetClockSeam(nullptr);
        MonitoringUIOn = false;
        OldBmiSoftware = false;
        MultiBmiSystem = true;
        LdmDumpActive = false;
        LastAcqFile.clear();
        BatterySerial.fill(QString());
        AcqBenchTest::TearDown();
    }

    void writeList(const QStringList &lines) const
    {
        QFile f(ProgramPath(kLdmValuesList));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
    }
    // The program's side of the command; the dialog finds the flags as the
    // command set them before it.
    LdmReportHost host()
    {
        LdmReportHost h;
        h.rootNodeKeys = kTree;
        h.presentMask = 0b110;
        h.askApplicationInfo = [this] {
            ++asked;
            EXPECT_TRUE(CommBusy);
            return LdmVehicleData{QStringLiteral("BUS Helectric vehicle"), QStringLiteral("Bus 42"),
                                  QStringLiteral("123456"), QStringLiteral("Km")};
        };
        h.enableLastFileButton = [this] { ++enabled; };
        h.endProgram = [this] { ++ended; };
        return h;
    }
    LdmOutcome save()
    {
        bench->clearSeen();
        gateway.clearReceived();
        const LdmReportHost h = host();
        return SaveLdm(h);
    }
    QStringList reportFiles() const
    {
        return QDir(AcqRootDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    QByteArray report(const QString &name = kName) const { return FileBytes(AcqRootDir() + name); }
    // The flags and windows every end of the command leaves.
    void expectOrderlyEnd() const
    {
        EXPECT_FALSE(LdmDumpActive);
        EXPECT_FALSE(CommBusy);
        EXPECT_FALSE(wait.shown);
        EXPECT_EQ(CurrentBMIvar, nullptr);
    }

    std::shared_ptr<PinnedNowClock> pinned;
    RecordingWait wait;
    int asked = 0;
    int enabled = 0;
    int ended = 0;
};

INSTANTIATE_TEST_SUITE_P(Transports, LdmReport, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Gateway" : "Direct"; });

// One golden file for both transports: the Part's format, the cut field, the
// error records without label, the composite whose part failed.
TEST_P(LdmReport, TheReportMatchesItsGoldenFileOnBothTransports)
{
    writeList(kGoldenList);
    EXPECT_EQ(save(), LdmOutcome::Saved);
    EXPECT_EQ(report(), FileBytes(GoldenPath(QStringLiteral("ldm_report.txt"))));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(reportFiles(), QStringList{kName}) << "no temporary file stays";
    EXPECT_EQ(dialogs->texts(),
              QStringList{QStringLiteral("File '") + AcqRootDir() + kName + QStringLiteral("' successfully saved.")});
    EXPECT_EQ(LastAcqFile, kName);
    EXPECT_EQ(ReadIniString(QStringLiteral("Acquisition"), QStringLiteral("LastFile"), QString(), IniFilePath()),
              kName);
    expectOrderlyEnd();

    // BMI 2's date part 376 failed: its main handle was never asked for
    // (direct); over the gateway the set held it.
    if (!overGateway()) {
        const QStringList asked = readRequests();
        EXPECT_TRUE(asked.contains(QStringLiteral("2:376")));
        EXPECT_FALSE(asked.contains(QStringLiteral("2:375")));
        EXPECT_TRUE(asked.contains(QStringLiteral("1:375")));
        EXPECT_FALSE(asked.contains(QStringLiteral("1:427"))) << "no byte pair";
    } else {
        EXPECT_EQ(recordsPerMessage(), (std::vector<int>{28, 10}))
            << "the composite closes the first set early; no high byte is asked for";
    }
}

// A row whose variable is not in its list (the key of a values list the
// dictionary no longer holds) fails with "[error]" on both paths.
TEST_P(LdmReport, ARowWithoutItsVariableGivesAnErrorRecord)
{
    struct Texts : GridReadSink {
        QStringList texts;
        void cellRead(int, int, const CellRead &read) override { texts << read.text; }
    } sink;
    ReadGrid grid;
    grid.pageKeys = {QStringLiteral("LIFEDATA"), QStringLiteral("LIFEDATA")};
    grid.tags = {QStringLiteral("H9999"), QStringLiteral("H0421")};
    grid.bmiIndices = {0};
    grid.rules = CellRules::PlainValues();
    if (overGateway())
        ReadGridBatched(grid, sink, false);
    else
        ReadGridDirect(grid, sink);
    EXPECT_EQ(sink.texts, (QStringList{QStringLiteral("[error]"), QStringLiteral("51.3")}));
}

TEST_P(LdmReport, TheWaitWindowStepsPerRowAndClosesAfterTheLastRowAlsoWithOneRow)
{
    struct Case {
        QStringList list;
        QStringList calls;
    } cases[] = {
        {{QStringLiteral("TARVO MONITOR"), QStringLiteral("03 H0421")},
         {QStringLiteral("open"), QStringLiteral("action Saving data ..."), QStringLiteral("step 100/100"),
          QStringLiteral("close")}},
        {{QStringLiteral("TARVO MONITOR"), QStringLiteral("03 H0421"), QStringLiteral("03 H0422"),
          QStringLiteral("03 H0424")},
         {QStringLiteral("open"), QStringLiteral("action Saving data ..."), QStringLiteral("step 40/100"),
          QStringLiteral("step 70/100"), QStringLiteral("step 100/100"), QStringLiteral("close")}},
    };
    for (const Case &c : cases) {
        wait.calls.clear();
        writeList(c.list);
        EXPECT_EQ(save(), LdmOutcome::Saved);
        EXPECT_EQ(wait.calls, c.calls);
        expectOrderlyEnd();
    }
}

// While the cells are read both flags stand, and the user's list is not the
// work table.
TEST_P(LdmReport, TheFlagsSpanTheReadsAndTheUsersListStaysAsItWas)
{
    MultiBmiList users(ListKind::Acquisition);
    users.SetBmiColumns({1});
    ASSERT_TRUE(users.CaricaItem(QStringLiteral("H0422"), 3));
    users.SetCell(0, 0, ListCell{QStringLiteral("9.9"), CellColour::Black, {}});
    writeList({QStringLiteral("TARVO MONITOR"), QStringLiteral("03 H0421")});
    struct FlagWait : RecordingWait {
        bool dumping = false;
        bool busy = false;
        void open() override
        {
            dumping = LdmDumpActive;
            busy = CommBusy;
            RecordingWait::open();
        }
    } flags;
    SetWaitDisplaySeam(&flags);
    EXPECT_EQ(save(), LdmOutcome::Saved);
    EXPECT_TRUE(flags.dumping);
    EXPECT_TRUE(flags.busy);
    ASSERT_EQ(users.RowCount(), 1);
    EXPECT_EQ(users.Row(0).tag, QStringLiteral("H0422"));
    EXPECT_EQ(users.Cell(0, 0).text, QStringLiteral("9.9"));
    EXPECT_EQ(users.BmiNumbers(), std::vector<int>{1});
    expectOrderlyEnd();
}

// What the values list can hold wrong: the messages, no report, the flags
// cleared, the last file unchanged.
TEST_P(LdmReport, ValuesListErrorsEndWithTheirMessagesAndNoReport)
{
    const QString path = QDir::toNativeSeparators(ProgramPath(kLdmValuesList));
    const QString loadError = QStringLiteral("Error while loading the values list file!");
    struct Case {
        const char *what;
        std::optional<QStringList> list; // none: no file
        QStringList messages;
        MsgIcon lastIcon = MsgIcon::Error;
    } cases[] = {
        {"missing", std::nullopt, {QStringLiteral("File ") + path + QStringLiteral(" not found. Please check.")}},
        {"first line with a blank",
         QStringList{QStringLiteral("TARVO MONITOR "), QStringLiteral("03 H0421")},
         {QStringLiteral("Invalid values list file!"), QStringLiteral("No values!")},
         MsgIcon::Warning},
        {"header only", QStringList{QStringLiteral("TARVO MONITOR")}, {loadError}},
        {"short line",
         QStringList{QStringLiteral("TARVO MONITOR"), QStringLiteral("03 H0421"), QStringLiteral("3")},
         {loadError + QStringLiteral("\r\nLine 3 is not a values list line.")}},
        {"empty line",
         QStringList{QStringLiteral("TARVO MONITOR"), QString(), QStringLiteral("03 H0421")},
         {loadError + QStringLiteral("\r\nLine 2 is not a values list line.")}},
        {"no page number",
         QStringList{QStringLiteral("TARVO MONITOR"), QStringLiteral("03 H0421"), QStringLiteral("x3 H0422")},
         {loadError + QStringLiteral("\r\nLine 3 is not a values list line.")}},
        {"unknown pages and keys only",
         QStringList{QStringLiteral("TARVO MONITOR"), QStringLiteral("12 H0421"), QStringLiteral("03 H9999"),
                     QStringLiteral("00 H0421")},
         {QStringLiteral("No values!")},
         MsgIcon::Warning},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(ProgramPath(kLdmValuesList));
        if (c.list)
            writeList(*c.list);
        dialogs->shown.clear();
        wait.calls.clear();
        EXPECT_EQ(save(), LdmOutcome::NoReport);
        EXPECT_EQ(dialogs->texts(), c.messages);
        if (!dialogs->shown.empty())
            EXPECT_EQ(dialogs->shown.back().icon, c.lastIcon);
        EXPECT_TRUE(reportFiles().isEmpty());
        EXPECT_EQ(LastAcqFile, QStringLiteral("before.txt"));
        EXPECT_TRUE(wait.calls.isEmpty());
        EXPECT_EQ(enabled, 0);
        expectOrderlyEnd();
    }
}

// Unknown keys are skipped; a key of the full monitoring list is read while a
// monitoring view is switched on.
TEST_P(LdmReport, UnknownLinesAreSkippedAndTheRestIsRead)
{
    writeList({QStringLiteral("TARVO MONITOR"), QStringLiteral("03 H9999"), QStringLiteral("05 H0731"),
               QStringLiteral("14 H0421")});
    EXPECT_EQ(save(), LdmOutcome::Saved);
    const QStringList lines = CrLfLines(report());
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.at(lines.size() - 2),
              QStringLiteral("BMI 1-Disconnection required by MBS\t") + LdmValueField(QStringLiteral("TRUE")) +
                  QStringLiteral("\rBMI 2-Disconnection required by MBS\t") +
                  LdmValueField(QStringLiteral("TRUE")) + QStringLiteral("\r"));
}

TEST_P(LdmReport, ASingleBmiReportIsNamedAfterTheBatterySerial)
{
    MultiBmiSystem = false;
    BatterySerial[0] = QStringLiteral("00042");
    writeList({QStringLiteral("TARVO MONITOR"), QStringLiteral("03 H0421")});
    LdmReportHost h = host();
    h.rootNodeKeys = {QStringLiteral("BMI01"), QStringLiteral("ALL")};
    h.presentMask = 1;
    EXPECT_EQ(SaveLdm(h), LdmOutcome::Saved);
    const QString name = QStringLiteral("LDM_BattSN-00042_3-5-2012_9-7-5.txt");
    EXPECT_EQ(reportFiles(), QStringList{name});
    EXPECT_TRUE(report(name).contains("BMI 1-Temp. sensor 1 max\t           51.3\r\r\n"));
}

// An unwritable acquisition folder shows when the report is opened, before
// any read: one message naming the file, no file, an orderly end. The
// superuser writes anywhere, so the test drops its file rights meanwhile.
TEST_P(LdmReport, AnUnwritableFolderEndsBeforeTheReads)
{
    writeList({QStringLiteral("TARVO MONITOR"), QStringLiteral("03 H0421")});
    ASSERT_TRUE(QDir().mkpath(AcqRootDir()));
    const QByteArray root = QFile::encodeName(AcqRootDir());
    ASSERT_EQ(::chmod(root.constData(), 0555), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(ProgramPath(kLdmValuesList)).constData(), 0644), 0);
    LdmOutcome outcome;
    {
        UnprivilegedFileRights unprivileged;
        outcome = save();
    }
    ::chmod(root.constData(), 0755);
    EXPECT_EQ(outcome, LdmOutcome::Failed);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Error);
    EXPECT_TRUE(dialogs->shown[0].text.startsWith(QStringLiteral("Cannot open the file '") + AcqRootDir() + kName +
                                                  QStringLiteral("'!")))
        << dialogs->shown[0].text;
    EXPECT_TRUE(reportFiles().isEmpty());
    EXPECT_TRUE(wait.calls.isEmpty()) << "nothing was read";
    EXPECT_TRUE(readRequests().isEmpty());
    EXPECT_EQ(enabled, 0);
    expectOrderlyEnd();
}

// A failure nobody expects ends the command in order with a message naming
// its step and file.
TEST_P(LdmReport, AnUnexpectedFailureNamesItsStepAndEndsInOrder)
{
    writeList(kGoldenList);
    LdmReportHost h = host();
    h.askApplicationInfo = []() -> LdmVehicleData { throw std::runtime_error("no dialog"); };
    EXPECT_EQ(SaveLdm(h), LdmOutcome::Failed);
    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("Cannot ask the application information '") +
                                            QDir::toNativeSeparators(IniFilePath()) +
                                            QStringLiteral("'!\nno dialog\nThe procedure will be terminated!")});
    EXPECT_TRUE(reportFiles().isEmpty());
    expectOrderlyEnd();

    if (!overGateway())
        return;
    // The gateway's reads end early: their message, then the report's; no
    // file, and no word of success.
    dialogs->shown.clear();
    SetBmiBatchHooks(BmiBatchHooks{{}, [](clsDictionary &) -> bool { throw std::runtime_error("wire lost"); }, {}, {}});
    EXPECT_EQ(save(), LdmOutcome::Failed);
    SetBmiBatchHooks({});
    EXPECT_EQ(dialogs->texts(),
              (QStringList{QStringLiteral("Error: \r\nwire lost\r\nThe procedure will be terminated!"),
                           QStringLiteral("Cannot read the values '") + AcqRootDir() + kName +
                               QStringLiteral("'!\nthe reads ended before the last value\nThe procedure will be terminated!")}));
    EXPECT_TRUE(reportFiles().isEmpty());
    EXPECT_EQ(enabled, 0);
    expectOrderlyEnd();
}

TEST_P(LdmReport, OldSoftwareYesEndsTheCommandAndNoEndsTheProgram)
{
    writeList(kGoldenList);
    OldBmiSoftware = true;
    for (const MsgAnswer answer : {MsgAnswer::Yes, MsgAnswer::No}) {
        dialogs->answers = {answer};
        EXPECT_EQ(save(), LdmOutcome::Declined);
    }
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(reportFiles().isEmpty());
    EXPECT_EQ(LastAcqFile, QStringLiteral("before.txt"));
    expectOrderlyEnd();
}

TEST_P(LdmReport, ABusyLinkLeavesTheCommandUndone)
{
    writeList(kGoldenList);
    CommBusy = true;
    EXPECT_EQ(save(), LdmOutcome::Busy);
    EXPECT_TRUE(CommBusy) << "the other exchange keeps its flag";
    CommBusy = false;
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_TRUE(reportFiles().isEmpty());
}

// ---- The gateway's sets ------------------------------------------------------------

class LdmGateway : public LdmReport {
protected:
    // Two BMIs whose life data are their handles.
    void configure(bmisim::BenchConfig &config) override
    {
        for (const int n : {1, 2}) {
            bmisim::SimBmi bmi = bmisim::IdentityBmi(n, 49, 40 + n);
            for (const std::uint16_t h : kPlainHandles)
                setVar(bmi, h, bmisim::kTypeU16, h);
            config.bmis.push_back(bmi);
        }
    }
    QStringList plainList(int rows) const
    {
        QStringList list{QStringLiteral("TARVO MONITOR")};
        for (int i = 0; i < rows; ++i)
            list << QStringLiteral("03 H%1").arg(kPlainHandles[std::size_t(i)], 4, 10, QLatin1Char('0'));
        return list;
    }
    // The cell records of the report (after the empty line under "Time").
    QStringList records() const
    {
        const QByteArray bytes = report();
        const int from = bytes.indexOf("\t\r\n\r\n") + 5;
        return QString::fromLatin1(bytes.mid(from, bytes.size() - from - 2)).split(QLatin1Char('\r'), Qt::SkipEmptyParts);
    }
    static QString record(int bmi, std::uint16_t handle)
    {
        const BmiVarPtr var = colLifeData->Item(QStringLiteral("H%1").arg(handle, 4, 10, QLatin1Char('0')));
        FormatBmiIndex = std::int16_t(bmi - 1);
        return QStringLiteral("BMI %1-").arg(bmi) + var->BMIvarName + QStringLiteral("\t") +
               LdmValueField(var->BuildOutput(Fixed4(handle)).value_or(QString()));
    }
};

INSTANTIATE_TEST_SUITE_P(Sets, LdmGateway, ::testing::Values(true), [](const auto &) { return "Gateway"; });

TEST_P(LdmGateway, ThirtyOneCellsOfOneBmiGoInSetsOfThirtyAndOne)
{
    writeList(plainList(31));
    LdmReportHost h = host();
    h.rootNodeKeys = {QStringLiteral("BMI02")};
    EXPECT_EQ(SaveLdm(h), LdmOutcome::Saved);
    EXPECT_EQ(recordsPerMessage(), (std::vector<int>{30, 1}));
    const QStringList got = records();
    ASSERT_EQ(got.size(), 31);
    EXPECT_EQ(got.at(30), record(2, kPlainHandles[30]));
}

TEST_P(LdmGateway, TheSecondOfThreeSetsFailingWritesOneReceptionErrorPerCell)
{
    // 2 BMIs x 31 rows: sets of 30, 30 and 2 cells.
    writeList(plainList(31));
    static int calls = 0;
    calls = 0;
    static BmiBatchHooks (*hooks)() = nullptr;
    hooks = [] {
        BmiBatchHooks h;
        h.readBatch = [](clsDictionary &requests) {
            if (++calls == 2)
                return false;
            SetBmiBatchHooks({});
            const bool ok = BmiReadBatch(requests);
            SetBmiBatchHooks(hooks());
            return ok;
        };
        return h;
    };
    SetBmiBatchHooks(hooks());
    EXPECT_EQ(save(), LdmOutcome::Saved);
    SetBmiBatchHooks({});
    EXPECT_EQ(calls, 3);
    const QStringList got = records();
    ASSERT_EQ(got.size(), 62);
    for (int cell = 0; cell < 62; ++cell) {
        const int row = cell / 2;
        const int bmi = cell % 2 + 1;
        if (cell >= 30 && cell < 60)
            EXPECT_EQ(got.at(cell), QStringLiteral("[CAN reception error]")) << cell;
        else
            EXPECT_EQ(got.at(cell), record(bmi, kPlainHandles[std::size_t(row)])) << cell;
    }
    expectOrderlyEnd();
}

// ---- Names and fields ------------------------------------------------------------------

TEST(LdmNames, SerialPieceAndValueField)
{
    const struct {
        QString serial, piece;
    } pieces[] = {
        {QString(), QStringLiteral("unknown")},
        {QStringLiteral("00042"), QStringLiteral("00042")},
        {QStringLiteral("ab-_Z9"), QStringLiteral("ab-_Z9")},
        {QStringLiteral("../a b\\c:*"), QStringLiteral("___a_b_c__")},
        {QStringLiteral("12345678901234567890XYZ"), QStringLiteral("12345678901234567890")},
        {QStringLiteral("é°"), QStringLiteral("__")},
    };
    for (const auto &p : pieces)
        EXPECT_EQ(LdmSerialPiece(p.serial), p.piece) << p.serial;

    EXPECT_EQ(LdmValueField(QStringLiteral("51.2")), QStringLiteral("           51.2"));
    EXPECT_EQ(LdmValueField(QStringLiteral("12345678901234567890")), QStringLiteral("123456789012345"));
    EXPECT_EQ(LdmValueField(QStringLiteral("123456789012345")), QStringLiteral("123456789012345"));
    EXPECT_EQ(LdmValueField(QString()), QString(15, QLatin1Char(' ')));

    const bool multi = MultiBmiSystem;
    MultiBmiSystem = true;
    EXPECT_EQ(LdmReportName(QDateTime(QDate(2012, 5, 3), QTime(9, 7, 5))), QStringLiteral("LDM_3-5-2012_9-7-5.txt"));
    EXPECT_EQ(LdmReportName(QDateTime(QDate(2026, 12, 14), QTime(23, 59, 10))),
              QStringLiteral("LDM_14-12-2026_23-59-10.txt"));
    MultiBmiSystem = false;
    BatterySerial[0] = QStringLiteral("SN/7");
    EXPECT_EQ(LdmReportName(QDateTime(QDate(2012, 5, 3), QTime(0, 0, 0))),
              QStringLiteral("LDM_BattSN-SN_7_3-5-2012_0-0-0.txt"));
    BatterySerial[0].clear();
    MultiBmiSystem = multi;
}

// ---- What the user and the values list can bring in ---------------------------------

// Line breaks and other control characters pasted into the application
// information never start a line of their own: each becomes a blank, as on
// the way into the configuration file.
TEST_P(LdmReport, PastedControlCharactersStayOnTheirHeaderLine)
{
    if (overGateway())
        return; // the header does not depend on the transport
    writeList({QStringLiteral("TARVO MONITOR"), QStringLiteral("03 H0421")});
    LdmReportHost h = host();
    h.askApplicationInfo = [] {
        return LdmVehicleData{QStringLiteral("BUS Helectric vehicle"),
                              QStringLiteral("Bus 9\r\nVEHICLE TYPE = forged"),
                              QStringLiteral(" 12\v3\f4") + QChar(0x85) + QStringLiteral("5\n"),
                              QStringLiteral("Km\tx") + QChar(0) + QStringLiteral("y")};
    };
    EXPECT_EQ(SaveLdm(h), LdmOutcome::Saved);
    const QStringList lines = CrLfLines(report());
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const QString &line) { return line.startsWith(QLatin1String("VEHICLE TYPE")); }),
              1)
        << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(lines.at(2), QStringLiteral("VEHICLE TYPE = BUS Helectric vehicle"));
    EXPECT_EQ(lines.at(3), QStringLiteral("VEHICLE ID = Bus 9  VEHICLE TYPE = forged"));
    EXPECT_EQ(lines.at(4), QStringLiteral("Km x y = 12 3 4 5"));
    EXPECT_EQ(lines.at(5), QString());
    for (const QString &line : lines.mid(0, 8))
        for (const QChar c : line)
            EXPECT_NE(c.category(), QChar::Other_Control) << line.toStdString();
}

// A values list over the limit of every values list is refused with the
// message naming it, before anything is loaded or read.
TEST_P(LdmReport, AValuesListOverTheLimitIsRefusedUnread)
{
    QStringList list{QStringLiteral("TARVO MONITOR")};
    // Records of 10 bytes with their CR LF, just past the limit.
    while (qint64(list.size() - 1) * 10 <= kListFileMaxBytes)
        list << QStringLiteral("03 H0421");
    writeList(list);
    ASSERT_GT(QFileInfo(ProgramPath(kLdmValuesList)).size(), kListFileMaxBytes);
    EXPECT_EQ(save(), LdmOutcome::NoReport);
    EXPECT_EQ(dialogs->texts(), QStringList{FileTooLargeText(ProgramPath(kLdmValuesList), kListFileMaxBytes)});
    ASSERT_FALSE(dialogs->shown.empty());
    EXPECT_EQ(dialogs->shown.back().icon, MsgIcon::Error);
    EXPECT_TRUE(reportFiles().isEmpty());
    EXPECT_TRUE(wait.calls.isEmpty()) << "nothing was read";
    EXPECT_TRUE(readRequests().isEmpty());
    EXPECT_EQ(LastAcqFile, QStringLiteral("before.txt"));
    EXPECT_EQ(enabled, 0);
    expectOrderlyEnd();

    // At the limit it is read.
    list.removeLast();
    list.removeLast();
    writeList(list);
    ASSERT_LE(QFileInfo(ProgramPath(kLdmValuesList)).size(), kListFileMaxBytes);
    dialogs->shown.clear();
    EXPECT_EQ(save(), LdmOutcome::Saved);
}

// The largest values list the limit lets through, every record a row of its
// own (a life-data list of 95,000 variables): its rows load in a time that
// grows with the lines. Looking each key up among the rows loaded so far
// took some 20 s for it.
TEST_P(LdmReport, ALargeValuesListLoadsInLinearTime)
{
    if (overGateway())
        return; // no cell is read: the transport plays no part
    const VarListPtr lifeData = colLifeData;
    auto many = std::make_shared<BmiVarList>();
    QStringList list{QStringLiteral("TARVO MONITOR")};
    for (int i = 0; i < 95000; ++i) {
        auto var = std::make_shared<clsBMIvar>();
        var->BMIvarName = QStringLiteral("Value %1").arg(i);
        const QString key = QStringLiteral("H%1").arg(i, 5, 10, QLatin1Char('0'));
        many->Add(var, key);
        list << QStringLiteral("03 ") + key;
    }
    colLifeData = many;
    writeList(list);
    ASSERT_LE(QFileInfo(ProgramPath(kLdmValuesList)).size(), kListFileMaxBytes);
    LdmReportHost h = host();
    h.rootNodeKeys = {QStringLiteral("ALL")}; // no BMI column: nothing is read
    const auto start = std::chrono::steady_clock::now();
    const LdmOutcome outcome = SaveLdm(h);
    const auto took = std::chrono::steady_clock::now() - start;
    colLifeData = lifeData;
    EXPECT_EQ(outcome, LdmOutcome::Saved);
    // Some tenths of a second; the search among the rows took some 20 s.
    EXPECT_LT(took, std::chrono::seconds(5));
    expectOrderlyEnd();
}

} // namespace
} // namespace tarvo::test
