// The last-20-errors page and the page send of a BMI window against the
// bench over the local adapter: the direct read (names, raising dates, read
// failures), the error list file, the reset of the record with its pacing,
// and the send of loaded values (written, refused, unwritable, guarded rows
// and the capacity's two bytes).

#include "ui/bmi/bench_fixture.h"

#include "bmi/bmiidentity.h"
#include "core/ini.h"
#include "dictionary/datapool.h"
#include "model/codesets.h"
#include "model/pagefiles.h"
#include "ui/bmi/errorstackpage.h"
#include "ui/bmi/frmbmi.h"
#include "ui/bmi/pagereportcmd.h"
#include "ui/bmi/pagevalues.h"
#include "ui/bmi/valuecell.h"
#include "ui/main/bmitree.h"
#include "ui/main/frmmain.h"

#include <QDir>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QtTest/QTest>

#include <map>
#include <tuple>
#include <QTreeWidget>

namespace tarvo::test {
namespace {

// The bench's number for this BMI, used both to address it and to pick its frames by CAN id.
constexpr int kIndex = 2; // BMI 3

// Real waits, with the time of day starting at a chosen instant.
class DatedClock : public Clock {
public:
    // now() is the start instant plus the real milliseconds elapsed since the last setNow. After
    // setNow(T) and 1500 ms of waiting, it reads T + 1.5 s. Monotonic time and the waits go to the
    // real clock, so pacing is measured in real time.
    DatedClock(Clock &real, QDateTime start) : m_real(real) { setNow(std::move(start)); }
    void setNow(QDateTime at)
    {
        m_start = std::move(at);
        // Taking the origin again restarts the elapsed count at zero. The save tests rely on this
        // to land in the same second as kSaveTime.
        m_origin = m_real.monotonicMs();
    }
    std::int64_t monotonicMs() override { return m_real.monotonicMs(); }
    QDateTime now() override { return m_start.addMSecs(m_real.monotonicMs() - m_origin); }
    void processEventsFor(int maxMs, int fd) override { m_real.processEventsFor(maxMs, fd); }
    void blockFor(int maxMs, int fd) override { m_real.blockFor(maxMs, fd); }

private:
    Clock &m_real;
    QDateTime m_start;
    std::int64_t m_origin = 0;
};

// Each test starts with BMI 3's window open on page 9, the last-20-errors page, read once with its
// timer stopped.
class PageFilesBench : public BenchTest {
protected:
    void configure(bmisim::BenchConfig &config) override
    {
        BenchTest::configure(config);
        // The fourth field of each entry is the level a write needs, as the levels of 108, 105 and
        // 107 below show. Tests set readLevel separately to make a read fail.
        bmisim::SimBmi &b = config.bmis[1];
        // Handle 420 is the day counter that slot stamps are measured against. With the counter at
        // 1000, a stamp of 990 reads as ten days back and 1005 as five days ahead.
        b.variables[420] = {bmisim::kTypeU16, 1000, 0, 2};
        // Slot k keeps its error code at handle 296 + k and its stamp at 595 + k, so slots 1..20
        // use 297..316 and 596..615. Each slot starts as code 1 stamped today.
        for (int k = 1; k <= 20; ++k) {
            b.variables[std::uint16_t(296 + k)] = {bmisim::kTypeU8, 1, 0, 2};
            b.variables[std::uint16_t(595 + k)] = {bmisim::kTypeU16, 1000, 0, 2};
        }
        // A part of the parameters page: written at level 1 (5 and 79 behind
        // the service lock) or only at level 2 (107).
        b.variables[108] = {bmisim::kTypeU8, 90, 0, 1};
        b.variables[105] = {bmisim::kTypeS16, 200, 0, 1};
        b.variables[107] = {bmisim::kTypeU8, 30, 0, 2};
        b.variables[5] = {bmisim::kTypeU8, 10, 0, 1};
        b.variables[79] = {bmisim::kTypeS16, 4, 0, 1};
        // 403 and 381 are the capacity's low and high bytes; read as two bytes they make 60 + 7 *
        // 256 = 1852.
        b.variables[403] = {bmisim::kTypeU8, 60, 0, 2};
        b.variables[381] = {bmisim::kTypeU8, 7, 0, 2};
    }
    void SetUp() override
    {
        BenchTest::SetUp();
        // The dated clock is installed before the window is created and shown, so the dates the
        // window works out come from it.
        clock = std::make_shared<DatedClock>(ClockSeam(), kSaveTime);
        SetClockSeam(clock);
        InitDataPool();
        InstallErrorStackPage();
        // Lock dialogs are answered by handleLock, as set with answerLock. Any other dialog is
        // closed with result 0.
        dialogs->onDialog = [this](QDialog &d) {
            int result = 0;
            return handleLock(d, result) ? result : 0;
        };
        main = &MainForm();
        window = new BmiWindow;
        // The window is registered under number 3, the same number TearDown unloads and
        // ConstantsChanged is indexed by.
        BmiWindows[3] = window;
        window->SetTag(QStringLiteral("BMI03"));
        window->ShowWindow();
        show(9);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp. LastAcqFile is cleared because the save tests set
        // it.
        UnloadBmiWindow(3);
        UnloadMainForm();
        ReleaseDataPool();
        SetClockSeam(nullptr);
        LastAcqFile.clear();
        BenchTest::TearDown();
    }

    // Lists and reads a page, with the refresh timer off.
    void show(int page)
    {
        window->SelectPage(page);
        // The timer is stopped before the read so that no refresh runs between the test's own
        // calls.
        window->TimerOff();
        window->DoUpdate(true);
    }
    // Rows are counted from 1, as on the page.
    QTreeWidgetItem *row(int r) const { return window->lstvwValori->topLevelItem(r - 1); }
    QString name(int r) const { return row(r)->text(kUnitColumn); }
    QString date(int r) const { return row(r)->text(kValueColumn); }
    QString daysBack(int days) const
    {
        // A negative count gives a day after today.
        return ClockSeam().now().date().addDays(-days).toString(QStringLiteral("dd/MM/yyyy"));
    }
    void slot(int k, std::int64_t code, std::int64_t stamp)
    {
        bench->setVariable(kIndex, std::uint16_t(296 + k), {bmisim::kTypeU8, code, 0, 2});
        bench->setVariable(kIndex, std::uint16_t(595 + k), {bmisim::kTypeU16, stamp, 0, 2});
    }
    // Write requests to BMI 3, in order: handle, value and when.
    struct Write {
        int handle;
        std::int64_t value;
        std::int64_t atUs;
    };
    // Keeps frames that the program sent to BMI 3 with more than two data bytes. The first two
    // bytes are the handle, low byte first (105 arrives as 0x69, 0x00), and the value is decoded
    // from the bytes after them.
    std::vector<Write> writes() const
    {
        std::vector<Write> out;
        for (const auto &s : bench->seen())
            if (s.source != bmisim::kBenchSource && s.frame.can_id == bmisim::kRequestBase + kIndex &&
                s.frame.can_dlc > 2)
                out.push_back({s.frame.data[0] | s.frame.data[1] << 8,
                               bmisim::SimBmi::decode(s.frame.data[2], s.frame.data + 3), s.atUs});
        return out;
    }
    std::int64_t benchValue(std::uint16_t handle) const { return bench->variable(kIndex, handle)->value; }

    // The save instant. Its day, month, year, hour, minute and second appear without leading zeros
    // in the error list's file name.
    const QDateTime kSaveTime = QDateTime(QDate(2012, 3, 5), QTime(9, 7, 45));
    std::shared_ptr<DatedClock> clock;
    frmMain *main = nullptr;
    BmiWindow *window = nullptr;
};

// ---- Direct read ---------------------------------------------------------------------------

TEST_F(PageFilesBench, DirectReadShowsNamesAndRaisingDates)
{
    // Forty rows, of which rows 1..20 carry the slots. Rows 21..40 never get a date, as checked
    // below.
    ASSERT_EQ(window->lstvwValori->topLevelItemCount(), 40);
    slot(1, 5, 990);   // ten days back
    slot(2, 7, 65535); // no stamp kept
    slot(3, 0, 0);     // empty slot
    slot(4, 200, 990); // no fault of that code: no name, so no date
    slot(5, 9, 1005);  // a stamp ahead of the counter
    // The page is listed again so the next update reads the slots set above.
    window->CaricaVars();
    // A date cell left red by a failed read turns black with the next read.
    bench->update(kIndex, [](bmisim::SimBmi &b) { b.variables[420].readLevel = 3; });
    // With the day counter unreadable, the update reports false, and row 6, a slot left at its
    // default, shows the failure.
    ASSERT_FALSE(window->DoUpdate(false));
    ASSERT_EQ(CellState(row(6)), ValueState::Error);
    bench->update(kIndex, [](bmisim::SimBmi &b) { b.variables[420].readLevel = 0; });
    // This read succeeds, and every checked row below is back to Normal.
    ASSERT_TRUE(window->DoUpdate(false));

    // Row 1 is labelled as the last occurred and row 20 as the first; the other labels are just
    // the number.
    struct Expected {
        int row;
        QString label, name, date;
    } const expected[] = {
        {1, QStringLiteral("1 - Last occurred"), BmiErrorCodeText(5), daysBack(10)},
        {2, QStringLiteral("2"), BmiErrorCodeText(7), QStringLiteral("NOT AVAIL")},
        {3, QStringLiteral("3"), QString(), QString()},
        {4, QStringLiteral("4"), QString(), QString()},
        {5, QStringLiteral("5"), BmiErrorCodeText(9), daysBack(-5)},
        {6, QStringLiteral("6"), BmiErrorCodeText(1), daysBack(0)},
        {20, QStringLiteral("20 - First occurred"), BmiErrorCodeText(1), daysBack(0)},
    };
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.row);
        EXPECT_EQ(row(e.row)->text(kNameColumn), e.label);
        EXPECT_EQ(name(e.row).trimmed(), e.name);
        EXPECT_EQ(date(e.row), e.date);
        EXPECT_EQ(CellState(row(e.row)), ValueState::Normal);
    }
    // Keeps the name checks from passing on two empty texts.
    EXPECT_FALSE(BmiErrorCodeText(5).isEmpty());
    for (int r = 21; r <= 40; ++r)
        EXPECT_EQ(date(r), QString()) << r;
    EXPECT_FALSE(CommBusy);
    // The reset button is enabled here; the reset test shows that writing still needs level 2.
    EXPECT_TRUE(window->cmdResetStack->isEnabled());
    EXPECT_TRUE(messages().isEmpty()) << messages().join(QLatin1Char('|')).toStdString();
}

TEST_F(PageFilesBench, AFailedDirectReadMarksEveryRowLeftUpToTheTwentieth)
{
    // Reading stops at the first failure. The slot 3 stamp fails after codes 1..3 were read, so
    // names reach row 3 and dates fail from row 3 on. The day counter fails before any slot, so no
    // name is shown and every date fails.
    struct Case {
        const char *what;
        std::uint16_t failing;
        int firstFailedRow; // rows from here to 20 show the failure
        int namedRows;      // rows 1..namedRows show their name
        QString text;
    } const cases[] = {
        {"stamp of slot 3", 598, 3, 3, QStringLiteral("[access denied]")},
        {"day counter", 420, 1, 0, QStringLiteral("[access denied]")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every slot is set to code 2 stamped today, so rows read before the failure show today's
        // date.
        for (int k = 1; k <= 20; ++k)
            slot(k, 2, 1000);
        // readLevel 3 makes the bench deny reads of this one handle.
        bench->update(kIndex, [&](bmisim::SimBmi &b) { b.variables[c.failing].readLevel = 3; });
        window->CaricaVars();
        EXPECT_FALSE(window->DoUpdate(false));
        EXPECT_TRUE(CommError);
        for (int r = 1; r <= 20; ++r) {
            SCOPED_TRACE(r);
            EXPECT_EQ(name(r).trimmed(), r <= c.namedRows ? BmiErrorCodeText(2) : QString());
            if (r < c.firstFailedRow) {
                EXPECT_EQ(date(r), daysBack(0));
            } else {
                EXPECT_EQ(date(r), c.text);
                EXPECT_EQ(CellState(row(r)), ValueState::Error);
            }
        }
        EXPECT_EQ(date(21), QString());
        EXPECT_FALSE(CommBusy);
        // The read is allowed again so the next case begins with a readable bench.
        bench->update(kIndex, [&](bmisim::SimBmi &b) { b.variables[c.failing].readLevel = 0; });
    }
}

// ---- Error list file -------------------------------------------------------------------------

TEST_F(PageFilesBench, TheErrorListFileHoldsTheTwentyRowsAsShown)
{
    slot(1, 5, 990);
    slot(2, 7, 65535);
    slot(3, 0, 0);
    // The page is read with the slots set above, so the file's first three rows differ from the
    // rest.
    ASSERT_TRUE(window->DoUpdate(true));
    const QString name = QStringLiteral("ERRLIST_5-3-2012_9-7-45.txt");

    // Restarting the clock just before the save puts kSaveTime in the file name.
    clock->setNow(kSaveTime);
    window->cmdSave_Click();
    // The single message gives the full path under the acquisition folder.
    ASSERT_EQ(messages(), QStringList{QStringLiteral("File '") + AcqRootDir() + name +
                                      QStringLiteral("' successfully saved.")});
    // The file holds a header with the save's date and time, the title, BMI 3's description and
    // the tab-separated column heads, each followed by a blank line. Then come twenty rows and a
    // final empty line. Row 1's date is ten days before the save's day, and the empty slot 3 gets
    // a space as its name and an empty date.
    QStringList expected{QStringLiteral("TARVOmonitor - Data acquisition : -> 05/03/2012 - 09:07:45"),
                         QString(),
                         QStringLiteral("Last 20 errors occurred"),
                         QString(),
                         BmiDescription(3),
                         QString(),
                         QStringLiteral("INDEX\tERROR NAME\tRAISING DATE"),
                         QStringLiteral("1 - Last occurred\t") + BmiErrorCodeText(5) + QStringLiteral("\t24/02/2012"),
                         QStringLiteral("2\t") + BmiErrorCodeText(7) + QStringLiteral("\tNOT AVAIL"),
                         QStringLiteral("3\t \t")};
    for (int k = 4; k <= 19; ++k)
        expected << QString::number(k) + QLatin1Char('\t') + BmiErrorCodeText(1) + QStringLiteral("\t05/03/2012");
    expected << QStringLiteral("20 - First occurred\t") + BmiErrorCodeText(1) + QStringLiteral("\t05/03/2012")
             << QString();
    const QStringList lines = ReadTextFile(AcqRootDir() + name);
    ASSERT_EQ(lines.size(), expected.size());
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
    // A successful save records the file's bare name both in LastAcqFile and in the ini's
    // Acquisition/LastFile key.
    EXPECT_EQ(LastAcqFile, name);
    EXPECT_EQ(ReadIniString(QStringLiteral("Acquisition"), QStringLiteral("LastFile"), QString(), IniFilePath()), name);

    // Saves that fail leave the last file as it was.
    const auto noRows = [this] {
        // At level -1 the page has no rows to write, and the save treats that as a failure.
        AccessLevel = -1; // logged out: the page lists no rows
        window->CaricaVars();
    };
    const auto folderIsAFile = [this] {
        // Removes the acquisition folder and puts a plain file at its path, so no file can be
        // created inside it. cleanPath drops the trailing separator, so QFile names the folder's
        // own path.
        QDir(AcqRootDir()).removeRecursively();
        QFile f(QDir::cleanPath(AcqRootDir()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    // Each breaker runs with "before.txt" recorded first, so any overwrite by the failing save
    // would show.
    for (const auto &breakIt : {std::function<void()>(noRows), std::function<void()>(folderIsAFile)}) {
        LastAcqFile = QStringLiteral("before.txt");
        WriteIniString(QStringLiteral("Acquisition"), QStringLiteral("LastFile"), LastAcqFile, IniFilePath());
        breakIt();
        dialogs->shown.clear();
        window->cmdSave_Click();
        EXPECT_EQ(messages(), QStringList{QStringLiteral("Cannot save error list!")});
        EXPECT_EQ(LastAcqFile, QStringLiteral("before.txt"));
        EXPECT_EQ(ReadIniString(QStringLiteral("Acquisition"), QStringLiteral("LastFile"), QString(), IniFilePath()),
                  QStringLiteral("before.txt"));
        // Level 2 and a fresh listing are restored for the next breaker.
        AccessLevel = 2;
        window->CaricaVars();
    }
}

// ---- Reset -------------------------------------------------------------------------------------

TEST_F(PageFilesBench, ResetWritesFortyZerosTenMillisecondsApartOnlyAtLevelTwo)
{
    // Slot k gets code 3 and stamp 900 + k, so every row has a name and a date to clear.
    for (int k = 1; k <= 20; ++k)
        slot(k, 3, 900 + k);
    ASSERT_TRUE(window->DoUpdate(false));

    // Level 1: every entry needs level 2, nothing is written.
    AccessLevel = 1;
    // Only frames from this reset are kept for writes().
    bench->clearSeen();
    DoResetStack(*window);
    EXPECT_TRUE(writes().empty());
    // Row 1 still shows code 3's name, so the page was not cleared either.
    EXPECT_EQ(name(1), BmiErrorCodeText(3));

    AccessLevel = 2;
    bench->clearSeen();
    DoResetStack(*window);
    const std::vector<Write> w = writes();
    // Forty writes: a code and a stamp for each of the 20 slots, each with value 0.
    ASSERT_EQ(w.size(), 40u);
    for (int k = 1; k <= 20; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(w[std::size_t(2 * k - 2)].handle, 296 + k); // in list order: code, stamp
        EXPECT_EQ(w[std::size_t(2 * k - 1)].handle, 595 + k);
        EXPECT_EQ(benchValue(std::uint16_t(296 + k)), 0);
        EXPECT_EQ(benchValue(std::uint16_t(595 + k)), 0);
        EXPECT_EQ(name(k), QString());
        EXPECT_EQ(date(k), QString());
        EXPECT_EQ(row(k)->text(kNameColumn), ErrorStackIndexLabel(k)); // the row texts stay
    }
    for (std::size_t i = 0; i < w.size(); ++i)
        EXPECT_EQ(w[i].value, 0) << i;
    // The pause after each row: from the answer that ends a row's write
    // (its read-back) to the next write (the clock counts whole ms).
    std::vector<std::int64_t> pauses;
    // Each write is measured from the latest answer of BMI 3 before it. The first write after
    // clearSeen has no earlier answer and is skipped, which leaves 39 pauses.
    std::int64_t lastAnswerUs = -1;
    for (const auto &s : bench->seen()) {
        if (s.source == bmisim::kBenchSource && s.frame.can_id == bmisim::kAnswerBase + kIndex)
            lastAnswerUs = s.atUs;
        else if (s.source != bmisim::kBenchSource && s.frame.can_id == bmisim::kRequestBase + kIndex &&
                 s.frame.can_dlc > 2 && lastAnswerUs >= 0)
            pauses.push_back(s.atUs - lastAnswerUs);
    }
    ASSERT_EQ(pauses.size(), 39u);
    for (std::size_t i = 0; i < pauses.size(); ++i)
        EXPECT_GE(pauses[i], 9000) << i;
    EXPECT_FALSE(CommBusy);
    // The main form is enabled again once the reset ends.
    EXPECT_TRUE(main->isEnabled());

    // A refused write is marked in its own row; the others go on.
    bench->update(kIndex, [](bmisim::SimBmi &b) { b.refusedWrites = {600}; });
    DoResetStack(*window);
    EXPECT_EQ(date(10), QStringLiteral("Reset errors failed")); // stamp of slot 5: the 10th row
    EXPECT_EQ(CellState(row(10)), ValueState::Error);
    // The row before keeps its cleared date, so the failure marks only its own row.
    EXPECT_EQ(date(9), QString());
}

// ---- Page send ------------------------------------------------------------------------------------

TEST_F(PageFilesBench, SendWritesLoadedValuesAndKeepsWhatItCannotWrite)
{
    // At level 1 with the service lock, 108, 105, 5 and 79 can be written, but 107 cannot.
    AccessLevel = 1;
    show(4); // PARAMETERS
    const QString file = dir.file(QStringLiteral("p.tvp"));
    // A page values file holds a header line and the page number. Then comes one line per value:
    // H, a four-digit handle, a space and a signed nine-digit value.
    ASSERT_TRUE(WriteTextFile(file, {QStringLiteral("TARVO MONITOR"), QStringLiteral("4"),
                                     QStringLiteral("H0108 +000000080"), QStringLiteral("H0105 +000000210"),
                                     QStringLiteral("H0107 +000000040"), QStringLiteral("H0005 +000000012"),
                                     QStringLiteral("H0079 +000000007")}));
    DoLoadPage(*window, file);
    // Rows are found by the same H-and-four-digit key that the file uses.
    const auto cell = [this](const char *key) { return window->RowByTag(QString::fromLatin1(key)); };
    const auto look = [&](const char *key) {
        const QTreeWidgetItem *r = cell(key);
        return std::make_tuple(CellState(r), r->foreground(kValueColumn).color(), r->font(kValueColumn).bold());
    };
    const QColor black(0, 0, 0), red(255, 0, 0), blue(0, 0, 255);
    using Look = std::tuple<ValueState, QColor, bool>;
    // A loaded, unsent value shows bold, blue and Pending; a written one turns plain, black and
    // Normal.
    const Look pending{ValueState::Pending, blue, true};
    const Look written{ValueState::Normal, black, false};
    for (const char *key : {"H0108", "H0105", "H0107", "H0005", "H0079"})
        EXPECT_EQ(look(key), pending) << key;
    ASSERT_TRUE(messages().isEmpty());

    // The lock refused: nothing is written, every row stays pending.
    bench->update(kIndex, [](bmisim::SimBmi &b) { b.refusedWrites = {105}; });
    bench->clearSeen();
    // A wrong lock answer stops the whole send: not even 108, which needs no lock, is written.
    answerLock(false);
    DoSendPage(*window);
    // locksShown counts the lock dialogs asked so far.
    EXPECT_EQ(locksShown, 1);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Wrong password!")});
    EXPECT_TRUE(writes().empty());
    for (const char *key : {"H0108", "H0105", "H0107", "H0005", "H0079"})
        EXPECT_EQ(look(key), pending) << key;

    // Unlocked, with 105 refused by the BMI: the refused write is marked, 107
    // needs level 2 and stays pending without a mark, the rest is written.
    dialogs->shown.clear();
    answerLock(true);
    DoSendPage(*window);
    EXPECT_EQ(locksShown, 2);
    EXPECT_TRUE(messages().isEmpty());
    // The refused write shows bold and red, with "[write error]" in place of the value.
    EXPECT_EQ(look("H0105"), Look(ValueState::WriteFailed, red, true));
    EXPECT_EQ(cell("H0105")->text(kValueColumn), QStringLiteral("[write error]"));
    EXPECT_EQ(look("H0107"), pending);
    for (const char *key : {"H0108", "H0005", "H0079"})
        EXPECT_EQ(look(key), written) << key;
    // 105 and 107 keep what the bench held (200 and 30); the others took the file's values.
    const std::map<int, std::int64_t> afterSecond{{108, 80}, {105, 200}, {107, 30}, {5, 12}, {79, 7}};
    for (const auto &[handle, value] : afterSecond)
        EXPECT_EQ(benchValue(std::uint16_t(handle)), value) << handle;
    EXPECT_TRUE(ConstantsChanged[3]); // 108 is one of the BMI's constants
    EXPECT_FALSE(ConstantsChanged[1]);

    // Sent again, accepted: only what was left is written, and no guarded row
    // is left to ask the lock for.
    bench->update(kIndex, [](bmisim::SimBmi &b) { b.refusedWrites.clear(); });
    bench->clearSeen();
    DoSendPage(*window);
    EXPECT_EQ(locksShown, 2);
    EXPECT_TRUE(messages().isEmpty());
    std::vector<int> handles;
    for (const Write &w : writes())
        handles.push_back(w.handle);
    // Only the row left from the refused write goes out.
    EXPECT_EQ(handles, std::vector<int>{105});
    EXPECT_EQ(benchValue(105), 210);
    for (const char *key : {"H0108", "H0105", "H0005", "H0079"})
        EXPECT_EQ(look(key), written) << key;
    EXPECT_EQ(look("H0107"), pending);
    // The written value shows, not the mark of the failed try.
    const BmiVarPtr var105 = window->SelectPageVars()->Item(QStringLiteral("H0105"));
    // The cell text is what the variable's own output gives for raw 210, and the tooltip shows the
    // raw value.
    EXPECT_EQ(cell("H0105")->text(kValueColumn), var105->BuildOutput(Fixed4(210)).value_or(QString()));
    EXPECT_EQ(cell("H0105")->toolTip(kValueColumn), QStringLiteral("RAW 210"));
    // Nothing went to the other BMI.
    for (const auto &f : bench->seen())
        EXPECT_FALSE(f.source != bmisim::kBenchSource && f.frame.can_id == bmisim::kRequestBase && f.frame.can_dlc > 2);
    EXPECT_FALSE(CommBusy);
    EXPECT_TRUE(main->isEnabled());
}

TEST_F(PageFilesBench, LoadRefusesFilesWithTheirMessages)
{
    AccessLevel = 1;
    show(4);
    // A header with a hyphen and page 9 both make an invalid file, and a page number that is not a
    // number is a load error. Page 3 names the page the file is for. A handle not on the page
    // (420) stops the load after 108 was already marked, and 105 after it is not loaded.
    struct Case {
        QStringList body;
        QString message;
        bool marks108; // the line before the failure stays marked
    } const cases[] = {
        {{QStringLiteral("TARVO-MONITOR"), QStringLiteral("4")}, QStringLiteral("Invalid page values file!"), false},
        {{QStringLiteral("TARVO MONITOR"), QStringLiteral("9")}, QStringLiteral("Invalid page values file!"), false},
        {{QStringLiteral("TARVO MONITOR"), QStringLiteral("four")},
         QStringLiteral("Error while loading the values list file!"), false},
        {{QStringLiteral("TARVO MONITOR"), QStringLiteral("3")},
         QStringLiteral("This file is only for page \n'Battery lifedata' !"), false},
        {{QStringLiteral("TARVO MONITOR"), QStringLiteral("4"), QStringLiteral("H0108 +000000070"),
          QStringLiteral("H0420 +000000001"), QStringLiteral("H0105 +000000001")},
         QStringLiteral("Error while loading the values list file!"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body.join(QLatin1Char('|')).toStdString());
        // Each case starts from freshly read rows, so a mark left by an earlier case cannot carry
        // over.
        window->DoUpdate(true);
        const QString file = dir.file(QStringLiteral("bad.tvp"));
        ASSERT_TRUE(WriteTextFile(file, c.body));
        dialogs->shown.clear();
        DoLoadPage(*window, file);
        EXPECT_EQ(messages(), QStringList{c.message});
        EXPECT_EQ(CellState(window->RowByTag(QStringLiteral("H0108"))),
                  c.marks108 ? ValueState::Pending : ValueState::Normal);
        EXPECT_EQ(CellState(window->RowByTag(QStringLiteral("H0105"))), ValueState::Normal);
    }
}

TEST_F(PageFilesBench, TheReportsSerialIsReadUnlessAnExchangeRuns)
{
    // BMI 3's serial bytes: 303 = 47 + 256.
    EXPECT_EQ(ReadReportSerial(*window), 303);
    EXPECT_FALSE(CommBusy);
    bench->clearSeen();
    // With an exchange marked as running, the read returns -1 at once, sends no frame and leaves
    // the flag set.
    CommBusy = true;
    EXPECT_EQ(ReadReportSerial(*window), -1);
    EXPECT_TRUE(CommBusy);
    EXPECT_TRUE(bench->seen().empty());
    CommBusy = false;
    // Only the low byte answers.
    bench->update(kIndex, [](bmisim::SimBmi &b) { b.variables.erase(374); });
    EXPECT_EQ(ReadReportSerial(*window), 47);
}

TEST_F(PageFilesBench, TheCapacityGoesInTwoBytesFromVersionFortySixOn)
{
    // A parameters page that carries the capacity.
    auto capacity = std::make_shared<clsBMIvar>();
    capacity->BMIvarHandle = 403;
    capacity->BMIvarName = QStringLiteral("Capacity fullcharged");
    capacity->BMIvarType = BmiTypeU8;
    capacity->BMIvarReadLevel = 0;
    capacity->BMIvarWriteLevel = 2;
    colParameters->Add(capacity, capacity->Key());

    // Version 46 reads and writes the capacity as two bytes. It shows 1852, and 300 = 1 * 256 + 44
    // goes out as 44 in 403 and 1 in 381. Version 45 shows 60 alone and writes 200 to 403, leaving
    // 381 at 7.
    struct Case {
        std::uint8_t sw;
        std::int64_t shownBefore; // the page's read: 403, with 381 as its high byte
        std::int64_t sent;
        std::int64_t low, high;
    } const cases[] = {
        {46, 60 + 7 * 256, 300, 44, 1},
        {45, 60, 200, 200, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.sw));
        // Both bytes are reset for each case, so each starts from 60 and 7.
        bench->setVariable(kIndex, 403, {bmisim::kTypeU8, 60, 0, 2});
        bench->setVariable(kIndex, 381, {bmisim::kTypeU8, 7, 0, 2});
        // The version is kept per bench index, and the page read that follows takes it into
        // account.
        BmiSwVersion[kIndex] = c.sw;
        show(4);
        QTreeWidgetItem *r = window->RowByTag(QStringLiteral("H0403"));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(CellRaw(r), Fixed4(c.shownBefore));
        const QString file = dir.file(QStringLiteral("c.tvp"));
        ASSERT_TRUE(WriteTextFile(file, {QStringLiteral("TARVO MONITOR"), QStringLiteral("4"),
                                         PageValueLine(403, c.sent)}));
        DoLoadPage(*window, file);
        ASSERT_EQ(CellState(r), ValueState::Pending);
        DoSendPage(*window);
        EXPECT_EQ(CellState(r), ValueState::Normal);
        EXPECT_EQ(benchValue(403), c.low);
        EXPECT_EQ(benchValue(381), c.high);
    }
    EXPECT_TRUE(messages().isEmpty());
}

// ---- Values outside their range ---------------------------------------------------------------------

TEST_F(PageFilesBench, ValuesOutsideTheirRangeAreNotLoadedAndNeverSent)
{
    // Level 2, so only the ranges can hold a row back.
    AccessLevel = 2;
    show(4);
    // 108 takes 0..95, 105 -200..500, 107 0..100 (and a byte), 79 1..10.
    const QString file = dir.file(QStringLiteral("r.tvp"));
    ASSERT_TRUE(WriteTextFile(file, {QStringLiteral("TARVO MONITOR"), QStringLiteral("4"),
                                     QStringLiteral("H0108 +000000080"), QStringLiteral("H0105 +000000600"),
                                     QStringLiteral("H0107 +000000300"), QStringLiteral("H0079 -000000005"),
                                     QStringLiteral("H0005 +000000012"), QStringLiteral("H0004 +00000001x")}));
    const auto cell = [this](const char *key) { return window->RowByTag(QString::fromLatin1(key)); };
    DoLoadPage(*window, file);
    // One message lists the refused rows; they keep what was read. A line
    // whose value is no number is named in a second one.
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("Values out of range, not loaded:\r\nH0105 = 600\r\n"
                                                      "H0107 = 300\r\nH0079 = -5"),
                                       QStringLiteral("Lines without a valid value, not loaded:\r\nH0004 +00000001x")}));
    // Refused rows keep the values read from the bench: 200, 30 and 4.
    const std::map<const char *, std::int64_t> kept{{"H0105", 200}, {"H0107", 30}, {"H0079", 4}};
    for (const auto &[key, value] : kept) {
        SCOPED_TRACE(key);
        EXPECT_EQ(CellState(cell(key)), ValueState::Normal);
        EXPECT_EQ(CellRaw(cell(key)), Fixed4(value));
    }
    EXPECT_EQ(CellState(cell("H0108")), ValueState::Pending);
    EXPECT_EQ(CellState(cell("H0005")), ValueState::Pending);

    bench->clearSeen();
    dialogs->shown.clear();
    DoSendPage(*window);
    std::vector<int> handles;
    for (const Write &w : writes())
        handles.push_back(w.handle);
    // Only the two in-range rows are written, in file order.
    EXPECT_EQ(handles, (std::vector<int>{108, 5}));
    const std::map<int, std::int64_t> onBench{{108, 80}, {105, 200}, {107, 30}, {79, 4}, {5, 12}};
    for (const auto &[handle, value] : onBench)
        EXPECT_EQ(benchValue(std::uint16_t(handle)), value) << handle;

    // A range that narrowed after the load: the send refuses the value and
    // marks it, and the row stays to be written.
    const QString again = dir.file(QStringLiteral("r2.tvp"));
    ASSERT_TRUE(WriteTextFile(again, {QStringLiteral("TARVO MONITOR"), QStringLiteral("4"),
                                      QStringLiteral("H0108 +000000090")}));
    DoLoadPage(*window, again);
    ASSERT_EQ(CellState(cell("H0108")), ValueState::Pending);
    // var108 is the definition the send checks, so lowering its upper bound to 85 puts the loaded
    // 90 out of range.
    const BmiVarPtr var108 = window->SelectPageVars()->Item(QStringLiteral("H0108"));
    var108->BMIvarUpperRange = 85;
    bench->clearSeen();
    DoSendPage(*window);
    // The refusal comes before any frame goes out and shows no message, only "[value out of
    // range]" in the row.
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(benchValue(108), 80);
    EXPECT_EQ(CellState(cell("H0108")), ValueState::WriteFailed);
    EXPECT_EQ(cell("H0108")->text(kValueColumn), QStringLiteral("[value out of range]"));
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_FALSE(CommBusy);
    EXPECT_TRUE(main->isEnabled());
}

TEST_F(PageFilesBench, AFailedReadKeepsALoadedValueForTheSend)
{
    AccessLevel = 2;
    show(4);
    const QString file = dir.file(QStringLiteral("p.tvp"));
    ASSERT_TRUE(WriteTextFile(file, {QStringLiteral("TARVO MONITOR"), QStringLiteral("4"),
                                     QStringLiteral("H0108 +000000070")}));
    DoLoadPage(*window, file);
    QTreeWidgetItem *r = window->RowByTag(QStringLiteral("H0108"));
    ASSERT_EQ(CellState(r), ValueState::Pending);
    // The loaded text is kept to compare with after the failed read.
    const QString loadedText = r->text(kValueColumn);

    // The Update fails on this row: the value stays, bold, the failure in its tooltip.
    bench->update(kIndex, [](bmisim::SimBmi &b) { b.variables[108].readLevel = 3; });
    window->DoUpdate(false);
    EXPECT_EQ(CellState(r), ValueState::Pending);
    EXPECT_EQ(r->text(kValueColumn), loadedText);
    EXPECT_TRUE(r->font(kValueColumn).bold());
    EXPECT_EQ(CellRaw(r), Fixed4(70));
    // The tooltip carries the error text of the denied read.
    EXPECT_EQ(r->toolTip(kValueColumn), BmiErrorText(BmiErrAccessDenied));
    bench->update(kIndex, [](bmisim::SimBmi &b) { b.variables[108].readLevel = 0; });

    // With the row readable again, the send writes the loaded 70 and the row turns Normal.
    DoSendPage(*window);
    EXPECT_EQ(benchValue(108), 70);
    EXPECT_EQ(CellState(r), ValueState::Normal);
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(PageFilesBench, AFailedErrorListSaveLeavesTheEarlierFileOfItsName)
{
    ASSERT_TRUE(window->DoUpdate(true));
    const QString path = AcqRootDir() + QStringLiteral("ERRLIST_5-3-2012_9-7-45.txt");
    clock->setNow(kSaveTime);
    window->cmdSave_Click();
    const QStringList first = ReadTextFile(path);
    ASSERT_GT(first.size(), 20);

    // Saved again within the same second, on a disk that takes nothing more.
    dialogs->shown.clear();
    // The same instant, so the second save targets the same file name.
    clock->setNow(kSaveTime);
    {
        // The limit stands in for a nearly full disk while this block runs; active() makes sure it
        // took hold before saving.
        FileSizeLimit full(16);
        ASSERT_TRUE(full.active());
        window->cmdSave_Click();
    }
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Cannot save error list!")});
    // The earlier file stays line for line as first saved.
    EXPECT_EQ(ReadTextFile(path), first);
}

TEST_F(PageFilesBench, TheReportsSerialReadHoldsTheWindowsLock)
{
    // The shown page: the last 20 errors, 40 rows. While the serial is read
    // a click on the first tab must not move the tab strip away from its rows.
    ASSERT_EQ(window->SelectedPageKey(), QStringLiteral("ERRORSTACK"));
    // Each answer of BMI 3 is delayed so the read lasts long enough for the timer to fire while it
    // waits.
    bench->setAnswerDelay(kIndex, 20);
    int busyTicks = 0;
    int unlockedTicks = 0;
    bool clicked = false;
    QTimer watch;
    // Interval 0 fires on each pass of the event loop, which runs while the read waits.
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!CommBusy)
            return;
        ++busyTicks;
        // Any tick during the exchange with the tab strip or the main form enabled counts as
        // unlocked.
        if (window->tabPagine->isEnabled() || main->isEnabled())
            ++unlockedTicks;
        if (!clicked) {
            clicked = true;
            // One click on the centre of the first tab while the read runs.
            QTest::mouseClick(window->tabPagine, Qt::LeftButton, {}, window->tabPagine->tabRect(0).center());
        }
    });
    watch.start();
    EXPECT_EQ(ReadReportSerial(*window), 303);
    watch.stop();
    bench->setAnswerDelay(kIndex, 0);
    EXPECT_GT(busyTicks, 0);
    // Neither control was enabled while the exchange ran, and the click changed no page.
    EXPECT_EQ(unlockedTicks, 0);
    EXPECT_EQ(window->SelectedPageKey(), QStringLiteral("ERRORSTACK"));
    EXPECT_EQ(window->lstvwValori->topLevelItemCount(), 40);
    // Both are enabled again once the read is over.
    EXPECT_TRUE(window->tabPagine->isEnabled());
    EXPECT_TRUE(main->isEnabled());
    EXPECT_FALSE(CommBusy);
}

} // namespace
} // namespace tarvo::test
