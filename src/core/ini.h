#pragma once
// The profile-file layer: TARVOmonitor.ini and the secrets file are read and
// written one key at a time, with the platform's profile rules (names match
// without regard to case, values trimmed and cut at 254 characters, first
// occurrence wins, unrelated lines kept untouched, atomic writes, no caching).

#include <QString>
#include <QStringList>

namespace tarvo {

// Raw profile read: the value, or `fallback` when the file, section or key is
// missing. Values are trimmed and cut to 254 characters.
QString ProfileRead(const QString &section, const QString &key, const QString &fallback, const QString &file);
// The same lookup in lines already read (a file read once from a checked
// descriptor).
QString ProfileLookup(const QStringList &lines, const QString &section, const QString &key, const QString &fallback);
// Raw profile write: creates the file, section or key as needed. False, and
// the file untouched, when it could not be read or written, and when the
// write would not read back as this one key: a key with "=", a section with
// "]", or a carriage return, line feed or NUL anywhere.
bool ProfileWrite(const QString &section, const QString &key, const QString &value, const QString &file);

// The value stored under the key, or `defaultValue` when the key is missing,
// empty or holds exactly "***".
QString ReadIniString(const QString &section, const QString &key, const QString &defaultValue, const QString &file);
// Stores the value; a failure is not reported.
void WriteIniString(const QString &section, const QString &key, const QString &value, const QString &file);

// Full path of TARVOmonitor.ini in the program folder.
QString IniFilePath();

} // namespace tarvo
