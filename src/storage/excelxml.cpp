/*
 * Writes SpreadsheetML a piece at a time. Each public call builds its markup and passes it through
 * PutLine or PutText to write, which converts it with asciiOnly and writes it straight to the
 * unbuffered file. m_open and m_error are the shared state: write refuses when the file is not
 * open or after the first failure, and fail keeps only the first message. EscapeXml applies the
 * kSteps replacements in order, then references TAB, CR and LF, then applies asciiOnly. CloseFile
 * appends the end tag and combines its own error with an earlier one.
 */
#include "storage/excelxml.h"

#include <array>

namespace tarvo {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// One blank, the name, "=" and the value in double quotes.
QString attribute(const QString &name, const QString &value)
{
    // The value is written as given; NewWorksheet and SetCell escape their texts before passing
    // them.
    return QLatin1Char(' ') + name + QStringLiteral("=\"") + value + QLatin1Char('"');
}

// iStyle 0 gives "s21" and iStyle 3 gives "s24".
QString styleId(std::int16_t iStyle) { return QStringLiteral("s") + QString::number(int(iStyle) + 21); }

// The replacement steps of EscapeXml, in their order. The pairs and the
// triple are what the UTF-8 bytes of one character look like when each byte
// is taken as a Windows-1252 character (0x81 and 0x8D as U+0081 and U+008D).
struct Step {
    std::array<char16_t, 3> search; // 0 ends a shorter text
    const char *replacement;
};
// Order matters: the ampersand comes first, so the ampersands of later references are not escaped
// again. The CR LF pair is replaced before EscapeXml handles lone CR and LF.
constexpr Step kSteps[] = {
    {{u'&'}, "&amp;"},
    {{u'<'}, "&lt;"},
    {{u'>'}, "&gt;"},
    {{u'"'}, "&quot;"},
    {{u'\''}, "&apos;"},
    {{u'~'}, "&#x02DC;"},
    {{0x00C2, 0x00A6}, "&#x00A6;"},
    {{0x00C2, 0x00A7}, "&#x00A7;"},
    {{0x00C2, 0x00B0}, "&#x00B0;"},
    {{0x00C2, 0x00B1}, "&#x00B1;"},
    {{0x00C2, 0x00B5}, "&#x00B5;"},
    {{0x00CE, 0x201D}, "&#x0394;"},
    {{0x00C3, 0x20AC}, "&#x00C0;"},
    {{0x00C3, 0x0081}, "&#x00C1;"},
    {{0x00C3, 0x02C6}, "&#x00C8;"},
    {{0x00C3, 0x2030}, "&#x00C9;"},
    {{0x00C3, 0x0152}, "&#x00CC;"},
    {{0x00C3, 0x008D}, "&#x00CD;"},
    {{0x00C3, 0x2019}, "&#x00D2;"},
    {{0x00C3, 0x201C}, "&#x00D3;"},
    {{0x00C3, 0x2122}, "&#x00D9;"},
    {{0x00C3, 0x0161}, "&#x00DA;"},
    {{0x00C3, 0x00A0}, "&#x00E0;"},
    {{0x00C3, 0x00A1}, "&#x00E1;"},
    {{0x00C3, 0x00A8}, "&#x00E8;"},
    {{0x00C3, 0x00A9}, "&#x00E9;"},
    {{0x00C3, 0x00AC}, "&#x00EC;"},
    {{0x00C3, 0x00AD}, "&#x00ED;"},
    {{0x00C3, 0x00B2}, "&#x00F2;"},
    {{0x00C3, 0x00B3}, "&#x00F3;"},
    {{0x00C3, 0x00B9}, "&#x00F9;"},
    {{0x00C3, 0x00BA}, "&#x00FA;"},
    {{0x00C3, 0x00A7}, "&#x00E7;"},
    {{0x00C2, 0x00A3}, "&#x00A3;"},
    {{0x00E2, 0x201A, 0x00AC}, "&#x20AC;"},
    {{u'\r', u'\n'}, "&#x000D;&#x000A;"},
};

QString searchText(const Step &step)
{
    QString s;
    // Zero entries are skipped, so a one-character step searches for one character.
    for (const char16_t c : step.search)
        if (c != 0)
            s += QChar(c);
    return s;
}

// Characters that XML 1.0 does not allow in a document.
bool forbiddenInXml(char32_t c)
{
    // Control characters other than TAB, LF and CR are forbidden.
    if (c < 0x20)
        return c != 0x09 && c != 0x0A && c != 0x0D;
    if (c >= 0xD800 && c <= 0xDFFF) // a lone surrogate
        return true;
    return c == 0xFFFE || c == 0xFFFF || c > 0x10FFFF;
}

// Plain ASCII: every character above "~" as a reference of its code point
// (upper-case hex, at least four digits), forbidden characters left out.
QString asciiOnly(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // A valid surrogate pair becomes one code point above U+FFFF and one reference; a lone
        // surrogate keeps its surrogate value and is dropped.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (forbiddenInXml(c))
            continue;
        // U+00E9 gives "&#x00E9;" and U+1F600 gives "&#x1F600;"; the padding only fills up to four
        // digits.
        if (c <= 0x7E)
            out += QChar(char16_t(c));
        else
            out += QStringLiteral("&#x%1;").arg(QString::number(std::uint32_t(c), 16).toUpper(), 4, QLatin1Char('0'));
    }
    return out;
}

} // namespace

QString clsExcelXML::EscapeXml(const QString &text)
{
    QString s = text;
    // Each step replaces every occurrence in the whole text before the next step begins.
    for (const Step &step : kSteps)
        s.replace(searchText(step), QLatin1String(step.replacement));
    // A TAB, a lone CR and a lone LF as references too: written raw, a
    // reader turns them into blanks or line ends and the text reads back
    // changed.
    s.replace(QLatin1Char('\t'), QLatin1String("&#x0009;"));
    s.replace(QLatin1Char('\r'), QLatin1String("&#x000D;"));
    s.replace(QLatin1Char('\n'), QLatin1String("&#x000A;"));
    // The references are ASCII already; asciiOnly then references the remaining non-ASCII
    // characters and drops forbidden ones.
    return asciiOnly(s);
}

QString clsExcelXML::BuildHeader()
{
    return QStringList{
        QStringLiteral("<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>"),
        QStringLiteral("<?mso-application progid=\"Excel.Sheet\"?>"),
        QStringLiteral("<Workbook") + attribute(QStringLiteral("xmlns"), QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet")),
        attribute(QStringLiteral("xmlns:o"), QStringLiteral("urn:schemas-microsoft-com:office:office")),
        attribute(QStringLiteral("xmlns:x"), QStringLiteral("urn:schemas-microsoft-com:office:excel")),
        attribute(QStringLiteral("xmlns:ss"), QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet")),
        attribute(QStringLiteral("xmlns:html"), QStringLiteral("http://www.w3.org/TR/REC-html40")) + QLatin1Char('>'),
    }.join(kCrLf);
}

QString clsExcelXML::BuildStyles()
{
    return QStringList{
        QStringLiteral(" <Styles>"),
        QStringLiteral("  <Style") + attribute(QStringLiteral("ss:ID"), QStringLiteral("Default")) +
            attribute(QStringLiteral("ss:Name"), QStringLiteral("normal")) + QLatin1Char('>'),
        QStringLiteral("   <Alignment") + attribute(QStringLiteral("ss:Vertical"), QStringLiteral("Bottom")) +
            QStringLiteral("/>"),
        QStringLiteral("  </Style>"),
        QStringLiteral(" </Styles>"),
    }.join(kCrLf);
}

bool clsExcelXML::CreateFile(const QString &filename)
{
    // Re-creating while open closes the earlier workbook first, with its end tag.
    if (m_open)
        CloseFile();
    m_error.clear();
    // Sheet numbering starts again for each file.
    m_sheetCount = 0;
    m_file.setFileName(filename);
    // Unbuffered: each piece reaches the file (or fails) when it is written.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        fail(m_file.errorString());
        return false;
    }
    m_open = true;
    // If the header write fails, the writer stays open with the error kept, so CloseFile is still
    // needed.
    return PutLine(BuildHeader()) && PutLine(BuildStyles());
}

bool clsExcelXML::NewWorksheet(std::int16_t rowCount, std::int16_t columnCount, const std::vector<int> &columnSize,
                               const QString &sheetName)
{
    ++m_sheetCount;
    // The count already includes this sheet, so the first unnamed sheet is "Sheet 1".
    const QString name = sheetName.isEmpty() ? QStringLiteral("Sheet ") + QString::number(m_sheetCount) : sheetName;
    QString text = QStringLiteral(" <Worksheet") + attribute(QStringLiteral("ss:Name"), EscapeXml(name)) +
                   QLatin1Char('>') + kCrLf + QStringLiteral("  <Table") +
                   attribute(QStringLiteral("ss:ExpandedColumnCount"), QString::number(columnCount)) +
                   attribute(QStringLiteral("ss:ExpandedRowCount"), QString::number(rowCount)) + QLatin1Char('>');
    for (const int width : columnSize)
        text += kCrLf + QStringLiteral("   <Column") + attribute(QStringLiteral("ss:Width"), QString::number(width)) +
                QStringLiteral("/>");
    return PutLine(text);
}

bool clsExcelXML::NewRow(std::int16_t iStyle, double height)
{
    QString text = QStringLiteral("   <Row");
    // Each attribute goes on its own line after CR LF; a negative style or a zero height is left
    // out.
    if (iStyle >= 0)
        text += kCrLf + attribute(QStringLiteral("ss:StyleID"), styleId(iStyle));
    if (height != 0)
        text += kCrLf + attribute(QStringLiteral("ss:Height"), QString::number(height, 'g', 15));
    return PutLine(text + QLatin1Char('>'));
}

bool clsExcelXML::EndRow() { return PutLine(QStringLiteral("   </Row>")); }

bool clsExcelXML::SetCell(const QString &Value, std::int16_t iStyle, std::int16_t nMergeCell)
{
    QString text = QStringLiteral("    <Cell");
    // nMergeCell 2 writes ss:MergeAcross="2"; zero or a negative count writes nothing.
    if (nMergeCell > 0)
        text += attribute(QStringLiteral("ss:MergeAcross"), QString::number(nMergeCell));
    if (iStyle >= 0)
        text += attribute(QStringLiteral("ss:StyleID"), styleId(iStyle));
    // Every cell is typed String, numbers included.
    text += QStringLiteral("><Data ss:Type=\"String\">") + EscapeXml(Value) + QStringLiteral("</Data></Cell>");
    return PutLine(text);
}

bool clsExcelXML::EndWorksheet(const QString &WorksheetOptions)
{
    QString text = QStringLiteral("  </Table>");
    // The options are written unescaped.
    if (!WorksheetOptions.isEmpty())
        text += kCrLf + WorksheetOptions;
    return PutLine(text + kCrLf + QStringLiteral(" </Worksheet>"));
}

bool clsExcelXML::CloseFile()
{
    if (!m_open)
        return true;
    // The end tag goes in even after a failed write, where the disk takes it.
    const QString earlier = m_error;
    m_error.clear();
    PutText(QStringLiteral("</Workbook>"));
    const QString endError = m_error;
    m_error = earlier.isEmpty() ? endError : earlier;
    m_file.close();
    // A close error is kept only when no write had failed.
    if (m_file.error() != QFileDevice::NoError && m_error.isEmpty())
        fail(m_file.errorString());
    m_open = false;
    return m_error.isEmpty();
}

bool clsExcelXML::PutText(const QString &text) { return write(text + kCrLf); }

// Every piece is followed by an empty line.
bool clsExcelXML::PutLine(const QString &text) { return write(text + kCrLf + kCrLf); }

bool clsExcelXML::write(const QString &text)
{
    if (!m_open) {
        fail(QStringLiteral("the workbook is not open"));
        return false;
    }
    // After the first failure writes are skipped and return false, so the file ends at the last
    // good piece.
    if (Failed())
        return false;
    // Markup of the program is ASCII already; asciiOnly keeps it so.
    const QByteArray ascii = asciiOnly(text).toLatin1();
    // With the file unbuffered, a short write shows up here rather than at close.
    if (m_file.write(ascii) != ascii.size()) {
        fail(m_file.errorString());
        return false;
    }
    return true;
}

void clsExcelXML::fail(const QString &what)
{
    // Only the first failure is kept; an empty message becomes "write error".
    if (m_error.isEmpty())
        m_error = what.isEmpty() ? QStringLiteral("write error") : what;
}

} // namespace tarvo
