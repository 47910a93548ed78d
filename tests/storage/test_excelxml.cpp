// The workbook writer: its exact bytes, the escaping of texts, plain ASCII
// output, the optional arguments and the failures it reports.

#include "storage/excelxml.h"
#include "storage_support.h"
#include "workbook_reader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// The fixtures lie beside this file. A compiler cache may make the source
// path relative to the build folder of the tests, where the executable is.
QString fixturePath(const char *name)
{
    QString source = QString::fromUtf8(__FILE__);
    if (QFileInfo(source).isRelative())
        source = QDir(QCoreApplication::applicationDirPath()).filePath(source);
    // The fixtures sit in data/ next to the resolved source file; a fixture that is not there is
    // caught by the emptiness check in the byte-for-byte test rather than here.
    return QFileInfo(source).dir().filePath(QStringLiteral("data/") + QLatin1String(name));
}

// Each test gets a fresh QTemporaryDir, so the files one test writes never meet another's, and
// they are removed with the fixture.
class ExcelXmlTest : public ::testing::Test {
protected:
    // Only joins the name onto the temporary folder; nothing exists on disk until a writer creates
    // it.
    QString file(const char *name) const { return dir.filePath(QLatin1String(name)); }
    // The bytes between the styles block and the end tag of a workbook whose
    // only content `fill` writes.
    template <typename Fill>
    QByteArray body(Fill fill)
    {
        // Failures in this helper use EXPECT, not ASSERT, because an ASSERT cannot be used in a
        // function that returns a value.
        const QString path = file("body.xlm");
        clsExcelXML w;
        EXPECT_TRUE(w.CreateFile(path));
        fill(w);
        EXPECT_TRUE(w.CloseFile());
        const QByteArray all = FileBytes(path);
        // CreateFile writes the header up to this marker, so cutting after it leaves only what
        // `fill` produced; a marker found at index 100 gives from = 100 + 14 = 114.
        const QByteArray stylesEnd = " </Styles>\r\n\r\n";
        const qsizetype from = all.indexOf(stylesEnd) + stylesEnd.size();
        // lastIndexOf ends the slice before the end tag that CloseFile appends, which keeps any
        // blank lines after the last sheet.
        return all.mid(from, all.lastIndexOf("</Workbook>") - from);
    }
    QTemporaryDir dir;
};

TEST_F(ExcelXmlTest, OneSheetOneRowOneCellIsTheFixtureByteForByte)
{
    const QString path = file("one.xlm");
    clsExcelXML w;
    ASSERT_TRUE(w.CreateFile(path));
    EXPECT_TRUE(w.IsOpen());
    // The arguments are the declared row count, the column count, the column widths and the sheet
    // name, as the optional-arguments test shows; 22 rows are declared though one is written, and
    // the fixture holds that number.
    EXPECT_TRUE(w.NewWorksheet(22, 3, {500}, QStringLiteral("Battery Real Time")));
    EXPECT_TRUE(w.NewRow());
    EXPECT_TRUE(w.SetCell(QStringLiteral("Battery voltage")));
    EXPECT_TRUE(w.EndRow());
    EXPECT_TRUE(w.EndWorksheet());
    EXPECT_TRUE(w.CloseFile());
    EXPECT_FALSE(w.IsOpen());
    // A run with no error leaves the writer closed and with no failure recorded.
    EXPECT_FALSE(w.Failed());

    const QByteArray fixture = FileBytes(fixturePath("one_cell.xml"));
    ASSERT_FALSE(fixture.isEmpty()) << "fixture missing";
    // A checkout that converts line ends would break the comparison for a reason outside the
    // writer, so the fixture's CR LF are checked first.
    ASSERT_TRUE(fixture.contains("\r\n")) << "the fixture lost its CR LF line ends";
    EXPECT_EQ(FileBytes(path), fixture);
    // An empty text means xmllint reported nothing.
    EXPECT_EQ(XmlLintProblems(path), QString());
}

TEST_F(ExcelXmlTest, EscapeXmlCases)
{
    // Inputs are UTF-16 so that non-ASCII code points can be spelled exactly; every output is
    // ASCII only.
    struct Case {
        const char16_t *in;
        const char *out;
    };
    // Markup characters get named entities, and an entity already in the input is escaped again.
    // Other non-ASCII characters become hexadecimal references of at least four digits. Several
    // two-character inputs expect a single reference, and the tilde expects U+02DC. CR, LF, tab
    // and U+007F become references, while other C0 controls and U+FFFE are dropped. A character
    // beyond U+FFFF gives one reference, not one per surrogate.
    const Case cases[] = {
        {u"a&b", "a&amp;b"},
        {u"&lt;", "&amp;lt;"},
        {u"<x>", "&lt;x&gt;"},
        {u"say \"hi\"", "say &quot;hi&quot;"},
        {u"it's", "it&apos;s"},
        {u"~", "&#x02DC;"},
        {u"\u00C2\u00A6\u00C2\u00A7\u00C2\u00B0\u00C2\u00B1\u00C2\u00B5", "&#x00A6;&#x00A7;&#x00B0;&#x00B1;&#x00B5;"},
        {u"\u00CE\u201D", "&#x0394;"},
        {u"\u00C3\u20AC\u00C3\u0081\u00C3\u02C6\u00C3\u2030\u00C3\u0152\u00C3\u008D",
         "&#x00C0;&#x00C1;&#x00C8;&#x00C9;&#x00CC;&#x00CD;"},
        {u"\u00C3\u2019\u00C3\u201C\u00C3\u2122\u00C3\u0161", "&#x00D2;&#x00D3;&#x00D9;&#x00DA;"},
        {u"\u00C3\u00A0\u00C3\u00A1\u00C3\u00A8\u00C3\u00A9\u00C3\u00AC\u00C3\u00AD",
         "&#x00E0;&#x00E1;&#x00E8;&#x00E9;&#x00EC;&#x00ED;"},
        {u"\u00C3\u00B2\u00C3\u00B3\u00C3\u00B9\u00C3\u00BA\u00C3\u00A7\u00C2\u00A3",
         "&#x00F2;&#x00F3;&#x00F9;&#x00FA;&#x00E7;&#x00A3;"},
        {u"\u00E2\u201A\u00AC", "&#x20AC;"},
        {u"a\r\nb", "a&#x000D;&#x000A;b"},
        {u"a\nb\rc", "a&#x000A;b&#x000D;c"},
        {u"a\r\r\nb\n\r", "a&#x000D;&#x000D;&#x000A;b&#x000A;&#x000D;"},
        {u"\u00E9", "&#x00E9;"},
        {u"°C ±", "&#x00B0;C &#x00B1;"},
        {u"\u20AC", "&#x20AC;"},
        {u"a\u0001b\u000Bc\u001Fd\uFFFEe", "abcde"},
        {u"\t", "&#x0009;"},
        {u"\U0001F600", "&#x1F600;"},
        {u"\u007F", "&#x007F;"},
        {u"", ""},
    };
    for (const Case &c : cases) {
        // fromUtf16 reads up to the terminating zero, so the last case passes an empty string and
        // expects an empty result.
        const QString in = QString::fromUtf16(c.in);
        // The input is printed on a failure so that the failing case can be found in the table.
        EXPECT_EQ(clsExcelXML::EscapeXml(in), QLatin1String(c.out)) << "input " << in.toStdString();
    }
    // Lone surrogates are left out like the forbidden control characters.
    const QString lone = QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y") + QChar(0xDC00);
    // Each half is dropped on its own, so only the letters around them remain.
    EXPECT_EQ(clsExcelXML::EscapeXml(lone), QStringLiteral("xy"));
}

TEST_F(ExcelXmlTest, OptionalArgumentsAndEmptyTexts)
{
    const QByteArray text = body([](clsExcelXML &w) {
        // An empty name takes the default "Sheet 1", numbered by the sheets written so far; an
        // empty width list writes no Column elements.
        w.NewWorksheet(1, 5, {}, QString());
        // Style 0 is written as s21 and style 1 below as s22, so style n maps to s(21 + n); each
        // row attribute goes on its own line.
        w.NewRow(0, 15);
        // Style -1 leaves out ss:StyleID, merge 2 gives ss:MergeAcross="2", and an empty text
        // still writes an empty Data element.
        w.SetCell(QString(), -1, 2);
        w.SetCell(QStringLiteral("v"), 1);
        w.EndRow();
        // The closing text is placed as given between the Table end tag and the Worksheet end tag,
        // followed by CR LF.
        w.EndWorksheet(QStringLiteral("  <WorksheetOptions xmlns=\"urn:schemas-microsoft-com:office:excel\"/>"));
        // A negative row count is written as given, the three widths become three Column elements,
        // and the CR LF in the name become references inside the attribute.
        w.NewWorksheet(-1, 3, {10, 20, 30}, QStringLiteral("a\r\nb"));
        w.EndWorksheet();
    });
    EXPECT_EQ(text, QByteArray(" <Worksheet ss:Name=\"Sheet 1\">\r\n"
                               "  <Table ss:ExpandedColumnCount=\"5\" ss:ExpandedRowCount=\"1\">\r\n\r\n"
                               "   <Row\r\n ss:StyleID=\"s21\"\r\n ss:Height=\"15\">\r\n\r\n"
                               "    <Cell ss:MergeAcross=\"2\"><Data ss:Type=\"String\"></Data></Cell>\r\n\r\n"
                               "    <Cell ss:StyleID=\"s22\"><Data ss:Type=\"String\">v</Data></Cell>\r\n\r\n"
                               "   </Row>\r\n\r\n"
                               "  </Table>\r\n"
                               "  <WorksheetOptions xmlns=\"urn:schemas-microsoft-com:office:excel\"/>\r\n"
                               " </Worksheet>\r\n\r\n"
                               " <Worksheet ss:Name=\"a&#x000D;&#x000A;b\">\r\n"
                               "  <Table ss:ExpandedColumnCount=\"3\" ss:ExpandedRowCount=\"-1\">\r\n"
                               "   <Column ss:Width=\"10\"/>\r\n"
                               "   <Column ss:Width=\"20\"/>\r\n"
                               "   <Column ss:Width=\"30\"/>\r\n\r\n"
                               "  </Table>\r\n"
                               " </Worksheet>\r\n\r\n"));
    // A fractional height is written as a plain decimal number.
    EXPECT_TRUE(body([](clsExcelXML &w) { w.NewRow(-1, 12.75); }).contains("ss:Height=\"12.75\">"));
}

TEST_F(ExcelXmlTest, EveryByteIsAsciiAndTheWorkbookIsWellFormed)
{
    const QString path = file("mixed.xlm");
    clsExcelXML w;
    ASSERT_TRUE(w.CreateFile(path));
    // The sheet name holds an accented letter and a plus-minus sign, and both must end up as
    // references.
    w.NewWorksheet(3, 3, {100, 100, 100}, QStringLiteral("Température ±"));
    w.NewRow();
    w.SetCell(QStringLiteral("Battery temp. mean"));
    w.SetCell(QStringLiteral("°C"));
    // Mixes a two-character pair that folds into one reference, BMP and non-BMP symbols, markup
    // characters, a forbidden control and the tilde.
    w.SetCell(QString::fromUtf16(u"\u00C3\u00A9t\u00E9 \u20AC \U0001F50B <&> \u0002 ~ \u00FF"));
    w.EndRow();
    w.NewRow();
    w.SetCell(QString::fromUtf16(u"line\r\nbreak and lone\nfeed"));
    w.EndRow();
    w.EndWorksheet();
    ASSERT_TRUE(w.CloseFile());

    const QByteArray bytes = FileBytes(path);
    // -1 means that no byte above 0x7F was found anywhere in the file.
    EXPECT_EQ(FirstNonAsciiByte(bytes), -1);
    EXPECT_EQ(XmlLintProblems(path), QString());
    EXPECT_TRUE(bytes.contains("Temp&#x00E9;rature &#x00B1;"));
    // The forbidden U+0002 between two spaces is dropped, so the two spaces end up side by side.
    EXPECT_TRUE(bytes.contains("&#x00E9;t&#x00E9; &#x20AC; &#x1F50B; &lt;&amp;&gt;  &#x02DC; &#x00FF;"));
}

// Line breaks and tabs come back from a reader of the workbook as they were
// written, in a cell and in a sheet name (an attribute, where a reader would
// turn them into blanks).
TEST_F(ExcelXmlTest, BreaksAndTabsReadBackUnchanged)
{
    // A lone CR, a lone LF, a tab, both orders of a break pair, and a text made only of
    // whitespace.
    const QStringList texts{QStringLiteral("lone\rreturn"), QStringLiteral("lone\nfeed"), QStringLiteral("a\ttab"),
                            QStringLiteral("pair\r\nand\n\rreversed"), QStringLiteral(" \t\r\n ")};
    const QString path = file("breaks.xlm");
    clsExcelXML w;
    ASSERT_TRUE(w.CreateFile(path));
    for (const QString &name : texts) {
        // Each text names one sheet whose single row holds all five texts as cells, so every text
        // is checked both as an attribute and as element content.
        w.NewWorksheet(1, int(texts.size()), {}, name);
        w.NewRow();
        for (const QString &cell : texts)
            w.SetCell(cell);
        w.EndRow();
        w.EndWorksheet();
    }
    ASSERT_TRUE(w.CloseFile());

    const WorkbookTexts read = ReadWorkbookTexts(FileBytes(path));
    ASSERT_EQ(read.error, QString());
    EXPECT_EQ(read.sheetNames, texts);
    QStringList expected;
    // Five sheets carry the same five cells, so the expected list is the texts repeated once per
    // sheet: 25 entries.
    for (qsizetype i = 0; i < texts.size(); ++i)
        expected += texts;
    EXPECT_EQ(read.cells, expected);
}

TEST_F(ExcelXmlTest, CloseFileIsSafeTwiceAndOnAWriterNeverOpened)
{
    clsExcelXML never;
    // A writer that never opened anything reports success on close and stays closed.
    EXPECT_TRUE(never.CloseFile());
    EXPECT_FALSE(never.IsOpen());

    const QString path = file("twice.xlm");
    clsExcelXML w;
    ASSERT_TRUE(w.CreateFile(path));
    EXPECT_TRUE(w.CloseFile());
    const QByteArray once = FileBytes(path);
    // The second close writes nothing more, so the file keeps exactly one end tag.
    EXPECT_TRUE(w.CloseFile());
    EXPECT_EQ(FileBytes(path), once);
    EXPECT_EQ(once.count("</Workbook>"), 1);
    EXPECT_TRUE(once.endsWith("</Workbook>\r\n"));
    EXPECT_EQ(XmlLintProblems(path), QString());
}

TEST_F(ExcelXmlTest, ASecondCreateFileReplacesTheFile)
{
    const QString path = file("same.xlm");
    {
        clsExcelXML w;
        ASSERT_TRUE(w.CreateFile(path));
        w.NewWorksheet(1, 1, {1}, QStringLiteral("first"));
        w.EndWorksheet();
        // The first writer is closed and destroyed inside this block before the second one opens
        // the same path.
        w.CloseFile();
    }
    clsExcelXML w;
    ASSERT_TRUE(w.CreateFile(path));
    w.NewWorksheet(1, 1, {1}, QStringLiteral("second"));
    w.EndWorksheet();
    ASSERT_TRUE(w.CloseFile());
    // The same writer begins a further file afresh: its sheet count restarts.
    ASSERT_TRUE(w.CreateFile(file("again.xlm")));
    // An empty name here gives "Sheet 1", which shows that the sheet number did not carry over
    // from the previous file.
    w.NewWorksheet(0, 1, {}, QString());
    w.EndWorksheet();
    ASSERT_TRUE(w.CloseFile());

    const QByteArray bytes = FileBytes(path);
    // A single XML declaration shows that the file was truncated, not appended to.
    EXPECT_EQ(bytes.count("<?xml"), 1);
    EXPECT_FALSE(bytes.contains("first"));
    EXPECT_TRUE(bytes.contains("ss:Name=\"second\""));
    EXPECT_EQ(XmlLintProblems(path), QString());
    EXPECT_TRUE(FileBytes(file("again.xlm")).contains("ss:Name=\"Sheet 1\""));
}

TEST_F(ExcelXmlTest, FailuresReachTheCaller)
{
    // A folder that does not exist: nothing is open, closing does nothing.
    clsExcelXML missing;
    // The parent folders are not created, so opening fails at once.
    EXPECT_FALSE(missing.CreateFile(file("no/such/folder/x.xlm")));
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_TRUE(missing.Failed());
    EXPECT_FALSE(missing.ErrorText().isEmpty());
    EXPECT_TRUE(missing.CloseFile());

    // A full disk: the header already fails; later writes are refused and
    // closing reports the failure and closes.
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "/dev/full is not available here";
    clsExcelXML full;
    // /dev/full opens but every write to it fails for lack of space, so the header write already
    // fails while the file stays open.
    EXPECT_FALSE(full.CreateFile(QStringLiteral("/dev/full")));
    EXPECT_TRUE(full.IsOpen());
    EXPECT_TRUE(full.Failed());
    const QString reason = full.ErrorText();
    EXPECT_FALSE(reason.isEmpty());
    // Once a failure is recorded, further writes are refused.
    EXPECT_FALSE(full.NewWorksheet(1, 1, {1}, QStringLiteral("s")));
    // Closing reports the earlier failure but still closes the file.
    EXPECT_FALSE(full.CloseFile());
    EXPECT_FALSE(full.IsOpen());
    // The first reason is kept and is not replaced by the failure of the close.
    EXPECT_EQ(full.ErrorText(), reason);
    EXPECT_TRUE(full.CloseFile()) << "a second close has nothing left to do";
}

} // namespace
} // namespace tarvo::test
