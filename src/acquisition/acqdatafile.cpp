/*
 * Writes the acquisition data file as Latin-1 text and copies a finished one to a removable
 * target. open() resets all state. writeHeader() comes first, then for each sample beginLine(),
 * one addCell() per cell and endLine(), and writeEndAndClose() last. Every write goes through
 * put(), which flushes and remembers where the last whole line ends so that a failed write can be
 * cut back. m_headerSize and m_lineSize count sizes by the space limit's rules, not the file's
 * real length.
 */
#include "acquisition/acqdatafile.h"

#include "acquisition/volumes.h"
#include "bmi/bmiidentity.h"
#include "core/eventlog.h"
#include "core/numtext.h"
#include "core/utilities.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

namespace tarvo {

namespace {

// Only this part of the title counts in headerSize(), by its length in characters; the date text
// and its prefix are written but not counted.
const QString kTitle = QStringLiteral("TARVOmonitor - Data acquisition");
const QString kTitleDate = QStringLiteral(" -     Start acquisition date -> ");
const QByteArray kCrLf("\r\n");
constexpr char kTab = '\t';

// The highest bit of the scan mask: bit n stands for BMI n.
constexpr int kLastMaskBit = 16;
// Counted for "Time" and its TAB, and the two fixed amounts of the header.
constexpr int kTimeFieldCount = 5;
constexpr int kHeaderExtra = 2;
constexpr int kHeaderEnd = 4;

// The copy and the read-back both move 64 KiB at a time.
constexpr qint64 kCopyChunk = 64 * 1024;

} // namespace

// Bits above 16 are never looked at. A mask of 0b101 gives the descriptions of BMI 0 and BMI 2, in
// that order.
QStringList AcqDescriptionLines(std::uint32_t presentMask)
{
    QStringList lines;
    for (int bit = 0; bit <= kLastMaskBit; ++bit)
        if (presentMask & (std::uint32_t(1) << bit))
            lines << BmiDescription(std::int16_t(bit));
    return lines;
}

QString AcqTitleLine(const QDate &startDate)
{
    // The time is set to midnight only to build a QDateTime; the pattern shows the date alone.
    return kTitle + kTitleDate + FormatDateTime(QDateTime(startDate, QTime(0, 0)), QStringLiteral("dd/mm/yyyy"));
}

// Works on UTF-16 units: a unit up to 0xFF becomes its own byte, anything else becomes "?". So
// "é€" gives the byte 0xE9 and then "?".
QByteArray AcqLatin1(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Skipping the low half leaves c as the high half, which is above 0xFF, so the pair yields
        // exactly one "?". A lone surrogate also gives one "?".
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i; // one character, one "?"
        out += c.unicode() <= 0xFF ? char(c.unicode()) : '?';
    }
    return out;
}

AcqDataFile::~AcqDataFile() { close(); }

bool AcqDataFile::open(const QString &path)
{
    // Closing first ends a file still open from an earlier run; the resets below keep nothing of
    // that run.
    close();
    m_path = path;
    m_failed = false;
    m_error.clear();
    m_headerSize = 0;
    m_lineSize = 0;
    m_wholeLinesEnd = 0;
    m_line.clear();
    m_lineOpen = false;
    const QFileInfo info(path);
    // A dangling link counts as a link and is refused too. A path that does not exist passes and
    // is created below.
    if (info.isSymLink() || (info.exists() && !info.isFile())) {
        m_failed = true;
        m_error = QStringLiteral("not a regular file");
        return false;
    }
    m_file.setFileName(path);
    // Unbuffered: a line that could not be written is not kept back in a
    // buffer to reach the file later, at the close.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        m_failed = true;
        m_error = m_file.errorString();
        return false;
    }
    return true;
}

bool AcqDataFile::put(const QByteArray &bytes)
{
    if (!m_file.isOpen())
        return false;
    // A short write counts as a failure. Only when both the write and the flush succeed does
    // m_wholeLinesEnd move to the new end.
    if (m_file.write(bytes) == bytes.size() && m_file.flush()) {
        m_wholeLinesEnd = m_file.pos();
        return true;
    }
    // Only open() clears m_failed, so a failure stays visible after any later call. Cutting back
    // and seeking to m_wholeLinesEnd makes the next write start right after the last whole line.
    m_failed = true;
    m_error = m_file.errorString();
    // Whatever part of the text reached the disk is taken back.
    m_file.resize(m_wholeLinesEnd);
    m_file.seek(m_wholeLinesEnd);
    return false;
}

bool AcqDataFile::writeHeader(const QDate &startDate, const QString &startComment, const QStringList &descriptions,
                              const AcqLayout &layout)
{
    QByteArray text;
    text += AcqLatin1(AcqTitleLine(startDate)) + kCrLf;
    text += kCrLf;
    // Control characters become blanks, so a CR or LF typed into the comment cannot split it over
    // several lines.
    text += AcqLatin1(ControlsToBlanks(startComment)) + kCrLf;
    text += kCrLf;
    for (const QString &line : descriptions)
        text += AcqLatin1(line) + kCrLf;
    text += kCrLf;

    // With rows ["T1"] and BMIs [1, 2], the entries "BMI 1-T1" and "BMI 2-T1" add 9 each: 5 + 31 +
    // 2 + 9 + 9 + 4 = 60.
    m_headerSize = kTimeFieldCount + kTitle.size() + kHeaderExtra;
    text += "Time";
    text += kTab;
    // Rows are outer and BMIs inner, so all BMI columns of the first variable come before those of
    // the next.
    for (const QString &name : layout.rowNames)
        for (int bmi : layout.bmiNumbers) {
            const QByteArray entry = AcqLatin1(QStringLiteral("BMI ") + QString::number(bmi) + QLatin1Char('-') + name);
            text += entry;
            text += kTab;
            m_headerSize += entry.size() + 1;
        }
    text += kCrLf;
    m_headerSize += kHeaderEnd;
    // The whole header goes out in one put(), so a failed header cuts the file back to 0 bytes.
    return put(text);
}

void AcqDataFile::beginLine(const QTime &time)
{
    // An earlier line that was not ended is discarded here. The stamp takes 9 bytes with its TAB
    // but is counted as kTimeStampAllowance.
    m_line = AcqLatin1(time.toString(QStringLiteral("HH:mm:ss")));
    m_line += kTab;
    m_lineSize = kTimeStampAllowance;
    m_lineOpen = true;
}

// Without beginLine() first, the cell is dropped. A counted cell "12.5" adds 5 to lineSize(); an
// uncounted cell goes into the line but adds nothing to the count.
void AcqDataFile::addCell(const QString &text, bool counted)
{
    if (!m_lineOpen)
        return;
    const QByteArray bytes = AcqLatin1(text);
    m_line += bytes;
    m_line += kTab;
    if (counted)
        m_lineSize += bytes.size() + 1;
}

bool AcqDataFile::endLine()
{
    // With no line open nothing is written; the result only reports whether the file has failed so
    // far.
    if (!m_lineOpen)
        return !m_failed;
    m_line += kCrLf;
    // m_lineSize is not reset, so after endLine() it still gives the counted size of the line just
    // written, CR LF included.
    m_lineSize += kLineEndCount;
    m_lineOpen = false;
    const bool ok = put(m_line);
    m_line.clear();
    return ok;
}

bool AcqDataFile::writeEndAndClose(const QString &endComment)
{
    if (!m_file.isOpen())
        return false;
    if (m_lineOpen)
        endLine();
    // The comment's line, then an empty line: the file's end.
    put(AcqLatin1(ControlsToBlanks(endComment)) + kCrLf + kCrLf);
    // ok reflects any failure since open(), not only this last write.
    const bool ok = !m_failed;
    close();
    return ok;
}

void AcqDataFile::close()
{
    m_line.clear();
    m_lineOpen = false;
    if (!m_file.isOpen())
        return;
    m_file.close();
    // Only the first error is kept: a close error does not overwrite the message of an earlier
    // failed write.
    if (m_file.error() != QFileDevice::NoError && !m_failed) {
        m_failed = true;
        m_error = m_file.errorString();
    }
}

QString CopyTempName(const QString &target, int n)
{
    // n = 0 gives "data.txt.part", and n = 3 gives "data.txt.part3".
    return target + QStringLiteral(".part") + (n ? QString::number(n) : QString());
}

QString AcqFileName(const QString &stem) { return stem + QStringLiteral(".txt"); }

std::optional<long> AcqStemMaxBytes(const QString &targetFolder, bool removable)
{
    std::optional<long> most;
    // Each folder that reports a name limit subtracts the bytes the fixed part of the name needs
    // there, and the smallest room wins. With a limit of 255, ".txt.part99" (11 bytes) leaves 244
    // and ".txt" leaves 251, so the result is 244.
    const auto fit = [&most](const QString &folder, const QString &nameWithoutStem) {
        if (const std::optional<long> max = FolderNameMax(folder)) {
            const long room = *max - long(QFile::encodeName(nameWithoutStem).size());
            most = most ? std::min(*most, room) : room;
        }
    };
    const QString dataFile = AcqFileName(QString());
    if (removable) {
        fit(targetFolder, CopyTempName(dataFile, kCopyTempNames - 1));
        fit(ProgramDir(), dataFile);
    } else {
        fit(targetFolder, dataFile);
    }
    return most;
}

bool CopyDataFile(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QFileInfo targetInfo(target);
    // The target's folder must exist. An existing target must be a file or a link, since rename()
    // replaces either.
    if (!targetInfo.absoluteDir().exists() || (targetInfo.exists() && !targetInfo.isFile() && !targetInfo.isSymLink()))
        return false;
    // A name of our own beside the target: a file the user keeps there under
    // such a name is never touched.
    QString temp;
    QFile out;
    // NewOnly fails when the name exists, so the next suffix is tried. The loop stops at the first
    // name that opens and gives up when the last one fails too.
    for (int n = 0; n < kCopyTempNames && !out.isOpen(); ++n) {
        temp = CopyTempName(target, n);
        out.setFileName(temp);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly) && n + 1 == kCopyTempNames)
            return false;
    }
    bool ok = true;
    while (ok && !in.atEnd()) {
        const QByteArray chunk = in.read(kCopyChunk);
        // An empty read before the end counts as a read error.
        ok = !chunk.isEmpty() && out.write(chunk) == chunk.size();
    }
    // fsync() puts the data on the medium before it is compared and before the target is replaced.
    ok = ok && out.flush() && ::fsync(out.handle()) == 0;
    out.close();
    ok = ok && out.error() == QFileDevice::NoError;

    // Read back and compare before the target is replaced.
    if (ok) {
        QFile check(temp);
        // The source is rewound and read again in step with the copy. check.atEnd() afterwards
        // rejects a copy longer than the source.
        ok = check.open(QIODevice::ReadOnly) && in.seek(0);
        while (ok && !in.atEnd()) {
            const QByteArray a = in.read(kCopyChunk);
            ok = !a.isEmpty() && check.read(a.size()) == a;
        }
        ok = ok && check.atEnd();
    }
    if (ok) {
        // rename() replaces the target (a link there is replaced, never followed).
        ok = ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) == 0;
        // The new name reaches the disk with the folder's entries.
        if (ok)
            ok = SyncToDisk(targetInfo.absolutePath(), true);
    }
    // On any failure, the rename included, the temporary file is removed. After a successful
    // rename it no longer exists under that name.
    if (!ok)
        QFile::remove(temp);
    return ok;
}

} // namespace tarvo
