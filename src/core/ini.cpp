#include "core/ini.h"

#include "core/eventlog.h"
#include "core/utilities.h"

#include <QFile>

namespace tarvo {

namespace {

constexpr int kMaxValue = 254;

// One parsed line of a profile file: a section header, a key line or
// anything else (comments, blank lines), kept as it stands.
struct Line {
    enum Kind { Other, Section, Key } kind = Other;
    QString name;  // section or key name, trimmed
    QString value; // key value, trimmed
};

Line parse(const QString &raw)
{
    Line l;
    const QString t = raw.trimmed();
    if (t.startsWith(QLatin1Char('['))) {
        const qsizetype close = t.indexOf(QLatin1Char(']'));
        if (close > 0) {
            l.kind = Line::Section;
            l.name = t.mid(1, close - 1).trimmed();
        }
        return l;
    }
    if (t.startsWith(QLatin1Char(';')))
        return l;
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq > 0) {
        l.kind = Line::Key;
        l.name = t.left(eq).trimmed();
        l.value = t.mid(eq + 1).trimmed();
    }
    return l;
}

bool sameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool hasLineBreakOrNul(const QString &text)
{
    for (const QChar c : text)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            return true;
    return false;
}

// A write that the file could not hold as one key line of one section: a
// name or value that would end the line (and start another key), a key
// that would end at its "=", a section that would end at its "]".
bool writable(const QString &section, const QString &key, const QString &value)
{
    return !hasLineBreakOrNul(section) && !hasLineBreakOrNul(key) && !hasLineBreakOrNul(value) &&
           !section.contains(QLatin1Char(']')) && !key.contains(QLatin1Char('='));
}

} // namespace

QString ProfileRead(const QString &section, const QString &key, const QString &fallback, const QString &file)
{
    bool ok = false;
    const QStringList lines = ReadTextFile(file, &ok);
    if (!ok)
        return fallback;
    return ProfileLookup(lines, section, key, fallback);
}

QString ProfileLookup(const QStringList &lines, const QString &section, const QString &key, const QString &fallback)
{
    bool inSection = false;
    for (const QString &raw : lines) {
        const Line l = parse(raw);
        if (l.kind == Line::Section) {
            if (inSection)
                break; // only the first section of a name counts
            inSection = sameName(l.name, section);
        } else if (inSection && l.kind == Line::Key && sameName(l.name, key))
            return l.value.left(kMaxValue).trimmed();
    }
    return fallback;
}

bool ProfileWrite(const QString &section, const QString &key, const QString &value, const QString &file)
{
    if (!writable(section, key, value))
        return false;
    // Only a missing file starts empty: a file that is there but cannot be
    // read stays as it is rather than be replaced by this one key.
    TextFileState state = TextFileState::Missing;
    QStringList lines = ReadTextFile(file, state);
    if (state == TextFileState::Unreadable)
        return false;
    const QString keyLine = key + QLatin1Char('=') + value;
    qsizetype sectionStart = -1; // index of the header of the first matching section
    qsizetype insertAt = -1;     // after the last non-blank line of that section
    bool inSection = false;
    bool done = false;
    for (qsizetype i = 0; i < lines.size() && !done; ++i) {
        const Line l = parse(lines[i]);
        if (l.kind == Line::Section) {
            if (inSection)
                break; // end of the first matching section
            inSection = sameName(l.name, section);
            if (inSection) {
                sectionStart = i;
                insertAt = i + 1;
            }
        } else if (inSection) {
            if (l.kind == Line::Key && sameName(l.name, key)) {
                lines[i] = keyLine;
                done = true;
            } else if (!lines[i].trimmed().isEmpty()) {
                insertAt = i + 1;
            }
        }
    }
    if (!done) {
        if (sectionStart >= 0) {
            lines.insert(insertAt, keyLine);
        } else {
            if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
                lines.append(QString());
            lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
            lines.append(keyLine);
        }
    }
    return WriteTextFile(file, lines);
}

QString ReadIniString(const QString &section, const QString &key, const QString &defaultValue, const QString &file)
{
    const QString value = ProfileRead(section, key, QStringLiteral("***"), file);
    if (value.isEmpty() || value == QLatin1String("***"))
        return defaultValue;
    return value;
}

void WriteIniString(const QString &section, const QString &key, const QString &value, const QString &file)
{
    ProfileWrite(section, key, value, file);
}

QString IniFilePath() { return ProgramPath(QStringLiteral("TARVOmonitor.ini")); }

} // namespace tarvo
