/*
 * Writes one spreadsheet workbook per BMI number taken from tree node keys; each holds the nine
 * page sheets followed by a vehicle-info sheet. The entry command claims CommBusy, fetches the
 * page lists once and then calls exportBmi for each BMI. exportBmi builds the path, creates the
 * file and sends each page to WriteVarsSheet or WriteLastErrorsSheet according to the sheet name.
 * Every value comes through readVar or readForSheet over BmiReadVar, which leaves BmiLastError for
 * MismatchCounter to judge. WriteVarsSheet also stores each variable's last value and, when it
 * reads them, fills the MBS texts that the vehicle-info sheet, written last, shows.
 */
#include "storage/batteryexport.h"

#include "storage/excelxml.h"

#include "core/globals.h"
#include "core/numtext.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "core/waitdisplay.h"
#include "bmi/bmiidentity.h"
#include "bmi/bmivaraccess.h"
#include "can/canlink.h"
#include "can/linkui.h"
#include "dictionary/datapool.h"
#include "model/codesets.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressBar>

#include <optional>

namespace tarvo {

namespace {

// Top-level tree nodes that are commands, not BMIs.
const QStringList kCommandNodeKeys = {QStringLiteral("SYSENABLE"), QStringLiteral("ISO"), QStringLiteral("RST"),
                                      QStringLiteral("ACQ"), QStringLiteral("ALL")};
// The page sheets, one per page list in page order.
const QString kPageSheetNames = QStringLiteral("Battery Real Time/Battery Setup/Battery Lifedata/"
                                               "Battery Parametrization/Monitoring/IO Testing/Diagnostic Faults/"
                                               "Diagnostic Values/Last 20 Errors");
// exportBmi compares sheet names with these: the faults sheet keeps only rows that have a value,
// and the errors sheet goes to WriteLastErrorsSheet.
const QString kFaultsSheet = QStringLiteral("Diagnostic Faults");
const QString kErrorsSheet = QStringLiteral("Last 20 Errors");
// Split on ';' into twenty labels, one per errors-sheet row; any row past the twentieth gets an
// empty label from QStringList::value.
const QString kErrorLabels = QStringLiteral("1 - Last occurred;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;"
                                            "20 - First occurred");
// The version text that ends the main window's caption.
const QString kProgramVersionText = QStringLiteral("2.05.2012 Ver. 2.7.6 Standard") + QStringLiteral(" QV");

// Column widths for the variable sheets, the errors sheet and the vehicle-info sheet, with one
// entry per column that those sheets write (3, 3 and 5).
const std::vector<int> kVarsWidths{500, 100, 100};
const std::vector<int> kErrorsWidths{200, 350, 100};
const std::vector<int> kVehicleWidths{130, 130, 130, 130, 130};
// Reserved row counts for the errors and vehicle-info sheets; a variable sheet reserves its list's
// count instead.
constexpr std::int16_t kErrorsRows = 20;
constexpr std::int16_t kVehicleRows = 20;

// Failed reads with an answer from another BMI or for another handle that a
// sheet tolerates before it reopens the link.
constexpr int kMismatchesBeforeReopen = 10;
// The pause that shows "...break detected.".
constexpr int kBreakPauseMs = 1000;
// Places of the shared buffer of a composite value's further handles.
constexpr int kMaxFurtherHandles = 5;
// The BMI software from which the two capacities carry a high byte.
constexpr std::uint8_t kWideCapacitySwVersion = 0x2E;

// Handles the export treats specially: the two capacities with their high-byte partners, the two
// MBS texts, and the day counter that error dates count back from.
constexpr std::int32_t kHandleNameplateCapacity = 404;
constexpr std::int32_t kHandleNameplateCapacityHigh = 427;
constexpr std::int32_t kHandleFullCapacity = 403;
constexpr std::int32_t kHandleFullCapacityHigh = 381;
constexpr std::int32_t kHandleMbsSwVersion = 713;
constexpr std::int32_t kHandleMbsSwDate = 763;
constexpr std::int32_t kHandleDayCounter = 420;
// Codes occupy 297..316 and stamps 596..615, twenty of each, matching the twenty row labels.
// kNoStamp marks a stamp that carries no date.
constexpr std::int32_t kFirstErrorCode = 297;
constexpr std::int32_t kLastErrorCode = 316;
constexpr std::int32_t kFirstErrorStamp = 596;
constexpr std::int32_t kLastErrorStamp = 615;
constexpr std::int64_t kNoStamp = 65535;

// Counts the failed reads of kind 0 of one sheet and reopens the link when
// there were too many.
class MismatchCounter {
public:
    // Only a mismatch error counts; other failures leave the count alone. The eleventh mismatch
    // since the last reopen passes the limit of ten, reopens the link and resets the count to
    // zero.
    void failedRead()
    {
        if (BmiLastError != BmiErrIdMismatch)
            return;
        if (++m_count > kMismatchesBeforeReopen) {
            CanReopen();
            m_count = 0;
        }
    }

private:
    int m_count = 0;
};

// The type that BmiReadVar reports is dropped, and the handle is narrowed to 16 bits; only the
// success flag and the value are kept.
bool readVar(std::int16_t bmiIndex, std::int32_t handle, Fixed4 &value)
{
    std::uint8_t type = 0;
    return BmiReadVar(bmiIndex, std::int16_t(handle), type, value);
}

// The value + 256 x the value of the high-byte handle, when that reads.
void widen(std::int16_t bmiIndex, std::int32_t highHandle, Fixed4 &value)
{
    // When the high read fails, the low value stays unchanged. Example: a value of 10 units with a
    // high part of 2 units gives 10 + 2 x 256 = 522 units.
    Fixed4 high;
    if (readVar(bmiIndex, highHandle, high))
        value = value + Fixed4::fromUnits(high.units() * 256);
}

// Reads one variable as the export does; the raw value when it could be read.
std::optional<Fixed4> readForSheet(std::int16_t bmiIndex, const clsBMIvar &var)
{
    const std::int32_t handle = var.BMIvarHandle;
    Fixed4 value;
    if (var.BMIvarNhandle > 0) {
        // A composite: its further handles first; a part that cannot be read
        // makes the whole value unavailable.
        if (var.BMIvarNhandle > kMaxFurtherHandles) {
            // More parts than MultiPartValue has places: the read fails before anything is read,
            // with a generic error for the counter.
            BmiLastError = BmiErrOther;
            return std::nullopt;
        }
        bool parts = true;
        std::int32_t partError = 0;
        // Parts sit at handle+1..handle+N and land in MultiPartValue[1..N], so handle 100 with N 2
        // reads 101 and 102. The first unreadable part stops the loop and keeps its error.
        for (int j = 1; j <= var.BMIvarNhandle; ++j) {
            Fixed4 part;
            if (!readVar(bmiIndex, handle + j, part)) {
                parts = false;
                partError = BmiLastError;
                break;
            }
            MultiPartValue[std::size_t(j)] = part;
        }
        // The composite's own handle is read even after a failed part. BmiLastError is then set
        // back to the part's error, so the mismatch counter judges that failure.
        const bool own = readVar(bmiIndex, handle, value);
        if (!parts) {
            BmiLastError = partError;
            return std::nullopt;
        }
        return own ? std::optional<Fixed4>(value) : std::nullopt;
    }
    if (!readVar(bmiIndex, handle, value))
        return std::nullopt;
    // Capacities are widened only for BMIs whose software version is at least
    // kWideCapacitySwVersion; on older ones the single read stands.
    if (BmiSwVersion[std::size_t(bmiIndex)] >= kWideCapacitySwVersion) {
        if (handle == kHandleNameplateCapacity)
            widen(bmiIndex, kHandleNameplateCapacityHigh, value);
        else if (handle == kHandleFullCapacity)
            widen(bmiIndex, kHandleFullCapacityHigh, value);
    }
    return value;
}

bool writeRow(clsExcelXML &workbook, const QStringList &cells)
{
    // The row is opened, filled left to right and closed; an empty list writes a blank row, which
    // the vehicle sheet uses as a spacer.
    workbook.NewRow();
    for (const QString &cell : cells)
        workbook.SetCell(cell);
    workbook.EndRow();
    return !workbook.Failed();
}

bool writeVehicleInfoSheet(clsExcelXML &workbook)
{
    workbook.NewWorksheet(kVehicleRows, 5, kVehicleWidths, QStringLiteral("Vehicle info"));
    writeRow(workbook, {QStringLiteral("TarvoMonitor SW Version"), kProgramVersionText});
    writeRow(workbook, {});
    // Each BMI slot whose version byte is non-zero gets one row, and slot i is labelled BMI i+1.
    // The byte prints as high nibble, low nibble, then the internal revision, so 0x27 with
    // revision 3 reads "SW Ver. 2.7.3".
    for (std::size_t i = 0; i < BmiSwVersion.size(); ++i) {
        const std::uint8_t sw = BmiSwVersion[i];
        if (sw == 0)
            continue;
        writeRow(workbook, {QStringLiteral("BMI ") + QString::number(i + 1),
                            QStringLiteral("SW Ver. %1.%2.%3").arg(sw >> 4).arg(sw & 0x0F).arg(BmiSwIntRev[i]),
                            QStringLiteral("SW Date ") + ShortDateText(BmiSwDate[i]),
                            QStringLiteral("SN ") + BmiSerial[i], QStringLiteral("BATT SN ") + BatterySerial[i]});
    }
    // Shows whatever MBS texts the most recent variable sheet that read handles 713 and 763 left
    // behind.
    if (MultiBmiSystem)
        writeRow(workbook, {QStringLiteral("MBS"), QStringLiteral("SW Ver. ") + MbsSwVersionText,
                            QStringLiteral("SW Date ") + MbsSwDateText});
    workbook.EndWorksheet();
    return !workbook.Failed();
}

// One BMI's workbook; false with the reason when it failed.
bool exportBmi(std::int16_t bmiIndex, const std::vector<VarListPtr> &pages, const QStringList &sheetNames,
               clsExcelXML &workbook, QString &path, QString &reason)
{
    // The name carries the current time, so each call makes a new path. An empty result means the
    // name would leave the acquisition root.
    path = WorkbookPath(bmiIndex, ClockSeam().now());
    if (path.isEmpty()) {
        reason = QStringLiteral("the file name leaves the acquisition folder");
        return false;
    }
    if (!workbook.CreateFile(path)) {
        reason = QStringLiteral("the workbook could not be created (%1)").arg(workbook.ErrorText());
        return false;
    }
    // A missing page list is written as an empty sheet, so the sheets still follow the order of
    // the nine names.
    const BmiVarList empty;
    for (std::size_t k = 0; k < pages.size(); ++k) {
        const BmiVarList &list = pages[k] ? *pages[k] : empty;
        const QString &name = sheetNames[qsizetype(k)];
        // The first sheet that fails stops the loop, and the later sheets are skipped.
        const bool ok = name == kErrorsSheet ? WriteLastErrorsSheet(bmiIndex, list, name, workbook)
                                             : WriteVarsSheet(bmiIndex, list, name, workbook, name == kFaultsSheet);
        if (!ok)
            break;
    }
    // Vehicle info is written only when every page sheet succeeded. It comes after them, so the
    // MBS texts read on the pages are current.
    if (!workbook.Failed())
        writeVehicleInfoSheet(workbook);
    // CloseFile runs even after a failure, so a partial workbook is still closed, and the reason
    // then takes the workbook's error text.
    if (!workbook.CloseFile() || workbook.Failed()) {
        reason = QStringLiteral("writing the workbook failed (%1)").arg(workbook.ErrorText());
        return false;
    }
    return true;
}

} // namespace

QString SafeFileNamePart(const QString &text)
{
    QString out = text;
    // Each UTF-16 unit is tested against ASCII ranges, so accented letters and each half of a
    // surrogate pair also become "_". Example: "A 12/b" gives "A_12_b".
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        const bool keep = (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'-';
        if (!keep)
            c = QLatin1Char('_');
    }
    return out;
}

QString WorkbookPath(std::int16_t bmiIndex, const QDateTime &when)
{
    // Only indices 0..15 have serial slots; any other index gives an empty path, the same answer
    // as a refused name.
    if (bmiIndex < 0 || bmiIndex > 15)
        return QString();
    const std::size_t i = std::size_t(bmiIndex);
    const QString name = QStringLiteral("BattSN") + SafeFileNamePart(BatterySerial[i]) + QStringLiteral("_BmiSN") +
                         SafeFileNamePart(BmiSerial[i]) + QLatin1Char('_') + QString::number(bmiIndex + 1) +
                         QLatin1Char('_') + FormatDateTime(when, QStringLiteral("yyyymmdd_HHmmss")) +
                         QStringLiteral(".xlm");
    // The root and the joined path are both cleaned and made absolute, so the folder test below
    // compares like with like.
    const QString root = QDir::cleanPath(QDir(AcqRootDir()).absolutePath());
    const QString path = QDir::cleanPath(root + QLatin1Char('/') + name);
    // The file must sit directly in the root. A path that resolves anywhere else, a subfolder
    // included, is refused.
    if (QFileInfo(path).absolutePath() != root)
        return QString();
    return path;
}

bool WriteVarsSheet(std::int16_t bmiIndex, const BmiVarList &pageVars, const QString &sheetName,
                    clsExcelXML &workbook, bool valuedOnly)
{
    // One row is reserved per variable, even when valuedOnly later drops some rows.
    workbook.NewWorksheet(std::int16_t(pageVars.Count()), 3, kVarsWidths, sheetName);
    MismatchCounter mismatches;
    for (const BmiVarPtr &var : pageVars) {
        // Failure is checked before each variable; on failure the function returns false without
        // ending the worksheet.
        if (workbook.Failed())
            return false;
        QString text = kNotAvailableText;
        // A read value becomes text through BuildOutput (empty when it gives none), is stored as
        // the variable's last value, and may be rewritten by SpecialValueText for its handle. An
        // unread value keeps the not-available text and counts toward a reopen.
        if (const std::optional<Fixed4> value = readForSheet(bmiIndex, *var)) {
            text = var->BuildOutput(*value).value_or(QString());
            var->BMIvarLastValue = *value;
            SpecialValueText(var->BMIvarHandle, text);
            // These two handles also feed the MBS row of the vehicle-info sheet.
            if (var->BMIvarHandle == kHandleMbsSwVersion)
                MbsSwVersionText = text;
            else if (var->BMIvarHandle == kHandleMbsSwDate)
                MbsSwDateText = text;
        } else {
            mismatches.failedRead();
        }
        // With valuedOnly, rows whose text is empty or not-available are dropped; otherwise every
        // variable gets a row.
        if (!valuedOnly || (!text.isEmpty() && text != kNotAvailableText))
            writeRow(workbook, {var->BMIvarName, var->BMIvarUnit, text});
        CanFlush(false);
    }
    workbook.EndWorksheet();
    return !workbook.Failed();
}

bool WriteLastErrorsSheet(std::int16_t bmiIndex, const BmiVarList &stackVars, const QString &sheetName,
                          clsExcelXML &workbook)
{
    workbook.NewWorksheet(kErrorsRows, 3, kErrorsWidths, sheetName);
    Fixed4 counterValue;
    // Dates are counted back from the day counter. When the counter cannot be read, no rows are
    // written and the sheet is ended empty.
    if (readVar(bmiIndex, kHandleDayCounter, counterValue)) {
        const std::int64_t counter = counterValue.truncated();
        const QStringList labels = kErrorLabels.split(QLatin1Char(';'));
        int row = 1;
        MismatchCounter mismatches;
        QString errorName;
        // Walks the list in order and pairs each stamp with the most recent code: a code sets
        // errorName, and the next stamp writes that row. Readable handles in neither range write
        // nothing.
        for (const BmiVarPtr &var : stackVars) {
            if (workbook.Failed())
                return false;
            const std::int32_t handle = var->BMIvarHandle;
            const bool isCode = handle >= kFirstErrorCode && handle <= kLastErrorCode;
            const bool isStamp = handle >= kFirstErrorStamp && handle <= kLastErrorStamp;
            Fixed4 value;
            if (readVar(bmiIndex, handle, value)) {
                if (isCode) {
                    errorName.clear();
                    // The code's output text is parsed as a number; text that will not parse, or a
                    // code of zero or below, leaves the name empty.
                    const std::optional<double> code = ReadNumber(var->BuildOutput(value).value_or(QString()));
                    // A code beyond the fault list names no fault.
                    if (code && *code > 0)
                        errorName = BmiErrorCodeText(int(*code));
                } else if (isStamp) {
                    const std::int64_t stamp = value.truncated();
                    QString date;
                    // Example: counter 500 and stamp 480 date the error 20 days before now. An
                    // empty name gives an empty date, and kNoStamp gives "NOT AVAIL".
                    if (errorName.trimmed().isEmpty())
                        date.clear();
                    else if (stamp == kNoStamp)
                        date = QStringLiteral("NOT AVAIL");
                    else
                        date = FormatDateTime(ClockSeam().now().addDays(-(counter - stamp)),
                                              QStringLiteral("dd/mm/yyyy"));
                    // row advances only on a readable stamp, so an unreadable stamp writes no row
                    // and the later labels move up by one.
                    writeRow(workbook, {labels.value(row - 1), errorName, date});
                    ++row;
                }
            } else {
                // A code that cannot be read names no earlier fault.
                if (isCode)
                    errorName = kNotAvailableText;
                // Every failed read, whether code, stamp or other, is passed to the mismatch
                // counter.
                mismatches.failedRead();
            }
            CanFlush(false);
        }
    }
    workbook.EndWorksheet();
    return !workbook.Failed();
}

ExportOutcome mnSaveAllBatteryData_Click(const QStringList &topLevelNodeKeys)
{
    // While another exchange runs, the command returns Busy at once and leaves the windows alone.
    // Otherwise CommBusy stays set until the windows are restored at the end.
    if (CommBusy)
        return ExportOutcome::Busy;
    CommBusy = true;

    // The BMI numbers of the BMI nodes, in tree order.
    std::vector<std::int16_t> numbers;
    for (const QString &key : topLevelNodeKeys) {
        if (kCommandNodeKeys.contains(key))
            continue;
        bool ok = false;
        // The last two characters give the BMI number: "BMI07" yields 7, which is BMI index 6. A
        // key that does not end in a number 1..16 is skipped.
        const int n = key.right(2).toInt(&ok);
        if (ok && n >= 1 && n <= 16)
            numbers.push_back(std::int16_t(n));
    }

    WaitDisplay &wait = WaitDisplaySeam();
    wait.open();
    wait.setAction(QString());
    // The bar counts BMIs and advances once per finished workbook.
    if (QProgressBar *bar = wait.bar()) {
        bar->setRange(0, int(numbers.size()));
        bar->setValue(0);
    }
    LinkUiSeam().setMainEnabled(false);
    SetHourglass();

    // The page lists, with the monitoring view chosen now for the whole run.
    const QStringList sheetNames = kPageSheetNames.split(QLatin1Char('/'));
    std::vector<VarListPtr> pages;
    // The lists are fetched once here, so every BMI in the run is exported with the same page
    // lists.
    for (int page = 1; page <= 9; ++page)
        pages.push_back(ListForPageKey(PageKey(page)));

    ExportOutcome outcome = ExportOutcome::Completed;
    QString failure;
    int done = 0;
    for (const std::int16_t n : numbers) {
        wait.setAction(QStringLiteral("Saving BMI ") + QString::number(n) +
                       QStringLiteral(" data [keep pressed ESC to break] ..."));
        // Lets the wait window repaint the new action before the blocking reads start.
        ClockSeam().processEventsFor(0);
        const std::int16_t bmiIndex = std::int16_t(n - 1);
        FormatBmiIndex = bmiIndex;
        // Each BMI gets its own workbook object.
        clsExcelXML workbook;
        QString path;
        QString reason;
        // A failure ends the run at once and the workbooks written before it stay. The message
        // names the BMI and the path, which is empty when the name was refused.
        if (!exportBmi(bmiIndex, pages, sheetNames, workbook, path, reason)) {
            outcome = ExportOutcome::Failed;
            failure = QStringLiteral("Saving BMI %1 data failed: %2.\nThe workbook %3 is incomplete.")
                          .arg(n)
                          .arg(reason, QDir::toNativeSeparators(path));
            break;
        }
        wait.setProgress(++done);
        // Esc is checked only after a workbook is complete, so a break never leaves a partial
        // file; the pause keeps the break text on screen.
        if (EscPressed()) {
            wait.setAction(QStringLiteral("...break detected."));
            WaitMs(kBreakPauseMs);
            outcome = ExportOutcome::Broken;
            break;
        }
    }

    // Every path that took CommBusy arrives here: the windows and pointer are restored and the
    // flag is released before any warning is shown.
    wait.close();
    LinkUiSeam().setMainEnabled(true);
    SetDefaultPointer();
    CommBusy = false;
    if (outcome == ExportOutcome::Failed)
        MsgBox(failure, MsgIcon::Warning);
    return outcome;
}

} // namespace tarvo
