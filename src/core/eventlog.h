#pragma once
// The user-event log UserEvents.log with its one-generation backup, and the
// text-file conventions of the program (Latin-1, CR LF).

#include <QString>
#include <QStringList>

namespace tarvo {

// Rotates UserEvents.log to UserEvents_bak.log and writes a new log with the
// three header lines. Never fails towards the caller.
void OpenUserEventsLog();
// Appends "hh:nn:ss <text>" to UserEvents.log. Never fails towards the caller.
void LogUserEvent(const QString &text);

// Appends lines (Latin-1, CR LF) to a file, creating it. False on failure.
bool AppendTextLines(const QString &path, const QStringList &lines);
// Writes a whole file (Latin-1, CR LF) atomically. False on failure.
bool WriteTextFile(const QString &path, const QStringList &lines);
// Reads a Latin-1 text file into lines; accepts CR LF and LF. Empty
// optional-like result: ok=false when the file cannot be read.
QStringList ReadTextFile(const QString &path, bool *ok = nullptr);

} // namespace tarvo
