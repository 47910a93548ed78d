// Fuzz entry point of the workbook writer: hostile texts as a sheet name and
// the cells of a row.
//
// Input: UTF-16 code units (little-endian byte pairs, a last odd byte
// dropped), so that lone surrogates and every control character can come.
// The text is cut at "|": the first piece names the sheet, the others are
// the cells of its one row (an empty first piece leaves the sheet to be
// named after its number).
//
// Invariants: every byte of the file is ASCII; an XML reader takes the file
// without error and finds one sheet with one cell per piece; a piece that
// none of the writer's replacement steps change (no "~" and none of the
// first characters of its mis-decoded sequences) reads back as written,
// less the characters XML does not allow.
#include "storage/excelxml.h"

#include "../storage/workbook_reader.h"
#include "fuzzcheck.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

using namespace tarvo;

namespace {

// What an XML reader gives back for a text the writer did not change: the
// characters XML 1.0 does not allow are left out.
QString withoutForbidden(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
            continue;
        }
        const char16_t u = c.unicode();
        if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF || (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D))
            continue;
        out += c;
    }
    return out;
}

bool stepsLeaveItAlone(const QString &text)
{
    for (const char16_t lead : {u'~', char16_t(0x00C2), char16_t(0x00C3), char16_t(0x00CE), char16_t(0x00E2)})
        if (text.contains(QChar(lead)))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir root;
    if (!root.isValid())
        return 0;
    QString text;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        text += QChar(char16_t(data[i] | data[i + 1] << 8));
    const QStringList pieces = text.split(QLatin1Char('|'));
    const QStringList cells = pieces.mid(1);

    const QString path = root.filePath(QStringLiteral("fuzz.xlm"));
    QFile::remove(path);
    {
        clsExcelXML writer;
        FUZZ_CHECK(writer.CreateFile(path));
        writer.NewWorksheet(1, int(cells.size()), {100}, pieces.front());
        writer.NewRow();
        for (const QString &cell : cells)
            writer.SetCell(cell);
        writer.EndRow();
        writer.EndWorksheet();
        FUZZ_CHECK(writer.CloseFile());
    }

    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    for (const char b : bytes)
        FUZZ_CHECK(static_cast<unsigned char>(b) <= 0x7E);
    const test::WorkbookTexts read = test::ReadWorkbookTexts(bytes);
    FUZZ_CHECK(read.error.isEmpty());
    FUZZ_CHECK(read.sheetNames.size() == 1);
    FUZZ_CHECK(read.cells.size() == cells.size());
    const QString &name = read.sheetNames.front();
    // A sheet begun without a name is named after its number.
    if (pieces.front().isEmpty())
        FUZZ_CHECK(name == QLatin1String("Sheet 1"));
    else if (stepsLeaveItAlone(pieces.front()))
        FUZZ_CHECK(name == withoutForbidden(pieces.front()));
    for (qsizetype i = 0; i < cells.size(); ++i)
        if (stepsLeaveItAlone(cells[i]))
            FUZZ_CHECK(read.cells[i] == withoutForbidden(cells[i]));
    return 0;
}
