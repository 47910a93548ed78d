/*
 * Formats and parses the files a BMI window writes from its page. Page values lines are
 * fixed-width, with a five-character key and a sign plus nine digits, and ReadPageValuesFile
 * checks the header and page line before collecting them. The remaining functions build texts for
 * the last-20-errors page, its error list file and the page report. A page key of "ERRORSTACK"
 * changes both the report title and the reported row count.
 */
#include "model/pagefiles.h"

#include "core/eventlog.h"
#include "core/numtext.h"
#include "core/seams.h"

#include <cmath>

namespace tarvo {

namespace {

const QString kErrorStack = QStringLiteral("ERRORSTACK");

} // namespace

// ---- Page values file -------------------------------------------------------------

QString PageValueLine(int handle, std::int64_t raw)
{
    // Unsigned negation avoids overflow for the most negative int64.
    const std::uint64_t magnitude = raw < 0 ? std::uint64_t(0) - std::uint64_t(raw) : std::uint64_t(raw);
    // Handle 463 with raw -12 gives "H0463 -000000012". A handle above 9999 lengthens the key, and
    // the line then fails the 16-character parse.
    return QLatin1Char('H') + QString::number(handle).rightJustified(4, QLatin1Char('0')) + QLatin1Char(' ') +
           (raw < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QString::number(magnitude).rightJustified(9, QLatin1Char('0'));
}

std::optional<PageValue> ParsePageValueLine(const QString &line)
{
    // Sixteen characters are the 5-character key, one separator and the 10-character value field;
    // the separator itself is not checked.
    if (line.size() != 16)
        return std::nullopt;
    // The value field: a sign and nine ASCII digits, nothing else.
    const QString field = line.right(10);
    if (field[0] != QLatin1Char('+') && field[0] != QLatin1Char('-'))
        return std::nullopt;
    std::int64_t value = 0;
    for (qsizetype i = 1; i < field.size(); ++i) {
        const char16_t c = field[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // At most nine digits give at most 999,999,999, so the accumulation cannot overflow.
        value = value * 10 + (c - u'0');
    }
    return PageValue{line.left(5), field[0] == QLatin1Char('-') ? -value : value};
}

PageValuesRead ReadPageValuesFile(const QString &path, int shownPage)
{
    using Status = PageValuesRead::Status;
    TextFileState state = TextFileState::Missing;
    const QStringList lines = ReadTextFile(path, state, kPageValuesFileMaxBytes);
    if (state == TextFileState::TooLarge)
        return {Status::TooLarge, 0, {}, {}};
    // An empty file counts as unreadable, not as a bad header.
    if (state != TextFileState::Read || lines.isEmpty())
        return {Status::Unreadable, 0, {}, {}};
    if (lines[0] != kPageFileHeader)
        return {Status::InvalidHeader, 0, {}, {}};
    // A file holding only the header ends before the page line.
    if (lines.size() < 2)
        return {Status::Unreadable, 0, {}, {}};
    bool number = false;
    const int page = lines[1].trimmed().toInt(&number);
    if (!number)
        return {Status::BadPageNumber, 0, {}, {}};
    // A page outside 3..5 is reported as InvalidHeader but still carries the number read.
    if (page < 3 || page > 5)
        return {Status::InvalidHeader, page, {}, {}};
    if (page != shownPage)
        return {Status::OtherPage, page, {}, {}};
    PageValuesRead read{Status::Ok, page, {}, {}};
    // Value lines start after the header and page lines.
    for (qsizetype i = 2; i < lines.size(); ++i) {
        if (const auto v = ParsePageValueLine(lines[i]))
            read.values.push_back(*v);
        else if (lines[i].size() == 16)
            read.refused << lines[i];
    }
    return read;
}

QString PageValuesTitle(int page)
{
    switch (page) {
    case 3:
        return QStringLiteral("Battery lifedata");
    case 4:
        return QStringLiteral("Battery parametrization");
    case 5:
        return QStringLiteral("Monitoring");
    default:
        return QString();
    }
}

// ---- Last-20-errors page -------------------------------------------------------------------

QString ErrorStackIndexLabel(int row)
{
    if (row == 1)
        return QStringLiteral("1 - Last occurred");
    if (row == 20)
        return QStringLiteral("20 - First occurred");
    // Rows 2 to 19 get their bare number; other rows are not range-checked and also get their
    // number.
    return QString::number(row);
}

QString RaisingDateText(const QDate &today, const QString &name, std::int64_t counter, std::int64_t stamp)
{
    if (name.trimmed().isEmpty())
        return QString();
    // The stamp 65535 marks a slot with no recorded raising time.
    if (stamp == 65535)
        return QStringLiteral("NOT AVAIL");
    // Counter 1000 and stamp 990 give today minus 10 days; a stamp above the counter yields a date
    // after today.
    const QDate raised = today.addDays(-(counter - stamp));
    return FormatDateTime(QDateTime(raised, QTime(0, 0)), QStringLiteral("dd/mm/yyyy")).left(10);
}

// ---- Error list file --------------------------------------------------------------------

QString ErrorListFileName(const QDateTime &now)
{
    const QDate d = now.date();
    const QTime t = now.time();
    // Only the year is zero-padded, so year 987 appears as "0987" while the day, month and time
    // parts keep one digit where they can.
    return QStringLiteral("ERRLIST_%1-%2-%3_%4-%5-%6.txt")
        .arg(d.day())
        .arg(d.month())
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(t.hour())
        .arg(t.minute())
        .arg(t.second());
}

QStringList ErrorListFileLines(const QDateTime &now, const QString &bmiDescription,
                               const std::array<ErrorListRow, 20> &rows)
{
    QStringList lines{
        QStringLiteral("TARVOmonitor - Data acquisition : -> ") + FormatDateTime(now, QStringLiteral("dd/mm/yyyy")) +
            QStringLiteral(" - ") + FormatDateTime(now, QStringLiteral("hh:nn:ss")),
        QString(),
        QStringLiteral("Last 20 errors occurred"),
        QString(),
        bmiDescription,
        QString(),
        QStringLiteral("INDEX\tERROR NAME\tRAISING DATE"),
    };
    for (const ErrorListRow &r : rows)
        lines << r.index + QLatin1Char('\t') + r.name + QLatin1Char('\t') + r.date;
    // The final empty string makes the written file end with an empty line.
    lines << QString();
    return lines;
}

// ---- Page report ------------------------------------------------------------------------------

QString FormatString(const QString &text, int width, int alignment)
{
    if (width < 0 || alignment < 0 || alignment > 2) {
        MsgBox(QStringLiteral("Could not format string!"));
        return QString();
    }
    // A text exactly `width` long is returned whole.
    if (text.size() >= width)
        return text.left(width);
    switch (alignment) {
    case 0:
        return text.leftJustified(width, QLatin1Char(' '));
    case 1:
        return text.rightJustified(width, QLatin1Char(' '));
    default: {
        // Width 10 and "abc" give lead 5 - 1 = 4, so the result is "    abc   ".
        const qsizetype lead = qsizetype(width / 2) - text.size() / 2;
        return (QString(lead, QLatin1Char(' ')) + text).leftJustified(width, QLatin1Char(' '));
    }
    }
}

QString PageReportTitle(const QString &pageKey, bool uiOn, bool tempOn, bool miscOn, bool onPaper)
{
    if (pageKey == QLatin1String("REALTIME"))
        return QStringLiteral("RealTime Page");
    if (pageKey == QLatin1String("SETUP"))
        return QStringLiteral("Setup Page");
    if (pageKey == QLatin1String("LIFEDATA"))
        return QStringLiteral("Life Data Memory Page");
    if (pageKey == QLatin1String("PARAMETERS"))
        return QStringLiteral("Parameters Page");
    if (pageKey == QLatin1String("MONITORING")) {
        // The file title uses "U-I" and the paper title uses "U/I".
        if (uiOn)
            return onPaper ? QStringLiteral("Monitoring Page (U/I)") : QStringLiteral("Monitoring Page (U-I)");
        if (tempOn)
            return QStringLiteral("Monitoring Page (Temperature)");
        if (miscOn)
            return QStringLiteral("Monitoring Page (Miscellaneous)");
        return QStringLiteral("Monitoring Page");
    }
    if (pageKey == QLatin1String("IOTESTING"))
        return QStringLiteral("IOtesting Page");
    if (pageKey == QLatin1String("DIAGNOSTIC"))
        return QStringLiteral("Diagnostic Page");
    if (pageKey == QLatin1String("OTHER"))
        return onPaper ? QStringLiteral("Other Page") : QStringLiteral("Diagnostic values Page");
    if (pageKey == kErrorStack)
        return QStringLiteral("Last 20 errors detected Page");
    return QString();
}

int ReportedRowCount(const QString &pageKey, int rowCount)
{
    if (pageKey != kErrorStack)
        return rowCount;
    // Seven rows give 3.5, which rounds to 4; five rows give 2.5, which rounds to 2.
    return int(std::nearbyint(rowCount / 2.0)); // the default rounding mode: halves to even
}

std::int64_t ReportSerialNumber(std::optional<std::int64_t> low, std::optional<std::int64_t> high,
                                const QString &batteryIdText)
{
    // Without the low byte the serial is -1, so the file name starts "BattSN-1_".
    if (!low)
        return -1;
    if (!high)
        return *low;
    // Low 10 and high 2 give 522, or 1200522 when the battery ID text starts with "80".
    std::int64_t serial = *low + 256 * *high;
    if (batteryIdText.startsWith(QLatin1String("80")))
        serial += 1200000;
    return serial;
}

QString PageReportFileName(std::int64_t serial, const QString &fileTitle, const QDateTime &now)
{
    return QStringLiteral("BattSN") + QString::number(serial) + QLatin1Char('_') + fileTitle +
           FormatDateTime(now, QStringLiteral("_dd-mm-yyyy")) + FormatDateTime(now, QStringLiteral("_hh-nn-ss")) +
           QStringLiteral(".txt");
}

bool IsPlainReportFileName(const QString &name)
{
    const QString trimmed = name.trimmed();
    // The dot checks use the trimmed name, so " .. " is refused, while the character loop scans
    // the name as typed.
    if (trimmed.isEmpty() || trimmed == QLatin1String(".") || trimmed == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return true;
}

std::array<QString, 3> ReportColumns(const ReportRow &row)
{
    // The seven leading blanks count toward the 60, so any text beyond 53 characters is cut.
    return {FormatString(QStringLiteral("       ") + row.text, 60, 0), FormatString(row.sub1, 30, 0),
            row.sub2 ? FormatString(*row.sub2, 30, 0) : QString()};
}

QStringList PageReportLines(const QString &fileTitle, int bmiNumber, const QDateTime &now, std::int64_t serial,
                            const QString &appTitle, const QString &bmiDescription,
                            const std::vector<ReportRow> &rows)
{
    QStringList lines{
        fileTitle + QStringLiteral(" On BMI ") + QString::number(bmiNumber),
        QStringLiteral(" "),
        QStringLiteral("Date: ") + FormatDateTime(now, QStringLiteral("dd/mm/yyyy")) + QStringLiteral(" Time: ") +
            FormatDateTime(now, QStringLiteral("hh:nn:ss")) + QStringLiteral(" BattSN: ") + QString::number(serial),
        appTitle,
        bmiDescription,
        QStringLiteral(" data values read from this BMI"),
    };
    for (const ReportRow &row : rows) {
        const auto c = ReportColumns(row);
        // A tab separates the first two columns and a blank precedes the third, so a row without
        // sub2 still ends in a blank.
        lines << c[0] + QLatin1Char('\t') + c[1] + QLatin1Char(' ') + c[2];
    }
    return lines;
}

} // namespace tarvo
