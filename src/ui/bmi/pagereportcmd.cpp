/*
 * Handles the BMI window's Print button, which asks whether to print the shown page on paper, save
 * it to a report file, or export every page through a main window command. Both single-page paths
 * start from reportedRows, which takes the page key and the name, unit and optional value of the
 * rows the page reports. The file path reads the battery serial inside the window's exchange lock,
 * proposes a name in the acquisition root, checks the name and writes the lines. The paper path
 * fills a PagePrintout and hands it to PrintPageReport. InstallPageReport registers PrintButton as
 * the window's print hook.
 */
#include "ui/bmi/pagereportcmd.h"

#include "bmi/bmiidentity.h"
#include "bmi/bmivaraccess.h"
#include "core/eventlog.h"
#include "core/globals.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "model/pagefiles.h"
#include "ui/bmi/frmbmi.h"
#include "ui/bmi/pagereport.h"
#include "ui/bmi/printing.h"
#include "ui/bmi/valuecell.h"
#include "ui/main/frmmain.h"

#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QPrinter>
#include <QScreen>
#include <QTreeWidget>

#include <algorithm>

namespace tarvo {

namespace {

// Handles of the two BMI variables holding the low and high parts of the serial number.
constexpr std::int16_t kSerialLowHandle = 373;
constexpr std::int16_t kSerialHighHandle = 374;

// The page key travels with the rows so that the title and the headings follow the same page that
// gave the rows.
struct ReportRows {
    QString pageKey;
    std::vector<ReportRow> rows;
};

ReportRows reportedRows(const BmiWindow &w)
{
    ReportRows out{w.SelectedPageKey(), {}};
    // ReportedRowCount decides, from the page key and the list size, how many of the leading rows
    // belong in the report; the rows after them are left out.
    const int count = ReportedRowCount(out.pageKey, w.lstvwValori->topLevelItemCount());
    for (int i = 0; i < count; ++i) {
        const QTreeWidgetItem *r = w.lstvwValori->topLevelItem(i);
        ReportRow row{r->text(kNameColumn), r->text(kUnitColumn), std::nullopt};
        // A value cell never filled is a row without a second sub-item.
        if (CellState(r) != ValueState::Unfilled || !r->text(kValueColumn).isEmpty())
            row.sub2 = r->text(kValueColumn);
        out.rows.push_back(row);
    }
    return out;
}

void writeReportFile(BmiWindow &w)
{
    const ReportRows report = reportedRows(w);
    // The last argument is false here and true in printReport, choosing the file title rather than
    // the paper title.
    const QString title = PageReportTitle(report.pageKey, MonitoringUIOn, MonitoringTempOn, MonitoringMiscOn, false);
    // Read before the dialog opens, since the proposed name depends on the serial.
    const std::int64_t serial = ReadReportSerial(w);
    const QDateTime now = ClockSeam().now();

    QInputDialog ask(&w);
    ask.setLabelText(QStringLiteral("Enter file name where save"));
    ask.setWindowTitle(QStringLiteral("file written in ") + AcqRootDir() + QStringLiteral("filename"));
    const QString proposed = PageReportFileName(serial, title, now);
    ask.setTextValue(proposed);
    // The box is as wide as the proposed name, so that it shows whole.
    if (auto *box = ask.findChild<QLineEdit *>()) {
        // Width of the name plus four average characters of margin, capped at four fifths of the
        // screen's available width: a 600 px name with 8 px characters asks for 632 px, well below
        // the 1536 px cap of a 1920 px screen.
        const int wanted = box->fontMetrics().horizontalAdvance(proposed) + 4 * box->fontMetrics().averageCharWidth();
        const QScreen *screen = w.screen();
        box->setMinimumWidth(screen ? std::min(wanted, screen->availableGeometry().width() * 4 / 5) : wanted);
    }
    // A cancelled dialog writes nothing.
    if (DialogSeam().execDialog(ask) != QDialog::Accepted)
        return;
    const QString answer = ask.textValue();
    // A blank answer is dropped without a message; any other name must pass IsPlainReportFileName
    // or an error is shown.
    if (answer.trimmed().isEmpty())
        return;
    if (!IsPlainReportFileName(answer)) {
        MsgBox(QStringLiteral("Cannot save page report!"), MsgIcon::Error);
        return;
    }
    const QStringList lines = PageReportLines(title, w.BmiNumber(), now, serial, AppTitle(),
                                              BmiDescription(std::int16_t(w.BmiNumber())), report.rows);
    // The root directory is created when it is missing; a failure there or in the write gives the
    // same error.
    if (!QDir().mkpath(AcqRootDir()) || !WriteTextFile(AcqRootDir() + answer, lines))
        MsgBox(QStringLiteral("Cannot save page report!"), MsgIcon::Error);
}

void printReport(BmiWindow &w)
{
    QPrinter printer;
    // A cancelled print dialog prints nothing, and the rows are not even read.
    if (!ChoosePrinter(printer, &w))
        return;
    const ReportRows report = reportedRows(w);
    PagePrintout p;
    p.stamp = ClockSeam().now();
    p.bmiNumber = w.BmiNumber();
    p.paperTitle = PageReportTitle(report.pageKey, MonitoringUIOn, MonitoringTempOn, MonitoringMiscOn, true);
    // The error stack page gets its own headings.
    p.headings = ReportHeadings(report.pageKey == QLatin1String("ERRORSTACK"));
    for (const ReportRow &row : report.rows)
        p.rows.push_back(ReportColumns(row));
    if (!PrintPageReport(printer, p))
        MsgBox(QStringLiteral("Cannot print page report!"), MsgIcon::Error);
}

} // namespace

std::int64_t ReadReportSerial(BmiWindow &w)
{
    // The window's exchange lock and pass: no tab click or other exchange
    // gets in between while the two bytes are read.
    if (!w.BeginExchange())
        return -1;
    const std::int16_t index = w.BmiIndex();
    std::optional<std::int64_t> lo, hi;
    {
        // The pass lives in this inner block, so it ends before EndExchange releases the lock.
        BmiWindow::PassScope pass(&w, 2);
        std::uint8_t type = 0;
        Fixed4 low, high;
        // The high part is read only after the low part was read; a failed read leaves its
        // optional empty, and ReportSerialNumber builds the number from what was read.
        if (BmiReadVar(index, kSerialLowHandle, type, low)) {
            lo = std::int64_t(low.toDouble());
            if (BmiReadVar(index, kSerialHighHandle, type, high))
                hi = std::int64_t(high.toDouble());
        }
    }
    w.EndExchange();
    // The index is taken modulo the table size, so any index picks an existing battery id text.
    return ReportSerialNumber(lo, hi, BatteryIdText[std::size_t(index) % BatteryIdText.size()]);
}

void PrintButton(BmiWindow &w)
{
    // The first answer chooses file or paper; for a file, the second chooses every page through
    // the main window command or only this page.
    if (MsgBox(QStringLiteral("Do you want SAVE ON FILE instead of print on paper?"), MsgIcon::Question,
               MsgButtons::YesNo) == MsgAnswer::Yes) {
        if (MsgBox(QStringLiteral("Do You want SAVE ALL PAGES instead of only this one?"), MsgIcon::Question,
                   MsgButtons::YesNo) == MsgAnswer::Yes) {
            // Returning here skips the focus reset below.
            MainForm().RunCommand(QStringLiteral("mnSaveAllBatteryData_Click"));
            return;
        }
        writeReportFile(w);
    } else {
        printReport(w);
    }
    // Both the file and the paper paths give the focus back to the values list.
    SafeSetFocus(w.lstvwValori);
}

void InstallPageReport() { SetBmiWindowHook(kHookPrint, PrintButton); }

} // namespace tarvo
