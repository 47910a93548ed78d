#include "core/eventlog.h"

#include "core/numtext.h"
#include "core/seams.h"
#include "core/utilities.h"

#include <QFile>
#include <QSaveFile>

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

QString logPath() { return ProgramPath(QStringLiteral("UserEvents.log")); }
QString backupPath() { return ProgramPath(QStringLiteral("UserEvents_bak.log")); }

} // namespace

bool AppendTextLines(const QString &path, const QStringList &lines)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray data = encodeLines(lines);
    return f.write(data) == data.size();
}

bool WriteTextFile(const QString &path, const QStringList &lines)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(encodeLines(lines));
    return f.commit();
}

QStringList ReadTextFile(const QString &path, bool *ok)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (ok)
            *ok = false;
        return {};
    }
    const QString text = QString::fromLatin1(f.readAll());
    if (ok)
        *ok = true;
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void OpenUserEventsLog()
{
    // Every step may fail (read-only folder, a file held open elsewhere); the
    // start-up goes on regardless.
    if (QFile::exists(backupPath()))
        QFile::remove(backupPath());
    if (QFile::exists(logPath()))
        QFile::rename(logPath(), backupPath());
    QFile f(logPath());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    f.write(encodeLines({QStringLiteral("---- User Events Log File"),
                         QStringLiteral("---- ") + ShortDateText(ClockSeam().now().date()), QString()}));
}

void LogUserEvent(const QString &text)
{
    AppendTextLines(logPath(), {FormatDateTime(ClockSeam().now(), QStringLiteral("hh:nn:ss")) + QLatin1Char(' ') + text});
}

} // namespace tarvo
