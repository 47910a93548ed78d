#pragma once
// Helpers of the fuzz entry points that read a file the user chose: the
// input put on disk, and the records of a list file written back.

#include "core/eventlog.h"
#include "model/listfiles.h"

#include "fuzzcheck.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

namespace tarvo {

// The input as the file `name` of the entry point's folder.
inline QString PutFuzzFile(const QTemporaryDir &dir, const char *name, const std::uint8_t *data, std::size_t size)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(f.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    return path;
}

// The header and `records` written as the program writes a list file read
// back record for record.
inline void CheckListFileRewrite(const QTemporaryDir &dir, const QStringList &records)
{
    const QString copy = dir.filePath(QStringLiteral("copy.txt"));
    FUZZ_CHECK(WriteTextFile(copy, QStringList{kListFileHeader} + records));
    const ListFileLines reread = ReadListFile(copy);
    FUZZ_CHECK(reread.status == ListFileStatus::Ok);
    FUZZ_CHECK(reread.records == records);
}

} // namespace tarvo
