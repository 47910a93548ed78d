// Fuzz entry point of the recipe file reader and writer: a hostile .tvr
// file, and records written from values taken from the input.
//
// Input: the file as it stands on disk; its first 14 bytes (zeros where the
// input is shorter) also give a page (byte 0), a raw value (bytes 1 to 8,
// little-endian), a key (bytes 9 to 13, Latin-1) and three composite parts
// (bytes 1 to 3).
//
// Invariants: a record read keeps its fixed positions (page in characters 1
// and 2, key 4 to 8, value text from 10 on); a simple record written reads
// back with its page and key and a value text of a sign position, the
// digits of the value and a blank; a composite record of parts 0 to 99 reads
// back with each part at its place; the file's records written back read
// back record for record.
#include "model/listfiles.h"

#include "fuzzfiles.h"

#include <algorithm>
#include <array>
#include <cstdint>

using namespace tarvo;

namespace {

void checkWrittenRecords(const std::uint8_t *data, std::size_t size)
{
    std::array<std::uint8_t, 14> head{};
    std::copy_n(data, std::min(size, head.size()), head.begin());
    const int page = head[0] % 10;
    std::uint64_t bits = 0;
    for (int i = 8; i >= 1; --i)
        bits = bits << 8 | head[std::size_t(i)];
    const auto raw = std::int64_t(bits);
    const QString key = QString::fromLatin1(reinterpret_cast<const char *>(head.data() + 9), 5);

    const std::optional<RecipeRecord> simple = ParseRecipeRecord(RecipeSimpleRecord(page, key, raw));
    FUZZ_CHECK(simple && simple->page == page && simple->key == key);
    const QString text = simple->valueText;
    FUZZ_CHECK(text.size() >= 3 && text.endsWith(QLatin1Char(' ')));
    FUZZ_CHECK(text[0] == (raw < 0 ? QLatin1Char('-') : QLatin1Char(' ')));
    const QString digits = text.mid(1, text.size() - 2);
    FUZZ_CHECK(std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }));
    bool number = false;
    const QString signedText = raw < 0 ? QLatin1Char('-') + digits : digits;
    FUZZ_CHECK(signedText.toLongLong(&number) == raw && number);

    const std::vector<std::int64_t> parts{head[1] % 100, head[2] % 100, head[3] % 100};
    const std::optional<QString> line = RecipeCompositeRecord(page, key, parts);
    FUZZ_CHECK(line);
    const std::optional<RecipeRecord> composite = ParseRecipeRecord(*line);
    FUZZ_CHECK(composite && composite->page == page && composite->key == key);
    for (std::size_t i = 0; i < parts.size(); ++i)
        FUZZ_CHECK(composite->valueText.mid(qsizetype(1 + 4 * i), 2).toInt() == parts[i]);
    FUZZ_CHECK(!RecipeCompositeRecord(page, key, {std::int64_t(head[4]) + 100}));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        return 0;
    checkWrittenRecords(data, size);

    const ListFileLines file = ReadListFile(PutFuzzFile(dir, "fuzz.tvr", data, size));
    if (file.status != ListFileStatus::Ok) {
        FUZZ_CHECK(file.status == ListFileStatus::InvalidHeader);
        return 0;
    }
    for (const QString &line : file.records) {
        const std::optional<RecipeRecord> record = ParseRecipeRecord(line);
        if (!record)
            continue;
        FUZZ_CHECK(line.size() >= 8);
        FUZZ_CHECK(record->key == line.mid(3, 5) && record->valueText == line.mid(9));
        bool number = false;
        FUZZ_CHECK(line.left(2).trimmed().toInt(&number) == record->page && number);
    }
    CheckListFileRewrite(dir, file.records);
    return 0;
}
