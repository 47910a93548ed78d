// Fuzz entry point of the database open: a hostile file under a database's
// name, opened with its key, listed, checked and compacted.
//
// Input: byte 0 picks the key (odd: the key the seeds were made with, so
// that their pages reach the engine's parser; even: another key); the rest
// is the file.
//
// Invariants: opening, listing, checking and compacting never change the
// file; every table name listed names its table again; a file the check
// accepts opens and compacts; a compaction that succeeds leaves a copy that
// passes the check, one that fails leaves no copy.
#include "storage/dbengine.h"

#include "fuzzcheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>

using namespace tarvo;

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir root;
    if (!root.isValid() || size < 1)
        return 0;
    const QString path = root.filePath(QStringLiteral("TarvoDatabase_V20.MDB"));
    const QString copy = root.filePath(QStringLiteral("TarvoDatabase1_Bdd.MDB"));
    for (const QString &name : QDir(root.path()).entryList(QDir::Files | QDir::Hidden))
        QFile::remove(root.filePath(name));
    const QByteArray key = (data[0] & 1) ? QByteArray("fuzz-key") : QByteArray("another key");
    const QByteArray file(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    {
        QFile f(path);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(f.write(file) == file.size());
    }

    DbError error;
    std::unique_ptr<DbDatabase> db = DbDatabase::Open(path, key, error);
    FUZZ_CHECK(!db == error.failed());
    if (db) {
        DbError listed;
        const QStringList names = db->TableNames(listed);
        for (const QString &name : names)
            FUZZ_CHECK(!db->ProbeTable(name).failed());
        db->ProbeTable(QStringLiteral("30X12008577_00513"));
        db->Close();
    } else {
        FUZZ_CHECK(!error.text.isEmpty());
    }
    FUZZ_CHECK(bytesOf(path) == file);

    const bool sound = DatabaseOpensWithKey(path, key);
    if (sound) {
        DbError again;
        FUZZ_CHECK(DbDatabase::Open(path, key, again) != nullptr);
    }
    FUZZ_CHECK(bytesOf(path) == file);

    // A database that passes its check compacts (else it would never be
    // archived again).
    const DbError compacted = CompactDatabase(path, copy, key);
    FUZZ_CHECK(bytesOf(path) == file);
    FUZZ_CHECK(!sound || !compacted.failed());
    if (compacted.failed())
        FUZZ_CHECK(!QFileInfo::exists(copy));
    else
        FUZZ_CHECK(DatabaseOpensWithKey(copy, key));
    return 0;
}
