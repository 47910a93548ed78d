#pragma once
// A workbook read back as an XML reader sees it: the sheet names and the
// texts of the cells, in document order, or the reader's complaint.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

namespace tarvo::test {

struct WorkbookTexts {
    QStringList sheetNames;
    QStringList cells;
    QString error; // empty when the reader took the whole file
};

inline WorkbookTexts ReadWorkbookTexts(const QByteArray &bytes)
{
    WorkbookTexts out;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("Worksheet"))
            out.sheetNames << xml.attributes().value(QStringLiteral("ss:Name")).toString();
        else if (xml.name() == QLatin1String("Data"))
            out.cells << xml.readElementText();
    }
    if (xml.hasError())
        out.error = xml.errorString();
    return out;
}

} // namespace tarvo::test
