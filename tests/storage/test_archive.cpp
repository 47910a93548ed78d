// The database archives: one entry made and replaced, checked with unzip and
// zipinfo; extraction of exactly that entry, never another one, a "..",
// absolute, folder or link entry, nor a name two entries carry; damaged
// archives and entries larger than they say; the overwrite question; a link
// at the database's path; the read-back before a file may go; the archiver
// that cannot be called.

#include "storage/dbarchive.h"
#include "storage/dbengine.h"
#include "storage/dbstore.h"
#include "storage_fixture.h"
#include "storage_support.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sys/stat.h>

namespace tarvo::test {
namespace {

quint32 crc32Of(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : data) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

// A hand-made stored (uncompressed) zip archive, so that names, modes and
// checksums can be anything a hostile archive holds.
struct FixtureEntry {
    QByteArray name;
    QByteArray data;
    quint32 unixMode = 0100644; // regular file
    bool badCrc = false;
    bool deflated = false;
    qint64 declaredSize = -1;        // the size the headers give, when not the data's
    std::optional<QByteArray> claims; // the data whose CRC the headers give, when not the real ones
};

// Raw deflate data (zlib's stream without its header and checksum).
QByteArray deflated(const QByteArray &data)
{
    const QByteArray z = qCompress(data, 9);
    return z.mid(4 + 2, z.size() - 4 - 2 - 4);
}

QByteArray makeZip(const std::vector<FixtureEntry> &entries)
{
    QByteArray out, central;
    const auto u16 = [](QByteArray &b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto u32 = [&u16](QByteArray &b, quint32 v) {
        u16(b, quint16(v & 0xFFFF));
        u16(b, quint16(v >> 16));
    };
    for (const FixtureEntry &e : entries) {
        const quint32 crc = crc32Of(e.claims.value_or(e.data)) ^ (e.badCrc ? 1u : 0u);
        const QByteArray payload = e.deflated ? deflated(e.data) : e.data;
        const quint16 method = e.deflated ? 8 : 0;
        const quint32 size = quint32(e.declaredSize >= 0 ? e.declaredSize : e.data.size());
        const quint32 offset = quint32(out.size());
        u32(out, 0x04034b50);
        u16(out, 20);
        u16(out, 0);
        u16(out, method);
        u16(out, 0);
        u16(out, 0x21);
        u32(out, crc);
        u32(out, quint32(payload.size()));
        u32(out, size);
        u16(out, quint16(e.name.size()));
        u16(out, 0);
        out += e.name + payload;

        u32(central, 0x02014b50);
        u16(central, quint16(3 << 8 | 20));
        u16(central, 20);
        u16(central, 0);
        u16(central, method);
        u16(central, 0);
        u16(central, 0x21);
        u32(central, crc);
        u32(central, quint32(payload.size()));
        u32(central, size);
        u16(central, quint16(e.name.size()));
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u32(central, e.unixMode << 16);
        u32(central, offset);
        central += e.name;
    }
    const quint32 cdOffset = quint32(out.size());
    out += central;
    u32(out, 0x06054b50);
    u16(out, 0);
    u16(out, 0);
    u16(out, quint16(entries.size()));
    u16(out, quint16(entries.size()));
    u32(out, quint32(central.size()));
    u32(out, cdOffset);
    u16(out, 0);
    return out;
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Archive : public ::testing::Test {
protected:
    void SetUp() override { WriteDatabaseSecrets(); }
    QString db() const { return AcqRootDir() + QStringLiteral("BatteryData.MDB"); }
    QString zip() const { return AcqRootDir() + QStringLiteral("BatteryData.zip"); }
    TempProgramDir dir;
    ScopedClock clock;
    ScopedDialogs dialogs;
};

TEST_F(Archive, MakesReplacesAndRestoresTheOneEntry)
{
    QByteArray content(200000, '\0');
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 % 251);
    writeFile(db(), content);
    const std::int64_t before = clock->ms;
    ASSERT_EQ(ZipDbFile(zip(), db()), 0);
    EXPECT_GE(clock->ms - before, 500); // the pause before the archiver
    EXPECT_TRUE(ArchiveHoldsFile(zip(), db()));
    EXPECT_EQ(Lines(RunTool(QStringLiteral("zipinfo"), {QStringLiteral("-1"), zip()}).out),
              QStringList{QStringLiteral("TARVOcquisitionDir/BatteryData.MDB")});
    EXPECT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip()}).exitCode, 0);

    // A second archiving replaces the entry: still one entry, the new content.
    content[5] = 'X';
    writeFile(db(), content);
    ASSERT_EQ(ZipDbFile(zip(), db()), 0);
    EXPECT_EQ(Lines(RunTool(QStringLiteral("zipinfo"), {QStringLiteral("-1"), zip()}).out).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(zip() + QStringLiteral(".new")));

    ASSERT_TRUE(QFile::remove(db()));
    EXPECT_EQ(UnzipDbFile(zip(), db()), 0);
    EXPECT_EQ(readFile(db()), content);
    EXPECT_TRUE(dialogs->shown.empty());
}

// On a disk that fills up neither side is half-made: a restore leaves no
// file and says so, an archiving leaves the earlier archive as it was. Small
// files too, whose bytes all wait in a buffer until the file is closed.
TEST_F(Archive, AFullDiskMakesNoHalfFiles)
{
    for (const int size : {8192, 200000}) {
        // Bytes that do not compress, like an encrypted database.
        QByteArray content(size, '\0');
        quint32 x = 2463534242u + quint32(size);
        for (char &c : content) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = char(x);
        }
        QFile::remove(zip());
        writeFile(db(), content);
        ASSERT_EQ(ZipDbFile(zip(), db()), 0);
        const QByteArray archive = readFile(zip());
        ASSERT_TRUE(QFile::remove(db()));
        for (const rlim_t limit : {rlim_t(0), rlim_t(size / 2)}) {
            SCOPED_TRACE(testing::Message() << size << " bytes, limit " << limit);
            dialogs->shown.clear();
            int restored = -1;
            {
                FileSizeLimit full(limit);
                ASSERT_TRUE(full.active());
                restored = UnzipDbFile(zip(), db());
            }
            EXPECT_EQ(restored, kUnzipDiskFull);
            EXPECT_EQ(dialogs->texts(), QStringList{QString::number(kUnzipDiskFull)});
            EXPECT_EQ(QDir(AcqRootDir()).entryList(QDir::Files), QStringList{QStringLiteral("BatteryData.zip")});

            content[7] = char(content[7] + 1);
            writeFile(db(), content);
            int archived = -1;
            {
                FileSizeLimit full(limit);
                ASSERT_TRUE(full.active());
                archived = ZipDbFile(zip(), db());
            }
            EXPECT_NE(archived, 0);
            EXPECT_EQ(readFile(zip()), archive);
            EXPECT_EQ(QDir(AcqRootDir()).entryList(QDir::Files),
                      (QStringList{QStringLiteral("BatteryData.MDB"), QStringLiteral("BatteryData.zip")}));
            ASSERT_TRUE(QFile::remove(db()));
        }
    }
}

TEST_F(Archive, MissingFilesAndTheOverwriteQuestion)
{
    EXPECT_NE(ZipDbFile(zip(), db()), 0); // no database file
    EXPECT_FALSE(QFileInfo::exists(zip()));
    EXPECT_EQ(UnzipDbFile(zip(), db()), kUnzipNoArchive);
    EXPECT_TRUE(dialogs->shown.empty()); // 9 shows nothing

    writeFile(db(), "old");
    ASSERT_EQ(ZipDbFile(zip(), db()), 0);
    writeFile(db(), "newer");
    // Keeping the file is not a restore: its own result, and no more boxes.
    for (const MsgAnswer keep : {MsgAnswer::No, MsgAnswer::Cancel}) {
        dialogs->shown.clear();
        dialogs->answers = {keep};
        EXPECT_EQ(UnzipDbFile(zip(), db()), kUnzipNotReplaced);
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("Overwrite ") + db() + QStringLiteral("?"));
        EXPECT_EQ(dialogs->shown[0].caption, QStringLiteral("VBUnzip - File already exists"));
        EXPECT_EQ(dialogs->shown[0].buttons, MsgButtons::YesNoCancel);
        EXPECT_EQ(readFile(db()), QByteArray("newer"));
    }
    // An archive that fails its check leaves the earlier file as it was.
    const QByteArray good = readFile(zip());
    writeFile(zip(), makeZip({{ArchiveEntryName(db()).toUtf8(), "olds", 0100644, false, false, -1, QByteArray("old!")}}));
    dialogs->answers = {MsgAnswer::Yes};
    EXPECT_EQ(UnzipDbFile(zip(), db()), kUnzipBadArchive);
    EXPECT_EQ(readFile(db()), QByteArray("newer"));
    EXPECT_EQ(QDir(AcqRootDir()).entryList(QDir::Files), (QStringList{QStringLiteral("BatteryData.MDB"), QStringLiteral("BatteryData.zip")}));
    writeFile(zip(), good);
    dialogs->answers = {MsgAnswer::Yes};
    EXPECT_EQ(UnzipDbFile(zip(), db()), 0);
    EXPECT_EQ(readFile(db()), QByteArray("old"));
}

TEST_F(Archive, HostileAndDamagedArchivesRestoreNothing)
{
    const QByteArray entry = "TARVOcquisitionDir/BatteryData.MDB";
    struct Case {
        const char *what;
        std::vector<FixtureEntry> entries;
        QByteArray raw; // used instead of entries when set
        int result;
    } cases[] = {
        {"not a zip archive", {}, QByteArray("PK\x03\x04 garbage that is no archive at all"), kUnzipBadArchive},
        {"truncated", {}, makeZip({{entry, "data"}}).left(40), kUnzipBadArchive},
        // Damaged so that libzip reports the archive as a missing file.
        {"damaged directory", {}, QByteArray::fromHex(
             "504b030414000000080000002100a290288f070000000010000022000000544152564f63717569736974696f6e446972"
             "2f42617474657279446174612e4d44422bcec82f2a0100504b0102140314000000080000002100a290288f0700000000"
             "10000022000000000000000000ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
             "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
             "ff0000a48100000000544152564f63717569736974696f6e4469722f42617474657279446174612e4d4442504b050600"
             "0000000100010050000000470000000000"), kUnzipBadArchive},
        {"wrong CRC", {{entry, "database bytes", 0100644, true}}, {}, kUnzipBadArchive},
        {"only a parent-folder entry", {{"../BatteryData.MDB", "evil"}}, {}, kUnzipNoEntry},
        {"only an absolute entry", {{"/tmp/BatteryData.MDB", "evil"}}, {}, kUnzipNoEntry},
        {"the name as a link", {{entry, "/etc/passwd", 0120777}}, {}, kUnzipNoEntry},
        {"the name as a folder", {{entry + "/", "", 040755}}, {}, kUnzipNoEntry},
        {"another file's entry", {{"TARVOcquisitionDir/Other.MDB", "x"}}, {}, kUnzipNoEntry},
        {"two entries of the name", {{entry, "first"}, {entry, "second"}}, {}, kUnzipBadArchive},
        {"two entries of the name but for case", {{entry, "first"}, {entry.toLower(), "second"}}, {}, kUnzipNoEntry},
        {"data that do not match the headers", {{entry, "database bytes", 0100644, false, false, -1, QByteArray("database byteZ")}},
         {}, kUnzipBadArchive},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dialogs->shown.clear();
        const QByteArray bytes = c.raw.isEmpty() ? makeZip(c.entries) : c.raw;
        writeFile(zip(), bytes);
        EXPECT_EQ(UnzipDbFile(zip(), db()), c.result);
        EXPECT_FALSE(QFileInfo::exists(db()));
        EXPECT_EQ(readFile(zip()), bytes); // the archive is left alone
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->shown[0].text, QString::number(c.result));
        EXPECT_EQ(QDir(AcqRootDir()).entryList(QDir::Files), QStringList{QStringLiteral("BatteryData.zip")});
    }
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("BatteryData.MDB"))));

    // The right entry beside hostile ones: only it comes out.
    writeFile(zip(), makeZip({{"../escaped.MDB", "evil"}, {entry, "good"}, {"/tmp/abs-escaped.MDB", "evil"}}));
    EXPECT_EQ(UnzipDbFile(zip(), db()), 0);
    EXPECT_EQ(readFile(db()), QByteArray("good"));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("escaped.MDB"))));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/abs-escaped.MDB")));
    // Such an archive is not one a database file may be deleted for.
    EXPECT_FALSE(ArchiveHoldsFile(zip(), db()));
}

TEST_F(Archive, ArchiverThatCannotBeCalled)
{
    ArchiverHooks hooks;
    hooks.zip = [](const QString &, const QString &) { return std::optional<int>(); };
    hooks.unzip = [](const QString &, const QString &) { return std::optional<int>(); };
    SetArchiverHooks(hooks);
    writeFile(db(), "data");
    EXPECT_NE(ZipDbFile(zip(), db()), 0);
    EXPECT_EQ(UnzipDbFile(zip(), db()), kZipToolMissing);
    SetArchiverHooks({});
    ASSERT_EQ(dialogs->shown.size(), 2u);
    EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("ZIP utility not found! Skipping DB file zipping."));
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Warning);
    EXPECT_EQ(dialogs->shown[1].text, QStringLiteral("ZIP utility not found! Skipping DB file unzipping."));
    EXPECT_FALSE(QFileInfo::exists(zip()));
    EXPECT_EQ(readFile(db()), QByteArray("data"));
}

// An entry that inflates far beyond the size it declares is refused as soon
// as more bytes come than declared: no more than that is ever written (here
// the file-size limit would stop a restore that wrote on), and nothing is
// left behind.
TEST_F(Archive, AnEntryLargerThanItDeclaresIsStoppedAtItsSize)
{
    const QByteArray zeros(16 << 20, '\0');
    const QByteArray bytes = makeZip({{ArchiveEntryName(db()).toUtf8(), zeros, 0100644, false, true, 4096}});
    ASSERT_LT(bytes.size(), 64 * 1024);
    writeFile(zip(), bytes);
    int result = -1;
    {
        FileSizeLimit limit(256 * 1024);
        ASSERT_TRUE(limit.active());
        result = UnzipDbFile(zip(), db());
    }
    EXPECT_EQ(result, kUnzipBadArchive);
    EXPECT_EQ(dialogs->texts(), QStringList{QString::number(kUnzipBadArchive)});
    EXPECT_EQ(QDir(AcqRootDir()).entryList(QDir::Files), QStringList{QStringLiteral("BatteryData.zip")});
    EXPECT_EQ(readFile(zip()), bytes);
}

// Before a database file may go, its archive's data are read back: headers
// that give the file's size and CRC over other data are not enough. The
// packing at exit keeps the file then.
TEST_F(Archive, AFileIsDroppedOnlyForDataThatReadBack)
{
    writeFile(db(), "database bytes");
    const QByteArray entry = ArchiveEntryName(db()).toUtf8();
    writeFile(zip(), makeZip({{entry, "database byteZ", 0100644, false, false, -1, QByteArray("database bytes")}}));
    EXPECT_FALSE(ArchiveHoldsFile(zip(), db()));
    writeFile(zip(), makeZip({{entry, "database bytes", 0100644, false, true}}));
    EXPECT_TRUE(ArchiveHoldsFile(zip(), db()));
    QFile::remove(zip());
    QFile::remove(db());

    // A real database and an archiver that answers 0 for an archive whose
    // data are not the file's.
    {
        DbError e;
        ASSERT_TRUE(DbDatabase::Create(db(), kBatteryKey, e));
    }
    ArchiverHooks hooks;
    hooks.zip = [](const QString &archive, const QString &file) {
        QByteArray data = readFile(file);
        const QByteArray claims = data;
        data[data.size() / 2] = char(data[data.size() / 2] ^ 0x40);
        writeFile(archive, makeZip({{ArchiveEntryName(file).toUtf8(), data, 0100644, false, true, -1, claims}}));
        return std::optional<int>(0);
    };
    SetArchiverHooks(hooks);
    PackDatabasesAtExit({});
    SetArchiverHooks({});
    EXPECT_TRUE(QFileInfo::exists(db()));
    EXPECT_TRUE(DatabaseOpensWithKey(db(), kBatteryKey));
    ASSERT_FALSE(dialogs->shown.empty());
    EXPECT_TRUE(dialogs->shown.back().text.contains(QLatin1String("BatteryData.MDB"))) << dialogs->shown.back().text;
}

// A symbolic link at the database's path is not restored through, whether
// it points to a file (which would be replaced) or nowhere (where a file
// would be made); the message names the link.
TEST_F(Archive, ALinkAtTheDatabasePathIsNotRestoredThrough)
{
    writeFile(db(), "archived");
    ASSERT_EQ(ZipDbFile(zip(), db()), 0);
    ASSERT_TRUE(QFile::remove(db()));
    const QString outside = dir.file(QStringLiteral("outside.MDB"));
    for (const bool dangling : {true, false}) {
        SCOPED_TRACE(dangling ? "dangling link" : "link to a file");
        QFile::remove(outside);
        if (!dangling)
            writeFile(outside, "someone else's file");
        ASSERT_TRUE(QFile::link(outside, db()));
        dialogs->shown.clear();
        dialogs->answers = {MsgAnswer::Yes};
        EXPECT_EQ(UnzipDbFile(zip(), db()), kUnzipTargetIsLink);
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_TRUE(dialogs->shown[0].text.contains(db())) << dialogs->shown[0].text;
        EXPECT_TRUE(dialogs->shown[0].text.contains(QLatin1String("symbolic link"))) << dialogs->shown[0].text;
        EXPECT_EQ(QFileInfo::exists(outside), !dangling);
        if (!dangling)
            EXPECT_EQ(readFile(outside), QByteArray("someone else's file"));
        EXPECT_TRUE(QFileInfo(db()).isSymLink());
        ASSERT_TRUE(QFile::remove(db()));
    }
}

// The disk under the archiver, as a test sees it: each push to the disk is
// recorded with what the folder holds at that moment, and a push can fail.
struct RecordedSync {
    QString path;
    bool folder;
    QStringList files; // the archive folder's files at that moment
    QByteArray watched; // the watched file's bytes at that moment (the archive, or the database)
};

// A new archive is on the disk before it takes the archive's name, and the
// name is on the disk before the archiving answers 0; a push that fails is
// an archiving that failed, so the packing at exit keeps the database file.
TEST_F(Archive, AnArchiveReachesTheDiskBeforeItsNameAndTheFileGoesOnlyAfter)
{
    writeFile(db(), "first");
    ASSERT_EQ(ZipDbFile(zip(), db()), 0);
    const QByteArray first = readFile(zip());
    writeFile(db(), "second");

    std::vector<RecordedSync> syncs;
    int failAt = -1; // the push that fails, by its order
    ArchiverHooks hooks;
    hooks.sync = [&](const QString &path, bool folder) {
        syncs.push_back({path, folder, QDir(AcqRootDir()).entryList(QDir::Files), readFile(zip())});
        return int(syncs.size()) - 1 != failAt;
    };
    SetArchiverHooks(hooks);
    const QString folder = QFileInfo(db()).absolutePath();
    const QString fresh = zip() + QStringLiteral(".new");

    ASSERT_EQ(ZipDbFile(zip(), db()), 0);
    ASSERT_EQ(syncs.size(), 2u);
    EXPECT_EQ(syncs[0].path, fresh);
    EXPECT_FALSE(syncs[0].folder);
    EXPECT_TRUE(syncs[0].files.contains(QStringLiteral("BatteryData.zip.new")));
    EXPECT_EQ(syncs[0].watched, first); // the old archive keeps its name until then
    EXPECT_EQ(syncs[1].path, folder);
    EXPECT_TRUE(syncs[1].folder);
    EXPECT_FALSE(syncs[1].files.contains(QStringLiteral("BatteryData.zip.new")));
    EXPECT_TRUE(ArchiveHoldsFile(zip(), db()));
    const QByteArray second = readFile(zip());

    for (const int fail : {0, 1}) {
        SCOPED_TRACE(fail == 0 ? "the new archive does not reach the disk" : "its name does not reach the disk");
        writeFile(db(), "third");
        syncs.clear();
        failAt = fail;
        EXPECT_NE(ZipDbFile(zip(), db()), 0);
        EXPECT_EQ(int(syncs.size()), fail + 1);
        EXPECT_FALSE(QFileInfo::exists(fresh));
        if (fail == 0)
            EXPECT_EQ(readFile(zip()), second);
    }
    QFile::remove(zip());
    QFile::remove(db());

    // The packing at exit: a real database stays when its archive's name did
    // not reach the disk, and goes when it did.
    {
        DbError e;
        ASSERT_TRUE(DbDatabase::Create(db(), kBatteryKey, e));
    }
    for (const bool folderSynced : {false, true}) {
        SCOPED_TRACE(folderSynced ? "folder synced" : "folder not synced");
        syncs.clear();
        failAt = folderSynced ? -1 : 1;
        PackDatabasesAtExit({});
        ASSERT_GE(syncs.size(), 2u);
        EXPECT_EQ(QFileInfo::exists(db()), !folderSynced);
        EXPECT_TRUE(QFileInfo::exists(zip()));
    }
    SetArchiverHooks({});
}

// A restore answered Yes whose temporary file does not read back as the
// entry (the disk lost bytes) leaves the earlier file as it was, and no
// temporary file; the file's new name reaches the disk after the rename.
TEST_F(Archive, ARestoreThatDoesNotReadBackLeavesTheEarlierFile)
{
    writeFile(db(), "archived contents");
    ASSERT_EQ(ZipDbFile(zip(), db()), 0);
    const QString folder = QFileInfo(db()).absolutePath();

    struct Case {
        const char *what;
        std::function<void(const QString &)> disk; // what the disk does to the pushed file
        int result;
    } cases[] = {
        {"bytes lost", [](const QString &path) { QFile f(path); ASSERT_TRUE(f.resize(5)); }, kUnzipDiskFull},
        {"a byte changed",
         [](const QString &path) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_TRUE(f.seek(2));
             ASSERT_EQ(f.write("#", 1), 1);
         },
         kUnzipDiskFull},
        {"kept", [](const QString &) {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(db(), "the earlier file");
        std::vector<RecordedSync> syncs;
        ArchiverHooks hooks;
        hooks.sync = [&](const QString &path, bool isFolder) {
            syncs.push_back({path, isFolder, QDir(AcqRootDir()).entryList(QDir::Files), readFile(db())});
            if (!isFolder)
                c.disk(path);
            return true;
        };
        SetArchiverHooks(hooks);
        dialogs->shown.clear();
        dialogs->answers = {MsgAnswer::Yes};
        EXPECT_EQ(UnzipDbFile(zip(), db()), c.result);
        SetArchiverHooks({});

        ASSERT_FALSE(syncs.empty());
        EXPECT_FALSE(syncs[0].folder);
        EXPECT_NE(syncs[0].path, db()); // the data go to a temporary file first
        EXPECT_EQ(syncs[0].watched, QByteArray("the earlier file"));
        EXPECT_EQ(QDir(AcqRootDir()).entryList(QDir::Files),
                  (QStringList{QStringLiteral("BatteryData.MDB"), QStringLiteral("BatteryData.zip")}));
        if (c.result == 0) {
            EXPECT_EQ(readFile(db()), QByteArray("archived contents"));
            ASSERT_EQ(syncs.size(), 2u);
            EXPECT_EQ(syncs[1].path, folder);
            EXPECT_TRUE(syncs[1].folder);
            EXPECT_EQ(syncs[1].watched, QByteArray("archived contents"));
        } else {
            EXPECT_EQ(readFile(db()), QByteArray("the earlier file"));
            EXPECT_EQ(syncs.size(), 1u);
            EXPECT_EQ(dialogs->texts().mid(1), QStringList{QString::number(c.result)});
        }
    }
}

} // namespace
} // namespace tarvo::test
