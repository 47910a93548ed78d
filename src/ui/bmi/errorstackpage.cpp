/*
 * Reads, resets and saves the 20-slot error stack of a BMI window. Each slot k has a fault-code
 * handle and a stamp handle; slotOf maps a handle back to its slot, and StackRows writes labels,
 * fault names, raising dates and failures into row k. The day counter is read first, since each
 * raising date is computed from it and a slot's stamp. The direct read asks one variable at a time
 * and stops asking at the first failure; the gateway read queues requests in batches of up to 30.
 * InstallErrorStackPage registers the two reads, the reset and the file save as BMI window hooks.
 */
#include "ui/bmi/errorstackpage.h"

#include "bmi/bmibatch.h"
#include "bmi/bmiidentity.h"
#include "bmi/bmivaraccess.h"
#include "can/canlink.h"
#include "core/eventlog.h"
#include "core/globals.h"
#include "core/ini.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "dictionary/datapool.h"
#include "model/codesets.h"
#include "model/collections.h"
#include "model/pagefiles.h"
#include "ui/bmi/bmiwindowlogic.h"
#include "ui/bmi/frmbmi.h"
#include "ui/bmi/valuecell.h"
#include "ui/main/frmmain.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include <exception>
#include <optional>

namespace tarvo {

namespace {

constexpr int kSlots = 20;
constexpr std::int16_t kDayCounterHandle = 420;
// Slot 1's code handle is 297 and slot 20's is 316. The stamps run 596..615.
constexpr int kFirstCodeHandle = 297;  // slot k: 296 + k
constexpr int kFirstStampHandle = 596; // slot k: 595 + k
constexpr int kBatchSize = 30;         // requests per gateway message
constexpr int kResetPauseMs = 10;      // between two writes of the reset

// The slot a handle of the record belongs to, and whether it is its stamp.
struct SlotOf {
    int slot = 0; // 0: not part of the record
    bool stamp = false;
};
SlotOf slotOf(std::int32_t handle)
{
    // Handle 300 gives slot 4 as a code, 600 gives slot 5 as a stamp, and the day counter 420
    // gives slot 0, so it is never shown as a row.
    if (handle >= kFirstCodeHandle && handle < kFirstCodeHandle + kSlots)
        return {int(handle - kFirstCodeHandle + 1), false};
    if (handle >= kFirstStampHandle && handle < kFirstStampHandle + kSlots)
        return {int(handle - kFirstStampHandle + 1), true};
    return {};
}

// Shows the rows of a read: names, dates and failures by slot.
class StackRows {
public:
    explicit StackRows(QTreeWidget *list) : m_list(list) {}
    QTreeWidgetItem *row(int slot) const
    {
        // Slot k is top-level item k-1. A slot outside 1..20 gives nullptr, so every writer below
        // skips it.
        return slot >= 1 && slot <= kSlots ? m_list->topLevelItem(slot - 1) : nullptr;
    }
    void labels()
    {
        for (int k = 1; k <= kSlots; ++k)
            if (QTreeWidgetItem *r = row(k))
                r->setText(kNameColumn, ErrorStackIndexLabel(k));
    }
    // A code: its fault's name; code 0 leaves the name as it was.
    void code(int slot, std::int64_t code)
    {
        if (QTreeWidgetItem *r = row(slot); r && code >= 1)
            r->setText(kUnitColumn, BmiErrorCodeText(int(code)));
    }
    // A stamp: the raising date, in black.
    void stamp(int slot, std::int64_t counter, std::int64_t stamp)
    {
        if (QTreeWidgetItem *r = row(slot))
            ShowCellValue(r, RaisingDateText(ClockSeam().now().date(), r->text(kUnitColumn), counter, stamp),
                          Fixed4(stamp), {}, QString());
    }
    void failure(int slot, const QString &text)
    {
        if (QTreeWidgetItem *r = row(slot))
            ShowCellError(r, text);
    }

private:
    QTreeWidget *m_list;
};

// Truncates the fixed-point value toward zero through a double.
std::int64_t whole(Fixed4 v) { return std::int64_t(v.toDouble()); }

} // namespace

// ---- Direct read ---------------------------------------------------------------------------

void ReadErrorStackDirect(BmiWindow &w)
{
    const int n = w.lstvwValori->topLevelItemCount();
    if (n == 0)
        return;
    // The pass covers n steps; each row advances it once, including rows that are not read.
    BmiWindow::PassScope pass(&w, n);
    CommError = false;
    const std::int16_t index = w.BmiIndex();
    // The reset button is enabled only at access level 2.
    w.cmdResetStack->setEnabled(AccessLevel == 2);
    StackRows rows(w.lstvwValori);
    rows.labels();

    std::uint8_t type = 0;
    Fixed4 value;
    // A failed day-counter read sets CommError before the loop, so no row is read and every row up
    // to the 20th shows the failure.
    CommError = !BmiReadVar(index, kDayCounterHandle, type, value);
    const std::int64_t counter = CommError ? 0 : whole(value);

    const VarListPtr vars = w.SelectPageVars();
    CanFlush(false);
    // Row pointer: a stamp read or a failure moves it on. The first failure
    // ends the reads, so from there on every row up to the 20th shows it.
    int j = 1;
    for (int i = 0; i < n; ++i) {
        pass.advance();
        const BmiVarPtr var = vars ? vars->Item(RowTag(w.lstvwValori->topLevelItem(i))) : nullptr;
        CurrentBMIvar = var;
        if (!var)
            CommError = true; // a row without its variable
        else if (!CommError)
            CommError = !BmiReadVar(index, std::int16_t(var->BMIvarHandle), type, value);
        // j moves on only at a stamp. A code goes to row j and stays there until the next stamp
        // also lands in row j, so a code listed before its stamp shares that row. Rows follow list
        // order here, not slotOf's slot number.
        if (!CommError) {
            const SlotOf at = slotOf(var->BMIvarHandle);
            if (at.stamp) {
                rows.stamp(j, counter, whole(value));
                ++j;
            } else if (at.slot) {
                rows.code(j, whole(value));
            }
        } else if (j <= kSlots) {
            rows.failure(j, BmiLastErrorText());
            ++j;
        }
        CurrentBMIvar.reset();
        // Esc is checked after the current row, so that row is finished before the loop stops.
        if (EscPressed())
            break;
    }
}

// ---- Gateway read ---------------------------------------------------------------------------

void ReadErrorStackGateway(BmiWindow &w)
{
    const int n = w.lstvwValori->topLevelItemCount();
    if (n == 0)
        return;
    BmiWindow::PassScope pass(&w, n);
    CommError = false;
    const std::int16_t index = w.BmiIndex();
    w.cmdResetStack->setEnabled(AccessLevel == 2);
    StackRows rows(w.lstvwValori);
    rows.labels();

    clsDictionary requests;
    // Only the first batch carries the day-counter request, because requests are cleared after
    // each send. That batch therefore holds at most 29 slot handles.
    AddBmiRequest(requests, index, kDayCounterHandle);
    const VarListPtr vars = w.SelectPageVars();
    CanFlush(false);

    // Empty until a batch answers the day counter. A stamp that arrives without it shows
    // counterFailure: "[error]", or the BMI error text of the counter's failed answer.
    std::optional<std::int64_t> counter;
    QString counterFailure = QStringLiteral("[error]");
    struct Pending {
        int slot;
        bool stamp;
        std::int16_t handle;
    };
    std::vector<Pending> batch;

    const auto sendBatch = [&] {
        const bool sent = BmiReadBatch(requests);
        Q_UNUSED(sent); // every request tells whether it was answered
        const QString counterKey = BmiRequestKey(index, kDayCounterHandle);
        if (requests.Exists(counterKey)) {
            const DicMsgPtr c = requests.Item(counterKey);
            if (c->Risposta())
                counter = whole(c->varValue());
            else
                counterFailure = BmiErrorText(c->BMIerrCode());
        }
        for (const Pending &p : batch) {
            pass.advance();
            const QString key = BmiRequestKey(index, p.handle);
            const DicMsgPtr r = requests.Exists(key) ? requests.Item(key) : nullptr;
            if (!r) {
                // A queued handle with no entry in the answered dictionary shows "[error]".
                rows.failure(p.slot, QStringLiteral("[error]"));
            } else if (!r->Risposta()) {
                rows.failure(p.slot, BmiErrorText(r->BMIerrCode()));
            } else if (!p.stamp) {
                rows.code(p.slot, whole(r->varValue()));
            } else if (counter) {
                rows.stamp(p.slot, *counter, whole(r->varValue()));
            } else {
                // No day counter: the stamp gives no date.
                rows.failure(p.slot, counterFailure);
            }
        }
        // Emptied so that the next batch starts with no requests and no pending rows.
        requests.ClearAll();
        batch.clear();
    };

    bool missing = false;
    try {
        for (int i = 0; i < n; ++i) {
            const QString tag = RowTag(w.lstvwValori->topLevelItem(i));
            const BmiVarPtr var = vars ? vars->Item(tag) : nullptr;
            if (!var) {
                // A row without its variable ends the read, as in the direct
                // read; what was asked so far is still shown.
                missing = true;
                if (requests.Count() > 0)
                    sendBatch();
                break;
            }
            // Handles outside both slot ranges are not requested but still count toward reaching
            // the last row.
            const SlotOf at = slotOf(var->BMIvarHandle);
            if (at.slot) {
                AddBmiRequest(requests, index, std::int16_t(var->BMIvarHandle));
                batch.push_back({at.slot, at.stamp, std::int16_t(var->BMIvarHandle)});
            }
            // A batch is sent once 30 requests are queued, or at the last row if anything is
            // queued.
            if (requests.Count() >= kBatchSize || (i == n - 1 && requests.Count() > 0))
                sendBatch();
            if (EscPressed())
                break; // requests not yet sent are dropped
        }
    } catch (const std::exception &e) {
        ShowProcedureError(QString::fromLocal8Bit(e.what()));
    }
    // A break by Esc or an exception can leave unsent requests; they are discarded here.
    requests.ClearAll();
    CurrentBMIvar.reset();
    // Clear unless a row without its variable ended the read.
    CommError = missing;
}

// ---- Reset -------------------------------------------------------------------------------------

void DoResetStack(BmiWindow &w)
{
    const int n = w.lstvwValori->topLevelItemCount();
    if (n == 0 || !w.BeginExchange())
        return;
    // The destructor ends the exchange on every way out of the function, including the break on
    // Esc.
    struct Unlock {
        BmiWindow &w;
        ~Unlock() { w.EndExchange(); }
    } unlock{w};
    BmiWindow::PassScope pass(&w, n);
    CommError = false;
    const std::int16_t index = w.BmiIndex();
    const VarListPtr vars = w.SelectPageVars();
    for (int i = 0; i < n; ++i) {
        pass.advance();
        QTreeWidgetItem *row = w.lstvwValori->topLevelItem(i);
        const BmiVarPtr var = vars ? vars->Item(RowTag(row)) : nullptr;
        // Only rows the current access level may write are reset. Other rows are skipped, but they
        // still advance the pass and wait out the pause.
        if (var && var->BMIvarWriteLevel >= 0 && var->BMIvarWriteLevel <= AccessLevel) {
            CurrentBMIvar = var;
            // Writes a default-constructed Fixed4 into the variable's handle, using the variable's
            // own type.
            if (BmiWriteVar(index, std::int16_t(var->BMIvarHandle), std::uint8_t(var->BMIvarType), Fixed4(), false)) {
                // On success, both the fault name and the value cell are emptied.
                row->setText(kUnitColumn, QString());
                ClearCell(row);
            } else {
                ShowCellError(row, QStringLiteral("Reset errors failed"));
            }
            CurrentBMIvar.reset();
        }
        if (EscPressed())
            break;
        // Pauses 10 ms after every row that completes, but not after a break on Esc.
        WaitMs(kResetPauseMs);
    }
}

// ---- Error list file ---------------------------------------------------------------------------

void SaveErrorList(BmiWindow &w)
{
    SetHourglass();
    // The hourglass set above is always undone, because each exit returns through done or through
    // fail, which calls done.
    const auto done = [&w] {
        SetDefaultPointer();
        SafeSetFocus(w.lstvwValori);
    };
    const auto fail = [&] {
        MsgBox(QStringLiteral("Cannot save error list!"), MsgIcon::Error);
        done();
    };
    // Rows 0..19 are read below without a null check, so at least 20 rows are required. The
    // acquisition directory must also exist or be creatable.
    if (w.lstvwValori->topLevelItemCount() < kSlots || !QDir().mkpath(AcqRootDir()))
        return fail();

    const QDateTime now = ClockSeam().now();
    const QString name = ErrorListFileName(now);
    std::array<ErrorListRow, kSlots> rows{};
    for (int k = 0; k < kSlots; ++k) {
        const QTreeWidgetItem *r = w.lstvwValori->topLevelItem(k);
        rows[std::size_t(k)] = {r->text(kNameColumn), r->text(kUnitColumn), r->text(kValueColumn)};
    }
    // The file first: only a file that is there becomes the last file.
    // The writer never leaves a short file: a failed save leaves an earlier
    // file of the same name as it was.
    if (!WriteTextFile(AcqRootDir() + name, ErrorListFileLines(now, BmiDescription(std::int16_t(w.BmiNumber())), rows)))
        return fail();
    // Updated only after the file has been written, so LastAcqFile and the ini's LastFile always
    // name a file that exists.
    LastAcqFile = name;
    WriteIniString(QStringLiteral("Acquisition"), QStringLiteral("LastFile"), name, IniFilePath());
    // The Excel tool button is enabled only when the main form is loaded and offers that action.
    if (MainFormLoaded())
        if (QAction *excel = MainForm().ToolButton(QStringLiteral("CALLEXCEL")))
            excel->setEnabled(true);
    MsgBox(QStringLiteral("File '") + AcqRootDir() + name + QStringLiteral("' successfully saved."),
           MsgIcon::Information);
    done();
}

void InstallErrorStackPage()
{
    SetBmiWindowHook(kHookReadErrorStackDirect, ReadErrorStackDirect);
    SetBmiWindowHook(kHookReadErrorStackGateway, ReadErrorStackGateway);
    SetBmiWindowHook(kHookSaveErrors, SaveErrorList);
    // Resets the stack of the active child window's BMI, which need not be w; afterwards focus
    // returns to w's list. Status text appears only while the main form is loaded.
    SetBmiWindowHook(kHookResetErrors, [](BmiWindow &w) {
        if (MainFormLoaded())
            MainForm().SetStatusText(QStringLiteral("Resetting error stack"));
        // The active child window's BMI (its tag "BMInn").
        const QString tag = MainFormLoaded() ? MainForm().ActiveChildTag() : QString();
        // The tag must be exactly "BMI" and two digits, e.g. "BMI04" gives window 4.
        if (tag.size() == 5 && tag.startsWith(QLatin1String("BMI"))) {
            const int n = tag.right(2).toInt();
            if (BmiFormExists(n))
                if (auto *target = dynamic_cast<BmiWindow *>(BmiWindows[std::size_t(n)]))
                    DoResetStack(*target);
        }
        if (MainFormLoaded())
            MainForm().SetStatusText(QString());
        SafeSetFocus(w.lstvwValori);
    });
}

} // namespace tarvo
