#include "storage/dbarchive.h"

#include "core/eventlog.h"
#include "core/seams.h"
#include "core/utilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <array>
#include <cstdio>
#include <sys/stat.h>

#include <zip.h>

namespace tarvo {

namespace {

// The archiver waits this long before it starts, letting the wait window
// paint.
constexpr int kArchiverPauseMs = 500;
constexpr qint64 kCopyChunk = 64 * 1024;

ArchiverHooks &hooks()
{
    static ArchiverHooks h;
    return h;
}

quint32 crcUpdate(quint32 crc, const char *data, qint64 size)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (qint64 i = 0; i < size; ++i)
        crc = table[(crc ^ quint8(data[i])) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

struct ZipCloser {
    zip_t *za = nullptr;
    ~ZipCloser()
    {
        if (za)
            zip_discard(za);
    }
};

// A regular file entry: no link, folder or device (when the archive records
// Unix file modes at all).
bool plainFileEntry(zip_t *za, zip_uint64_t index)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) != 0)
        return false;
    if (opsys == ZIP_OPSYS_UNIX) {
        const mode_t mode = mode_t(attributes >> 16);
        if (mode != 0 && !S_ISREG(mode))
            return false;
    }
    // MS-DOS folder attribute.
    return (attributes & 0x10) == 0;
}

// Pushes a file's data, or a folder's entries, to the disk (or to a test's stand-in).
bool syncToDisk(const QString &path, bool folder)
{
    return hooks().sync ? hooks().sync(path, folder) : SyncToDisk(path, folder);
}

// Reads an entry's data to its end: its size and CRC-32 must be the ones the
// archive declares. Reading stops as soon as more bytes come than declared,
// so a small entry that inflates without end costs no more than its size.
// `sink` takes each piece (and may refuse it). The result is 0 or an unzip
// result.
int readEntry(zip_t *za, zip_uint64_t index, const zip_stat_t &st,
              const std::function<bool(const char *, qint64)> &sink)
{
    zip_file_t *entry = zip_fopen_index(za, index, 0);
    if (!entry)
        return kUnzipBadArchive;
    QByteArray buffer(kCopyChunk, Qt::Uninitialized);
    quint32 crc = 0;
    zip_uint64_t total = 0;
    int result = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(entry, buffer.data(), zip_uint64_t(buffer.size()));
        if (n < 0) {
            result = kUnzipBadArchive;
            break;
        }
        if (n == 0)
            break;
        total += zip_uint64_t(n);
        if (total > st.size) {
            result = kUnzipBadArchive;
            break;
        }
        crc = crcUpdate(crc, buffer.constData(), n);
        if (sink && !sink(buffer.constData(), n)) {
            result = kUnzipDiskFull;
            break;
        }
    }
    zip_fclose(entry);
    if (result == 0 && (total != st.size || crc != st.crc))
        result = kUnzipBadArchive;
    return result;
}

// The one entry of the archive that restores the database file: exactly one
// entry carries its name (compared without regard to case), it is a plain
// file and its size and CRC are known. -1 with the result when there is none.
zip_int64_t restoreEntry(zip_t *za, const QString &entryName, zip_stat_t &st, int &result)
{
    const zip_int64_t count = zip_get_num_entries(za, 0);
    zip_int64_t found = -1;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *name = zip_get_name(za, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!name || QString::fromUtf8(name).compare(entryName, Qt::CaseInsensitive) != 0)
            continue;
        if (found >= 0) { // two entries claim the file: neither is trusted
            result = kUnzipNoEntry;
            return -1;
        }
        found = i;
    }
    if (found < 0 || !plainFileEntry(za, zip_uint64_t(found))) {
        result = kUnzipNoEntry;
        return -1;
    }
    zip_stat_init(&st);
    if (zip_stat_index(za, zip_uint64_t(found), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
        !(st.valid & ZIP_STAT_CRC)) {
        result = kUnzipBadArchive;
        return -1;
    }
    return found;
}

int zipWithLibzip(const QString &archivePath, const QString &dbPath)
{
    QFile source(dbPath);
    if (!source.open(QIODevice::ReadOnly))
        return kZipCannotRead;
    source.close();

    const QString fresh = archivePath + QStringLiteral(".new");
    QFile::remove(fresh);
    int err = 0;
    ZipCloser out;
    out.za = zip_open(QFile::encodeName(fresh).constData(), ZIP_CREATE | ZIP_EXCL, &err);
    if (!out.za)
        return kZipCannotWrite;
    zip_source_t *src = zip_source_file(out.za, QFile::encodeName(dbPath).constData(), 0, -1);
    if (!src)
        return kZipCannotRead;
    const QByteArray entry = ArchiveEntryName(dbPath).toUtf8();
    if (zip_file_add(out.za, entry.constData(), src, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(src);
        return kZipCannotWrite;
    }
    if (zip_close(out.za) != 0) {
        QFile::remove(fresh);
        return kZipCannotWrite;
    }
    out.za = nullptr;
    // On the disk before it takes the old archive's name, and read back.
    if (!syncToDisk(fresh, false)) {
        QFile::remove(fresh);
        return kZipCannotWrite;
    }
    if (!ArchiveHoldsFile(fresh, dbPath)) {
        QFile::remove(fresh);
        return kZipNotChecked;
    }
    if (std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(archivePath).constData()) != 0) {
        QFile::remove(fresh);
        return kZipCannotWrite;
    }
    // The new name on the disk too; until it is, the database file must stay.
    if (!syncToDisk(QFileInfo(archivePath).absolutePath(), true))
        return kZipCannotWrite;
    return 0;
}

int unzipWithLibzip(const QString &archivePath, const QString &dbPath)
{
    if (!QFileInfo(archivePath).isFile())
        return kUnzipNoArchive;
    if (QFileInfo(dbPath).isSymLink())
        return kUnzipTargetIsLink;
    int err = 0;
    ZipCloser in;
    in.za = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    // The archive is there, so any failure to open it is a bad archive
    // (libzip answers "no such file" for some damaged ones too).
    if (!in.za)
        return kUnzipBadArchive;
    zip_stat_t st;
    int result = 0;
    const zip_int64_t index = restoreEntry(in.za, ArchiveEntryName(dbPath), st, result);
    if (index < 0)
        return result;

    const QString folder = QFileInfo(dbPath).absolutePath();
    const QStorageInfo volume(folder);
    if (!volume.isValid() || volume.bytesAvailable() < qint64(st.size))
        return kUnzipDiskFull;

    if (QFileInfo::exists(dbPath)) {
        const MsgAnswer answer =
            CaptionedMsgBox(QStringLiteral("VBUnzip - File already exists"),
                            QStringLiteral("Overwrite ") + QDir::toNativeSeparators(dbPath) + QStringLiteral("?"),
                            MsgIcon::Question, MsgButtons::YesNoCancel, MsgAnswer::Yes);
        if (answer != MsgAnswer::Yes)
            return kUnzipNotReplaced;
    }

    // A temporary file beside the database takes the data; only when it is
    // on the disk and reads back as the entry does it take the file's name.
    // Until then an earlier file stays as it was.
    QTemporaryFile target(dbPath + QStringLiteral(".XXXXXX"));
    if (!target.open())
        return kUnzipDiskFull;
    result = readEntry(in.za, zip_uint64_t(index), st,
                       [&target](const char *data, qint64 n) { return target.write(data, n) == n; });
    // The last buffered bytes go out here, where a full disk still shows.
    if (result == 0 && (!target.flush() || !syncToDisk(target.fileName(), false)))
        result = kUnzipDiskFull;
    if (result != 0)
        return result;
    target.close();
    if (QFileInfo(target.fileName()).size() != qint64(st.size) ||
        FileCrc32(target.fileName()) != std::optional<quint32>(st.crc))
        return kUnzipDiskFull;
    QFile::setPermissions(target.fileName(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (std::rename(QFile::encodeName(target.fileName()).constData(), QFile::encodeName(dbPath).constData()) != 0)
        return kUnzipDiskFull;
    target.setAutoRemove(false);
    // The new name on the disk too; until it is, the archive must stay.
    if (!syncToDisk(folder, true))
        return kUnzipDiskFull;
    return 0;
}

} // namespace

QString ArchiveEntryName(const QString &dbPath)
{
    const QFileInfo info(dbPath);
    return info.absoluteDir().dirName() + QLatin1Char('/') + info.fileName();
}

std::optional<quint32> FileCrc32(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    quint32 crc = 0;
    QByteArray buffer(kCopyChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 n = f.read(buffer.data(), buffer.size());
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        crc = crcUpdate(crc, buffer.constData(), n);
    }
    return crc;
}

bool ArchiveHoldsFile(const QString &archivePath, const QString &dbPath)
{
    const auto crc = FileCrc32(dbPath);
    if (!crc)
        return false;
    int err = 0;
    ZipCloser in;
    in.za = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!in.za || zip_get_num_entries(in.za, 0) != 1)
        return false;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(in.za, 0, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE) ||
        !(st.valid & ZIP_STAT_CRC))
        return false;
    if (QString::fromUtf8(st.name) != ArchiveEntryName(dbPath) || !plainFileEntry(in.za, 0) ||
        qint64(st.size) != QFileInfo(dbPath).size() || st.crc != *crc)
        return false;
    // The directory says so; the data must say so too.
    return readEntry(in.za, 0, st, {}) == 0;
}

int ZipDbFile(const QString &archivePath, const QString &dbPath)
{
    WaitMs(kArchiverPauseMs);
    if (hooks().zip) {
        const std::optional<int> result = hooks().zip(archivePath, dbPath);
        if (result)
            return *result;
        MsgBox(QStringLiteral("ZIP utility not found! Skipping DB file zipping."), MsgIcon::Warning, MsgButtons::Ok);
        return kZipToolMissing;
    }
    return zipWithLibzip(archivePath, dbPath);
}

int UnzipDbFile(const QString &archivePath, const QString &dbPath)
{
    WaitMs(kArchiverPauseMs);
    int result = 0;
    if (hooks().unzip) {
        const std::optional<int> r = hooks().unzip(archivePath, dbPath);
        if (!r) {
            MsgBox(QStringLiteral("ZIP utility not found! Skipping DB file unzipping."), MsgIcon::Warning,
                   MsgButtons::Ok);
            return kZipToolMissing;
        }
        result = *r;
    } else {
        result = unzipWithLibzip(archivePath, dbPath);
    }
    if (result == kUnzipTargetIsLink)
        MsgBox(QStringLiteral("%1 is a symbolic link: no database is restored through it.")
                   .arg(QDir::toNativeSeparators(dbPath)),
               MsgIcon::Warning, MsgButtons::Ok);
    else if (result != 0 && result != kUnzipNoArchive && result != kUnzipNotReplaced)
        MsgBox(QString::number(result), MsgIcon::None, MsgButtons::Ok);
    return result;
}

void SetArchiverHooks(ArchiverHooks h) { hooks() = std::move(h); }

} // namespace tarvo
