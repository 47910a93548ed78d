#pragma once
// The acquisition's data file: a tab-separated text file (Latin-1, CR LF,
// characters Latin-1 cannot hold written as "?", a TAB after every field of
// the column line and of the data lines, a blank for every control character
// of a comment) that stays open from the start of a run to its stop:
//
//   TARVOmonitor - Data acquisition -     Start acquisition date -> dd/mm/yyyy
//   (empty)
//   start comment
//   (empty)
//   one description line per BMI of the scan mask
//   (empty)
//   Time, then "BMI <n>-<variable name>" per variable row and BMI column
//   one data line per sample: "hh:nn:ss", then one text per cell
//   end comment, then an empty line
//
// A data line is assembled cell by cell in memory and written and flushed
// at its CR LF, so the file always ends in whole lines, also when the disk
// fills or the medium goes away. A failed write or flush is kept: the run
// tests `failed()` after each line and stops.
//
// The file also counts its size the way the run's space limit does (which
// is not the true size: the date, the comments and the description lines are
// left out and every time stamp counts 20): see headerSize() and lineSize().

#include <QDate>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTime>

#include <cstdint>
#include <optional>
#include <vector>

namespace tarvo {

// What the column line lists, as plain data: the list's variable rows (their
// names, in list order) and its BMI columns (their BMI numbers 1..16, in
// column order). The set-up window's list fills it.
struct AcqLayout {
    QStringList rowNames;
    std::vector<int> bmiNumbers;

    int cellCount() const { return int(rowNames.size()) * int(bmiNumbers.size()); }
};

// The description lines of the BMIs whose bits are set in a scan mask: bit n
// for BMI n (bits 0 to 16, bit 0 the one BMI of a single-BMI system), in
// increasing bit order.
QStringList AcqDescriptionLines(std::uint32_t presentMask);

// The title line (without its line end): "TARVOmonitor - Data acquisition
// -     Start acquisition date -> " and the date as dd/mm/yyyy. The
// life-data-memory report begins with it too.
QString AcqTitleLine(const QDate &startDate);

// The bytes of a text as the program's text files hold it: one Latin-1 byte
// per character, "?" for a character Latin-1 cannot hold (a character beyond
// the 16-bit range counts as one).
QByteArray AcqLatin1(const QString &text);

class AcqDataFile {
public:
    static constexpr int kTimeStampAllowance = 20; // a data line's time stamp, as counted
    static constexpr int kLineEndCount = 2;

    AcqDataFile() = default;
    ~AcqDataFile();
    AcqDataFile(const AcqDataFile &) = delete;
    AcqDataFile &operator=(const AcqDataFile &) = delete;

    // Creates the file, or empties it when it exists. Refuses a path that is
    // a link or anything but a regular file. False with errorText() set.
    bool open(const QString &path);
    bool isOpen() const { return m_file.isOpen(); }
    QString path() const { return m_path; }

    // Lines 1 to 7, written and flushed. Sets headerSize(): "Time" and its
    // TAB (5) + the title literal (31) + 2 + each column entry with its TAB
    // + 4.
    bool writeHeader(const QDate &startDate, const QString &startComment, const QStringList &descriptions,
                     const AcqLayout &layout);
    std::int64_t headerSize() const { return m_headerSize; }

    // A data line: its time stamp, its cells (each followed by TAB), its end.
    // lineSize() counts 20 for the stamp, length + 1 for each counted cell and
    // 2 for the end; a cell not counted (a gateway request that got no
    // answer) is written all the same. endLine() writes the line and flushes
    // it; false when that failed.
    void beginLine(const QTime &time);
    void addCell(const QString &text, bool counted = true);
    bool lineOpen() const { return m_lineOpen; }
    bool endLine();
    std::int64_t lineSize() const { return m_lineSize; }

    // The end comment as a line of its own and an empty line after it (a
    // line still open is ended first), then closes the file. False when a
    // write, the flush or the close failed; the file is closed in every case.
    bool writeEndAndClose(const QString &endComment);
    // Closes without writing anything more (a line still open is dropped).
    void close();

    // A write, flush or close failed since the file was opened.
    bool failed() const { return m_failed; }
    QString errorText() const { return m_error; }

private:
    bool put(const QByteArray &bytes);

    QFile m_file;
    QString m_path;
    QByteArray m_line;
    bool m_lineOpen = false;
    std::int64_t m_headerSize = 0;
    std::int64_t m_lineSize = 0;
    // Size of the file up to its last whole line; a failed write is cut back
    // to it, so a partial line never stays in the file.
    qint64 m_wholeLinesEnd = 0;
    bool m_failed = false;
    QString m_error;
};

// Copies a finished data file over `target` (the removable copy). The copy
// is written beside the target under a temporary name, synced, read back and
// compared, and only then renamed over the target, so a failed copy never
// leaves a damaged or empty target. False on any failure; the source stays.
bool CopyDataFile(const QString &source, const QString &target);

// The temporary names the copy tries beside its target, n = 0 up to
// kCopyTempNames - 1: the target's name with ".part", then with ".part1",
// ".part2" ... when a file of the name before is there.
constexpr int kCopyTempNames = 100;
QString CopyTempName(const QString &target, int n);

// The data file's name for the name the user gave (`stem`, without ".txt").
QString AcqFileName(const QString &stem);
// The most bytes such a stem may take (as the file system gets them) so that
// every file a run makes of it fits its folder: the data file in the target
// folder and, for a removable target, the data file in the program folder
// and the copy's temporary names beside the target. Nothing when none of
// these folders sets a limit.
std::optional<long> AcqStemMaxBytes(const QString &targetFolder, bool removable);

} // namespace tarvo
