#include "core/eventlog.h"

#include "core/numtext.h"
#include "core/seams.h"
#include "core/utilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo {

namespace {

QByteArray encodeLines(const QStringList &lines)
{
    QByteArray out;
    for (const QString &line : lines) {
        out += line.toLatin1();
        out += "\r\n";
    }
    return out;
}

// Opens the path with the flags, but only a regular file: O_NONBLOCK keeps
// the open of a FIFO from waiting for a peer, and is dropped again once the
// descriptor is known to be a file. -1 with errno set on failure (EINVAL for
// something other than a regular file).
int openRegular(const QString &path, int flags, mode_t mode = 0666)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool writeAll(int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

enum class ReadOutcome { Read, Failed, TooLarge };

// Reads to the end, or until more than `maxBytes` (when 0 or more) came.
ReadOutcome readAll(int fd, QByteArray &out, qint64 maxBytes)
{
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return ReadOutcome::Failed;
        if (n == 0)
            return ReadOutcome::Read;
        out.append(chunk, n);
        if (maxBytes >= 0 && out.size() > maxBytes)
            return ReadOutcome::TooLarge;
    }
}

QString logPath() { return ProgramPath(QStringLiteral("UserEvents.log")); }
QString backupPath() { return ProgramPath(QStringLiteral("UserEvents_bak.log")); }

// True when the file behind the descriptor holds exactly `bytes`, read from
// its start (the descriptor's position stays).
bool readsBackAs(int fd, const QByteArray &bytes)
{
    QByteArray back(bytes.size() + 1, Qt::Uninitialized);
    qint64 got = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, back.data() + got, size_t(back.size() - got), off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0 || (got += n) == back.size())
            break;
    }
    return got == bytes.size() && QByteArrayView(back.constData(), got) == QByteArrayView(bytes);
}

} // namespace

bool AppendTextLines(const QString &path, const QStringList &lines)
{
    const int fd = openRegular(path, O_WRONLY | O_APPEND | O_CREAT);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, encodeLines(lines));
    return ::close(fd) == 0 && written;
}

bool SyncToDisk(const QString &path, bool folder)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool WriteTextFile(const QString &path, const QStringList &lines)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = encodeLines(lines);
    // Short texts wait in the buffer: they must reach the new file before it
    // replaces the old one, or a full disk would leave an empty file. The
    // commit syncs as well but does not say when that failed. The temporary
    // file's descriptor is open for reading too (Qt creates it read-write),
    // so the new file is read back through it before it takes the name.
    if (f.write(bytes) != bytes.size() || !f.flush() || ::fsync(f.handle()) != 0 ||
        !readsBackAs(f.handle(), bytes)) {
        f.cancelWriting();
        return false;
    }
    if (!f.commit())
        return false;
    // The new name on the disk too (the folder of a link's target, where the
    // file was written).
    const QString written = QFileInfo(path).canonicalFilePath();
    return SyncToDisk(QFileInfo(written.isEmpty() ? path : written).absolutePath(), true);
}

QStringList ReadTextFile(const QString &path, TextFileState &state, qint64 maxBytes)
{
    const int fd = openRegular(path, O_RDONLY);
    if (fd < 0) {
        state = (errno == ENOENT || errno == ENOTDIR) ? TextFileState::Missing : TextFileState::Unreadable;
        return {};
    }
    QByteArray data;
    const ReadOutcome read = readAll(fd, data, maxBytes);
    ::close(fd);
    switch (read) {
    case ReadOutcome::Failed:
        state = TextFileState::Unreadable;
        return {};
    case ReadOutcome::TooLarge:
        state = TextFileState::TooLarge;
        return {};
    case ReadOutcome::Read:
        break;
    }
    state = TextFileState::Read;
    return TextLines(std::move(data));
}

QString FileTooLargeText(const QString &path, qint64 maxBytes)
{
    return QStringLiteral("The file\n") + QDir::toNativeSeparators(path) + QStringLiteral("\nholds more than ") +
           QString::number(maxBytes / 1024) + QStringLiteral(" KB, far more than a file of its kind, and was not read.");
}

QStringList TextLines(QByteArray data)
{
    // A byte-order mark that an editor put before the first line is no text.
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QStringList lines = QString::fromLatin1(data).split(QLatin1Char('\n'));
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList ReadTextFile(const QString &path, bool *ok)
{
    TextFileState state = TextFileState::Missing;
    QStringList lines = ReadTextFile(path, state);
    if (ok)
        *ok = state == TextFileState::Read;
    return lines;
}

void OpenUserEventsLog()
{
    // Every step may fail (read-only folder, a backup that cannot be
    // deleted); the start-up goes on regardless. After a good rotation no log
    // is left, and the header starts a new one; when the old log could not be
    // moved, the new run goes on at its end instead of replacing it.
    if (QFile::exists(backupPath()))
        QFile::remove(backupPath());
    if (QFile::exists(logPath()))
        QFile::rename(logPath(), backupPath());
    AppendTextLines(logPath(), {QStringLiteral("---- User Events Log File"),
                                QStringLiteral("---- ") + ShortDateText(ClockSeam().now().date()), QString()});
}

void LogUserEvent(const QString &text)
{
    AppendTextLines(logPath(), {FormatDateTime(ClockSeam().now(), QStringLiteral("hh:nn:ss")) + QLatin1Char(' ') + text});
}

} // namespace tarvo
