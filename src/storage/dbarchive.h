#pragma once
// The archives in which the battery databases lie between uses: one zip
// archive per database holding the one entry "TARVOcquisitionDir/<file>"
// (the acquisition root's folder name and the database file's name), made
// and read with libzip.
//
// Result codes keep the archivers' meaning: ZipDbFile answers 0 only when the
// archive was made and checked; UnzipDbFile answers 0 when the file was
// restored, 9 when there is no archive, 80 when the user kept the existing
// file, and other numbers (shown alone in a message box) for an archive that
// cannot be used.

#include <QString>

#include <functional>
#include <optional>

namespace tarvo {

// Unzip results beside 0 and 9.
constexpr int kUnzipBadArchive = 3;   // not a zip archive, damaged, or its entry fails the CRC
constexpr int kUnzipNoArchive = 9;    // the archive does not exist
constexpr int kUnzipNoEntry = 11;     // no usable entry of that name (a folder, a link or two entries of the name)
constexpr int kUnzipTargetIsLink = 12; // the database path is a symbolic link (a message names it)
constexpr int kUnzipDiskFull = 50;    // no room, or the file cannot be written
constexpr int kUnzipNotReplaced = 80; // the overwrite question was answered No or Cancel
// Zip results beside 0.
constexpr int kZipCannotRead = 18;    // the database file cannot be read
constexpr int kZipCannotWrite = 15;   // the archive cannot be written
constexpr int kZipNotChecked = 3;     // the written archive does not hold the file as it is
constexpr int kZipToolMissing = -1;   // the archiver could not be called

// The entry a database file takes in its archive.
QString ArchiveEntryName(const QString &dbPath);

// Writes the database file as the one entry of the archive (an existing
// archive is replaced as a whole, so it stays single-entry): a new archive is
// written beside it, synced, reopened and read back (exactly that entry, with
// the file's size and CRC-32), then renamed over the old one and the folder
// synced. Waits 500 ms first (events run).
int ZipDbFile(const QString &archivePath, const QString &dbPath);

// Restores the database file from its archive: opens it read-only with the
// consistency checks, takes exactly the entry ArchiveEntryName(dbPath) (no
// other entry, absolute or ".." path, folder or link is ever used, nor a name
// two entries carry), checks the free space, extracts it to a temporary file
// beside dbPath (never more bytes than the entry declares; synced and read
// back: size and CRC), renames that to dbPath and syncs the folder (0 only
// once that is done too). An existing dbPath is only
// replaced after the "Overwrite ...?" question is answered Yes, and stays as
// it was on any failure; a dbPath that is a symbolic link is refused with a
// message naming it. Waits 500 ms first. A result other than 0, 9 and 80 is
// shown as the number alone.
int UnzipDbFile(const QString &archivePath, const QString &dbPath);

// True when the archive holds exactly the one entry of the database file with
// the file's size and CRC-32, the entry's data read back included.
bool ArchiveHoldsFile(const QString &archivePath, const QString &dbPath);

// The CRC-32 of a file's contents; empty when it cannot be read.
std::optional<quint32> FileCrc32(const QString &path);

// Tests put their own archiver in place: an empty result stands for an
// archiver that cannot be called (the "ZIP utility not found!" messages).
// `sync` stands for the disk under the built-in archiver: it is called for each
// file (folder false) or folder (folder true) that must reach the disk, in
// place of fsync, and answers whether it got there.
struct ArchiverHooks {
    std::function<std::optional<int>(const QString &archivePath, const QString &dbPath)> zip;
    std::function<std::optional<int>(const QString &archivePath, const QString &dbPath)> unzip;
    std::function<bool(const QString &path, bool folder)> sync;
};
void SetArchiverHooks(ArchiverHooks hooks);

} // namespace tarvo
