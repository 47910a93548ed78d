// The page report on paper, printed to a PDF and read back as text.
#include "ui/bmi/pagereport.h"

#include "common/testsupport.h"
#include "model/pagefiles.h"

#include <gtest/gtest.h>

#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace tarvo;

namespace {

// Builds a printout for BMI 3 whose row i holds the cells Row<i>, U<i> and V<i>, so that each row
// can be found again on the paper by one pattern. errorStack chooses both the title and the error
// stack headings.
PagePrintout printout(int rows, bool errorStack)
{
    PagePrintout p;
    // A fixed stamp, so that the first test can match the printed date and time exactly.
    p.stamp = QDateTime(QDate(2026, 12, 12), QTime(23, 16, 55));
    p.bmiNumber = 3;
    p.paperTitle = errorStack ? QStringLiteral("Last 20 errors detected Page") : QStringLiteral("RealTime Page");
    p.headings = ReportHeadings(errorStack);
    for (int i = 1; i <= rows; ++i) {
        const auto c = ReportColumns({QStringLiteral("Row%1").arg(i), QStringLiteral("U%1").arg(i),
                                      QStringLiteral("V%1").arg(i)});
        p.rows.push_back(c);
    }
    return p;
}

} // namespace

TEST(PageReportPrint, HeadingsStampAndRowsReachThePaper)
{
    // The temporary directory takes the PDF with it when the test ends.
    QTemporaryDir dir;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("one.pdf")));
    ASSERT_TRUE(PrintPageReport(printer, printout(3, false)));
    // PdfPages gives one text per page, or nothing when the text tool is missing, as the skip
    // message says; the test is then skipped rather than failed.
    const auto pages = tarvo::test::PdfPages(printer.outputFileName());
    if (!pages)
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    ASSERT_EQ(pages->size(), 1);
    const QString &text = pages->at(0);
    // " +" accepts any run of blanks, because extracted text spaces the fields by their position
    // on the paper. The seconds are followed by ",00".
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("12/12/2026 +23:16:55,00")))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("BMI 3 - RealTime Page")));
    // The three headings of the non-error page, in their printed order.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("DATA +UNIT +VALUE"))));
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Row%1 +U%1 +V%1").arg(i)))) << i;
}

TEST(PageReportPrint, ManyRowsGoOntoFurtherPagesUnderTheHeadings)
{
    QTemporaryDir dir;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("many.pdf")));
    // 200 rows cannot fit on one page, so the report has to break; at least three pages are
    // expected.
    const int rows = 200;
    ASSERT_TRUE(PrintPageReport(printer, printout(rows, true)));
    const auto pages = tarvo::test::PdfPages(printer.outputFileName());
    if (!pages)
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    ASSERT_GE(pages->size(), 3);
    int seen = 0;
    for (const QString &page : *pages) {
        // Every page repeats the error stack headings above its rows.
        EXPECT_TRUE(page.contains(QRegularExpression(QStringLiteral("INDEX +ERROR NAME +RAISING DATE"))));
        // "\d+" is greedy and must be followed by a blank, so Row12 counts once as Row12 and not
        // also as Row1.
        seen += int(page.count(QRegularExpression(QStringLiteral("Row\\d+ "))));
    }
    EXPECT_EQ(seen, rows); // every row printed once, none lost at a page end
    // The last row ends up on the last page, so the rows keep their order across the page breaks.
    EXPECT_TRUE(pages->last().contains(QStringLiteral("Row200 ")));
}
