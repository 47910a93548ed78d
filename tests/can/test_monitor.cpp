// The CAN monitor window: row texts, logging rules, freezing, clearing, the
// 5000-row limit, the hidden access code and the printout.
#include "can/canmonitor.h"

#include "common/testsupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <ostream>

using namespace tarvo;
using tarvo::test::ScopedClock;
using tarvo::test::ScopedDialogs;

namespace {

// "dd/mm/yyyy hh:nn:ss,HH  " in front of every logged line.
constexpr int kStampLength = 24;

// Drops the 24-character stamp, so "12/05/2012 10:11:12,34  CAN_TX: a" becomes "CAN_TX: a": ten
// for the date, one space, eleven for the time with hundredths, then two spaces.
QString lineOf(const QString &row) { return row.mid(kStampLength); }

// Applies lineOf to every row and keeps the order, so newest-first checks compare only the logged
// text and not the clock.
QStringList linesOf(const QStringList &rows)
{
    QStringList out;
    for (const QString &r : rows)
        out << lineOf(r);
    return out;
}

// ---- Row texts -------------------------------------------------------------

struct StampCase {
    // The time on the fixed date 12/05/2012; expected is the stamp alone, without the two spaces
    // that MonitorRowText puts after it.
    int hour, minute, second, msec;
    const char *expected;
};

// Gives gtest a readable name for a failing case, printed as hour:minute:second.msec.
std::ostream &operator<<(std::ostream &os, const StampCase &c)
{
    return os << c.hour << ':' << c.minute << ':' << c.second << '.' << c.msec;
}

class RowStamp : public ::testing::TestWithParam<StampCase> {};

// MonitorRowText must join the stamp, two spaces and the text unchanged; only the hundredths field
// differs between the cases.
TEST_P(RowStamp, DateTimeAndHundredths)
{
    const StampCase c = GetParam();
    const QDateTime when(QDate(2012, 5, 12), QTime(c.hour, c.minute, c.second, c.msec));
    EXPECT_EQ(MonitorRowText(when, QStringLiteral("CAN_TX: ID=0X520 LEN=1, DATA=0X1 ")),
              QString::fromLatin1(c.expected) + QStringLiteral("  CAN_TX: ID=0X520 LEN=1, DATA=0X1 "));
}

// The cases pin the hundredths as milliseconds rounded to the nearest hundredth, with a half
// rounding up: 4 ms gives 00 and 5 ms gives 01. The value is capped at 99 so the seconds never
// carry, so 995 and 999 stay at 99.
INSTANTIATE_TEST_SUITE_P(
    Monitor, RowStamp,
    ::testing::Values(StampCase{10, 11, 12, 340, "12/05/2012 10:11:12,34"},
                      StampCase{10, 11, 12, 0, "12/05/2012 10:11:12,00"},
                      StampCase{10, 11, 12, 4, "12/05/2012 10:11:12,00"},
                      StampCase{10, 11, 12, 5, "12/05/2012 10:11:12,01"},
                      StampCase{10, 11, 12, 984, "12/05/2012 10:11:12,98"},
                      StampCase{10, 11, 12, 985, "12/05/2012 10:11:12,99"},
                      // Never "100": the rest of the second stays at 99.
                      StampCase{10, 11, 12, 995, "12/05/2012 10:11:12,99"},
                      StampCase{10, 11, 12, 999, "12/05/2012 10:11:12,99"},
                      StampCase{23, 59, 59, 999, "12/05/2012 23:59:59,99"},
                      StampCase{0, 0, 0, 0, "12/05/2012 00:00:00,00"}));

// ---- The window ------------------------------------------------------------

class MonitorTest : public ::testing::Test {
protected:
    // The wall clock is fixed at 10:11:12.000 and the manual millisecond counter starts at 0, so
    // stamps are exact. The main-window size of 12000 by 9000 is in units of 1/1440 inch, as the
    // placement test converts it. The window is shown because a hidden monitor drops lines.
    void SetUp() override
    {
        m_clock->wallClock = QDateTime(QDate(2012, 5, 12), QTime(10, 11, 12));
        m_clock->ms = 0;
        SetCanMonitorPlacementSource([] { return QSize(12000, 9000); });
        mon.show();
    }
    // Removes the placement source so this lambda does not outlive the fixture.
    void TearDown() override { SetCanMonitorPlacementSource(nullptr); }

    // Log only queues rows, so the queue is drained into the list before it is read.
    QStringList shownLines()
    {
        mon.flushRows();
        return linesOf(mon.rows());
    }

    // Declared before mon, so the clock seam is installed before the window is built and removed
    // only after the window is destroyed.
    ScopedClock m_clock;
    frmCANmonitor mon;
};

// The ampersands mark each control's keyboard accelerator letter.
TEST_F(MonitorTest, WindowTexts)
{
    EXPECT_EQ(mon.windowTitle(), QStringLiteral(" CAN monitor"));
    EXPECT_EQ(mon.chkFreeze->text(), QStringLiteral("&Freeze"));
    EXPECT_EQ(mon.cmdClear->text(), QStringLiteral("&Clear"));
    EXPECT_EQ(mon.cmdHide->text(), QStringLiteral("&Hide"));
    EXPECT_EQ(mon.cmdPrint->text(), QStringLiteral("&Print"));
    EXPECT_EQ(mon.lstMsg->toolTip(),
              QStringLiteral("shows the CAN/BMI last 5000 messages, starting on the top from the most recent"));
    EXPECT_EQ(mon.lstMsg->font().family(), QStringLiteral("Courier New"));
    EXPECT_TRUE(mon.lstMsg->font().fixedPitch());
}

// Each row is stamped when Log is called, not when it is flushed. 340 ms gives 10:11:12,34, and
// 1995 ms gives 13.995 s, whose hundredths are capped to 10:11:13,99. The newest row lands at
// index 0 and is the selected one.
TEST_F(MonitorTest, RowsCarryTheirOwnTimeNewestFirstAndSelected)
{
    m_clock->ms = 340;
    mon.Log(QStringLiteral("CAN_TX: ID=0X520 LEN=3, DATA=0X1 0 0X1F "));
    m_clock->ms = 1995;
    mon.Log(QStringLiteral("CAN_RX: ID=0X530 LEN=2, DATA=0XCF 0X1 "));
    mon.flushRows();

    EXPECT_EQ(mon.rows(), (QStringList{QStringLiteral("12/05/2012 10:11:13,99  CAN_RX: ID=0X530 LEN=2, DATA=0XCF 0X1 "),
                                       QStringLiteral("12/05/2012 10:11:12,34  CAN_TX: ID=0X520 LEN=3, DATA=0X1 0 0X1F ")}));
    EXPECT_EQ(mon.lstMsg->currentRow(), 0);
}

// rowsNewestFirst holds the expected rows with their stamps removed, in list order.
struct SplitCase {
    const char *text;
    std::vector<const char *> rowsNewestFirst;
};

std::ostream &operator<<(std::ostream &os, const SplitCase &c) { return os << '"' << c.text << '"'; }

class MonitorSplit : public MonitorTest, public ::testing::WithParamInterface<SplitCase> {};

// One Log call may yield several rows, one per CR LF-ended piece.
TEST_P(MonitorSplit, LinesOfOneText)
{
    const SplitCase c = GetParam();
    mon.Log(QString::fromLatin1(c.text));
    QStringList expected;
    for (const char *r : c.rowsNewestFirst)
        expected << QString::fromLatin1(r);
    EXPECT_EQ(shownLines(), expected);
}

// Text is split at CR LF, and the first piece's CAN_RX: or CAN_TX: tag is put in front of every
// piece. Text after the last CR LF is dropped, and a CR LF at the very start keeps the whole text
// as one row.
INSTANTIATE_TEST_SUITE_P(
    Monitor, MonitorSplit,
    ::testing::Values(
        SplitCase{"CAN_RX: first\r\nsecond\r\n", {"CAN_RX: second", "CAN_RX: first"}},
        // The tag is taken off wherever it stands and put back once.
        SplitCase{"CAN_TX: one\r\nCAN_TX: two\r\n", {"CAN_TX: two", "CAN_TX: one"}},
        // Without a final CR LF the last piece is lost.
        SplitCase{"CAN_RX: first\r\nsecond", {"CAN_RX: first"}},
        // A CR LF at the very start: one row, CR LF and all.
        SplitCase{"\r\nCAN_RX: only", {"\r\nCAN_RX: only"}},
        SplitCase{"CAN_TX: ID=0X520 LEN=1, DATA=0X1 ", {"CAN_TX: ID=0X520 LEN=1, DATA=0X1 "}},
        // Gateway long message: one row per record, as the link wrote them.
        SplitCase{"CAN_TX: ID=0X520 LEN=1, DATA=0X7 \r\nID=0X500 LEN=2 DATA=(HIDDEN)\r\n",
                  {"CAN_TX: ID=0X500 LEN=2 DATA=(HIDDEN)", "CAN_TX: ID=0X520 LEN=1, DATA=0X7 "}}));

// While hidden or frozen, logged lines are discarded rather than queued, so they never appear
// after showing or unfreezing.
TEST_F(MonitorTest, HiddenOrFrozenLeavesNoTrace)
{
    EXPECT_TRUE(mon.monitorWantsLines());

    mon.cmdHide->click();
    EXPECT_FALSE(mon.isVisible());
    EXPECT_FALSE(mon.monitorWantsLines());
    mon.Log(QStringLiteral("CAN_TX: while hidden"));
    mon.show();
    EXPECT_TRUE(shownLines().isEmpty());

    mon.chkFreeze->setChecked(true);
    EXPECT_FALSE(mon.monitorWantsLines());
    mon.Log(QStringLiteral("CAN_TX: while frozen"));
    mon.chkFreeze->setChecked(false);
    EXPECT_TRUE(shownLines().isEmpty());

    mon.Log(QStringLiteral("CAN_TX: shown"));
    EXPECT_EQ(shownLines(), QStringList{QStringLiteral("CAN_TX: shown")});
}

// rows() is read here without flushRows, so lines logged before freezing or hiding must already
// count as shown.
TEST_F(MonitorTest, LinesTakenBeforeFreezeOrHideStay)
{
    mon.Log(QStringLiteral("CAN_TX: a"));
    mon.Log(QStringLiteral("CAN_TX: b"));
    mon.chkFreeze->setChecked(true);
    EXPECT_EQ(linesOf(mon.rows()), (QStringList{QStringLiteral("CAN_TX: b"), QStringLiteral("CAN_TX: a")}));

    mon.chkFreeze->setChecked(false);
    mon.Log(QStringLiteral("CAN_TX: c"));
    mon.cmdHide->click();
    mon.show();
    EXPECT_EQ(linesOf(mon.rows()),
              (QStringList{QStringLiteral("CAN_TX: c"), QStringLiteral("CAN_TX: b"), QStringLiteral("CAN_TX: a")}));
}

// Logging only fills a queue that the event loop drains. The loop polls for up to 3 s in 20 ms
// slices with 5 ms sleeps, so the test fails instead of hanging if the batch never arrives.
TEST_F(MonitorTest, RowsArriveInBatchesWhenEventsRun)
{
    for (int i = 0; i < 3; ++i)
        mon.Log(QStringLiteral("CAN_RX: %1").arg(i));
    // Logging itself does not touch the list.
    EXPECT_EQ(mon.lstMsg->count(), 0);

    QElapsedTimer t;
    t.start();
    while (mon.lstMsg->count() < 3 && t.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    EXPECT_EQ(linesOf(mon.rows()),
              (QStringList{QStringLiteral("CAN_RX: 2"), QStringLiteral("CAN_RX: 1"), QStringLiteral("CAN_RX: 0")}));
}

// Clear must drop both the rows already in the list and the queued one; the flush after it brings
// nothing back.
TEST_F(MonitorTest, ClearEmptiesListAndQueue)
{
    mon.Log(QStringLiteral("CAN_TX: shown"));
    mon.flushRows();
    mon.Log(QStringLiteral("CAN_TX: queued"));
    mon.cmdClear->click();
    EXPECT_EQ(mon.lstMsg->count(), 0);
    EXPECT_TRUE(shownLines().isEmpty());
    mon.Log(QStringLiteral("CAN_TX: after"));
    EXPECT_EQ(shownLines(), QStringList{QStringLiteral("CAN_TX: after")});
}

// The limit is checked before each row is added and fires only once the list already holds more
// than 5000 rows. That is why 5001 rows can be shown, and the 5002nd replaces them all.
TEST_F(MonitorTest, ListStartsAfreshPastFiveThousandRows)
{
    for (int i = 1; i <= 5001; ++i)
        mon.Log(QStringLiteral("CAN_RX: %1").arg(i));
    mon.flushRows();
    ASSERT_EQ(mon.lstMsg->count(), 5001);
    EXPECT_EQ(lineOf(mon.rows().front()), QStringLiteral("CAN_RX: 5001"));
    EXPECT_EQ(lineOf(mon.rows().back()), QStringLiteral("CAN_RX: 1"));

    // With 5001 rows the next row first clears the list, then shows alone.
    mon.Log(QStringLiteral("CAN_RX: next"));
    EXPECT_EQ(shownLines(), QStringList{QStringLiteral("CAN_RX: next")});
}

TEST_F(MonitorTest, FiveThousandRowRuleHoldsWithinOneBatch)
{
    mon.Log(QStringLiteral("CAN_RX: old"));
    mon.flushRows();
    // 1 row shown + 5000 queued = 5001; the next two clear and restart.
    for (int i = 1; i <= 5002; ++i)
        mon.Log(QStringLiteral("CAN_RX: %1").arg(i));
    // The rule is applied row by row inside one flush: row 5001 clears the list and 5002 joins it,
    // giving two rows.
    EXPECT_EQ(shownLines(), (QStringList{QStringLiteral("CAN_RX: 5002"), QStringLiteral("CAN_RX: 5001")}));

    // Exactly 5001 rows after a batch: no clearing.
    mon.cmdClear->click();
    // After Clear the list is empty, so 5001 queued rows fill it without any row ever finding more
    // than 5000 already there.
    for (int i = 1; i <= 5001; ++i)
        mon.Log(QStringLiteral("CAN_RX: %1").arg(i));
    EXPECT_EQ(shownLines().size(), 5001);
}

TEST_F(MonitorTest, LinesAreShownAsTheLinkFormattedThem)
{
    // The link has masked the access code already; its mark stays as it is.
    mon.Log(QStringLiteral("CAN_TX: ID=0X500 LEN=8 DATA=(HIDDEN)"));
    mon.Log(QStringLiteral("CAN_RX: ID=0X510 LEN=2, DATA=0X1 0X2 "));
    const QStringList lines = shownLines();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("CAN_RX: ID=0X510 LEN=2, DATA=0X1 0X2 "),
                                  QStringLiteral("CAN_TX: ID=0X500 LEN=8 DATA=(HIDDEN)")}));
}

// A fresh window is needed because the fixture's mon was already shown in SetUp and has used its
// one-time placement. The measures are in 1/1440 inch: 60 in from the left and top, the main width
// less 120, and half of the main height 9000. At 96 dpi the width is 11880 × 96 / 1440 = 792 px. A
// later show keeps whatever position and size the user set.
TEST_F(MonitorTest, FirstShowingPlacesOverTheMainWindowOnce)
{
    frmCANmonitor fresh;
    fresh.show();
    const double px = fresh.logicalDpiX() / 1440.0;
    const double py = fresh.logicalDpiY() / 1440.0;
    EXPECT_NEAR(fresh.x(), 60 * px, 1.0);
    EXPECT_NEAR(fresh.y(), 60 * py, 1.0);
    EXPECT_NEAR(fresh.width(), (12000 - 120) * px, 1.0);
    EXPECT_NEAR(fresh.height(), 4500 * py, 1.0);

    fresh.hide();
    fresh.move(200, 150);
    fresh.resize(500, 300);
    fresh.show();
    EXPECT_EQ(fresh.pos(), QPoint(200, 150));
    EXPECT_EQ(fresh.size(), QSize(500, 300));
}

TEST_F(MonitorTest, LayoutKeepsControlsApartInsideTheWindow)
{
    // The 400x120 size checks that a cramped window still holds every control. The controls run
    // left to right as freeze, print, clear, hide, with the list above the buttons and print and
    // hide on one top line.
    for (const QSize size : {QSize(900, 500), QSize(400, 120), QSize(1600, 900)}) {
        mon.resize(size);
        const QRect inside = mon.rect();
        const QRect list = mon.lstMsg->geometry();
        const QRect print = mon.cmdPrint->geometry();
        const QRect clear = mon.cmdClear->geometry();
        const QRect hide = mon.cmdHide->geometry();
        const QRect freeze = mon.chkFreeze->geometry();
        for (const QRect &r : {list, print, clear, hide, freeze})
            EXPECT_TRUE(inside.contains(r)) << size.width() << 'x' << size.height();
        EXPECT_LT(print.right(), clear.left());
        EXPECT_LT(clear.right(), hide.left());
        EXPECT_LT(freeze.right(), print.left());
        EXPECT_LT(list.bottom(), hide.top());
        EXPECT_EQ(print.top(), hide.top());
    }
}

// ---- Printing --------------------------------------------------------------

class MonitorPrintTest : public MonitorTest {
protected:
    // Lets the "user" confirm the print dialog, printing into a PDF file with
    // the given number of copies; records the copies the dialog started with.
    void acceptToPdf(const QString &file, int copies)
    {
        // ScriptedDialogs::execDialog hands every dialog here; any dialog that is not a print
        // dialog gets 0. The copy count is read before it is changed, so startCopies shows what
        // the monitor preset.
        m_dialogs->onDialog = [this, file, copies](QDialog &d) {
            auto *pd = dynamic_cast<QPrintDialog *>(&d);
            if (!pd)
                return 0;
            startCopies = pd->printer()->copyCount();
            pd->printer()->setOutputFormat(QPrinter::PdfFormat);
            pd->printer()->setOutputFileName(file);
            pd->printer()->setCopyCount(copies);
            return int(QDialog::Accepted);
        };
    }

    // Gives an empty array when the file cannot be opened, so an isEmpty check catches a missing
    // printout.
    static QByteArray readAll(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Counts page objects; the lookahead skips the /Pages tree node. Latin-1 decoding maps each
    // byte to one character, so binary streams cannot break the scan.
    static int pageCount(const QByteArray &pdf)
    {
        static const QRegularExpression page(QStringLiteral(R"(/Type\s*/Page(?![a-zA-Z]))"));
        int n = 0;
        for (auto it = page.globalMatch(QString::fromLatin1(pdf)); it.hasNext(); it.next())
            ++n;
        return n;
    }
    // The header has four lines: 111 asterisks, the title padded to 55 + 20 + 53 = 128 characters,
    // 111 asterisks again and a blank line. Printed rows therefore start at index 4.
    static QStringList header()
    {
        return {QString(111, QLatin1Char('*')),
                QString(55, QLatin1Char(' ')) + QStringLiteral("CAN MONITOR MESSAGES") + QString(53, QLatin1Char(' ')),
                QString(111, QLatin1Char('*')), QString()};
    }

    ScopedDialogs m_dialogs;
    QTemporaryDir m_dir;
    // Stays -1 until a print dialog reaches acceptToPdf's handler.
    int startCopies = -1;
};

// A rejected dialog prints nothing and leaves the selection on row 0.
TEST_F(MonitorPrintTest, CancelPrintsNothing)
{
    mon.Log(QStringLiteral("CAN_TX: a"));
    mon.flushRows();
    m_dialogs->onDialog = [](QDialog &) { return int(QDialog::Rejected); };
    mon.cmdPrint->click();
    EXPECT_TRUE(mon.lastPrintout().isEmpty());
    EXPECT_EQ(mon.lstMsg->currentRow(), 0);
}

// The printout is the header followed by the rows exactly as listed, with stamps, and the mark the
// link wrote is printed unchanged. Two rows fit on one page.
TEST_F(MonitorPrintTest, PrintsAllRowsNewestFirstToTheChosenPrinterWithoutTheAccessCode)
{
    mon.Log(QStringLiteral("CAN_TX: ID=0X500 LEN=8 DATA=(HIDDEN)"));
    mon.Log(QStringLiteral("CAN_RX: ID=0X510 LEN=2, DATA=0X1 0X2 "));
    mon.flushRows();
    const QStringList rows = mon.rows();

    const QString file = m_dir.filePath(QStringLiteral("monitor.pdf"));
    acceptToPdf(file, 1);
    mon.cmdPrint->click();

    EXPECT_EQ(startCopies, 1);
    EXPECT_EQ(mon.lastPrintout(), header() + rows);
    const QString printed = mon.lastPrintout().join(QLatin1Char('\n'));
    EXPECT_TRUE(printed.contains(QStringLiteral("DATA=(HIDDEN)")));

    const QByteArray pdf = readAll(file);
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_EQ(pageCount(pdf), 1);
    // The selection ends on the last row printed.
    EXPECT_EQ(mon.lstMsg->currentRow(), 1);
}

// Printing runs from the selected row to the oldest: row 2 holds "CAN_RX: 2", so rows 2 and 3 are
// printed and the selection ends on row 3.
TEST_F(MonitorPrintTest, PrintStartsAtTheSelectedRow)
{
    for (int i = 1; i <= 4; ++i)
        mon.Log(QStringLiteral("CAN_RX: %1").arg(i));
    mon.flushRows();
    mon.lstMsg->setCurrentRow(2);

    acceptToPdf(m_dir.filePath(QStringLiteral("selected.pdf")), 1);
    mon.cmdPrint->click();
    EXPECT_EQ(linesOf(mon.lastPrintout().mid(4)), (QStringList{QStringLiteral("CAN_RX: 2"), QStringLiteral("CAN_RX: 1")}));
    EXPECT_EQ(mon.lstMsg->currentRow(), 3);
}

// Even an empty list yields a printed header and a non-empty PDF file.
TEST_F(MonitorPrintTest, EmptyListPrintsTheHeaderOnly)
{
    acceptToPdf(m_dir.filePath(QStringLiteral("empty.pdf")), 1);
    mon.cmdPrint->click();
    EXPECT_EQ(mon.lastPrintout(), header());
    EXPECT_EQ(header()[1].size(), 128);
    EXPECT_FALSE(readAll(m_dir.filePath(QStringLiteral("empty.pdf"))).isEmpty());
}

// 300 rows need more than one page. The selection is put back on row 0 because the first print
// left it on the last row. Each copy appears as its own pages in the PDF, so three copies triple
// the page count.
TEST_F(MonitorPrintTest, CopiesAndPagesOfALongList)
{
    for (int i = 0; i < 300; ++i)
        mon.Log(QStringLiteral("CAN_RX: ID=0X530 LEN=8, DATA=0X1 0X2 0X3 0X4 0X5 0X6 0X7 %1 ").arg(i));
    mon.flushRows();

    const QString one = m_dir.filePath(QStringLiteral("one.pdf"));
    acceptToPdf(one, 1);
    mon.cmdPrint->click();
    const int pages = pageCount(readAll(one));
    EXPECT_GT(pages, 1);

    const QString three = m_dir.filePath(QStringLiteral("three.pdf"));
    mon.lstMsg->setCurrentRow(0);
    acceptToPdf(three, 3);
    mon.cmdPrint->click();
    EXPECT_EQ(startCopies, 1);
    EXPECT_EQ(pageCount(readAll(three)), 3 * pages);
}

} // namespace
