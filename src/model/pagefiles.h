#pragma once
// The files a BMI window writes from its page: the page values file (.tvp),
// the error list file of the last-20-errors page and the page report. Texts
// and records only; the window collects the rows and shows the messages.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tarvo {

// ---- Page values file (.tvp) -----------------------------------------------------

inline const QString kPageFileHeader = QStringLiteral("TARVO MONITOR");

// "H0463 -000000012": key, blank, sign, nine digits (more when the magnitude
// reaches 1,000,000,000, which a reader then skips).
QString PageValueLine(int handle, std::int64_t raw);

struct PageValue {
    QString key;
    std::int64_t raw = 0;
};
// A value line of exactly 16 characters whose last ten are a sign ("+" or
// "-") and nine ASCII digits: the key is its first five characters, the
// value those last ten. Empty for any other line, which is not loaded.
std::optional<PageValue> ParsePageValueLine(const QString &line);

// The largest page values file that is read: far above any real one (a
// page has a few hundred variables of 18 bytes each).
constexpr qint64 kPageValuesFileMaxBytes = 1024 * 1024;

struct PageValuesRead {
    enum class Status {
        Ok,
        Unreadable,    // the file could not be read, or it ends before the page line
        TooLarge,      // larger than kPageValuesFileMaxBytes: not read
        InvalidHeader, // first line not the header, or a page outside 3..5
        BadPageNumber, // the page line is not a number
        OtherPage,     // a valid file of another page (see `page`)
    };
    Status status = Status::Ok;
    int page = 0;
    std::vector<PageValue> values; // the readable value lines, in file order
    // Lines of a value line's length (16) whose value is no sign and nine
    // digits, as they stand, for the load's message; other lines are no
    // value lines and are skipped without a word.
    QStringList refused;
};
// Reads a page values file for the page shown at tab position `shownPage`.
PageValuesRead ReadPageValuesFile(const QString &path, int shownPage);

// The title a page values file names in its "only for page" message.
QString PageValuesTitle(int page);

// ---- Last-20-errors page ---------------------------------------------------------------

// The index label of row 1..20: "1 - Last occurred", "2" ... "19",
// "20 - First occurred".
QString ErrorStackIndexLabel(int row);

// The raising date cell of a slot: empty when the slot's name (trimmed) is
// empty, "NOT AVAIL" for the stamp 65535, else today minus (counter - stamp)
// days as "dd/mm/yyyy".
QString RaisingDateText(const QDate &today, const QString &name, std::int64_t counter, std::int64_t stamp);

// ---- Error list file -----------------------------------------------------------------

// ERRLIST_<d>-<m>-<yyyy>_<h>-<n>-<s>.txt, numbers without leading zeros.
QString ErrorListFileName(const QDateTime &now);

struct ErrorListRow {
    QString index, name, date;
};
// The whole file: header, title, description, headings, the 20 rows, an
// empty last line.
QStringList ErrorListFileLines(const QDateTime &now, const QString &bmiDescription,
                               const std::array<ErrorListRow, 20> &rows);

// ---- Page report ------------------------------------------------------------------------

// Fits a text into `width` characters: cut when longer, else padded left (0),
// right (1) or centred (2). Another alignment or a negative width shows
// "Could not format string!" and gives an empty text.
QString FormatString(const QString &text, int width, int alignment);

// The page's title in the report file and on paper (they differ for the
// monitoring U-I view and the diagnostic values page). `uiOn`, `tempOn`,
// `miscOn` are the monitoring view flags.
QString PageReportTitle(const QString &pageKey, bool uiOn, bool tempOn, bool miscOn, bool onPaper);

// How many rows of the list the report holds: all, except on the
// last-20-errors page, whose second half carries no stack entries (half the
// rows, an exact half to the even neighbour).
int ReportedRowCount(const QString &pageKey, int rowCount);

// The battery serial number of the report: -1, the low byte alone when the
// high byte was not read, else low + 256 × high, plus 1200000 when the
// battery ID text begins with "80".
std::int64_t ReportSerialNumber(std::optional<std::int64_t> low, std::optional<std::int64_t> high,
                                const QString &batteryIdText);

// BattSN<serial>_<title>_dd-mm-yyyy_hh-nn-ss.txt
QString PageReportFileName(std::int64_t serial, const QString &fileTitle, const QDateTime &now);

// A name the user typed for the report: the file goes into the acquisition
// root, so only a plain name is taken (no folder separators, no "." or "..",
// no control characters). Blanks stay as typed.
bool IsPlainReportFileName(const QString &name);

struct ReportRow {
    QString text, sub1;
    std::optional<QString> sub2; // absent when the row has no second sub-item
};
// Column texts of a report row: 7 blanks + text in 60, sub1 in 30, sub2 in 30
// (empty when absent).
std::array<QString, 3> ReportColumns(const ReportRow &row);
// The file: title line, a blank line, date/time/serial, application title,
// description, " data values read from this BMI", then one line per row.
QStringList PageReportLines(const QString &fileTitle, int bmiNumber, const QDateTime &now, std::int64_t serial,
                            const QString &appTitle, const QString &bmiDescription,
                            const std::vector<ReportRow> &rows);

} // namespace tarvo
