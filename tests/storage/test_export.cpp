// The spreadsheet export against the simulated bench: three BMIs on a private
// test bus, real exchanges, the workbooks read back sheet by sheet, checked
// by xmllint and, where it is installed, converted by LibreOffice.

#include "storage/batteryexport.h"
#include "storage_support.h"

#include "core/globals.h"
#include "core/numtext.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "core/waitdisplay.h"
#include "bmi/bmivaraccess.h"
#include "bmisim/bench.h"
#include "can/canlink.h"
#include "can/linkui.h"
#include "common/testsupport.h"
#include "dictionary/datapool.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <memory>

namespace tarvo::test {
namespace {

using bmisim::Bench;
using bmisim::BenchConfig;
using bmisim::SimBmi;
using bmisim::SimVariable;

// The text written in place of a value the export could not read.
const QString kNa = kNotAvailableText;
// The frozen time that the clock seam returns; file names and the dates on the error sheet are
// derived from it.
const QDateTime kNow(QDate(2026, 3, 15), QTime(10, 20, 30));
// Battery serial, then BMI serial, node number, an eight-digit date and a six-digit time; the
// digit counts match the five-digit serials set in SetUp.
const QString kFileNamePattern = QStringLiteral(R"(^BattSN\d{5}_BmiSN\d{5}_\d{1,2}_\d{8}_\d{6}\.xlm$)");
// The ten sheets that every complete workbook holds, in this order.
const QStringList kSheetNames = {
    QStringLiteral("Battery Real Time"), QStringLiteral("Battery Setup"),      QStringLiteral("Battery Lifedata"),
    QStringLiteral("Battery Parametrization"), QStringLiteral("Monitoring"),   QStringLiteral("IO Testing"),
    QStringLiteral("Diagnostic Faults"), QStringLiteral("Diagnostic Values"), QStringLiteral("Last 20 Errors"),
    QStringLiteral("Vehicle info")};

// Real bus waits, plain waits skipped; the time of day stands still.
class ExportClock : public Clock {
public:
    ExportClock() { m_real.start(); }
    // Real elapsed time plus every plain wait that was skipped, so code that times a pause sees it
    // pass at once while bus timeouts still run in real time.
    std::int64_t monotonicMs() override { return m_real.elapsed() + skipped; }
    QDateTime now() override { return kNow; }
    // Events are pumped once on every call, even when the wait is zero.
    void processEventsFor(int maxMs, int fd) override
    {
        QCoreApplication::processEvents();
        if (maxMs <= 0)
            return;
        // A wait on a descriptor blocks in poll until the bus socket is readable or maxMs runs
        // out, so the bench's answers arrive in real time.
        if (fd >= 0) {
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, maxMs);
            return;
        }
        // A plain wait is not slept: it only moves the clock forward and is recorded for the break
        // test.
        skipped += maxMs;
        plainWaits.push_back(maxMs);
    }
    std::int64_t skipped = 0;
    std::vector<int> plainWaits;

private:
    QElapsedTimer m_real;
};

class ExportKeys : public KeyState {
public:
    std::function<bool()> escDown;
    // Only Escape can be down, and only while escDown is set and returns true; an unset function
    // means that no key is pressed.
    bool isDown(int qtKey) override { return qtKey == Qt::Key_Escape && escDown && escDown(); }
};

// The wait window as the export drives it.
class RecordingWait : public WaitDisplay {
public:
    // Every call in order, so a test can check the first event, the last one and the texts in
    // between.
    QStringList events;
    QProgressBar progress;
    bool isOpen = false;
    void open() override
    {
        isOpen = true;
        events << QStringLiteral("open");
    }
    void setAction(const QString &text) override { events << QStringLiteral("action ") + text; }
    // The export sets its maximum on this bar, and the tests read that maximum back.
    QProgressBar *bar() override { return &progress; }
    bool setProgress(int value) override
    {
        // Logged before the base class runs, as value over maximum; "progress 3/3" is the third
        // step of three.
        events << QStringLiteral("progress %1/%2").arg(value).arg(progress.maximum());
        return WaitDisplay::setProgress(value);
    }
    void close() override
    {
        isOpen = false;
        events << QStringLiteral("close");
    }
};

class RecordingLinkUi : public LinkUi {
public:
    // One entry per call, so {false, true} means disabled once and enabled again once.
    std::vector<bool> enabled;
    void setMainEnabled(bool on) override { enabled.push_back(on); }
};

// One sheet as read back: its name, declared rows and the cells of each row.
struct Sheet {
    QString name;
    // Stays -1 until the sheet's Table element is seen.
    int declaredRows = -1;
    std::vector<QStringList> rows;
};

// Each Worksheet starts a new Sheet, its Table sets the declared rows, each Row starts an empty
// row, and each Data appends its text to the last row; the code relies on the writer's nesting for
// back() to reach the right sheet and row.
std::vector<Sheet> ReadWorkbook(const QString &path)
{
    // Attributes are matched by namespace URI, not by prefix.
    const QString ss = QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
    QXmlStreamReader xml(&f);
    std::vector<Sheet> sheets;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("Worksheet"))
            sheets.push_back(Sheet{xml.attributes().value(ss, QStringLiteral("Name")).toString(), -1, {}});
        else if (name == QLatin1String("Table"))
            sheets.back().declaredRows = xml.attributes().value(ss, QStringLiteral("ExpandedRowCount")).toInt();
        else if (name == QLatin1String("Row"))
            sheets.back().rows.emplace_back();
        else if (name == QLatin1String("Data"))
            sheets.back().rows.back() << xml.readElementText();
    }
    // A parse error fails the test and names the file; the sheets read up to that point are still
    // returned.
    EXPECT_FALSE(xml.hasError()) << path << ": " << xml.errorString();
    return sheets;
}

const Sheet *FindSheet(const std::vector<Sheet> &sheets, const QString &name)
{
    // Returns the first sheet with that name, or null.
    for (const Sheet &s : sheets)
        if (s.name == name)
            return &s;
    return nullptr;
}

// The row of a variable sheet whose first cell is `name`, or empty.
QStringList RowNamed(const Sheet &sheet, const QString &name)
{
    for (const QStringList &row : sheet.rows)
        if (!row.isEmpty() && row[0] == name)
            return row;
    return {};
}

QStringList ListNames(const VarListPtr &list)
{
    QStringList out;
    // Names in list order, to compare with the first cells of a sheet.
    for (const BmiVarPtr &v : *list)
        out << v->BMIvarName;
    return out;
}

QStringList FirstCells(const Sheet &sheet)
{
    QStringList out;
    // value(0) gives an empty text for an empty row, so row positions are kept.
    for (const QStringList &row : sheet.rows)
        out << row.value(0);
    return out;
}

class ExportOverBench : public ::testing::Test {
protected:
    void SetUp() override
    {
        // At access level 1, a variable given a read level of 2 is refused.
        BenchConfig config;
        config.accessLevel = 1;
        // Numbers 1 to 3 with software bytes 0x31, 0x2D and 0x2E; the byte also sets the version
        // text on the vehicle sheet.
        config.bmis = {bmi(1, 0x31), bmi(2, 0x2D), bmi(3, 0x2E)};
        // BMI 1: no active fault; a full error stack.
        setFaults(config.bmis[0], {});
        setStack(config.bmis[0]);
        // BMI 2: two active faults; a composite whose part cannot be read.
        setFaults(config.bmis[1], {5, 12});
        // Removing 371 leaves BMI 2 unable to answer one part of the composite checked on the
        // setup sheet.
        config.bmis[1].variables.erase(371);
        // BMI 3: no fault flags at all, no day counter.
        config.bmis[2].variables.erase(420);
        bench = std::make_unique<Bench>(config);
        std::string error;
        // The bench listens on a socket inside this fixture's temporary folder, so each fixture
        // has its own bus.
        ASSERT_TRUE(bench->start(busPath, error)) << error;

        // The seams use the test's clock, keys, wait window and main-window switch; TearDown
        // removes them before these members are destroyed.
        SetClockSeam(clock);
        SetKeySeam(keys);
        SetWaitDisplaySeam(&wait);
        SetLinkUiSeam(&ui);
        CanHardwareType = 3;
        CanChannel = 0;
        SystemType = 4;
        MultiBmiSystem = true;
        // Every request is answered; a long wait only keeps a loaded machine
        // from turning a slow answer into a missing one.
        SynchTimeMs = 5000;
        // With no retries, a request that gets no answer counts as missing at once.
        BmiRetries = 0;
        CommBusy = false;
        MonitoringUIOn = MonitoringTempOn = MonitoringMiscOn = false;
        // These globals outlive a test, so any values an earlier test left are cleared before the
        // scan results are set.
        MbsSwVersionText.clear();
        MbsSwDateText.clear();
        BmiSwVersion.fill(0);
        BmiSwIntRev.fill(0);
        for (int i = 0; i < 16; ++i) {
            BmiSwDate[std::size_t(i)] = QDate();
            BmiSerial[std::size_t(i)].clear();
            BatterySerial[std::size_t(i)].clear();
        }
        // Indices are zero-based, so index 5 appears as "BMI 6" on the vehicle sheet.
        found(0, 0x31, QStringLiteral("00077"), QStringLiteral("00321"));
        found(1, 0x2D, QStringLiteral("00078"), QStringLiteral("00322"));
        found(2, 0x2E, QStringLiteral("00079"), QStringLiteral("00323"));
        found(5, 0x40, QStringLiteral("00080"), QStringLiteral("00324")); // found by the scan, not in the tree
        // Builds the variable lists, such as colRealTime, that the checks compare against.
        InitDataPool();
        // Workbooks are written into this folder, so it must exist before a run.
        ASSERT_TRUE(QDir().mkpath(AcqRootDir()));
        // Points the CAN link at the bench's socket instead of a hardware interface.
        SetCanInterfaceOverride(QString::fromStdString("unix:" + busPath));
        ASSERT_TRUE(CanOpen()) << "status " << CanStatus;
        // The bench must see the link connect, within 2000 ms, before any test sends.
        ASSERT_TRUE(bench->waitForClients(1, 2000));
    }
    void TearDown() override
    {
        // The link is closed before its override is removed and before the bench stops.
        CanClose();
        SetCanInterfaceOverride(QString());
        ReleaseDataPool();
        SetLinkUiSeam(nullptr);
        SetWaitDisplaySeam(nullptr);
        SetKeySeam(nullptr);
        SetClockSeam(nullptr);
        MonitoringUIOn = MonitoringTempOn = MonitoringMiscOn = false;
        MultiBmiSystem = false;
        CommBusy = false;
        bench->stop();
    }

    // These values feed the checks: 520 = 3961 comes out as "396.1", 713 = 0x20 + number comes out
    // as MBS version "2.number", and 420 = 1000 is the day counter that the error dates count
    // from.
    static SimBmi bmi(int number, std::uint8_t sw)
    {
        // set() defaults its last argument to 0; only 463 passes 2, and that variable is refused
        // at level 1.
        SimBmi b = bmisim::IdentityBmi(number, sw, 300 + number);
        auto set = [&b](std::uint16_t h, std::uint8_t type, std::int64_t v, int read = 0) {
            b.variables[h] = SimVariable{type, v, read, 2};
        };
        set(404, 2, 20);
        set(427, 2, 1);
        set(403, 2, 10);
        set(381, 2, 2);
        set(463, 4, 215, 2); // refused at level 1
        set(520, 4, 3961);
        set(713, 2, 0x20 + number);
        set(420, 6, 1000);
        return b;
    }
    static void setFaults(SimBmi &b, const std::vector<int> &activeCodes)
    {
        // Codes 1 to 169 sit at handles 119 to 287; each flag has type 0 and is 1 for an active
        // code and 0 otherwise.
        for (int code = 1; code <= 169; ++code) {
            const bool active = std::find(activeCodes.begin(), activeCodes.end(), code) != activeCodes.end();
            b.variables[std::uint16_t(118 + code)] = SimVariable{0, active ? 1 : 0, 0, 2};
        }
    }
    // Positions 1..6 of the error stack; the rest is not there.
    static void setStack(SimBmi &b)
    {
        // The code for position p goes at handle 296 + p and its day stamp at 595 + p; an empty
        // optional leaves that variable out, so the BMI gives no answer for it.
        auto entry = [&b](int position, std::optional<int> code, std::optional<int> stamp) {
            if (code)
                b.variables[std::uint16_t(296 + position)] = SimVariable{2, *code, 0, 2};
            if (stamp)
                b.variables[std::uint16_t(595 + position)] = SimVariable{6, *stamp, 0, 2};
        };
        entry(1, 0, 123);         // no error
        entry(2, 5, 65535);       // no stamp
        entry(3, 7, 990);         // ten days before today
        entry(4, 200, 990);       // beyond the fault list
        entry(5, std::nullopt, 995); // code unread
        entry(6, 3, std::nullopt);   // stamp unread: no row
        entry(7, 9, 1001);        // a stamp after the counter
    }
    static void found(int index, std::uint8_t sw, const QString &bmiSerial, const QString &battSerial)
    {
        // Fills the globals as a scan would: the software byte, the internal revision (index + 1),
        // a fixed software date and both serials.
        const std::size_t i = std::size_t(index);
        BmiSwVersion[i] = sw;
        BmiSwIntRev[i] = std::uint8_t(index + 1);
        BmiSwDate[i] = QDate(2011, 6, 15);
        BmiSerial[i] = bmiSerial;
        BatterySerial[i] = battSerial;
    }

    QStringList workbooks() const
    {
        // Sorted by name so the list comes out in the same order on every run.
        return QDir(AcqRootDir()).entryList({QStringLiteral("*.xlm")}, QDir::Files, QDir::Name);
    }
    QString workbookOf(int number) const
    {
        // Matches the node number followed by the start of the date stamp, so node 1 does not
        // match node 11.
        for (const QString &name : workbooks())
            if (name.contains(QStringLiteral("_%1_2026").arg(number)))
                return QDir(AcqRootDir()).filePath(name);
        return QString();
    }
    // Every workbook is plain ASCII and well-formed.
    void checkFiles()
    {
        for (const QString &name : workbooks()) {
            const QString path = QDir(AcqRootDir()).filePath(name);
            EXPECT_EQ(FirstNonAsciiByte(FileBytes(path)), -1) << name;
            EXPECT_EQ(XmlLintProblems(path), QString()) << name;
        }
    }

    TempProgramDir dir;
    ScopedDialogs dialogs;
    QTemporaryDir base;
    // Members are built in declaration order, so base exists before busPath is taken from it.
    const std::string busPath = (base.path() + QStringLiteral("/bus")).toStdString();
    std::unique_ptr<Bench> bench;
    // Shared pointers, so the seam and the test hold the same clock and the same keys.
    std::shared_ptr<ExportClock> clock = std::make_shared<ExportClock>();
    std::shared_ptr<ExportKeys> keys = std::make_shared<ExportKeys>();
    RecordingWait wait;
    RecordingLinkUi ui;
    // Three BMI nodes plus four other nodes that the export passes over.
    const QStringList treeKeys = {QStringLiteral("BMI01"), QStringLiteral("BMI02"), QStringLiteral("BMI03"),
                                  QStringLiteral("ALL"),   QStringLiteral("ACQ"),   QStringLiteral("RST"),
                                  QStringLiteral("SYSENABLE")};
};

TEST_F(ExportOverBench, ThreeBmisGiveThreeCompleteWorkbooks)
{
    // Selects the temperature list for the Monitoring sheet, which is checked below for every BMI.
    MonitoringTempOn = true;
    // A refresh that honours the busy flag, ticking all through the run.
    int ticks = 0;
    int requestsFromTimer = 0;
    QTimer refresh;
    // An interval of 0 fires on every pass of the event loop, so the timer runs whenever the
    // export pumps events.
    refresh.setInterval(0);
    QObject::connect(&refresh, &QTimer::timeout, [&] {
        ++ticks;
        if (CommBusy)
            return;
        ++requestsFromTimer;
    });
    refresh.start();

    EXPECT_EQ(mnSaveAllBatteryData_Click(treeKeys), ExportOutcome::Completed);
    refresh.stop();
    EXPECT_GT(ticks, 0) << "the refresh never ticked during the run";
    // No tick found CommBusy clear, so the flag stayed set for the whole run.
    EXPECT_EQ(requestsFromTimer, 0);
    EXPECT_FALSE(CommBusy);

    // Files: one per BMI node, named by serials, number and the time.
    const QStringList files = workbooks();
    ASSERT_EQ(files.size(), 3) << files.join(QLatin1Char(' '));
    for (const QString &name : files)
        EXPECT_TRUE(QRegularExpression(kFileNamePattern).match(name).hasMatch()) << name;
    // The battery serial comes first, then the BMI serial, node number 1 and the frozen time.
    EXPECT_TRUE(files.contains(QStringLiteral("BattSN00321_BmiSN00077_1_20260315_102030.xlm")));
    checkFiles();
    EXPECT_TRUE(dialogs->shown.empty());

    // The windows: shown, advanced once per BMI, closed; main window back on.
    EXPECT_EQ(wait.events.value(0), QStringLiteral("open"));
    EXPECT_TRUE(wait.events.contains(QStringLiteral("action Saving BMI 2 data [keep pressed ESC to break] ...")));
    EXPECT_TRUE(wait.events.contains(QStringLiteral("progress 3/3")));
    EXPECT_EQ(wait.events.last(), QStringLiteral("close"));
    // The main window was disabled once at the start and enabled once at the end.
    EXPECT_EQ(ui.enabled, (std::vector<bool>{false, true}));

    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const std::vector<Sheet> sheets = ReadWorkbook(workbookOf(n));
        QStringList names;
        for (const Sheet &s : sheets)
            names << s.name;
        EXPECT_EQ(names, kSheetNames);
        ASSERT_EQ(sheets.size(), 10u);
        // Declared rows: the list sizes, 20 and 20.
        EXPECT_EQ(sheets[0].declaredRows, colRealTime->Count());
        EXPECT_EQ(sheets[4].declaredRows, colMonitoringTemp->Count());
        EXPECT_EQ(sheets[6].declaredRows, colDiagnostic->Count());
        EXPECT_EQ(sheets[8].declaredRows, 20);
        EXPECT_EQ(sheets[9].declaredRows, 20);
        // Every variable sheet lists its whole list in order.
        EXPECT_EQ(FirstCells(sheets[0]), ListNames(colRealTime));
        EXPECT_EQ(FirstCells(sheets[3]), ListNames(colParameters));
        // The monitoring view chosen at the start serves every BMI.
        EXPECT_EQ(FirstCells(sheets[4]), ListNames(colMonitoringTemp));

        // A refused variable and one read, with unit and "°".
        EXPECT_EQ(RowNamed(sheets[0], QStringLiteral("Battery temp. mean")),
                  (QStringList{QStringLiteral("Battery temp. mean"), QStringLiteral("°C"), kNa}));
        // The raw 3961 of variable 520 is shown with one decimal place.
        EXPECT_EQ(RowNamed(sheets[0], QStringLiteral("Battery voltage")),
                  (QStringList{QStringLiteral("Battery voltage"), QStringLiteral("V"), QStringLiteral("396.1")}));

        // Vehicle info: the version, an empty row, the four BMIs the scan
        // found, then the multi-battery software of the last setup read.
        const Sheet &info = sheets[9];
        // Seven rows: the version, an empty row, the BMIs at indices 0, 1, 2 and 5, then the MBS
        // row.
        ASSERT_EQ(info.rows.size(), 7u);
        EXPECT_EQ(info.rows[0], (QStringList{QStringLiteral("TarvoMonitor SW Version"),
                                             QStringLiteral("2.05.2012 Ver. 2.7.6 Standard QV")}));
        EXPECT_TRUE(info.rows[1].isEmpty());
        // Software byte 0x31 gives "3.1", and internal revision 1 adds ".1".
        EXPECT_EQ(info.rows[2], (QStringList{QStringLiteral("BMI 1"), QStringLiteral("SW Ver. 3.1.1"),
                                             QStringLiteral("SW Date ") + ShortDateText(QDate(2011, 6, 15)),
                                             QStringLiteral("SN 00077"), QStringLiteral("BATT SN 00321")}));
        // 0x2D gives major 2 and minor 13, followed by revision 2.
        EXPECT_EQ(info.rows[3].value(1), QStringLiteral("SW Ver. 2.13.2"));
        EXPECT_EQ(info.rows[5].value(0), QStringLiteral("BMI 6"));
        // Variable 713 of the BMI being saved is 0x20 + n and reads as "2.n"; the text after "SW
        // Date " stays empty.
        EXPECT_EQ(info.rows[6], (QStringList{QStringLiteral("MBS"), QStringLiteral("SW Ver. 2.%1").arg(n),
                                             QStringLiteral("SW Date ")}));
    }
    // The global keeps the value from the last BMI read, which is BMI 3.
    EXPECT_EQ(MbsSwVersionText, QStringLiteral("2.3"));

    // Capacities: widened from software 0x2E (BMIs 1 and 3), as read below.
    const auto realTime = [this](int n) { return ReadWorkbook(workbookOf(n))[0]; };
    EXPECT_EQ(RowNamed(realTime(1), QStringLiteral("Nameplate capacity")).value(2), QStringLiteral("276"));
    EXPECT_EQ(RowNamed(realTime(1), QStringLiteral("Capacity fullcharged")).value(2), QStringLiteral("522"));
    // BMI 2 shows 20 and 10, the raw values set in bmi(), while the same raw values give 276 and
    // 522 on BMIs 1 and 3.
    EXPECT_EQ(RowNamed(realTime(2), QStringLiteral("Nameplate capacity")).value(2), QStringLiteral("20"));
    EXPECT_EQ(RowNamed(realTime(2), QStringLiteral("Capacity fullcharged")).value(2), QStringLiteral("10"));
    EXPECT_EQ(RowNamed(realTime(3), QStringLiteral("Nameplate capacity")).value(2), QStringLiteral("276"));
    // The list keeps the value read last, which is BMI 3's.
    EXPECT_EQ(colRealTime->Item(QStringLiteral("H0404"))->BMIvarLastValue, Fixed4(276));

    // Diagnostic faults: none for BMI 1, exactly the two active ones for BMI 2,
    // none for BMI 3 whose flags cannot be read.
    EXPECT_TRUE(ReadWorkbook(workbookOf(1))[6].rows.empty());
    const Sheet faults = ReadWorkbook(workbookOf(2))[6];
    ASSERT_EQ(faults.rows.size(), 2u);
    // Rows follow code order, and each holds the fault's name, its unit and "FAULT".
    for (const auto &[row, code] : {std::pair{0, 5}, std::pair{1, 12}}) {
        const BmiVarPtr def = colDiagnostic->Item(code);
        EXPECT_EQ(faults.rows[std::size_t(row)],
                  (QStringList{def->BMIvarName, def->BMIvarUnit, QStringLiteral("FAULT")}));
    }
    // BMI 3 answers no flag, so no row is written at all, not even a row of not-available values.
    EXPECT_TRUE(ReadWorkbook(workbookOf(3))[6].rows.empty());

    // A composite: complete on BMI 1, not available where a part is missing
    // (never built from the parts BMI 1 left behind).
    const QString batteryId = colSetup->Item(QStringLiteral("H0368"))->BMIvarName;
    // Built from all the parts that BMI 1 answered.
    EXPECT_EQ(RowNamed(ReadWorkbook(workbookOf(1))[1], batteryId).value(2), QStringLiteral("30X12340506.07"));
    // BMI 2 lacks variable 371, so the cell is not-available even though BMI 1's parts were read
    // earlier in the same run.
    EXPECT_EQ(RowNamed(ReadWorkbook(workbookOf(2))[1], batteryId).value(2), kNa);

    // Last 20 errors of BMI 1, and no rows without the day counter (BMI 3).
    const Sheet errors = ReadWorkbook(workbookOf(1))[8];
    const auto fault = [](int code) { return colDiagnostic->Item(code)->BMIvarName; };
    // Code 0 at position 1 reads "Last occurred" with no fault. Stamp 65535 gives "NOT AVAIL".
    // Code 200 has no entry in the fault list and leaves both cells empty. An unread code gives
    // the not-available text. Against counter 1000, stamps 990, 995 and 1001 give dates ten and
    // five days before and one day after the frozen day. The sixth entry, whose stamp is unread,
    // gives no row, so the seventh entry is numbered 6.
    const std::vector<QStringList> expected = {
        {QStringLiteral("1 - Last occurred"), QString(), QString()},
        {QStringLiteral("2"), fault(5), QStringLiteral("NOT AVAIL")},
        {QStringLiteral("3"), fault(7), QStringLiteral("05/03/2026")},
        {QStringLiteral("4"), QString(), QString()},
        {QStringLiteral("5"), kNa, QStringLiteral("10/03/2026")},
        {QStringLiteral("6"), fault(9), QStringLiteral("16/03/2026")},
    };
    EXPECT_EQ(errors.rows, expected);
    // Without the day counter (420), BMI 3's error sheet stays empty.
    EXPECT_TRUE(ReadWorkbook(workbookOf(3))[8].rows.empty());
}

TEST_F(ExportOverBench, EscHeldFromTheMiddleOfTheSecondBmiStopsAfterIt)
{
    // Esc goes down once BMI 2 has been asked for something.
    keys->escDown = [this] {
        // CAN_SFF_MASK keeps the 11-bit identifier; the first frame to 0x521 seen by the bench
        // makes Esc read as down.
        for (const bmisim::SeenFrame &f : bench->seen())
            if ((f.frame.can_id & CAN_SFF_MASK) == 0x521)
                return true;
        return false;
    };
    EXPECT_EQ(mnSaveAllBatteryData_Click(treeKeys), ExportOutcome::Broken);
    const QStringList files = workbooks();
    ASSERT_EQ(files.size(), 2) << files.join(QLatin1Char(' '));
    EXPECT_FALSE(workbookOf(1).isEmpty());
    // The BMI being saved when Esc was seen still gets all ten sheets.
    EXPECT_EQ(ReadWorkbook(workbookOf(2)).size(), 10u) << "the workbook in progress is completed";
    checkFiles();
    for (const bmisim::SeenFrame &f : bench->seen())
        EXPECT_NE(f.frame.can_id & CAN_SFF_MASK, 0x522u) << "BMI 3 was asked";
    // The last two events are the break notice and the close.
    EXPECT_EQ(wait.events.mid(wait.events.size() - 2),
              (QStringList{QStringLiteral("action ...break detected."), QStringLiteral("close")}));
    // The one plain wait of the run: the pause after the break (real time
    // that passes between its slices counts towards it).
    const int paused = std::accumulate(clock->plainWaits.begin(), clock->plainWaits.end(), 0);
    EXPECT_LE(paused, 1000);
    EXPECT_GE(paused, 900);
    EXPECT_EQ(ui.enabled, (std::vector<bool>{false, true}));
    EXPECT_FALSE(CommBusy);
}

TEST_F(ExportOverBench, NoBmiNodeWritesNothingAndRestoresTheWindows)
{
    // No BMI node is among these keys, and one more non-BMI key, ISO, is added.
    EXPECT_EQ(mnSaveAllBatteryData_Click({QStringLiteral("ALL"), QStringLiteral("ACQ"), QStringLiteral("RST"),
                                          QStringLiteral("SYSENABLE"), QStringLiteral("ISO")}),
              ExportOutcome::Completed);
    EXPECT_TRUE(workbooks().isEmpty());
    // The window opens with an empty action and closes again; no progress step is logged.
    EXPECT_EQ(wait.events, (QStringList{QStringLiteral("open"), QStringLiteral("action "), QStringLiteral("close")}));
    EXPECT_EQ(wait.progress.maximum(), 0);
    EXPECT_EQ(ui.enabled, (std::vector<bool>{false, true}));
    // No frame went out on the bus.
    EXPECT_TRUE(bench->seen().empty());
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(ExportOverBench, WhileTheLinkIsBusyNothingStarts)
{
    CommBusy = true;
    EXPECT_EQ(mnSaveAllBatteryData_Click(treeKeys), ExportOutcome::Busy);
    // Busy is returned before the windows are touched, and the flag is left as it was.
    EXPECT_TRUE(CommBusy) << "the busy flag belongs to the exchange that set it";
    EXPECT_TRUE(workbooks().isEmpty());
    EXPECT_TRUE(wait.events.isEmpty());
    EXPECT_TRUE(ui.enabled.empty());
}

TEST_F(ExportOverBench, SingleBmiSystemHasNoMbsRowAndSerialsStayInTheFolder)
{
    MultiBmiSystem = false;
    // Serials that hold dots, slashes, a backslash and a space.
    BatterySerial[0] = QStringLiteral("../x");
    BmiSerial[0] = QStringLiteral("a b/\\c");
    EXPECT_EQ(mnSaveAllBatteryData_Click({QStringLiteral("BMI01")}), ExportOutcome::Completed);
    const QStringList files = workbooks();
    // Each of those characters becomes an underscore: "../x" gives "___x" and "a b/\\c" gives
    // "a_b__c", so the file lands in the folder itself.
    ASSERT_EQ(files, QStringList{QStringLiteral("BattSN___x_BmiSNa_b__c_1_20260315_102030.xlm")});
    checkFiles();
    // The temporary base folder gets no stray files.
    EXPECT_EQ(QDir(base.path()).entryList(QDir::Files), QStringList{}) << "nothing outside the folder";
    const std::vector<Sheet> sheets = ReadWorkbook(workbookOf(1));
    ASSERT_EQ(sheets.size(), 10u);
    const Sheet &info = sheets[9];
    // Six rows, because the multi-battery row is left out.
    ASSERT_EQ(info.rows.size(), 6u);
    // The sheet keeps the serial as it was; only the file name changes it.
    EXPECT_EQ(info.rows[2].value(4), QStringLiteral("BATT SN ../x"));
    EXPECT_NE(info.rows.back().value(0), QStringLiteral("MBS"));
}

TEST_F(ExportOverBench, AFailureInTheSecondBmiIsReportedAndKeepsTheFirstWorkbook)
{
    // Something that is not a file stands where BMI 2's workbook goes.
    const QString blocked = WorkbookPath(1, kNow);
    ASSERT_FALSE(blocked.isEmpty());
    ASSERT_TRUE(QDir().mkpath(blocked));
    EXPECT_EQ(mnSaveAllBatteryData_Click(treeKeys), ExportOutcome::Failed);

    // BMI 1's workbook stays, and it is complete.
    ASSERT_EQ(workbooks().size(), 1);
    EXPECT_EQ(ReadWorkbook(workbookOf(1)).size(), 10u);
    checkFiles();
    for (const bmisim::SeenFrame &f : bench->seen())
        EXPECT_NE(f.frame.can_id & CAN_SFF_MASK, 0x522u) << "the run went on to BMI 3";
    ASSERT_EQ(dialogs->shown.size(), 1u);
    const QString text = dialogs->shown[0].text;
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Warning);
    EXPECT_TRUE(text.contains(QStringLiteral("BMI 2"))) << text;
    // The warning names the BMI and gives the path with native separators.
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators(blocked))) << text;
    EXPECT_EQ(wait.events.last(), QStringLiteral("close"));
    EXPECT_EQ(ui.enabled, (std::vector<bool>{false, true}));
    EXPECT_FALSE(CommBusy);
}

TEST_F(ExportOverBench, ADiskThatFillsInTheFirstWorkbookIsReportedAndStopsTheRun)
{
    // An earlier file in the folder must come through whole.
    const QString earlier = QDir(AcqRootDir()).filePath(QStringLiteral("BatteryData.MDB"));
    // 64 KiB, four times the limit below, written before the limit applies.
    const QByteArray earlierBytes(64 * 1024, 'x');
    {
        QFile f(earlier);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(earlierBytes);
    }
    ExportOutcome outcome;
    {
        // The size limit is in force only for the export call in this block.
        FileSizeLimit fills(16 * 1024);
        ASSERT_TRUE(fills.active());
        outcome = mnSaveAllBatteryData_Click(treeKeys);
    }
    EXPECT_EQ(outcome, ExportOutcome::Failed);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Warning);
    const QString text = dialogs->shown[0].text;
    // Captures the reason and the workbook path; the message has exactly two sentences.
    const QRegularExpression warning(QStringLiteral("^Saving BMI 1 data failed: (.+)\\.\nThe workbook (.+) is incomplete\\.$"));
    const QRegularExpressionMatch m = warning.match(text);
    ASSERT_TRUE(m.hasMatch()) << text;
    EXPECT_EQ(m.captured(2), QDir::toNativeSeparators(workbookOf(1)));
    // The partial workbook is no larger than the limit.
    EXPECT_LE(QFileInfo(workbookOf(1)).size(), 16 * 1024);
    for (const bmisim::SeenFrame &f : bench->seen()) {
        EXPECT_NE(f.frame.can_id & CAN_SFF_MASK, 0x521u) << "the run went on to BMI 2";
        EXPECT_NE(f.frame.can_id & CAN_SFF_MASK, 0x522u) << "the run went on to BMI 3";
    }
    EXPECT_EQ(workbooks().size(), 1);
    // The earlier file, larger than the limit, comes through whole, so the export did not rewrite
    // it.
    EXPECT_EQ(FileBytes(earlier), earlierBytes);
    EXPECT_EQ(wait.events.last(), QStringLiteral("close"));
    EXPECT_EQ(ui.enabled, (std::vector<bool>{false, true}));
    EXPECT_FALSE(CommBusy);
}

// LibreOffice opens every sheet with the right names and texts. Skipped
// where soffice is not installed.
TEST_F(ExportOverBench, LibreOfficeReadsTheWorkbook)
{
    // Searched on PATH; the test is skipped when soffice is not found.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "soffice (LibreOffice) is not installed; the workbook is checked by xmllint only";
    MultiBmiSystem = false;
    // A name holding ± and ~ checks how LibreOffice reads the character references.
    colRealTime->Item(QStringLiteral("H0520"))->BMIvarName = QStringLiteral("Battery voltage ± ~");
    ASSERT_EQ(mnSaveAllBatteryData_Click({QStringLiteral("BMI01")}), ExportOutcome::Completed);
    const QString path = workbookOf(1);

    QTemporaryDir profile;
    QTemporaryDir out;
    QProcess p;
    // A throwaway profile keeps the conversion away from any user settings; the filter string asks
    // for CSV output.
    p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + profile.path(), QStringLiteral("--headless"),
                      QStringLiteral("--convert-to"),
                      QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"),
                      QStringLiteral("--outdir"), out.path(), path});
    // Waits for up to 180 s.
    ASSERT_TRUE(p.waitForFinished(180000)) << "soffice did not finish";
    // One CSV per sheet; which is which is found by content.
    QStringList csvs;
    for (const QString &name : QDir(out.path()).entryList({QStringLiteral("*.csv")}, QDir::Files))
        csvs << QString::fromUtf8(FileBytes(QDir(out.path()).filePath(name)));
    // Ten CSVs, one per sheet; otherwise soffice's error output is shown.
    ASSERT_EQ(csvs.size(), 10) << p.readAllStandardError().toStdString();
    // How many sheets hold a line of exactly these cells (text cells are
    // written without quotes unless they hold a comma; the empty cells up to
    // the sheet's last column are left out of the comparison).
    const auto withoutEmptyTail = [](QString line) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        while (line.endsWith(QLatin1Char(',')))
            line.chop(1);
        return line;
    };
    const auto sheetsWithLine = [&csvs, &withoutEmptyTail](const QStringList &cells) {
        const QString line = withoutEmptyTail(cells.join(QLatin1Char(',')));
        int hits = 0;
        for (const QString &csv : csvs) {
            QStringList lines = csv.split(QLatin1Char('\n'));
            for (QString &l : lines)
                l = withoutEmptyTail(l);
            // Counts sheets, not lines, so a line repeated within one sheet counts once.
            hits += lines.contains(line) ? 1 : 0;
        }
        return hits;
    };
    // Exactly one sheet holds each of these lines.
    EXPECT_EQ(sheetsWithLine({QStringLiteral("Battery temp. mean"), QStringLiteral("°C"), kNa}), 1);
    EXPECT_EQ(sheetsWithLine({QStringLiteral("TarvoMonitor SW Version"), QStringLiteral("2.05.2012 Ver. 2.7.6 Standard QV")}), 1);
    EXPECT_EQ(sheetsWithLine({QStringLiteral("BMI 1"), QStringLiteral("SW Ver. 3.1.1"),
                              QStringLiteral("SW Date ") + ShortDateText(QDate(2011, 6, 15)), QStringLiteral("SN 00077"),
                              QStringLiteral("BATT SN 00321")}),
              1);
    EXPECT_EQ(sheetsWithLine({QStringLiteral("1 - Last occurred"), QString(), QString()}), 1);
    // "±" and "~" (written as U+02DC) in a name come out as written.
    EXPECT_EQ(sheetsWithLine({QStringLiteral("Battery voltage \u00B1 \u02DC"), QStringLiteral("V"),
                              QStringLiteral("396.1")}),
              1);
    // The sheet names, as LibreOffice sees them in its own export of the
    // names (the converter's file names carry them).
    const QStringList outNames = QDir(out.path()).entryList({QStringLiteral("*.csv")}, QDir::Files);
    for (const QString &sheet : kSheetNames)
        EXPECT_TRUE(std::any_of(outNames.begin(), outNames.end(),
                                [&sheet](const QString &f) { return f.contains(sheet); }))
            << sheet.toStdString() << " in " << outNames.join(QLatin1Char(' ')).toStdString();
}

} // namespace
} // namespace tarvo::test
