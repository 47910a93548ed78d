// Fuzz entry point of the values-list file reader: a hostile .tvd file.
//
// Input: the file as it stands on disk.
//
// Invariants: the file is taken only under its header; a record read names
// the page of its first two characters and keeps the rest after the third
// as its key; a record written back by the writer reads back the same; the
// file written back from its records reads back record for record.
#include "core/eventlog.h"
#include "model/listfiles.h"

#include "fuzzfiles.h"

#include <cstdint>

using namespace tarvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        return 0;
    const ListFileLines file = ReadListFile(PutFuzzFile(dir, "fuzz.tvd", data, size));
    const QStringList lines = TextLines(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (lines.isEmpty() || lines[0] != kListFileHeader) {
        FUZZ_CHECK(file.status == ListFileStatus::InvalidHeader);
        FUZZ_CHECK(file.records.isEmpty());
        return 0;
    }
    FUZZ_CHECK(file.status == ListFileStatus::Ok);
    FUZZ_CHECK(file.records == lines.mid(1));

    for (const QString &line : file.records) {
        const std::optional<ListRecord> record = ParseValuesListRecord(line);
        if (!record)
            continue;
        FUZZ_CHECK(line.size() >= 3);
        FUZZ_CHECK(record->key == line.mid(3));
        bool number = false;
        FUZZ_CHECK(line.left(2).trimmed().toInt(&number) == record->page && number);
        FUZZ_CHECK(record->page >= -9 && record->page <= 99);
        const std::optional<ListRecord> again = ParseValuesListRecord(ValuesListRecord(record->page, record->key));
        FUZZ_CHECK(again && again->page == record->page && again->key == record->key);
    }
    CheckListFileRewrite(dir, file.records);
    return 0;
}
