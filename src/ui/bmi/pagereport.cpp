/*
 * Prints a BMI page report onto a QPrinter: a time stamp, a title line, three bold headings, then
 * one line of three columns per row. Horizontal positions are given in twips and converted to
 * device pixels at the printer's resolution, while vertical steps use the line height of the
 * current font. TwipPainter holds the printer and painter and does the conversion, the measuring
 * and the placing of text by its top. PrintPageReport draws the header once, then walks the rows,
 * starting a new page and redrawing the headings whenever the next row would pass the printable
 * height.
 */
#include "ui/bmi/pagereport.h"

#include "core/numtext.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

namespace tarvo {

namespace {

// Positions of the printout, in twips (1/1440 inch).
constexpr int kTitleX = 4000;
constexpr int kHeadingsY = 800;
constexpr int kFirstRowY = 1100;
constexpr std::array<int, 3> kHeadingX{1500, 5000, 9000};
constexpr std::array<int, 3> kColumnX{1000, 5000, 9000};

class TwipPainter {
public:
    TwipPainter(QPrinter &printer, QPainter &painter) : m_printer(printer), m_painter(painter) {}
    // Twips to device pixels, truncated: at 600 dpi, 1440 twips gives 600 px and kFirstRowY (1100)
    // gives 458. It is also used for the y positions, since only one resolution is used for both
    // directions.
    int x(int twips) const { return int(double(twips) * m_printer.resolution() / 1440.0); }
    // Measured against the printer so the spacing is in printer pixels; PrintPageReport reads it
    // once, before any font change.
    int lineHeight() const { return QFontMetrics(m_painter.font(), &m_printer).lineSpacing(); }
    // Draws a text whose top is at `top` (device pixels).
    void text(int twipsX, int top, const QString &s)
    {
        // drawText takes a baseline, so the ascent is added to put the top of the text at `top`.
        m_painter.drawText(x(twipsX), top + QFontMetrics(m_painter.font(), &m_printer).ascent(), s);
    }

private:
    QPrinter &m_printer;
    QPainter &m_painter;
};

} // namespace

std::array<QString, 3> ReportHeadings(bool errorStackPage)
{
    if (errorStackPage)
        return {QStringLiteral("INDEX"), QStringLiteral("ERROR NAME"), QStringLiteral("RAISING DATE")};
    return {QStringLiteral("DATA"), QStringLiteral("UNIT"), QStringLiteral("VALUE")};
}

bool PrintPageReport(QPrinter &printer, const PagePrintout &printout)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    TwipPainter tp(printer, painter);
    const int line = tp.lineHeight();
    // Height of the printable area in device pixels, the limit each row's bottom is checked
    // against.
    const int bottom = printer.pageLayout().paintRectPixels(printer.resolution()).height();

    // Draws the headings in bold, then restores the plain font so that rows are not bold; it runs
    // for the first page and for each new page.
    const auto headings = [&] {
        QFont bold = painter.font();
        bold.setBold(true);
        const QFont plain = painter.font();
        painter.setFont(bold);
        for (int i = 0; i < 3; ++i)
            tp.text(kHeadingX[i], tp.x(kHeadingsY), printout.headings[i]);
        painter.setFont(plain);
    };

    // The stamp, an empty line, the title line, two empty lines.
    tp.text(0, 0,
            FormatDateTime(printout.stamp, QStringLiteral("dd/mm/yyyy")) + QStringLiteral("  ") +
                FormatDateTime(printout.stamp, QStringLiteral("hh:nn:ss")) + QStringLiteral(",00"));
    // The title goes two line heights down, leaving the empty line under the stamp drawn at the
    // top.
    tp.text(kTitleX, 2 * line,
            QStringLiteral("BMI ") + QString::number(printout.bmiNumber) + QStringLiteral(" - ") + printout.paperTitle);
    headings();

    int y = tp.x(kFirstRowY);
    bool ok = true;
    for (const auto &row : printout.rows) {
        // A page is started when the row's bottom would pass the printable height. The second test
        // stops a row that does not fit even at the first row position from producing an endless
        // run of new pages; it is printed on the current page instead.
        if (y + line > bottom && y > tp.x(kFirstRowY)) {
            // A page that cannot be started stops the printing and makes the result false.
            if (!printer.newPage()) {
                ok = false;
                break;
            }
            headings();
            y = tp.x(kFirstRowY);
        }
        for (int i = 0; i < 3; ++i)
            tp.text(kColumnX[i], y, row[i]);
        y += line;
    }
    painter.end();
    // Success needs every page started and a printer that is not in its error state after the
    // painter ended.
    return ok && printer.printerState() != QPrinter::Error;
}

} // namespace tarvo
