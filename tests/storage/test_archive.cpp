// The database archives: one entry made and replaced, checked with unzip and
// zipinfo; extraction of exactly that entry, never another one, a "..",
// absolute, folder or link entry; damaged archives; the overwrite question;
// the archiver that cannot be called.

#include "storage/dbarchive.h"
#include "storage_fixture.h"
#include "storage_support.h"

#include <QFileInfo>

#include <gtest/gtest.h>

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
};

QByteArray makeZip(const std::vector<FixtureEntry> &entries)
{
    QByteArray out, central;
    const auto u16 = [](QByteArray &b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto u32 = [&u16](QByteArray &b, quint32 v) {
        u16(b, quint16(v & 0xFFFF));
        u16(b, quint16(v >> 16));
    };
    for (const FixtureEntry &e : entries) {
        const quint32 crc = crc32Of(e.data) ^ (e.badCrc ? 1u : 0u);
        const quint32 offset = quint32(out.size());
        u32(out, 0x04034b50);
        u16(out, 10);
        u16(out, 0);
        u16(out, 0);
        u16(out, 0);
        u16(out, 0x21);
        u32(out, crc);
        u32(out, quint32(e.data.size()));
        u32(out, quint32(e.data.size()));
        u16(out, quint16(e.name.size()));
        u16(out, 0);
        out += e.name + e.data;

        u32(central, 0x02014b50);
        u16(central, quint16(3 << 8 | 20));
        u16(central, 10);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0x21);
        u32(central, crc);
        u32(central, quint32(e.data.size()));
        u32(central, quint32(e.data.size()));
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
    dialogs->answers = {MsgAnswer::No};
    EXPECT_EQ(UnzipDbFile(zip(), db()), 0);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("Overwrite ") + db() + QStringLiteral("?"));
    EXPECT_EQ(dialogs->shown[0].caption, QStringLiteral("VBUnzip - File already exists"));
    EXPECT_EQ(dialogs->shown[0].buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(readFile(db()), QByteArray("newer"));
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
        {"wrong CRC", {{entry, "database bytes", 0100644, true}}, {}, kUnzipBadArchive},
        {"only a parent-folder entry", {{"../BatteryData.MDB", "evil"}}, {}, kUnzipNoEntry},
        {"only an absolute entry", {{"/tmp/BatteryData.MDB", "evil"}}, {}, kUnzipNoEntry},
        {"the name as a link", {{entry, "/etc/passwd", 0120777}}, {}, kUnzipNoEntry},
        {"the name as a folder", {{entry + "/", "", 040755}}, {}, kUnzipNoEntry},
        {"another file's entry", {{"TARVOcquisitionDir/Other.MDB", "x"}}, {}, kUnzipNoEntry},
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

} // namespace
} // namespace tarvo::test
