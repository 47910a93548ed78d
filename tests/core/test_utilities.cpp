#include "core/eventlog.h"
#include "core/utilities.h"

#include "common/testsupport.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

using namespace tarvo;

TEST(Utilities, HexTexts)
{
    EXPECT_EQ(Hex2(5), QStringLiteral("05"));
    EXPECT_EQ(Hex2(255), QStringLiteral("FF"));
    EXPECT_EQ(Hex4(255), QStringLiteral("00FF"));
    EXPECT_EQ(Hex4(0x12345), QStringLiteral("2345"));
    EXPECT_EQ(Hex4(-1), QStringLiteral("FFFF"));
    EXPECT_EQ(Hex8(*Fixed4::fromDouble(255.9)), QStringLiteral("000000FF"));
    EXPECT_EQ(Hex8(Fixed4(-1)), QStringLiteral("FFFFFFFF"));
    EXPECT_EQ(Hex8(Fixed4(std::int64_t(4294967295LL))), QStringLiteral("FFFFFFFF"));
    EXPECT_FALSE(Hex8(Fixed4(std::int64_t(4294967296LL))).has_value());
    EXPECT_FALSE(Hex8(Fixed4(std::int64_t(-2147483649LL))).has_value());
}

TEST(Utilities, Bits)
{
    EXPECT_TRUE(IsBitSet(15, -32768));
    EXPECT_FALSE(IsBitSet(16, -1));
    EXPECT_FALSE(IsBitSet(-1, -1));
    std::uint16_t v = 0;
    SetBit(3, v);
    EXPECT_EQ(v, 8);
    SetBit(16, v);
    EXPECT_EQ(v, 8);
    std::uint16_t mask = 77;
    BitMask(20, mask);
    EXPECT_EQ(mask, 77);
    BitMask(15, mask);
    EXPECT_EQ(mask, 0x8000);
    EXPECT_EQ(MaxInteger(3, -4), 3);
    EXPECT_EQ(MaxInteger(-4, 3), 3);
}

TEST(Utilities, ClockAndTimeouts)
{
    test::ScopedClock clock;
    clock->ms = 5000;
    EXPECT_EQ(ElapsedMs(true), 0);
    clock->ms += 250;
    const std::int64_t t = ElapsedMs();
    EXPECT_EQ(t, 250);
    clock->ms += 100;
    EXPECT_FALSE(TimeoutElapsed(t, 100)); // exactly 100 ms later
    clock->ms += 1;
    EXPECT_TRUE(TimeoutElapsed(t, 100));
}

TEST(Utilities, WaitsRunEventsAndLastTheirLength)
{
    test::ScopedClock clock;
    clock->eventPasses = 0;
    WaitMs(0);
    WaitMs(-5);
    EXPECT_EQ(clock->eventPasses, 0); // zero or negative returns at once
    const std::int64_t before = ElapsedMs();
    WaitMs(120);
    EXPECT_GE(ElapsedMs() - before, 120);
    EXPECT_GT(clock->eventPasses, 0);

    QProgressBar bar;
    bar.setRange(0, 3000);
    WaitWithProgress(3000, &bar);
    EXPECT_EQ(bar.value(), 3000);
    SetProgressValue(5000, &bar); // out of range: nothing changes
    EXPECT_EQ(bar.value(), 3000);
    SetProgressValue(10, &bar);
    EXPECT_EQ(bar.value(), 10);
}

namespace {
// Processor time of the process (user and system), in milliseconds.
double processCpuMs()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}
} // namespace

TEST(Utilities, RealWaitBlocksWithoutSpinning)
{
    // With the real clock the waits let a timer fire inside them, wake on
    // their descriptor, and cost a small part of their time in processor
    // time: a wait that spins costs about 90 %.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    bool fired = false;
    QTimer::singleShot(50, [&] { fired = true; });
    const std::int64_t start = ElapsedMs();
    const double cpuStart = processCpuMs();
    WaitMs(1000);
    const std::int64_t deadline = ElapsedMs() + 1000;
    while (ElapsedMs() < deadline)
        ClockSeam().processEventsFor(50, pipeFds[0]); // an idle descriptor
    const double cpu = processCpuMs() - cpuStart;
    const std::int64_t wall = ElapsedMs() - start;
    EXPECT_TRUE(fired);
    EXPECT_GE(wall, 2000);
    EXPECT_LT(cpu, 0.2 * double(wall));

    // A byte on the descriptor ends the wait long before its time.
    QTimer::singleShot(100, [&] { ASSERT_EQ(::write(pipeFds[1], "x", 1), 1); });
    const std::int64_t woken = ElapsedMs();
    ClockSeam().processEventsFor(3000, pipeFds[0]);
    ClockSeam().processEventsFor(3000, pipeFds[0]);
    EXPECT_LT(ElapsedMs() - woken, 2000);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

TEST(Utilities, FilesAndFoldersAreTakenLiterally)
{
    test::TempProgramDir dir;
    QFile f(dir.file(QStringLiteral("a.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(FileExists(dir.file(QStringLiteral("a.txt"))));
    EXPECT_FALSE(FileExists(dir.file(QStringLiteral("*.txt")))); // no wild cards
    EXPECT_FALSE(FileExists(dir.path()));
    EXPECT_TRUE(DirExists(dir.path()));
    EXPECT_TRUE(DirExists(dir.path() + QLatin1Char('/')));
    EXPECT_TRUE(DirExists(dir.file(QStringLiteral("a.txt"))));
    EXPECT_FALSE(DirExists(QStringLiteral("/no/such/folder")));
    Fixed4 freeMb, totalMb;
    GetDiskSpaceMB(dir.path(), freeMb, totalMb);
    EXPECT_GT(totalMb, Fixed4(0));
    GetDiskSpaceMB(QStringLiteral("/no/such/folder"), freeMb, totalMb);
    EXPECT_EQ(freeMb, Fixed4(0));
    EXPECT_EQ(totalMb, Fixed4(0));
    EXPECT_EQ(AcqRootDir(), dir.path() + QStringLiteral("/TARVOcquisitionDir/"));
}

TEST(Utilities, ScrambleTextIsStableAndReversible)
{
    const QString clear = QStringLiteral("abcdefg");
    const QString s = ScrambleText(clear);
    EXPECT_EQ(s.size(), 8);
    EXPECT_EQ(ScrambleText(clear), s); // the same in every run
    EXPECT_NE(s, clear + QLatin1Char('\r'));
    // Texts of one length share the stream, so the XOR of two results is the
    // XOR of the inputs read backwards (an odd text ends in the CR it gets).
    const struct {
        const char *a, *b;
    } pairs[] = {{"abcd", "wxyz"}, {"Tarvo1", "batter"}, {"abc", "xyz"}};
    for (const auto &p : pairs) {
        QByteArray a(p.a), b(p.b);
        if (a.size() % 2 == 1) {
            a += '\r';
            b += '\r';
        }
        const QString sa = ScrambleText(QString::fromLatin1(p.a)), sb = ScrambleText(QString::fromLatin1(p.b));
        ASSERT_EQ(sa.size(), a.size());
        for (qsizetype i = 0; i < a.size(); ++i)
            EXPECT_EQ(sa[i].unicode() ^ sb[i].unicode(), a[a.size() - 1 - i] ^ b[b.size() - 1 - i]) << p.a << " " << i;
    }
    // The stored text yields the database password in every build: the
    // stream is pinned (mt19937 is the same on every standard library).
    EXPECT_EQ(ScrambleText(QStringLiteral("abcdef")).toLatin1().toHex(), QByteArray("d84f3a247859"));
}

TEST(Utilities, EscIsSeenThroughTheKeyFilter)
{
    InstallKeyStateFilter();
    QLineEdit edit;
    edit.show();
    EXPECT_FALSE(EscPressed());
    QTest::keyPress(&edit, Qt::Key_Escape);
    EXPECT_TRUE(EscPressed());
    QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(&edit, &repeat); // auto-repeat release is ignored
    EXPECT_TRUE(EscPressed());
    QTest::keyRelease(&edit, Qt::Key_Escape);
    EXPECT_FALSE(EscPressed());
}

TEST(UserEventsLog, RotatesOneGenerationAndAppends)
{
    test::TempProgramDir dir;
    test::ScopedClock clock;
    test::ScopedLocale locale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    clock->wallClock = QDateTime(QDate(2026, 3, 4), QTime(7, 8, 9));
    clock->ms = 0;
    OpenUserEventsLog();
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("UserEvents_bak.log"))));
    LogUserEvent(QStringLiteral("first run"));
    LogUserEvent(QString());
    const QStringList first = ReadTextFile(dir.file(QStringLiteral("UserEvents.log")));
    ASSERT_EQ(first.size(), 5);
    EXPECT_EQ(first[0], QStringLiteral("---- User Events Log File"));
    EXPECT_EQ(first[1], QStringLiteral("---- 04/03/2026")); // the injected clock's date, short format
    EXPECT_EQ(first[2], QString());
    EXPECT_EQ(first[3], QStringLiteral("07:08:09 first run"));
    EXPECT_EQ(first[4], QStringLiteral("07:08:09 "));

    OpenUserEventsLog();
    LogUserEvent(QStringLiteral("second run"));
    OpenUserEventsLog();
    const QStringList bak = ReadTextFile(dir.file(QStringLiteral("UserEvents_bak.log")));
    ASSERT_EQ(bak.size(), 4);
    EXPECT_EQ(bak[3], QStringLiteral("07:08:09 second run")); // the run before is dropped
    EXPECT_EQ(ReadTextFile(dir.file(QStringLiteral("UserEvents.log"))).size(), 3);
}

TEST(UserEventsLog, RotationErrorsNeverStopTheNewLog)
{
    // A backup that cannot be deleted (a non-empty folder of that name) makes
    // the delete and the rename fail; the new run goes on at the end of the
    // old log, header and all, and no old line is lost.
    test::TempProgramDir dir;
    test::ScopedClock clock;
    test::ScopedLocale locale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    clock->wallClock = QDateTime(QDate(2026, 3, 4), QTime(7, 8, 9));
    clock->ms = 0;
    QDir(dir.path()).mkpath(QStringLiteral("UserEvents_bak.log/held"));
    LogUserEvent(QStringLiteral("old run"));
    OpenUserEventsLog();
    LogUserEvent(QStringLiteral("new run"));
    EXPECT_EQ(ReadTextFile(dir.file(QStringLiteral("UserEvents.log"))),
              QStringList({QStringLiteral("07:08:09 old run"), QStringLiteral("---- User Events Log File"),
                           QStringLiteral("---- 04/03/2026"), QString(), QStringLiteral("07:08:09 new run")}));
}

TEST(Utilities, OneLineTextTurnsControlCharactersIntoBlanks)
{
    const struct {
        QString text, line;
    } cases[] = {
        {QStringLiteral("Bus 9\r\nVEHICLE TYPE = x"), QStringLiteral("Bus 9  VEHICLE TYPE = x")},
        {QStringLiteral("a\tb\vc\fd") + QChar(0x85) + QStringLiteral("e") + QChar(0) + QStringLiteral("f") +
             QChar(0x7F) + QStringLiteral("g"),
         QStringLiteral("a b c d e f g")},
        {QStringLiteral("\n  Città 42 \r"), QStringLiteral("Città 42")},
        {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OneLineText(c.text), c.line) << c.text.toStdString();
}
