#include "core/eventlog.h"

#include "core/numtext.h"
#include "core/seams.h"
#include "core/utilities.h"

#include <QDir>
#include <QFile>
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

} // namespace

bool AppendTextLines(const QString &path, const QStringList &lines)
{
    const int fd = openRegular(path, O_WRONLY | O_APPEND | O_CREAT);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, encodeLines(lines));
    return ::close(fd) == 0 && written;
}

bool WriteTextFile(const QString &path, const QStringList &lines)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = encodeLines(lines);
    // Short texts wait in the buffer: they must reach the new file before it
    // replaces the old one, or a full disk would leave an empty file.
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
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
