#pragma once
// clsExcelXML: a streaming writer of one spreadsheet workbook in the XML
// Spreadsheet 2003 format (SpreadsheetML). Every call writes its piece of the
// document at once, followed by an empty line; nothing is kept in memory and
// the nesting of worksheets, rows and cells is the caller's business:
//
//   CreateFile; per sheet NewWorksheet, per row NewRow, SetCell..., EndRow,
//   then EndWorksheet; CloseFile.
//
// Lines end with CR LF. The declaration names iso-8859-1, yet every byte
// written is plain ASCII: texts pass EscapeXml, which turns every character
// above "~" into a numeric character reference, so any XML reader sees the
// same text whatever it makes of the declared encoding.
//
// Failures do not stop the caller's calls: the first one is kept (Failed,
// ErrorText), the file keeps what was written up to it and later writes are
// left out. CloseFile still adds the end tag when it can and closes the file.

#include <QFile>
#include <QString>

#include <cstdint>
#include <vector>

namespace tarvo {

class clsExcelXML {
public:
    clsExcelXML() = default;
    // A file that CloseFile did not close is closed as it stands.
    ~clsExcelXML() = default;
    clsExcelXML(const clsExcelXML &) = delete;
    clsExcelXML &operator=(const clsExcelXML &) = delete;

    // Creates the file (replacing one of the same name) and writes the
    // declaration, the Workbook start tag and the styles. False when the file
    // cannot be opened or the header cannot be written; the writer is open
    // only when opening worked, and then CloseFile must follow.
    bool CreateFile(const QString &filename);
    // Starts a worksheet and its table with the declared counts (written as
    // given, never checked) and one Column per width. An empty name becomes
    // "Sheet " and the number of the worksheet in this file.
    bool NewWorksheet(std::int16_t rowCount, std::int16_t columnCount, const std::vector<int> &columnSize,
                      const QString &sheetName = QString());
    // A row; iStyle >= 0 refers to style "s" + (iStyle + 21), a non-zero
    // height is written as ss:Height.
    bool NewRow(std::int16_t iStyle = -1, double height = 0);
    bool EndRow();
    // One text cell; nMergeCell > 0 merges that many cells to its right.
    bool SetCell(const QString &Value, std::int16_t iStyle = -1, std::int16_t nMergeCell = 0);
    // Ends the table and the worksheet; WorksheetOptions is markup written
    // unchanged on its own line (fixed texts of the program only).
    bool EndWorksheet(const QString &WorksheetOptions = QString());
    // Writes the Workbook end tag and closes the file; nothing when the writer
    // is not open (so it is safe to call twice). False when the end tag or
    // the close failed, or an earlier write of this file had failed.
    bool CloseFile();

    bool IsOpen() const { return m_open; }
    // True once an operation on the current file failed; cleared by CreateFile.
    bool Failed() const { return !m_error.isEmpty(); }
    // What failed first ("" while nothing did).
    QString ErrorText() const { return m_error; }

    // The text escaped for the workbook: the replacement steps of the format
    // (ampersand first, the tilde, the mis-decoded UTF-8 sequences of the
    // accented letters and signs, CR LF), then every character above "~",
    // a TAB, a lone CR and a lone LF as "&#xHHHH;" (a character beyond
    // U+FFFF as one reference of its code point), leaving out the characters
    // XML 1.0 does not allow.
    static QString EscapeXml(const QString &text);

private:
    // The text and CR LF.
    bool PutText(const QString &text);
    // The text, CR LF and an empty line.
    bool PutLine(const QString &text);
    bool write(const QString &text);
    void fail(const QString &what);
    static QString BuildHeader();
    static QString BuildStyles();

    QFile m_file;
    bool m_open = false;
    std::int16_t m_sheetCount = 0;
    QString m_error;
};

} // namespace tarvo
