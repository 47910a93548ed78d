// Fuzz entry point of the database restore: a hostile archive restored into
// the acquisition folder, over nothing, over a database file, or where the
// database's path is a symbolic link.
//
// Input: byte 0 (modulo 5) picks the state of the database path: 0 nothing,
// 1 a file and the overwrite question answered Yes, 2 a file and No, 3 a
// link to a file outside the folder, 4 a link that points nowhere. The rest
// is the archive.
//
// Invariants: the result is one of the restore's results; the archive is
// left byte for byte; nothing outside the folder is made or changed; no
// temporary file stays behind; a restore that answers 0 leaves a plain file
// at the database's path, any other answer leaves the path as it was.
#include "core/seams.h"
#include "storage/dbarchive.h"

#include "fuzzcheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

using namespace tarvo;

namespace {

// Waits pass at once: the restore's pause before the archiver is not slept.
class InstantClock : public Clock {
public:
    std::int64_t monotonicMs() override { return m_ms; }
    QDateTime now() override { return QDateTime(QDate(2026, 1, 1), QTime(12, 0)); }
    void processEventsFor(int maxMs, int) override { m_ms += maxMs > 0 ? maxMs : 1; }

private:
    std::int64_t m_ms = 0;
};

class AnsweringDialogs : public Dialogs {
public:
    MsgAnswer answer = MsgAnswer::Yes;
    MsgAnswer messageBox(MsgIcon, const QString &, MsgButtons, MsgAnswer) override { return answer; }
    int execDialog(QDialog &) override { return 0; }
};

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(f.write(bytes) == bytes.size());
}

// Every name in a folder (links included, never followed).
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir root;
    static const std::shared_ptr<AnsweringDialogs> dialogs = [] {
        auto d = std::make_shared<AnsweringDialogs>();
        SetDialogSeam(d);
        SetClockSeam(std::make_shared<InstantClock>());
        return d;
    }();
    if (!root.isValid() || size < 1)
        return 0;
    const QString folder = root.filePath(QStringLiteral("TARVOcquisitionDir"));
    QDir(folder).removeRecursively();
    FUZZ_CHECK(QDir().mkpath(folder));
    const QString outside = root.filePath(QStringLiteral("outside.MDB"));
    QFile::remove(outside);

    const QString db = folder + QStringLiteral("/BatteryData.MDB");
    const QString zip = folder + QStringLiteral("/BatteryData.zip");
    const QByteArray archive(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    writeBytes(zip, archive);
    const int state = data[0] % 5;
    const QByteArray earlier = "an earlier database file";
    if (state == 1 || state == 2)
        writeBytes(db, earlier);
    if (state == 3)
        writeBytes(outside, earlier);
    if (state == 3 || state == 4)
        FUZZ_CHECK(QFile::link(outside, db));
    dialogs->answer = state == 2 ? MsgAnswer::No : MsgAnswer::Yes;
    const QStringList before = entries(folder);
    const QStringList rootBefore = entries(root.path());

    const int result = UnzipDbFile(zip, db);

    FUZZ_CHECK(result == 0 || result == kUnzipBadArchive || result == kUnzipNoEntry || result == kUnzipTargetIsLink ||
               result == kUnzipDiskFull || result == kUnzipNotReplaced);
    FUZZ_CHECK(bytesOf(zip) == archive);
    FUZZ_CHECK(entries(root.path()) == rootBefore);
    if (state == 3)
        FUZZ_CHECK(bytesOf(outside) == earlier);
    else
        FUZZ_CHECK(!QFileInfo::exists(outside));
    if (result == 0) {
        FUZZ_CHECK(state <= 1);
        FUZZ_CHECK(QFileInfo(db).isFile() && !QFileInfo(db).isSymLink());
        FUZZ_CHECK(entries(folder) == (QStringList{QStringLiteral("BatteryData.MDB"), QStringLiteral("BatteryData.zip")}));
    } else {
        FUZZ_CHECK(entries(folder) == before);
        if (state == 1 || state == 2)
            FUZZ_CHECK(bytesOf(db) == earlier);
        if (state >= 3)
            FUZZ_CHECK(QFileInfo(db).isSymLink());
    }
    return 0;
}
