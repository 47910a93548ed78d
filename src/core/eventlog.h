#pragma once
// The user-event log UserEvents.log with its one-generation backup, and the
// text-file conventions of the program (Latin-1, CR LF).

#include <QString>
#include <QStringList>

namespace tarvo {

// Rotates UserEvents.log to UserEvents_bak.log and writes a new log with the
// three header lines. When the old log cannot be moved, the new run's lines
// are appended to it, so no line is lost. Never fails towards the caller.
void OpenUserEventsLog();
// Appends "hh:nn:ss <text>" to UserEvents.log. Never fails towards the caller.
void LogUserEvent(const QString &text);

// Appends lines (Latin-1, CR LF) to a file, creating it. False on failure,
// and when something other than a regular file is at the path.
bool AppendTextLines(const QString &path, const QStringList &lines);
// Writes a whole file (Latin-1, CR LF) atomically: the new file is synced
// and read back before it replaces the old one (a link's target is replaced,
// the link stays), then its folder is synced. False on failure; the old file
// is then as it was unless only the last sync failed.
bool WriteTextFile(const QString &path, const QStringList &lines);
// Pushes a file's data, or a folder's entries (folder true), to the disk.
bool SyncToDisk(const QString &path, bool folder);
// What a read found at the path.
enum class TextFileState {
    Read,       // the lines were read
    Missing,    // nothing at the path (or a folder on the way is missing)
    Unreadable, // something is there but could not be read: no permission, an
                // I/O error, or no regular file (a folder, a FIFO, a device)
    TooLarge,   // the file holds more than the limit the reader set
};
// Reads a Latin-1 text file into lines; accepts CR LF and LF and skips a
// UTF-8 byte-order mark before the first line. Only regular files are opened
// (a FIFO at the path never blocks). With `maxBytes` 0 or more, reading stops
// as soon as the file is found to hold more (TooLarge). Empty unless the
// state is Read.
QStringList ReadTextFile(const QString &path, TextFileState &state, qint64 maxBytes = -1);
// The message for a file over its reader's limit, naming the file.
QString FileTooLargeText(const QString &path, qint64 maxBytes);
// The lines of a file's bytes by the same rules (BOM, CR LF or LF, Latin-1).
QStringList TextLines(QByteArray data);
// The same where only "read or not" matters: ok=false unless it was read.
QStringList ReadTextFile(const QString &path, bool *ok = nullptr);

} // namespace tarvo
