/*
 * Holds what every readout shares: the BMIs to visit, the folders, number formatting, single-value
 * and table requests, file-name deduplication, line-based text, and a temporary-file write that
 * replaces its target only after the bytes read back. ReadoutRun ties these together. It takes the
 * busy hold at construction, and its ensureFolder, open and commit turn a failure into one
 * reported message and a false that the caller returns on.
 */
#include "tables/readoutframe.h"

#include "bmi/bmivaraccess.h"
#include "can/canlink.h"
#include "core/eventlog.h"
#include "core/globals.h"
#include "core/numtext.h"
#include "core/seams.h"
#include "core/utilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cmath>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace tarvo {

namespace {

constexpr std::int16_t kSerialLow = 373;
constexpr std::int16_t kSerialHigh = 374;

} // namespace

std::vector<ReadoutBmi> ReadoutBmis(const QStringList &rootNodeKeys)
{
    // A single-BMI system ignores the keys and visits index 0 as BMI 1.
    if (!MultiBmiSystem)
        return {ReadoutBmi{0, 1}};
    // Only BMI01 to BMI16 match; BMI00, BMI17 and BMI1 are passed over.
    static const QRegularExpression bmiKey(QStringLiteral("^BMI(0[1-9]|1[0-6])$"));
    std::vector<ReadoutBmi> out;
    for (const QString &key : rootNodeKeys) {
        if (!bmiKey.match(key).hasMatch())
            continue;
        // BMI07 gives number 7 and index 6, and a key listed twice is visited twice.
        const int number = key.right(2).toInt();
        out.push_back(ReadoutBmi{std::int16_t(number - 1), number});
    }
    return out;
}

QString TableFilesFolder() { return QDir(AcqRootDir()).filePath(QStringLiteral("ocv_extraplolation_data")); }
QString PowerFilesFolder() { return QDir(AcqRootDir()).filePath(QStringLiteral("pwr_data")); }

QString DatePiece(const QDateTime &when) { return FormatDateTime(when, QStringLiteral("yyyy-mm-dd")); }
QString TimePiece(const QDateTime &when) { return FormatDateTime(when, QStringLiteral("hh-mm")); }

QString Digits(std::int64_t value, int digits)
{
    // Computed as -(value + 1) + 1 in unsigned arithmetic, so the smallest int64 does not overflow
    // on negation: -5 gives 4 + 1 = 5.
    const QString magnitude = QString::number(value < 0 ? -(value + 1) + 1ULL : std::uint64_t(value));
    // rightJustified pads but does not truncate, so 12345 with four digits stays 12345.
    return (value < 0 ? QStringLiteral("-") : QString()) + magnitude.rightJustified(digits, QLatin1Char('0'));
}

std::int64_t WholeOf(Fixed4 value)
{
    const std::int64_t u = value.units();
    const std::int64_t whole = u / Fixed4::Scale;
    const std::int64_t rest = u % Fixed4::Scale;
    // Division truncates toward zero and the rest carries the sign, so half or more rounds away
    // from zero: 2.5 gives 3, -2.5 gives -3 and 2.4 gives 2.
    if (2 * (rest < 0 ? -rest : rest) >= Fixed4::Scale)
        return whole + (u < 0 ? -1 : 1);
    return whole;
}

bool ReadIntoSlot(std::int16_t index, std::int16_t handle, Fixed4 &slot)
{
    // Zeroed first so the slot starts at 0; the variable type the read reports is dropped.
    slot = Fixed4();
    std::uint8_t type = 0;
    return BmiReadVar(index, handle, type, slot);
}

std::int64_t ReadBatterySerial(std::int16_t index, bool *highAnswered)
{
    Fixed4 low;
    Fixed4 high;
    ReadIntoSlot(index, kSerialLow, low);
    // Only the high half's answer is reported; an unanswered low half counts 0 without notice.
    const bool answered = ReadIntoSlot(index, kSerialHigh, high);
    if (highAnswered)
        *highAnswered = answered;
    // High 2 and low 10 give 2 × 256 + 10 = 522.
    return 256 * WholeOf(high) + WholeOf(low);
}

bool TableRequest(std::int16_t index, std::int16_t code, std::uint8_t kind, Fixed4 &value1, Fixed4 &value2)
{
    CanFlush(false);
    value1 = Fixed4();
    value2 = Fixed4();
    std::uint8_t type = 0;
    const bool answered = BmiReadTableEntry(index, code, type, value1, value2, kind);
    // With no answer, value2 is set to 0 again after the call, while value1 keeps whatever the
    // call left in it.
    if (!answered)
        value2 = Fixed4();
    return answered;
}

QString ReadoutNames::take(const QString &fileName, int bmiNumber)
{
    QString name = fileName;
    // Only names taken in this run count. If report.txt is taken, BMI 3 gets report_BMI3.txt,
    // which is recorded too.
    if (m_taken.contains(name)) {
        const QString stem = name.endsWith(QLatin1String(".txt")) ? name.chopped(4) : name;
        name = stem + QStringLiteral("_BMI") + QString::number(bmiNumber) + QStringLiteral(".txt");
    }
    m_taken.insert(name);
    return name;
}

void ReadoutText::writeLine(const QString &text)
{
    // Characters outside Latin-1 become '?' in the bytes.
    m_bytes += text.toLatin1();
    m_bytes += "\r\n";
}

void ReadoutText::writeRaw(const QString &text) { m_bytes += text.toLatin1(); }

// Counts CR LF pairs, so breaks inside a JoinLines text count as lines too.
int ReadoutText::lineCount() const { return int(m_bytes.count("\r\n")); }

QString JoinLines(const QStringList &lines) { return lines.join(QStringLiteral("\r\n")); }

// ---- Files ---------------------------------------------------------------------------

ReadoutFile::ReadoutFile() = default;
ReadoutFile::~ReadoutFile() { discard(); }

bool ReadoutFile::open(const QString &path)
{
    // Any earlier temporary file of this object is dropped before a new one is made.
    discard();
    m_path = path;
    m_error.clear();
    const QFileInfo target(path);
    if (target.isDir()) {
        m_error = QStringLiteral("a folder has that name");
        return false;
    }
    // The temporary file sits in the target's folder under a dotted name. The later rename then
    // stays within one file system, and a folder that cannot be written fails here, before any
    // reads.
    m_temp = std::make_unique<QTemporaryFile>(target.dir().filePath(QStringLiteral(".") + target.fileName() +
                                                                    QStringLiteral(".XXXXXX")));
    if (!m_temp->open()) {
        m_error = m_temp->errorString();
        m_temp.reset();
        return false;
    }
    // A temporary file is private to its owner; the report gets the
    // permissions of any new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(m_temp->handle(), 0666 & ~mask);
    // With a umask of 022 the report gets 0644.
    return true;
}

bool ReadoutFile::commit(const QByteArray &bytes)
{
    if (!m_temp) {
        m_error = QStringLiteral("the file is not open");
        return false;
    }
    const auto failWith = [this](const QString &reason) {
        m_error = reason;
        discard();
        return false;
    };
    // A short write or a failed flush ends here, and failWith removes the temporary file so the
    // target stays as it was.
    if (m_temp->write(bytes) != bytes.size() || !m_temp->flush())
        return failWith(m_temp->errorString());
    if (::fsync(m_temp->handle()) != 0)
        return failWith(QStringLiteral("the file could not be synced to the disk"));
    // The whole file is read back and compared byte for byte before the rename.
    if (!m_temp->seek(0) || m_temp->readAll() != bytes)
        return failWith(QStringLiteral("the file does not read back as written"));
    const QByteArray from = QFile::encodeName(m_temp->fileName());
    const QByteArray to = QFile::encodeName(m_path);
    // On POSIX, std::rename replaces an existing target in one step.
    if (std::rename(from.constData(), to.constData()) != 0)
        return failWith(QStringLiteral("the file could not take its name"));
    // Auto-removal is turned off so that closing and resetting the temporary object does not try
    // to remove the file it renamed.
    m_temp->setAutoRemove(false);
    m_temp->close();
    m_temp.reset();
    // The new name reaches the disk with the folder's entries.
    if (!SyncToDisk(QFileInfo(m_path).absolutePath(), true)) {
        m_error = QStringLiteral("the folder could not be synced to the disk");
        return false;
    }
    return true;
}

void ReadoutFile::discard()
{
    if (m_temp) {
        // Turning auto-removal on makes close and reset delete the temporary file; the target is
        // not touched.
        m_temp->setAutoRemove(true);
        m_temp->close();
        m_temp.reset();
    }
}

// ---- The command -------------------------------------------------------------------------

ReadoutRun::ReadoutRun(QString command) : m_command(std::move(command))
{
    // The hold is taken only when no exchange is busy. Without it refused() is true, and the
    // command returns before touching anything.
    if (!CommBusy)
        m_hold.emplace();
}

ReadoutRun::~ReadoutRun() = default;

bool ReadoutRun::ensureFolder(const QString &folder)
{
    // A path that exists but is not a folder falls through to mkpath.
    if (DirExists(folder) && QFileInfo(folder).isDir())
        return true;
    // mkpath also creates missing parent folders.
    if (QDir().mkpath(folder))
        return true;
    fail(QStringLiteral("create the folder"), folder, QStringLiteral("the folder could not be created"));
    return false;
}

bool ReadoutRun::open(ReadoutFile &file, const QString &path)
{
    if (file.open(path))
        return true;
    fail(QStringLiteral("open the file"), path, file.errorText());
    return false;
}

bool ReadoutRun::commit(ReadoutFile &file, const QByteArray &bytes)
{
    if (file.commit(bytes)) {
        // Only committed files are listed in written().
        m_written << file.path();
        return true;
    }
    fail(QStringLiteral("write the file"), file.path(), file.errorText());
    return false;
}

void ReadoutRun::fail(const QString &what, const QString &path, const QString &reason)
{
    // Only the first failure logs and shows a message; later calls return at once.
    if (m_failed)
        return;
    m_failed = true;
    LogUserEvent(m_command + QStringLiteral(": cannot ") + what + QStringLiteral(" '") + QDir::toNativeSeparators(path) +
                 QStringLiteral("' (") + reason + QStringLiteral(")"));
    MsgBox(QStringLiteral("Cannot ") + what + QStringLiteral(" '") + QDir::toNativeSeparators(path) +
               QStringLiteral("'!\n") + reason + QStringLiteral("\nThe procedure will be terminated!"),
           MsgIcon::Error);
}

bool SelectTableAndOpen(ReadoutRun &run, ReadoutNames &names, ReadoutFile &file, const ReadoutBmi &bmi, int table,
                        const QString &prefix, std::int64_t serial)
{
    constexpr std::int16_t kSelectBeforeTable1 = 229;
    Fixed4 v1;
    Fixed4 v2;
    // Table 1 is selected with code 230 (229 + table), and the answer of the selection is not
    // used.
    TableRequest(bmi.index, std::int16_t(kSelectBeforeTable1 + table), 0, v1, v2);
    const QDateTime now = ClockSeam().now();
    // The serial is written unpadded, so prefix OCV-EXTP_, table 1 and serial 522 begin the name
    // OCV-EXTP_1BATT_SN_522_Date_.
    const QString name = names.take(prefix + QString::number(table) + QStringLiteral("BATT_SN_") +
                                        QString::number(serial) + QStringLiteral("_Date_") + DatePiece(now) +
                                        QStringLiteral("time") + TimePiece(now) + QStringLiteral(".txt"),
                                    bmi.number);
    return run.open(file, QDir(TableFilesFolder()).filePath(name));
}

} // namespace tarvo
