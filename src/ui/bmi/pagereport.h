#pragma once
// The page report on paper: the time stamp, the BMI and page title, the
// three headings in bold and one line per reported row, positioned in twips
// as the window's report always was. Rows that pass the bottom of the
// printable area continue on a new page, under the headings again.

#include <QDateTime>
#include <QString>

#include <array>
#include <vector>

class QPrinter;

namespace tarvo {

struct PagePrintout {
    QDateTime stamp;
    int bmiNumber = 0;
    QString paperTitle;
    std::array<QString, 3> headings;       // "DATA", "UNIT", "VALUE" (or the error page's)
    std::vector<std::array<QString, 3>> rows; // the 60/30/30-character column texts
};

// Headings of the ordinary pages and of the last-20-errors page.
std::array<QString, 3> ReportHeadings(bool errorStackPage);

// Prints on the printer as configured (printer, copies). False when the
// printer could not be started or reported an error.
bool PrintPageReport(QPrinter &printer, const PagePrintout &printout);

} // namespace tarvo
