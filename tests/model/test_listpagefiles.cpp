// Records and texts of the values-list, recipe, page values, error list and
// page report files.
#include "model/listfiles.h"
#include "model/pagefiles.h"

#include "core/eventlog.h"
#include "common/testsupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace tarvo;
using tarvo::test::ScopedDialogs;

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // An unopenable path gives empty bytes, so a check against the file's contents simply fails.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString writeFile(const QTemporaryDir &dir, const char *name, const QByteArray &bytes)
{
    // Returns the path of the file it wrote, so a call can be passed straight to the readers.
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// A file of exactly `size` bytes: the header, then records of the kind and
// blanks in the last line to fill up.
QByteArray filledFile(const QByteArray &header, const QByteArray &record, qint64 size)
{
    // Whole records are added while the next one still fits, then blanks pad the file to the exact
    // size. With a 15-byte header, 10-byte records and size 40: 25, then 35, then 45 would exceed
    // 40, so 5 blanks follow. The blanks come after the last line break and form a final line.
    QByteArray bytes = header;
    while (bytes.size() + record.size() <= size)
        bytes += record;
    bytes += QByteArray(size - bytes.size(), ' ');
    return bytes;
}

} // namespace

// ---- Values-list and recipe records ------------------------------------------------

TEST(ListFiles, ValuesListRecordsRoundTrip)
{
    // The page is written as two zero-padded digits, then one blank, then the key.
    EXPECT_EQ(ValuesListRecord(5, QStringLiteral("H0463")), QStringLiteral("05 H0463"));
    EXPECT_EQ(ValuesListRecord(9, QStringLiteral("H0297")), QStringLiteral("09 H0297"));

    struct Case {
        const char *line;
        int page;
        const char *key; // nullptr: the record cannot be read
    } cases[] = {
        {"05 H0463", 5, "H0463"},
        {" 5 H0463", 5, "H0463"},
        {"09 H0297  ", 9, "H0297  "}, // trailing blanks stay part of the key
        {"", 0, nullptr},
        {"05", 0, nullptr},
        {"xx H0001", 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const auto r = ParseValuesListRecord(QString::fromLatin1(c.line));
        // The record must parse exactly when the table gives a key.
        ASSERT_EQ(r.has_value(), c.key != nullptr);
        if (r) {
            EXPECT_EQ(r->page, c.page);
            EXPECT_EQ(r->key, QString::fromLatin1(c.key));
        }
    }
}

TEST(ListFiles, RecipeRecordsKeepTheirFixedPositions)
{
    // A simple value is right-aligned in three characters and followed by a blank: 85 gives " 85
    // ", -7 gives "-7 " and 0 gives "  0 ". A composite writes each part as two digits after two
    // blanks, and a part outside 0 to 99 (100, -1) makes the record fail.
    EXPECT_EQ(RecipeSimpleRecord(4, QStringLiteral("H0010"), 85), QStringLiteral("04 H0010  85 "));
    EXPECT_EQ(RecipeSimpleRecord(4, QStringLiteral("H0010"), -7), QStringLiteral("04 H0010 -7 "));
    EXPECT_EQ(RecipeSimpleRecord(1, QStringLiteral("H0001"), 0), QStringLiteral("01 H0001  0 "));
    EXPECT_EQ(RecipeCompositeRecord(7, QStringLiteral("H0200"), {3, 7, 12}), QStringLiteral("07 H0200  03  07  12"));
    EXPECT_FALSE(RecipeCompositeRecord(7, QStringLiteral("H0200"), {3, 100}));
    EXPECT_FALSE(RecipeCompositeRecord(7, QStringLiteral("H0200"), {-1}));

    // valueText is everything after the key, so the positions of the parts can be checked within
    // it.
    const auto simple = ParseRecipeRecord(QStringLiteral("04 H0010  85 "));
    ASSERT_TRUE(simple);
    EXPECT_EQ(simple->page, 4);
    EXPECT_EQ(simple->key, QStringLiteral("H0010"));
    EXPECT_EQ(simple->valueText, QStringLiteral(" 85 "));
    const auto composite = ParseRecipeRecord(QStringLiteral("07 H0200  03  07  12"));
    ASSERT_TRUE(composite);
    EXPECT_EQ(composite->valueText.mid(1, 2), QStringLiteral("03"));  // characters 11-12
    EXPECT_EQ(composite->valueText.mid(5, 2), QStringLiteral("07"));  // 15-16
    EXPECT_EQ(composite->valueText.mid(9, 2), QStringLiteral("12"));  // 19-20
    // A record too short to hold a key fails, and so does a page that is not a number.
    EXPECT_FALSE(ParseRecipeRecord(QStringLiteral("04 H00")));
    EXPECT_FALSE(ParseRecipeRecord(QStringLiteral("ab H0010  85 ")));
}

TEST(ListFiles, ReadListFileTellsHeaderAndReadFailures)
{
    QTemporaryDir dir;
    // The header line is dropped. CR LF and bare LF both end lines, and the final line break adds
    // no empty record.
    const QString good = writeFile(dir, "a.tvd", "TARVO MONITOR\r\n05 H0463\r\n\r\n09 H0297\n");
    const ListFileLines read = ReadListFile(good);
    EXPECT_EQ(read.status, ListFileStatus::Ok);
    // The empty line stays: it is a record that cannot be read.
    EXPECT_EQ(read.records, (QStringList{QStringLiteral("05 H0463"), QString(), QStringLiteral("09 H0297")}));

    // The header must match exactly; an extra blank is refused. An empty file is InvalidHeader,
    // not Missing, because the file exists.
    EXPECT_EQ(ReadListFile(writeFile(dir, "b.tvd", "TARVO  MONITOR\r\n05 H0463\r\n")).status,
              ListFileStatus::InvalidHeader);
    EXPECT_EQ(ReadListFile(writeFile(dir, "c.tvd", "")).status, ListFileStatus::InvalidHeader);
    EXPECT_EQ(ReadListFile(dir.filePath(QStringLiteral("missing.tvd"))).status, ListFileStatus::Missing);
    // A folder exists but cannot be read as a file, which gives Unreadable rather than Missing.
    EXPECT_EQ(ReadListFile(dir.path()).status, ListFileStatus::Unreadable) << "a folder";

    const ListFileLines headerOnly = ReadListFile(writeFile(dir, "d.tvd", "TARVO MONITOR\r\n"));
    EXPECT_EQ(headerOnly.status, ListFileStatus::Ok);
    EXPECT_TRUE(headerOnly.records.isEmpty());
}

TEST(ListFiles, AFileOverTheLimitIsNotRead)
{
    QTemporaryDir dir;
    const QByteArray record = "05 H0463\r\n";
    // The limit is inclusive: a file of exactly kListFileMaxBytes is read, and one byte more gives
    // TooLarge with no records.
    const ListFileLines atLimit =
        ReadListFile(writeFile(dir, "a.tvd", filledFile("TARVO MONITOR\r\n", record, kListFileMaxBytes)));
    EXPECT_EQ(atLimit.status, ListFileStatus::Ok);
    // More than 100000 ten-byte records means the limit is at least about a million bytes.
    EXPECT_GT(atLimit.records.size(), 100000);
    const ListFileLines over =
        ReadListFile(writeFile(dir, "b.tvd", filledFile("TARVO MONITOR\r\n", record, kListFileMaxBytes + 1)));
    EXPECT_EQ(over.status, ListFileStatus::TooLarge);
    EXPECT_TRUE(over.records.isEmpty());
    // Far above any real file of the kind.
    EXPECT_GE(kListFileMaxBytes, 2000 * 30 * 10);
}

// ---- Page values file --------------------------------------------------------------------

TEST(PageFiles, ValueLinesAreSixteenCharacters)
{
    // Each line is H and a four-digit key, a blank, a sign and nine digits. A value of ten digits
    // widens the line to 17 characters rather than being cut.
    EXPECT_EQ(PageValueLine(463, -12), QStringLiteral("H0463 -000000012"));
    EXPECT_EQ(PageValueLine(5, -3), QStringLiteral("H0005 -000000003"));
    EXPECT_EQ(PageValueLine(17, 0), QStringLiteral("H0017 +000000000"));
    EXPECT_EQ(PageValueLine(17, 1000000000).size(), 17);

    // Only a line of exactly 16 characters parses: a trailing blank, a missing digit or a tenth
    // digit is refused.
    struct Case {
        const char *line;
        const char *key; // nullptr: skipped
        std::int64_t raw;
    } cases[] = {
        {"H0463 -000000012", "H0463", -12},
        {"H0463 +000004711", "H0463", 4711},
        {"H0463 +999999999", "H0463", 999999999},
        {"H0463 -999999999", "H0463", -999999999},
        {"H0463 -000000000", "H0463", 0},
        {"H0463X-000000012", "H0463", -12}, // column 6 is not looked at
        // Only a sign and nine ASCII digits make a value.
        {"H0463 -00000001x", nullptr, 0},
        {"H0463 abcdefghij", nullptr, 0},
        {"H0463 +abcdefghi", nullptr, 0},
        {"H0105 9999999999", nullptr, 0},
        {"H0463 0000000012", nullptr, 0},
        {"H0463 +-00000012", nullptr, 0},
        {"H0463 + 00000012", nullptr, 0},
        {"H0463 +00000012 ", nullptr, 0},
        {"H0463  +00000012", nullptr, 0},
        {"H0463 *000000012", nullptr, 0},
        {"H0463 +00000001\u0662", nullptr, 0}, // an Arabic-Indic two
        {"H0463 +1000000000", nullptr, 0},
        {"H0463 +00000001", nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const auto v = ParsePageValueLine(QString::fromUtf8(c.line));
        ASSERT_EQ(v.has_value(), c.key != nullptr);
        if (v) {
            EXPECT_EQ(v->key, QString::fromLatin1(c.key));
            EXPECT_EQ(v->raw, c.raw);
        }
    }
}

// ReadPageValuesFile reads the header, a page-number line and then value lines, and compares the
// page with the one shown. A different page gives OtherPage, while pages 9 and 2 give
// InvalidHeader; both still report the page read. A line that cannot be parsed is listed in
// refused with its text, except a 17-character line, which is neither loaded nor listed.
TEST(PageFiles, ReadPageValuesFileChecksHeaderAndPage)
{
    using Status = PageValuesRead::Status;
    QTemporaryDir dir;
    struct Case {
        const char *bytes;
        int shown;
        Status status;
        int page;
        std::size_t values;
        QStringList refused;
    } cases[] = {
        {"TARVO MONITOR\r\n4\r\nH0463 -000000012\r\nH0464 +000000001\r\nH0001 +1000000000\r\n", 4, Status::Ok, 4, 2, {}},
        {"TARVO MONITOR\n4\nH0463 -000000012\n", 4, Status::Ok, 4, 1, {}},
        // Refused lines load nothing; the good ones around them do.
        {"TARVO MONITOR\r\n4\r\nH0463 +abcdefghi\r\nH0464 +000000001\r\nH0105 9999999999\r\nH0001 +1000000000\r\n",
         4, Status::Ok, 4, 1, {"H0463 +abcdefghi", "H0105 9999999999"}},
        {"TARVO MONITOR\r\n4\r\n", 3, Status::OtherPage, 4, 0, {}},
        {"TARVO MONITOR\r\n9\r\n", 9, Status::InvalidHeader, 9, 0, {}},
        {"TARVO MONITOR\r\n2\r\n", 2, Status::InvalidHeader, 2, 0, {}},
        {"TARVO-MONITOR\r\n4\r\n", 4, Status::InvalidHeader, 0, 0, {}},
        {"TARVO MONITOR\r\nfour\r\n", 4, Status::BadPageNumber, 0, 0, {}},
        {"TARVO MONITOR\r\n", 4, Status::Unreadable, 0, 0, {}},
        {"", 4, Status::Unreadable, 0, 0, {}},
    };
    // Each case writes its own file, numbered by n.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        const QByteArray name = "f" + QByteArray::number(n++) + ".tvp";
        const PageValuesRead r = ReadPageValuesFile(writeFile(dir, name.constData(), c.bytes), c.shown);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.page, c.page);
        EXPECT_EQ(r.values.size(), c.values);
        EXPECT_EQ(r.refused, c.refused);
    }
    EXPECT_EQ(PageValuesTitle(4), QStringLiteral("Battery parametrization"));
}

TEST(PageFiles, AFileOverTheLimitIsNotRead)
{
    using Status = PageValuesRead::Status;
    QTemporaryDir dir;
    const QByteArray record = "H0463 -000000012\r\n";
    // The header here is 18 bytes and each record 18 bytes. More than 50000 values at the limit,
    // one byte more giving TooLarge with no values.
    const PageValuesRead atLimit = ReadPageValuesFile(
        writeFile(dir, "a.tvp", filledFile("TARVO MONITOR\r\n4\r\n", record, kPageValuesFileMaxBytes)), 4);
    EXPECT_EQ(atLimit.status, Status::Ok);
    EXPECT_GT(atLimit.values.size(), 50000u);
    const PageValuesRead over = ReadPageValuesFile(
        writeFile(dir, "b.tvp", filledFile("TARVO MONITOR\r\n4\r\n", record, kPageValuesFileMaxBytes + 1)), 4);
    EXPECT_EQ(over.status, Status::TooLarge);
    EXPECT_TRUE(over.values.empty());
    EXPECT_GE(kPageValuesFileMaxBytes, 500 * 18 * 10);
}

// ---- Last-20-errors page ----------------------------------------------------------------

TEST(PageFiles, ErrorStackLabelsAndRaisingDates)
{
    // Only indexes 1 and 20 get a suffix; the others are the bare number.
    EXPECT_EQ(ErrorStackIndexLabel(1), QStringLiteral("1 - Last occurred"));
    EXPECT_EQ(ErrorStackIndexLabel(7), QStringLiteral("7"));
    EXPECT_EQ(ErrorStackIndexLabel(20), QStringLiteral("20 - First occurred"));

    const QDate today(2026, 3, 2);
    const QString name = QStringLiteral("Cell overvoltage");
    // The date is today moved by the raised counter minus the current one, in days: 990 against
    // 1000 is ten days back and 1005 is five days ahead. 65535 gives NOT AVAIL, and a blank name
    // gives empty text whatever the counters.
    EXPECT_EQ(RaisingDateText(today, name, 1000, 990), QStringLiteral("20/02/2026")); // ten days back, over February
    EXPECT_EQ(RaisingDateText(today, name, 1000, 1005), QStringLiteral("07/03/2026"));
    EXPECT_EQ(RaisingDateText(today, name, 1000, 1000), QStringLiteral("02/03/2026"));
    EXPECT_EQ(RaisingDateText(today, name, 1000, 65535), QStringLiteral("NOT AVAIL"));
    EXPECT_EQ(RaisingDateText(today, QStringLiteral("  "), 1000, 990), QString());
}

// ---- Error list file ----------------------------------------------------------------------

TEST(PageFiles, ErrorListFileNameAndLines)
{
    const QDateTime at(QDate(2012, 3, 5), QTime(9, 7, 45));
    // Day, month, hour, minute and second are written without zero-padding.
    EXPECT_EQ(ErrorListFileName(at), QStringLiteral("ERRLIST_5-3-2012_9-7-45.txt"));
    EXPECT_EQ(ErrorListFileName(QDateTime(QDate(2026, 12, 14), QTime(23, 0, 0))),
              QStringLiteral("ERRLIST_14-12-2026_23-0-0.txt"));

    // Rows left default-constructed still give a line each.
    std::array<ErrorListRow, 20> rows{};
    rows[0] = {QStringLiteral("1 - Last occurred"), QStringLiteral("Cell overvoltage"), QStringLiteral("01/03/2012")};
    rows[1] = {QStringLiteral("2"), QStringLiteral("Fan fault"), QStringLiteral("NOT AVAIL")};
    rows[19] = {QStringLiteral("20 - First occurred"), QString(), QString()};
    const QStringList lines = ErrorListFileLines(at, QStringLiteral("BMI 3 - SN 12345"), rows);
    // There are seven header lines, then the twenty rows at indexes 7 to 26, then a final empty
    // line.
    ASSERT_EQ(lines.size(), 28);
    // The header writes the date and time zero-padded, unlike the file name.
    EXPECT_EQ(lines[0], QStringLiteral("TARVOmonitor - Data acquisition : -> 05/03/2012 - 09:07:45"));
    EXPECT_EQ(lines[2], QStringLiteral("Last 20 errors occurred"));
    EXPECT_EQ(lines[4], QStringLiteral("BMI 3 - SN 12345"));
    EXPECT_EQ(lines[6], QStringLiteral("INDEX\tERROR NAME\tRAISING DATE"));
    EXPECT_EQ(lines[7], QStringLiteral("1 - Last occurred\tCell overvoltage\t01/03/2012"));
    EXPECT_EQ(lines[8], QStringLiteral("2\tFan fault\tNOT AVAIL"));
    // Empty fields still keep their tab separators.
    EXPECT_EQ(lines[26], QStringLiteral("20 - First occurred\t\t"));
    EXPECT_EQ(lines[27], QString());

    // Written as the program writes text files: CR LF, the empty line last.
    QTemporaryDir dir;
    const QString path = dir.filePath(ErrorListFileName(at));
    // WriteTextFile ends every line with CR LF, including the last empty one, so the file ends in
    // two line breaks.
    ASSERT_TRUE(WriteTextFile(path, lines));
    EXPECT_TRUE(fileBytes(path).endsWith("20 - First occurred\t\t\r\n\r\n"));
}

// ---- Page report ------------------------------------------------------------------------------

TEST(PageFiles, FormatStringFitsAColumn)
{
    // dialogs collects the messages FormatString raises, so the test can check them instead of
    // showing them.
    ScopedDialogs dialogs;
    struct Case {
        const char *text;
        int width, alignment;
        const char *expected;
    } cases[] = {
        {"abc", 7, 2, "  abc  "}, {"abcdefgh", 5, 0, "abcde"}, {"abc", 5, 1, "  abc"},
        {"abc", 5, 0, "abc  "},   {"ab", 7, 2, "  ab   "},    {"", 3, 0, "   "},
        {"abc", 3, 1, "abc"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatString(QString::fromLatin1(c.text), c.width, c.alignment), QString::fromLatin1(c.expected))
            << c.text << " " << c.width << " " << c.alignment;
    EXPECT_TRUE(dialogs->shown.empty());

    // An alignment other than 0 to 2 gives empty text and exactly one message.
    EXPECT_EQ(FormatString(QStringLiteral("abc"), 5, 3), QString());
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("Could not format string!"));
}

TEST(PageFiles, ReportTitlesRowsAndSerial)
{
    // Page names are compared exactly; OTHER only turns into "Other Page" when the last flag is
    // set. The three middle flags choose the MONITORING suffix.
    EXPECT_EQ(PageReportTitle(QStringLiteral("OTHER"), false, false, false, false),
              QStringLiteral("Diagnostic values Page"));
    EXPECT_EQ(PageReportTitle(QStringLiteral("OTHER"), false, false, false, true), QStringLiteral("Other Page"));
    EXPECT_EQ(PageReportTitle(QStringLiteral("MONITORING"), true, true, false, false),
              QStringLiteral("Monitoring Page (U-I)"));
    EXPECT_EQ(PageReportTitle(QStringLiteral("MONITORING"), true, false, false, true),
              QStringLiteral("Monitoring Page (U/I)"));
    EXPECT_EQ(PageReportTitle(QStringLiteral("MONITORING"), false, true, true, false),
              QStringLiteral("Monitoring Page (Temperature)"));
    EXPECT_EQ(PageReportTitle(QStringLiteral("MONITORING"), false, false, false, false),
              QStringLiteral("Monitoring Page"));
    EXPECT_EQ(PageReportTitle(QStringLiteral("realtime"), false, false, false, false), QString()); // exact case

    // The error stack reports half its rows, rounded half to even, so 41 gives 20 and 43 gives 22;
    // other pages keep their count.
    EXPECT_EQ(ReportedRowCount(QStringLiteral("ERRORSTACK"), 40), 20);
    EXPECT_EQ(ReportedRowCount(QStringLiteral("ERRORSTACK"), 41), 20); // 20.5 to the even 20
    EXPECT_EQ(ReportedRowCount(QStringLiteral("ERRORSTACK"), 43), 22); // 21.5 to the even 22
    EXPECT_EQ(ReportedRowCount(QStringLiteral("REALTIME"), 41), 41);

    const QString id80 = QStringLiteral("80-1234");
    // With no first number the serial is -1, and with no second it is the first alone. With both,
    // it is second × 256 + first: 1 × 256 + 15 = 271. An id starting with 80 puts 12 before the
    // five-digit 00271.
    EXPECT_EQ(ReportSerialNumber(std::nullopt, 1, id80), -1);
    EXPECT_EQ(ReportSerialNumber(15, std::nullopt, id80), 15);
    EXPECT_EQ(ReportSerialNumber(15, 1, QStringLiteral("79-1")), 271);
    EXPECT_EQ(ReportSerialNumber(15, 1, id80), 1200271);

    // Unlike the error list name, the date and time here are zero-padded, and a serial of -1 is
    // written as is.
    EXPECT_EQ(PageReportFileName(415, QStringLiteral("RealTime Page"), QDateTime(QDate(2026, 12, 12), QTime(23, 16, 55))),
              QStringLiteral("BattSN415_RealTime Page_12-12-2026_23-16-55.txt"));
    EXPECT_EQ(PageReportFileName(-1, QStringLiteral("Monitoring Page (U-I)"), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))),
              QStringLiteral("BattSN-1_Monitoring Page (U-I)_02-01-2026_03-04-05.txt"));
}

TEST(PageFiles, ReportFileNamesArePlainNames)
{
    // Inner and outer blanks and leading dots are allowed, but a name made only of blanks or dots,
    // or one holding a path separator or a control character, is refused.
    for (const char *ok : {"report.txt", " report with blanks .txt ", "BattSN415_RealTime Page_12-12-2026_23-16-55.txt",
                           "..report"})
        EXPECT_TRUE(IsPlainReportFileName(QString::fromLatin1(ok))) << ok;
    for (const char *bad : {"", "   ", ".", "..", "../x", "a/b", "a\\b", "/etc/passwd", "a\tb", "a\nb"})
        EXPECT_FALSE(IsPlainReportFileName(QString::fromLatin1(bad))) << bad;
}

TEST(PageFiles, ReportLinesHaveFixedColumns)
{
    const QString longText(70, QLatin1Char('x'));
    const std::vector<ReportRow> rows{
        {QStringLiteral("Battery voltage"), QStringLiteral("V"), QStringLiteral("612.5")},
        {longText, QString(40, QLatin1Char('u')), QString(35, QLatin1Char('v'))},
        {QStringLiteral("No value"), QStringLiteral("A"), std::nullopt},
    };
    // Six header lines come before the three rows.
    const QStringList lines =
        PageReportLines(QStringLiteral("RealTime Page"), 3, QDateTime(QDate(2026, 12, 12), QTime(23, 16, 55)), 271,
                        QStringLiteral("TARVOmonitor v2.7.6"), QStringLiteral("BMI 3"), rows);
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[0], QStringLiteral("RealTime Page On BMI 3"));
    EXPECT_EQ(lines[1], QStringLiteral(" "));
    EXPECT_EQ(lines[2], QStringLiteral("Date: 12/12/2026 Time: 23:16:55 BattSN: 271"));
    EXPECT_EQ(lines[3], QStringLiteral("TARVOmonitor v2.7.6"));
    EXPECT_EQ(lines[5], QStringLiteral(" data values read from this BMI"));
    // Column 1 is seven blanks and the row text, padded to 60, then a tab. Column 2 is padded to
    // 30, then a blank, then column 3 padded to 30. Texts longer than their columns are cut, so
    // the 70-character text keeps 60 − 7 = 53.
    EXPECT_EQ(lines[6], QStringLiteral("       Battery voltage").leftJustified(60) + QLatin1Char('\t') +
                            QStringLiteral("V").leftJustified(30) + QLatin1Char(' ') +
                            QStringLiteral("612.5").leftJustified(30));
    // Column 1 keeps 53 characters of the row text, columns 2 and 3 30 each.
    EXPECT_EQ(lines[7], QStringLiteral("       ") + QString(53, QLatin1Char('x')) + QLatin1Char('\t') +
                            QString(30, QLatin1Char('u')) + QLatin1Char(' ') + QString(30, QLatin1Char('v')));
    // A row without a second sub-item ends with the blank after column 2.
    EXPECT_TRUE(lines[8].endsWith(QStringLiteral("A").leftJustified(30) + QLatin1Char(' ')));
}
