// The acquisition's data file: header, data lines, end, size count, the
// Latin-1 bytes, a disk that fills, and the copy for a removable target.

#include "acquisition/acqdatafile.h"
#include "core/globals.h"

#include "acquisition/acqsim.h"
#include "common/testsupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Identification data of BMI numbers 1 to 16, and back afterwards.
class AcqDataFileTest : public ::testing::Test {
protected:
    // Saves the six per-BMI identification arrays, then fills all 16 slots so that BMI n has
    // serial "Sn", battery ID "Bn" and battery serial n padded to five digits; the software
    // version 0x21 with revision 3 is what description() expects to read as "sw 2.1.3".
    void SetUp() override
    {
        m_serial = BmiSerial;
        m_sw = BmiSwVersion;
        m_rev = BmiSwIntRev;
        m_date = BmiSwDate;
        m_id = BatteryIdText;
        m_battery = BatterySerial;
        for (int i = 0; i < 16; ++i) {
            BmiSerial[size_t(i)] = QStringLiteral("S%1").arg(i + 1);
            BmiSwVersion[size_t(i)] = 0x21;
            BmiSwIntRev[size_t(i)] = 3;
            BmiSwDate[size_t(i)] = QDate(2025, 3, 4);
            BatteryIdText[size_t(i)] = QStringLiteral("B%1").arg(i + 1);
            BatterySerial[size_t(i)] = QStringLiteral("%1").arg(i + 1, 5, 10, QLatin1Char('0'));
        }
    }
    void TearDown() override
    {
        // Puts the saved arrays back so the globals filled in by SetUp do not leak into later
        // tests.
        BmiSerial = m_serial;
        BmiSwVersion = m_sw;
        BmiSwIntRev = m_rev;
        BmiSwDate = m_date;
        BatteryIdText = m_id;
        BatterySerial = m_battery;
    }

    // The exact Latin-1 text a description line of BMI n must have, leading and trailing blank
    // included; for n = 5 the battery serial reads "00005".
    static QByteArray description(int n)
    {
        return QStringLiteral(" BMI%1 -s/n S%1, sw 2.1.3 with date 04/03/2025 -Battery ID B%1, s/n %2 ")
            .arg(n)
            .arg(n, 5, 10, QLatin1Char('0'))
            .toLatin1();
    }

    TempProgramDir m_dir;
    // Two variables on BMIs 1 and 3; the column line lists them by variable first, so the order is
    // BMI 1-Vbat, BMI 3-Vbat, BMI 1-Ibat, BMI 3-Ibat.
    AcqLayout m_vbatIbat{{QStringLiteral("Vbat"), QStringLiteral("Ibat")}, {1, 3}};

private:
    std::array<QString, 16> m_serial, m_id, m_battery;
    std::array<std::uint8_t, 16> m_sw{}, m_rev{};
    std::array<QDate, 16> m_date;
};

} // namespace

// ---- Description lines of the scan mask --------------------------------------

TEST_F(AcqDataFileTest, DescriptionLinesFollowTheMaskBitForBitIncludingBmi16)
{
    struct Case {
        std::uint32_t mask;
        std::vector<int> bmis;
    };
    // Bit n of the mask gives BMI n for n from 1 to 16, and bit 0 alone also gives BMI 1; an empty
    // mask gives no lines at all.
    const Case cases[] = {
        {0x1, {1}},                  // single-BMI system: bit 0, BMI 1's data
        {(1u << 2) | (1u << 5), {2, 5}},
        {1u << 16, {16}},
        {(1u << 1) | (1u << 16), {1, 16}},
        {0, {}},
    };
    for (const Case &c : cases) {
        const QStringList lines = AcqDescriptionLines(c.mask);
        ASSERT_EQ(lines.size(), qsizetype(c.bmis.size())) << c.mask;
        for (size_t i = 0; i < c.bmis.size(); ++i)
            EXPECT_EQ(lines[qsizetype(i)].toLatin1(), description(c.bmis[i])) << c.mask;
    }
}

// ---- The whole file, byte for byte -------------------------------------------

TEST_F(AcqDataFileTest, HeaderDataLinesAndEndAreWrittenByteForByte)
{
    const QString path = m_dir.file(QStringLiteral("run.txt"));
    AcqDataFile file;
    ASSERT_TRUE(file.open(path));
    ASSERT_TRUE(file.writeHeader(QDate(2026, 12, 31), QString(), AcqDescriptionLines((1u << 2) | (1u << 5)),
                                 m_vbatIbat));
    // The second stamp comes after midnight; a line carries only hh:mm:ss, so the day change
    // leaves no trace in the data lines.
    const QTime stamps[] = {QTime(23, 59, 58), QTime(0, 0, 1)};
    for (const QTime &t : stamps) {
        file.beginLine(t);
        for (const char *cell : {"12.5", "-0.3", "[no CAN response]", "7"})
            file.addCell(QString::fromLatin1(cell));
        ASSERT_TRUE(file.endLine());
    }
    ASSERT_TRUE(file.writeEndAndClose(QStringLiteral("stopped by hand")));
    EXPECT_FALSE(file.isOpen());

    // The date is written as dd/MM/yyyy. An empty start comment still takes its own line between
    // two blank lines. Every data line and the column line end with a TAB before CR LF, and the
    // end comment is followed by one blank line.
    const QByteArray expected = QByteArray("TARVOmonitor - Data acquisition -     Start acquisition date -> 31/12/2026\r\n"
                                           "\r\n"
                                           "\r\n"
                                           "\r\n") +
                                description(2) + "\r\n" + description(5) + "\r\n" +
                                "\r\n"
                                "Time\tBMI 1-Vbat\tBMI 3-Vbat\tBMI 1-Ibat\tBMI 3-Ibat\t\r\n"
                                "23:59:58\t12.5\t-0.3\t[no CAN response]\t7\t\r\n"
                                "00:00:01\t12.5\t-0.3\t[no CAN response]\t7\t\r\n"
                                "stopped by hand\r\n"
                                "\r\n";
    EXPECT_EQ(ReadFileBytes(path), expected);
}

TEST_F(AcqDataFileTest, SizeCountFollowsTheRunsRules)
{
    AcqDataFile file;
    ASSERT_TRUE(file.open(m_dir.file(QStringLiteral("size.txt"))));
    // The comment, the date and the description lines are not counted.
    ASSERT_TRUE(file.writeHeader(QDate(2026, 1, 2), QStringLiteral("a long start comment that is not counted"),
                                 AcqDescriptionLines(0x1FFFF), m_vbatIbat));
    // The count covers the column line ("Time\t" plus four columns of 11 bytes each) and fixed
    // amounts; the 17 description lines of mask 0x1FFFF and the long comment add nothing to it.
    EXPECT_EQ(file.headerSize(), 86); // 5 + 31 + 2 + 4 × 11 + 4

    file.beginLine(QTime(10, 0, 0));
    for (int i = 0; i < 4; ++i)
        file.addCell(QStringLiteral("12.5"));
    // While the line is open, each "12.5" counts 5 bytes, its TAB included; endLine then adds 2,
    // giving 42.
    EXPECT_EQ(file.lineSize(), 20 + 4 * 5);
    ASSERT_TRUE(file.endLine());
    EXPECT_EQ(file.lineSize(), 42);

    // A text not counted (an unanswered gateway request) is still written.
    file.beginLine(QTime(10, 0, 3));
    // With false, this cell is written but left out of the count; only "1" and its TAB (2) and the
    // 2 from endLine are added.
    file.addCell(QStringLiteral("[invalid handle]"), false);
    file.addCell(QStringLiteral("1"));
    ASSERT_TRUE(file.endLine());
    EXPECT_EQ(file.lineSize(), 20 + 2 + 2);
    file.close();
    EXPECT_TRUE(ReadFileBytes(m_dir.file(QStringLiteral("size.txt"))).endsWith("10:00:03\t[invalid handle]\t1\t\r\n"));
}

TEST_F(AcqDataFileTest, TextsAreLatin1WithAQuestionMarkForOtherCharacters)
{
    const QString path = m_dir.file(QStringLiteral("latin.txt"));
    AcqDataFile file;
    ASSERT_TRUE(file.open(path));
    // '°' is in Latin-1 and keeps its byte 0xB0; '€' is outside it and must come out as '?'.
    const AcqLayout layout{{QStringLiteral("T\u00b0C \u20ac")}, {16}};
    // The emoji is two UTF-16 units but one character, so it must become a single '?', just as the
    // CJK character does.
    ASSERT_TRUE(file.writeHeader(QDate(2026, 1, 2), QStringLiteral("caf\u00e9 \U0001F600 \u4e2d"), {}, layout));
    // One character, one byte and one count, also beyond the Latin-1 range.
    EXPECT_EQ(file.headerSize(), 5 + 31 + 2 + QByteArray("BMI 16-T\xb0" "C ?\t").size() + 4);
    file.beginLine(QTime(1, 2, 3));
    // 'Ω' is written as '?' and counts 2 bytes with its TAB.
    file.addCell(QStringLiteral("\u03a9"));
    EXPECT_EQ(file.lineSize(), 20 + 2);
    // A pasted line break does not split the comment's line.
    ASSERT_TRUE(file.writeEndAndClose(QStringLiteral("\u00e0\r\nbient\u00f4t")));

    const QByteArray bytes = ReadFileBytes(path);
    EXPECT_TRUE(bytes.contains("\r\ncaf\xe9 ? ?\r\n"));
    EXPECT_TRUE(bytes.contains("Time\tBMI 16-T\xb0" "C ?\t\r\n"));
    EXPECT_TRUE(bytes.endsWith("01:02:03\t?\t\r\n\xe0  bient\xf4t\r\n\r\n"));
    EXPECT_FALSE(bytes.contains('\n' + QByteArray(1, '\n'))); // every line end is CR LF
}

TEST_F(AcqDataFileTest, EndCommentStandsOnItsOwnLineAfterAnOpenLine)
{
    const QString path = m_dir.file(QStringLiteral("open.txt"));
    AcqDataFile file;
    ASSERT_TRUE(file.open(path));
    ASSERT_TRUE(file.writeHeader(QDate(2026, 1, 2), QString(), {}, m_vbatIbat));
    // The cell stays in memory until endLine; the check below sees the column line as the last
    // thing on disk.
    file.beginLine(QTime(10, 0, 0));
    file.addCell(QStringLiteral("12.5"));
    // Nothing of an open line is in the file yet.
    EXPECT_TRUE(ReadFileBytes(path).endsWith("BMI 3-Ibat\t\r\n"));
    // Closing with a line still open writes that line first, so the end comment starts on a line
    // of its own.
    ASSERT_TRUE(file.writeEndAndClose(QStringLiteral("end")));
    EXPECT_TRUE(ReadFileBytes(path).endsWith("BMI 3-Ibat\t\r\n10:00:00\t12.5\t\r\nend\r\n\r\n"));
}

// ---- Failures ---------------------------------------------------------------

TEST_F(AcqDataFileTest, OpenRefusesLinksFoldersAndMissingFolders)
{
    // An empty file that link.txt points to: if open followed the link it would truncate or write
    // this file, and the size check at the end would fail.
    const QString target = m_dir.file(QStringLiteral("elsewhere.txt"));
    QFile(target).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(target, m_dir.file(QStringLiteral("link.txt"))));
    QDir(m_dir.path()).mkdir(QStringLiteral("folder.txt"));

    // A symbolic link, an existing folder and a file under a missing folder are each refused; each
    // refusal marks the object failed and leaves it closed.
    for (const char *name : {"link.txt", "folder.txt", "missing/run.txt"}) {
        AcqDataFile file;
        EXPECT_FALSE(file.open(m_dir.file(QString::fromLatin1(name)))) << name;
        EXPECT_TRUE(file.failed()) << name;
        EXPECT_FALSE(file.isOpen()) << name;
    }
    EXPECT_TRUE(QFileInfo(m_dir.file(QStringLiteral("folder.txt"))).isDir());
    EXPECT_EQ(QFileInfo(target).size(), 0);
}

TEST_F(AcqDataFileTest, ADiskThatFillsKeepsTheFileInWholeLines)
{
    const QString path = m_dir.file(QStringLiteral("full.txt"));
    AcqDataFile file;
    ASSERT_TRUE(file.open(path));
    ASSERT_TRUE(file.writeHeader(QDate(2026, 1, 2), QString(), {}, m_vbatIbat));
    // The size on disk after the header, so the limit below leaves exactly 100 bytes for data.
    const qint64 headerBytes = QFileInfo(path).size();
    int written = 0;
    {
        // Each line is 31 bytes (9 for the stamp and TAB, 4 × 5 for the cells, 2 for CR LF). Three
        // lines take 93 bytes and the fourth would overrun, so the loop stops after three.
        FileSizeLimit limit(headerBytes + 100);
        ASSERT_TRUE(limit.active());
        for (int i = 0; i < 10; ++i) {
            file.beginLine(QTime(10, 0, i));
            for (int c = 0; c < 4; ++c)
                file.addCell(QStringLiteral("12.5"));
            if (!file.endLine())
                break;
            ++written;
        }
        EXPECT_TRUE(file.failed());
        EXPECT_FALSE(file.errorText().isEmpty());
        // The file has already failed, so the result is false, yet the 7 bytes of "end\r\n\r\n"
        // still fit in the 7 left and are written.
        EXPECT_FALSE(file.writeEndAndClose(QStringLiteral("end")));
    }
    EXPECT_EQ(written, 100 / 31); // 31 bytes a line
    // The line that did not fit is taken back; the end comment still fitted.
    const QByteArray bytes = ReadFileBytes(path);
    EXPECT_EQ(bytes.size(), headerBytes + written * 31 + 7);
    EXPECT_TRUE(bytes.endsWith("\t\r\nend\r\n\r\n"));
    // The line cut short by the limit is removed, not left as a gap of zero bytes.
    EXPECT_FALSE(bytes.contains('\0'));
}

// ---- The removable copy -------------------------------------------------------

TEST_F(AcqDataFileTest, CopyReplacesTheTargetOnlyWithAWholeCopy)
{
    const QString source = m_dir.file(QStringLiteral("source.txt"));
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A source far larger than "old", so a copy that stopped partway would show up in the
        // comparison below.
        f.write(QByteArray(200000, 'x') + "\r\nend\r\n");
    }
    QDir(m_dir.path()).mkdir(QStringLiteral("usb"));
    const QString target = m_dir.file(QStringLiteral("usb/run.txt"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    ASSERT_TRUE(CopyDataFile(source, target));
    EXPECT_EQ(ReadFileBytes(target), ReadFileBytes(source));
    // The copy is written under the ".part" name first; once it is whole that name must be gone.
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".part")));

    // A link at the target is replaced, never followed.
    const QString outside = m_dir.file(QStringLiteral("outside.txt"));
    {
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    const QString linked = m_dir.file(QStringLiteral("usb/linked.txt"));
    ASSERT_TRUE(QFile::link(outside, linked));
    // The target path is a link to a file outside the folder: afterwards the path is a plain file
    // and the outside file still reads "keep".
    ASSERT_TRUE(CopyDataFile(source, linked));
    EXPECT_EQ(ReadFileBytes(outside), QByteArray("keep"));
    EXPECT_FALSE(QFileInfo(linked).isSymLink());

    // A file of the user's under the copy's temporary name stays as it is.
    const QString own = target + QStringLiteral(".part");
    {
        QFile f(own);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    // The user's ".part" file blocks the temporary name, yet the copy still succeeds without
    // touching it and leaves no ".part1" behind.
    ASSERT_TRUE(CopyDataFile(source, target));
    EXPECT_EQ(ReadFileBytes(target), ReadFileBytes(source));
    EXPECT_EQ(ReadFileBytes(own), QByteArray("mine"));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".part1")));
    ASSERT_TRUE(QFile::remove(own));

    // A folder that went away: no copy, the source stays.
    EXPECT_FALSE(CopyDataFile(source, m_dir.file(QStringLiteral("gone/run.txt"))));
    EXPECT_TRUE(QFileInfo::exists(source));
    // A missing source fails too, and the target keeps the previous copy unchanged.
    EXPECT_FALSE(CopyDataFile(m_dir.file(QStringLiteral("nothing.txt")), target));
    EXPECT_EQ(ReadFileBytes(target), ReadFileBytes(source));
}

TEST_F(AcqDataFileTest, AFailedCopyLeavesTheOldTargetWhole)
{
    const QString source = m_dir.file(QStringLiteral("big.txt"));
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(300000, 'y'));
    }
    const QString target = m_dir.file(QStringLiteral("target.txt"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("previous run");
    }
    {
        // 300000 bytes cannot be written under a 100000-byte limit, so the copy fails partway and
        // the old target must survive.
        FileSizeLimit limit(100000);
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(CopyDataFile(source, target));
    }
    EXPECT_EQ(ReadFileBytes(target), QByteArray("previous run"));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".part")));
}

// ---- Comments ---------------------------------------------------------------

TEST_F(AcqDataFileTest, EveryControlCharacterOfACommentBecomesABlank)
{
    // Line breaks of every kind, page and tab controls, NUL, DEL and the
    // C1 range: none reaches the file, each takes one blank's place.
    const QString controls = QStringLiteral("\r\n\v\f\t\x1b") + QChar(0) + QChar(0x7f) + QChar(0x85) + QChar(0x9f);
    const QString path = m_dir.file(QStringLiteral("controls.txt"));
    AcqDataFile file;
    ASSERT_TRUE(file.open(path));
    ASSERT_TRUE(file.writeHeader(QDate(2026, 1, 2), QStringLiteral("a") + controls + QStringLiteral("b"), {},
                                 m_vbatIbat));
    ASSERT_TRUE(file.writeEndAndClose(controls + QStringLiteral("end") + controls));

    const QByteArray blanks(controls.size(), ' ');
    const QByteArray bytes = ReadFileBytes(path);
    EXPECT_TRUE(bytes.contains("\r\n\r\na" + blanks + "b\r\n\r\n")) << bytes.toStdString();
    EXPECT_TRUE(bytes.endsWith("\t\r\n" + blanks + "end" + blanks + "\r\n\r\n")) << bytes.toStdString();
    // Besides the line ends and the TABs of the column line, no control
    // character is in the file.
    const QByteArray columnLine("Time\tBMI 1-Vbat\tBMI 3-Vbat\tBMI 1-Ibat\tBMI 3-Ibat\t\r\n");
    QByteArray rest = bytes;
    // With the column line and every CR LF removed, any remaining byte below 0x20 or from 0x7F to
    // 0x9F shows a control character that got through.
    rest.replace(columnLine, "").replace("\r\n", "");
    for (const char c : rest)
        EXPECT_FALSE((unsigned char)c < 0x20 || ((unsigned char)c >= 0x7f && (unsigned char)c <= 0x9f)) << int(c);
}
