#include "storage/dbarchive.h"

#include "core/seams.h"
#include "core/utilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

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

// The index of the entry, or -1. The name must match exactly, except for
// letter case; a folder entry (name ending in "/") never matches.
zip_int64_t locateEntry(zip_t *za, const QString &entry)
{
    const QByteArray name = entry.toUtf8();
    zip_int64_t index = zip_name_locate(za, name.constData(), ZIP_FL_ENC_GUESS);
    if (index < 0)
        index = zip_name_locate(za, name.constData(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
    return index;
}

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
    if (!ArchiveHoldsFile(fresh, dbPath)) {
        QFile::remove(fresh);
        return kZipNotChecked;
    }
    if (std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(archivePath).constData()) != 0) {
        QFile::remove(fresh);
        return kZipCannotWrite;
    }
    return 0;
}

int unzipWithLibzip(const QString &archivePath, const QString &dbPath)
{
    if (!QFileInfo(archivePath).isFile())
        return kUnzipNoArchive;
    int err = 0;
    ZipCloser in;
    in.za = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!in.za)
        return err == ZIP_ER_NOENT ? kUnzipNoArchive : kUnzipBadArchive;
    const zip_int64_t index = locateEntry(in.za, ArchiveEntryName(dbPath));
    if (index < 0 || !plainFileEntry(in.za, zip_uint64_t(index)))
        return kUnzipNoEntry;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(in.za, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
        !(st.valid & ZIP_STAT_CRC))
        return kUnzipBadArchive;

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
            return 0;
    }

    zip_file_t *entry = zip_fopen_index(in.za, zip_uint64_t(index), 0);
    if (!entry)
        return kUnzipBadArchive;
    QSaveFile target(dbPath);
    if (!target.open(QIODevice::WriteOnly)) {
        zip_fclose(entry);
        return kUnzipDiskFull;
    }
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
        crc = crcUpdate(crc, buffer.constData(), n);
        total += zip_uint64_t(n);
        if (target.write(buffer.constData(), n) != n) {
            result = kUnzipDiskFull;
            break;
        }
    }
    zip_fclose(entry);
    if (result == 0 && (total != st.size || crc != st.crc))
        result = kUnzipBadArchive;
    // The last buffered bytes go out here: commit() alone would not notice
    // that they found no room and would put a short file in place.
    if (result == 0 && !target.flush())
        result = kUnzipDiskFull;
    if (result != 0) {
        target.cancelWriting();
        return result;
    }
    if (!target.commit())
        return kUnzipDiskFull;
    if (QFileInfo(dbPath).size() != qint64(st.size) || FileCrc32(dbPath) != std::optional<quint32>(st.crc)) {
        QFile::remove(dbPath);
        return kUnzipDiskFull;
    }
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
    return QString::fromUtf8(st.name) == ArchiveEntryName(dbPath) && qint64(st.size) == QFileInfo(dbPath).size() &&
           st.crc == *crc;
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
    if (result != 0 && result != kUnzipNoArchive)
        MsgBox(QString::number(result), MsgIcon::None, MsgButtons::Ok);
    return result;
}

void SetArchiverHooks(ArchiverHooks h) { hooks() = std::move(h); }

} // namespace tarvo
