// Fuzz entry point of the page values file reader: a hostile .tvp file,
// loaded into one of the pages.
//
// Input: byte 0 picks the page shown (its low three bits), the rest is the
// file as it stands on disk.
//
// Invariants: a file is read only for the page shown, 3 to 5; the values
// are exactly those of the lines after the page line that are 16 characters
// long and end in a sign and nine ASCII digits (checked against a pattern),
// in file order, and the other lines of that length are the refused ones;
// every value written back by the writer reads back the same.
#include "core/eventlog.h"
#include "model/pagefiles.h"

#include "fuzzfiles.h"

#include <QRegularExpression>

#include <cstdint>
#include <vector>

using namespace tarvo;

namespace {

bool sameValues(const std::vector<PageValue> &a, const std::vector<PageValue> &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].key != b[i].key || a[i].raw != b[i].raw)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir dir;
    if (size < 1 || !dir.isValid())
        return 0;
    const int shown = data[0] & 0x07;
    const PageValuesRead read = ReadPageValuesFile(PutFuzzFile(dir, "fuzz.tvp", data + 1, size - 1), shown);
    FUZZ_CHECK(read.status != PageValuesRead::Status::TooLarge);
    if (read.status != PageValuesRead::Status::Ok) {
        FUZZ_CHECK(read.values.empty());
        return 0;
    }
    FUZZ_CHECK(read.page == shown && shown >= 3 && shown <= 5);

    // The values by an independent reading of the lines.
    static const QRegularExpression valueLine(QStringLiteral("^(.{5}).[+-][0-9]{9}\\z"),
                                              QRegularExpression::DotMatchesEverythingOption);
    const QStringList lines = TextLines(QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)));
    FUZZ_CHECK(lines.size() >= 2 && lines[0] == kPageFileHeader);
    std::vector<PageValue> expected;
    QStringList refused;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QRegularExpressionMatch m = valueLine.match(lines[i]);
        if (!m.hasMatch()) {
            if (lines[i].size() == 16)
                refused << lines[i];
            continue;
        }
        const QString field = lines[i].right(10);
        const std::int64_t magnitude = field.mid(1).toLongLong();
        expected.push_back({m.captured(1), field[0] == QLatin1Char('-') ? -magnitude : magnitude});
    }
    FUZZ_CHECK(sameValues(read.values, expected));
    FUZZ_CHECK(read.refused == refused);

    // What the writer makes of the values reads back the same.
    QStringList written{kPageFileHeader, QString::number(shown)};
    std::vector<PageValue> writable;
    for (const PageValue &v : read.values) {
        FUZZ_CHECK(v.raw >= -999999999 && v.raw <= 999999999);
        bool number = false;
        const int handle = v.key.mid(1).toInt(&number);
        if (!v.key.startsWith(QLatin1Char('H')) || !number || handle < 0 || handle > 9999 ||
            QString::number(handle).rightJustified(4, QLatin1Char('0')) != v.key.mid(1))
            continue;
        written << PageValueLine(handle, v.raw);
        writable.push_back(v);
    }
    const QString again = dir.filePath(QStringLiteral("again.tvp"));
    FUZZ_CHECK(WriteTextFile(again, written));
    const PageValuesRead reread = ReadPageValuesFile(again, shown);
    FUZZ_CHECK(reread.status == PageValuesRead::Status::Ok);
    FUZZ_CHECK(sameValues(reread.values, writable));
    return 0;
}
