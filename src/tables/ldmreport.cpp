/*
 * Produces the life-data-memory report. SaveLdm asks the host for the vehicle data, loads the
 * values list into a MultiBmiList work table with one column per BMI node and writes the header.
 * It then reads every cell through ReadGridBatched or ReadGridDirect into ReportSink, which writes
 * each record and fills the table, and commits the text to a new file. ReadoutRun guards the whole
 * command against other exchanges and carries the failure reports. DumpFlag, PointerBack and
 * ReportWait undo LdmDumpActive, the pointer and the wait window on every return or exception,
 * while `step` and its path track progress so an unexpected exception names where it happened.
 */
#include "tables/ldmreport.h"

#include "acquisition/acqdatafile.h"
#include "acquisition/gridread.h"
#include "acquisition/listmodel.h"
#include "bmi/bmiidentity.h"
#include "can/canlink.h"
#include "core/eventlog.h"
#include "core/globals.h"
#include "core/ini.h"
#include "core/numtext.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "core/waitdisplay.h"
#include "model/listfiles.h"
#include "tables/readoutframe.h"

#include <QDir>
#include <QProgressBar>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

namespace tarvo {

namespace {

const QString kCommand = QStringLiteral("Save lifedata memory (LDM)");
const QString kListLoadError = QStringLiteral("Error while loading the values list file!");
constexpr int kFieldWidth = 15;
// The number of serial characters kept in a file name.
constexpr int kSerialPieceMax = 20;
// The pause after each record, repeated once after the last one.
constexpr int kRecordPauseMs = 5;
constexpr int kFirstProgress = 10;
constexpr double kRowsProgress = 90.0;
constexpr int kFullProgress = 100;

// LdmDumpActive for the life of the work table; the definition its loading
// or reading held is released with it.
struct DumpFlag {
    DumpFlag() { LdmDumpActive = true; }
    ~DumpFlag()
    {
        // Resetting CurrentBMIvar releases the definition that the loads and reads left there,
        // before LdmDumpActive drops.
        CurrentBMIvar.reset();
        LdmDumpActive = false;
    }
    DumpFlag(const DumpFlag &) = delete;
    DumpFlag &operator=(const DumpFlag &) = delete;
};

// The normal pointer back at every end.
struct PointerBack {
    PointerBack() = default;
    // Runs on every exit of the scope, exceptions included, and so undoes the hourglass set by
    // SaveLdm.
    ~PointerBack() { SetDefaultPointer(); }
    PointerBack(const PointerBack &) = delete;
    PointerBack &operator=(const PointerBack &) = delete;
};


// The BMI columns of the work table: the BMI nodes among the tree's roots.
std::vector<int> bmiNodeNumbers(const QStringList &rootNodeKeys)
{
    std::vector<int> numbers;
    // Only five-character keys starting "BMI", such as "BMI07", are considered, and a zero from
    // BmiNumberOfKey skips the key. Columns follow the order of rootNodeKeys.
    for (const QString &key : rootNodeKeys)
        if (key.size() == 5 && key.startsWith(QLatin1String("BMI")))
            if (const int n = BmiNumberOfKey(key))
                numbers.push_back(n);
    return numbers;
}

// The wait window of the reads: 10 at the start, 90 / rows after each row
// (kept as a fraction), closed after the last row and at every end.
class ReportWait {
public:
    explicit ReportWait(int rows) : m_rows(rows) {}
    ~ReportWait() { close(); }
    ReportWait(const ReportWait &) = delete;
    ReportWait &operator=(const ReportWait &) = delete;

    void open()
    {
        WaitDisplay &w = WaitDisplaySeam();
        w.open();
        w.setAction(QStringLiteral("Saving data ..."));
        if (QProgressBar *bar = w.bar()) {
            bar->setMinimum(0);
            bar->setMaximum(kFullProgress);
            bar->setValue(kFirstProgress);
        }
        m_open = true;
    }
    void rowDone(int row)
    {
        // With 4 rows each row adds 22.5, giving 32.5, 55, 77.5 and then 100. The fraction is kept
        // so rounding errors do not add up, and min caps the shown value at 100. SaveLdm builds
        // this only for a non-empty table, so m_rows is never 0.
        m_value += kRowsProgress / m_rows;
        if (m_open)
            WaitDisplaySeam().setProgress(std::min(kFullProgress, int(std::lround(m_value))));
        // The last row closes the window right away; m_open makes any later close, from SaveLdm or
        // the destructor, do nothing.
        if (row >= m_rows - 1)
            close();
    }
    void close()
    {
        if (m_open)
            WaitDisplaySeam().close();
        m_open = false;
    }

private:
    int m_rows;
    double m_value = kFirstProgress;
    bool m_open = false;
};

// Writes each cell's record into the report and its text into the work
// table.
class ReportSink : public GridReadSink {
public:
    ReportSink(MultiBmiList &table, ReadoutText &text, ReportWait &wait) : m_table(table), m_text(text), m_wait(wait)
    {
    }

    void cellRead(int row, int col, const CellRead &read) override
    {
        // Every outcome writes one record ending in a lone CR, in the order the grid reader
        // reports the cells.
        switch (read.outcome) {
        case CellRead::Outcome::Value: {
            // A value record reads "BMI <n>-<row text>", a TAB and the 15-character field, and the
            // same field goes into the cell in black.
            const QString field = LdmValueField(read.text);
            m_text.writeRaw(QStringLiteral("BMI ") + QString::number(m_table.BmiNumberOfColumn(col)) +
                            QStringLiteral("-") + m_table.Row(row).text + QStringLiteral("\t") + field +
                            QStringLiteral("\r"));
            m_table.SetCell(row, col, ListCell{field, CellColour::Black, QString()});
            break;
        }
        case CellRead::Outcome::Failed:
            m_text.writeRaw(read.text + QStringLiteral("\r"));
            // A single failed cell is also shown in the table through ShowFailedCell, whereas a
            // batch failure only sets the cell's text.
            ShowFailedCell(m_table, row, col, read.text);
            break;
        case CellRead::Outcome::BatchFailed:
            m_text.writeRaw(read.text + QStringLiteral("\r"));
            m_table.SetCellText(row, col, read.text);
            break;
        }
        // Progress moves only after the last BMI column of a row, so a row of 3 columns advances
        // the bar once.
        WaitMs(kRecordPauseMs);
        // Counted for every outcome; SaveLdm compares this count with the grid's to tell whether
        // the reads finished.
        ++m_cells;
        if (col == m_table.BmiColumnCount() - 1)
            m_wait.rowDone(row);
    }
    // The cells written so far.
    int cells() const { return m_cells; }
    // The report is not stopped by Esc.
    bool stopRequested() override { return false; }

private:
    MultiBmiList &m_table;
    ReadoutText &m_text;
    ReportWait &m_wait;
    int m_cells = 0;
};

enum class ListLoad { Rows, Empty, Ended };

// Loads the values list into the work table. Ended: the command ends (its
// message was shown); Empty: "No values!" follows.
ListLoad loadValuesList(MultiBmiList &table, ReadoutRun &run)
{
    const QString path = ProgramPath(kLdmValuesList);
    const ListFileLines file = ReadListFile(path);
    // Missing, too-large and bad-record ends restore the pointer and show their own error. The
    // unreadable case leaves its report to the run, which makes SaveLdm answer Failed instead of
    // NoReport.
    const auto ended = [](const QString &message) {
        SetDefaultPointer();
        MsgBox(message, MsgIcon::Error);
        return ListLoad::Ended;
    };
    switch (file.status) {
    case ListFileStatus::Missing:
        return ended(QStringLiteral("File ") + QDir::toNativeSeparators(path) + QStringLiteral(" not found. Please check."));
    case ListFileStatus::TooLarge:
        return ended(FileTooLargeText(path, kListFileMaxBytes));
    case ListFileStatus::Unreadable:
        run.fail(QStringLiteral("read the file"), path, QStringLiteral("the file cannot be read"));
        return ListLoad::Ended;
    case ListFileStatus::InvalidHeader:
        // A bad header shows its error but answers Empty, so "No values!" is shown after it.
        MsgBox(QStringLiteral("Invalid values list file!"), MsgIcon::Error);
        return ListLoad::Empty;
    case ListFileStatus::Ok:
        break;
    }
    // A header with no records counts as an error, not as an empty list.
    if (file.records.isEmpty())
        return ended(kListLoadError);
    for (int i = 0; i < file.records.size(); ++i) {
        // Line numbers of the file count its header.
        const int line = i + 2;
        const std::optional<ListRecord> record = ParseValuesListRecord(file.records.at(i));
        if (!record)
            return ended(kListLoadError + QStringLiteral("\r\nLine %1 is not a values list line.").arg(line));
        // The first record that fails to parse or to load stops the whole load.
        if (!table.CaricaItem(record->key, record->page))
            return ended(kListLoadError + QStringLiteral("\r\nLine %1 could not be loaded.").arg(line));
    }
    // Empty here means CaricaItem accepted every record yet no row resulted.
    return table.RowCount() > 0 ? ListLoad::Rows : ListLoad::Empty;
}

// Lines 1 to 10 of the report and "Time" with its TAB.
void writeHeader(ReadoutText &text, const QDate &date, const LdmVehicleData &vehicle, std::uint32_t presentMask)
{
    text.writeLine(AcqTitleLine(date));
    text.writeLine(QString());
    // Typed or pasted texts: each stays on its own line.
    text.writeLine(QStringLiteral("VEHICLE TYPE = ") + OneLineText(vehicle.appType));
    text.writeLine(QStringLiteral("VEHICLE ID = ") + OneLineText(vehicle.id));
    text.writeLine(OneLineText(vehicle.kmLabel) + QStringLiteral(" = ") + OneLineText(vehicle.km));
    text.writeLine(QString());
    text.writeLine(QStringLiteral("Life Data Memory values"));
    text.writeLine(QString());
    for (const QString &line : AcqDescriptionLines(presentMask))
        text.writeLine(line);
    text.writeLine(QString());
    // The line is left open because SaveLdm appends the time and a TAB to it.
    text.writeRaw(QStringLiteral("Time\t"));
}

bool oldSoftwareDeclined(const LdmReportHost &host)
{
    // Without old BMI software nothing is asked.
    if (!OldBmiSoftware)
        return false;
    const MsgAnswer answer = MsgBox(
        QStringLiteral("Warning: you are using a new version of TARVOmonitor with an old version of BMI software.") +
            QStringLiteral("\r\n") + QStringLiteral("Some functions could not work proprerly. Do you want to continue?"),
        MsgIcon::Question, MsgButtons::YesNo);
    if (answer == MsgAnswer::No) {
        // Declining ends the program through the host's shut-down, or through RunExitApplication
        // when none is set.
        if (host.endProgram)
            host.endProgram();
        else
            RunExitApplication();
    }
    return true;
}

} // namespace

QString LdmSerialPiece(const QString &serial)
{
    QString piece;
    // The serial is cut to 20 characters first and then each character outside 0-9, A-Z, a-z, _
    // and - becomes "_", so the length stays the same; "AB 12/3" gives "AB_12_3".
    for (const QChar c : serial.left(kSerialPieceMax)) {
        const bool kept = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                          (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                          (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('_') ||
                          c == QLatin1Char('-');
        piece += kept ? c : QLatin1Char('_');
    }
    return piece.isEmpty() ? QStringLiteral("unknown") : piece;
}

QString LdmReportName(const QDateTime &when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    // The fields are not zero-padded, so minute 7 shows as "7". The serial form applies to
    // single-BMI systems only.
    const QString stamp = QStringLiteral("%1-%2-%3_%4-%5-%6")
                              .arg(d.day())
                              .arg(d.month())
                              .arg(d.year())
                              .arg(t.hour())
                              .arg(t.minute())
                              .arg(t.second());
    if (MultiBmiSystem)
        return QStringLiteral("LDM_") + stamp + QStringLiteral(".txt");
    return QStringLiteral("LDM_BattSN-") + LdmSerialPiece(BatterySerial[0]) + QStringLiteral("_") + stamp +
           QStringLiteral(".txt");
}

// "42" becomes 13 spaces followed by "42", and a 20-character text keeps only its first 15.
QString LdmValueField(const QString &text) { return text.rightJustified(kFieldWidth, QLatin1Char(' '), true); }

LdmOutcome SaveLdm(const LdmReportHost &host)
{
    // Held in an optional so it can be reset before the success message; the catch checks that it
    // is still there.
    std::optional<ReadoutRun> run(std::in_place, kCommand);
    if (run->refused())
        return LdmOutcome::Busy;
    if (oldSoftwareDeclined(host))
        return LdmOutcome::Declined;

    // What a failure nobody expects names: the step and its file.
    QString step = QStringLiteral("ask the application information");
    QString stepPath = IniFilePath();
    try {
        const std::optional<LdmVehicleData> asked =
            host.askApplicationInfo ? host.askApplicationInfo() : LdmVehicleData{};
        if (!asked)
            return LdmOutcome::Cancelled;
        const LdmVehicleData &vehicle = *asked;

        step = QStringLiteral("create the folder");
        stepPath = AcqRootDir();
        if (!run->ensureFolder(AcqRootDir()))
            return LdmOutcome::Failed;

        // The work table: the list windows' model, without a window.
        step = QStringLiteral("load the values list");
        stepPath = ProgramPath(kLdmValuesList);
        // Declared before the table, so the table is destroyed first; PointerBack and then
        // DumpFlag clean up on every return below, whether by exception or not.
        DumpFlag dumping;
        PointerBack pointer;
        MultiBmiList table(ListKind::Acquisition);
        table.SetBmiColumns(bmiNodeNumbers(host.rootNodeKeys));
        SetHourglass();
        const ListLoad load = loadValuesList(table, *run);
        // After Ended, only the unreadable case has failed the run; the other ends have shown
        // their own message and give NoReport.
        if (load == ListLoad::Ended)
            return run->failed() ? LdmOutcome::Failed : LdmOutcome::NoReport;
        SetDefaultPointer();
        if (load == ListLoad::Empty) {
            MsgBox(QStringLiteral("No values!"), MsgIcon::Warning);
            return LdmOutcome::NoReport;
        }

        step = QStringLiteral("open the file");
        const QDateTime started = ClockSeam().now();
        const QString name = LdmReportName(started);
        const QString path = AcqRootDir() + name;
        stepPath = path;
        // The last-file name and its configuration entry are set before the file is opened, so
        // they stay set even if the open fails.
        LastAcqFile = name;
        WriteIniString(QStringLiteral("Acquisition"), QStringLiteral("LastFile"), LastAcqFile, IniFilePath());
        ReadoutFile file;
        if (!run->open(file, path))
            return LdmOutcome::Failed;
        ReadoutText text;
        writeHeader(text, started.date(), vehicle, host.presentMask);

        step = QStringLiteral("read the values");
        // There is at least one row here, because Empty returned above.
        ReportWait wait(table.RowCount());
        wait.open();
        SetHourglass();
        CommError = false;
        // Completes the "Time" TAB line with the clock and a TAB. The empty writeLine then ends
        // that line with CR LF, and the next one adds an empty line.
        text.writeRaw(FormatDateTime(ClockSeam().now(), QStringLiteral("hh:nn:ss")) + QStringLiteral("\t"));
        text.writeLine(QString());
        text.writeLine(QString());
        ReportSink sink(table, text, wait);
        ReadGrid grid = GridOfList(table);
        grid.rules = CellRules::PlainValues();
        // A gateway adapter reads in batches; any other adapter reads cell by cell.
        if (CanFamilyOf(CanHardwareType) == CanFamily::Gateway)
            ReadGridBatched(grid, sink, false);
        else
            ReadGridDirect(grid, sink);
        wait.close();
        // Every reported cell writes exactly one record, so fewer records than grid cells means
        // the reader stopped early.
        if (sink.cells() != grid.cells()) {
            // The reads ended early (their failure was shown): no report.
            run->fail(step, path, QStringLiteral("the reads ended before the last value"));
            return LdmOutcome::Failed;
        }
        text.writeLine(QString());
        WaitMs(kRecordPauseMs);
        CanFlush(false);

        step = QStringLiteral("write the file");
        if (!run->commit(file, text.bytes()))
            return LdmOutcome::Failed;
        // Ending the run here means an exception after this point is no longer reported through
        // the run.
        run.reset();
        SetDefaultPointer();
        if (host.enableLastFileButton)
            host.enableLastFileButton();
        MsgBox(QStringLiteral("File '") + AcqRootDir() + name + QStringLiteral("' successfully saved."),
               MsgIcon::Information);
        return LdmOutcome::Saved;
    } catch (const std::exception &e) {
        if (run)
            run->fail(step, stepPath, QString::fromLocal8Bit(e.what()));
        return LdmOutcome::Failed;
    }
}

} // namespace tarvo
