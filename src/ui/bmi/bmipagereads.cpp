// The BMI window's reads: one refresh pass over the listed rows, one request
// per variable over a local adapter (ReadPageDirect) or in batches of up to
// 30 requests over the Teq gateway (ReadPageGateway, ReadRequestBatch), and
// the active-faults view of the DIAGNOSTIC page (ReadActiveFaultsDirect,
// ReadActiveFaultsGateway).
#include "ui/bmi/frmbmi.h"

#include "core/eventlog.h"
#include "core/globals.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "bmi/bmibatch.h"
#include "bmi/bmiidentity.h"
#include "bmi/bmivaraccess.h"
#include "can/canlink.h"
#include "dictionary/datapool.h"
#include "model/codesets.h"
#include "model/collections.h"
#include "ui/bmi/bmiwindowlogic.h"
#include "ui/bmi/valuecell.h"
#include "ui/main/frmmain.h"

#include <QProgressBar>
#include <QTabBar>
#include <QTreeWidget>

#include <exception>

namespace tarvo {

namespace {

// More mismatched answers than this in one pass restart the link.
constexpr int kMismatchesBeforeRestart = 10;

// Joins the low byte with the upper byte's units times 256; e.g. 10 low units and 2 high units
// give 522 units.
Fixed4 withUpperByte(Fixed4 low, Fixed4 high) { return Fixed4::fromUnits(low.units() + 256 * high.units()); }

// Gives an empty text when BuildOutput returns no value.
QString displayText(const clsBMIvar &var, Fixed4 raw) { return var.BuildOutput(raw).value_or(QString()); }

} // namespace

// Saves CommBusy before setting it so the destructor can restore it; the range is at least 0..1,
// so a pass over zero rows still has a non-empty range.
BmiWindow::PassScope::PassScope(BmiWindow *w, int rows) : m_w(w), m_wasBusy(CommBusy)
{
    SetHourglass();
    CommBusy = true;
    w->progMsg->setRange(0, std::max(1, rows));
    w->progMsg->setValue(0);
}

BmiWindow::PassScope::~PassScope()
{
    // Each exit from a pass, including a thrown exception, clears the current variable, flushes
    // the CAN link and rewinds the bar.
    CurrentBMIvar.reset();
    CanFlush(false);
    m_w->progMsg->setValue(m_w->progMsg->minimum());
    // A pass inside a command (the fault reset's active-faults read) leaves
    // the command's busy mark in place.
    CommBusy = m_wasBusy;
    SetDefaultPointer();
}

void BmiWindow::PassScope::advance()
{
    // Clamped at the maximum, so extra steps leave the bar full instead of past its range.
    m_w->progMsg->setValue(std::min(m_w->progMsg->value() + 1, m_w->progMsg->maximum()));
}

void BmiWindow::showRead(QTreeWidgetItem *row, const clsBMIvar &var, Fixed4 raw, const std::vector<Fixed4> &parts)
{
    QString text = displayText(var, raw);
    // SpecialValueText may still rewrite the built text for this handle before the cell shows it.
    SpecialValueText(var.BMIvarHandle, text);
    ShowCellValue(row, text, raw, parts, RawToolTip(raw, parts));
}

// ---- Direct pass ------------------------------------------------------------------------------------

bool BmiWindow::ReadRow(QTreeWidgetItem *row)
{
    if (!row)
        return false;
    // Uses the page's cached list when there is one; otherwise it looks the page up by its key.
    const VarListPtr list = m_pageVars ? m_pageVars : ListForPageKey(SelectedPageKey());
    const BmiVarPtr var = list ? list->Item(RowTag(row)) : nullptr;
    if (!var)
        return false;
    const std::int16_t index = BmiIndex();
    FormatBmiIndex = index;
    CurrentBMIvar = var;
    std::vector<Fixed4> parts;
    bool ok = true;
    std::uint8_t type = 0;
    // Part handles follow the variable's own handle and are read first; e.g. handle 100 with two
    // parts reads 101, then 102, then 100. The loop stops at the first failed read and never goes
    // past MultiPartValue's slots.
    for (int j = 1; ok && j <= var->BMIvarNhandle && j < int(MultiPartValue.size()); ++j) {
        Fixed4 part;
        ok = BmiReadVar(index, std::int16_t(var->BMIvarHandle + j), type, part);
        if (ok) {
            MultiPartValue[std::size_t(j)] = part;
            parts.push_back(part);
        }
    }
    if (var->BMIvarNhandle > 0)
        CanFlush(false);
    Fixed4 raw;
    // A failed part read short-circuits this, so the own handle is then not asked for.
    ok = ok && BmiReadVar(index, std::int16_t(var->BMIvarHandle), type, raw);
    if (ok) {
        // A non-zero handle names an upper byte for this handle and BMI software version; if its
        // read fails, the lower byte stands alone.
        if (const std::int32_t upper = UpperByteHandle(var->BMIvarHandle, BmiSwVersion[std::size_t(index)])) {
            Fixed4 high;
            if (BmiReadVar(index, std::int16_t(upper), type, high))
                raw = withUpperByte(raw, high);
        }
        showRead(row, *var, raw, parts);
        // The last value is stored only after a successful read.
        var->BMIvarLastValue = raw;
    } else {
        ShowCellError(row, BmiLastErrorText());
    }
    CurrentBMIvar.reset();
    return ok;
}

void BmiWindow::ReadPageDirect()
{
    // 1.
    const QString key = SelectedPageKey();
    // The error stack has its own reader behind a hook, and the DIAGNOSTIC page showing only
    // active faults rebuilds its rows, so neither takes the row pass below.
    if (key == QLatin1String("ERRORSTACK")) {
        runHook(kHookReadErrorStackDirect);
        return;
    }
    if (key == QLatin1String("DIAGNOSTIC") && onlyActiveFaults()) {
        ReadActiveFaultsDirect();
        return;
    }
    // 2.
    const int n = lstvwValori->topLevelItemCount();
    // An empty list returns before the PassScope, leaving the pointer, the bar and CommBusy
    // untouched.
    if (n == 0)
        return;
    // 3.
    PassScope pass(this, n);
    m_lastReadStart = WholeSeconds(ClockSeam().monotonicMs());
    const std::int16_t index = BmiIndex();
    FormatBmiIndex = index;
    const VarListPtr list = SelectPageVars();
    CanFlush(false);
    int mismatches = 0;
    int noResponses = 0;

    // 4.
    for (int r = 0; r < n; ++r) {
        QTreeWidgetItem *row = lstvwValori->topLevelItem(r);
        // Once a row ends with no response, nothing resets the count, so every later row starts
        // failed, sends no request and shows the last error.
        CommError = noResponses >= 1;
        pass.advance();
        const BmiVarPtr var = list && row ? list->Item(RowTag(row)) : nullptr;
        CurrentBMIvar = var;
        if (!var)
            CommError = true; // a row without its variable counts as a failed read

        std::vector<Fixed4> parts;
        std::uint8_t type = 0;
        if (!CommError && var->BMIvarNhandle > 0) {
            for (int j = 1; j <= var->BMIvarNhandle && j < int(MultiPartValue.size()); ++j) {
                Fixed4 part;
                if (!BmiReadVar(index, std::int16_t(var->BMIvarHandle + j), type, part)) {
                    CommError = true;
                    break;
                }
                MultiPartValue[std::size_t(j)] = part;
                parts.push_back(part);
                if (EscPressed())
                    break;
            }
            CanFlush(false);
        }
        if (!CommError) {
            Fixed4 raw;
            CommError = !BmiReadVar(index, std::int16_t(var->BMIvarHandle), type, raw);
            if (!CommError) {
                // A failed upper-byte read leaves the lower byte alone, in black.
                if (const std::int32_t upper = UpperByteHandle(var->BMIvarHandle, BmiSwVersion[std::size_t(index)])) {
                    Fixed4 high;
                    if (BmiReadVar(index, std::int16_t(upper), type, high))
                        raw = withUpperByte(raw, high);
                }
                showRead(row, *var, raw, parts);
                var->BMIvarLastValue = raw;
                CommError = false;
                noResponses = 0;
            }
        }
        if (CommError && row) {
            if (BmiLastError == BmiErrIdMismatch)
                ++mismatches;
            ShowCellError(row, BmiLastErrorText());
            if (BmiLastError == BmiErrNoResponse)
                ++noResponses;
        }
        CurrentBMIvar.reset();
        // Esc ends the pass after the current row; the scope then restores the state.
        if (EscPressed())
            break;
    }
    // 5.
    if (mismatches > kMismatchesBeforeRestart)
        CanReopen();
}

// ---- Gateway pass ------------------------------------------------------------------------------------

void BmiWindow::ReadPageGateway()
{
    // 1.
    const QString key = SelectedPageKey();
    if (key == QLatin1String("ERRORSTACK")) {
        runHook(kHookReadErrorStackGateway);
        return;
    }
    if (key == QLatin1String("DIAGNOSTIC") && onlyActiveFaults()) {
        ReadActiveFaultsGateway();
        return;
    }
    // 2.
    const int n = lstvwValori->topLevelItemCount();
    if (n == 0)
        return;
    // Holds the queued requests; a batch only ever holds the requests of whole rows.
    clsDictionary requests;
    int failures = 0;
    int noResponses = 0;
    bool aborted = false;
    {
        PassScope pass(this, n);
        m_lastReadStart = WholeSeconds(ClockSeam().monotonicMs());
        const std::int16_t index = BmiIndex();
        const std::uint8_t sw = BmiSwVersion[std::size_t(index)];
        const VarListPtr list = SelectPageVars();
        CanFlush(false);
        int first = 0;
        try {
            // 3.
            for (int r = 0; r < n; ++r) {
                const BmiVarPtr var = list ? list->Item(RowTag(lstvwValori->topLevelItem(r))) : nullptr;
                CurrentBMIvar = var;
                if (!var)
                    CommError = true;
                // Counts the requests one row needs: its parts, its own handle and an upper byte
                // if there is one; e.g. two parts plus an upper byte make four.
                const int count = var ? var->BMIvarNhandle + 1 + (UpperByteHandle(var->BMIvarHandle, sw) ? 1 : 0) : 0;
                // A row that would overflow the batch first sends the rows queued before it, so a
                // row's requests never split across two batches.
                if (requests.Count() + count > kPageBatchSize) {
                    ReadRequestBatch(requests, first, r - 1, failures, noResponses);
                    first = r;
                    // Sending the batch clears the current variable, so it is set again for this
                    // row.
                    CurrentBMIvar = var;
                }
                if (var) {
                    for (int j = 1; j <= var->BMIvarNhandle; ++j)
                        AddBmiRequest(requests, index, std::int16_t(var->BMIvarHandle + j));
                    AddBmiRequest(requests, index, std::int16_t(var->BMIvarHandle));
                    if (const std::int32_t upper = UpperByteHandle(var->BMIvarHandle, sw))
                        AddBmiRequest(requests, index, std::int16_t(upper));
                }
                // A batch goes out once it is exactly full or at the last row; the next batch
                // starts with the following row.
                if (requests.Count() == kPageBatchSize || r == n - 1) {
                    ReadRequestBatch(requests, first, r, failures, noResponses);
                    first = r + 1;
                }
                if (EscPressed()) {
                    // The ClearAll below drops rows that are queued but not yet sent, and an
                    // aborted pass also reopens the link.
                    aborted = true;
                    break;
                }
            }
        } catch (const std::exception &e) {
            // An exception ends the loop; the cleanup below still runs.
            ShowProcedureError(QString::fromLocal8Bit(e.what()));
        }
        // 4.
        requests.ClearAll();
        CurrentBMIvar.reset();
        if (failures > kMismatchesBeforeRestart || aborted)
            CanReopen();
    }
}

void BmiWindow::ReadRequestBatch(clsDictionary &requests, int firstRow, int lastRow, int &failures,
                                 int &noResponses)
{
    // Clears the requests and the current variable on every way out of the batch: the early
    // return, the end of the loop or a caught exception.
    struct Empty {
        clsDictionary &r;
        ~Empty()
        {
            r.ClearAll();
            CurrentBMIvar.reset();
        }
    } empty{requests};

    // 1.
    const std::int16_t index = BmiIndex();
    FormatBmiIndex = index;
    const std::uint8_t sw = BmiSwVersion[std::size_t(index)];
    // Finds a row's answer by the key of this BMI index and handle.
    const auto request = [&requests, index](std::int32_t handle) {
        return requests.Item(BmiRequestKey(index, std::int16_t(handle)));
    };
    // A failure anywhere in the batch ends the batch with its message; the
    // pass goes on with its next rows.
    try {
        // 2.
        if (!BmiReadBatch(requests)) {
            // A batch that fails as a whole marks each of its rows with a reception error and
            // counts neither mismatches nor no-responses.
            CommError = true;
            for (int r = firstRow; r <= lastRow; ++r)
                if (QTreeWidgetItem *row = lstvwValori->topLevelItem(r))
                    ShowCellText(row, QStringLiteral("[CAN reception error]"));
            return;
        }
        // 3.
        for (int r = firstRow; r <= lastRow; ++r) {
            QTreeWidgetItem *row = lstvwValori->topLevelItem(r);
            CommError = false;
            progMsg->setValue(progMsg->value() + 1);
            const BmiVarPtr var = m_pageVars && row ? m_pageVars->Item(RowTag(row)) : nullptr;
            CurrentBMIvar = var;
            if (!var) {
                CommError = true;
                continue;
            }
            std::vector<Fixed4> parts;
            // Stops at the first part that is missing from the batch or was not answered.
            for (int j = 1; j <= var->BMIvarNhandle && j < int(MultiPartValue.size()); ++j) {
                const DicMsgPtr part = request(var->BMIvarHandle + j);
                if (!part || !part->Risposta()) {
                    CommError = true;
                    break;
                }
                MultiPartValue[std::size_t(j)] = part->varValue();
                parts.push_back(part->varValue());
            }
            const DicMsgPtr own = request(var->BMIvarHandle);
            Fixed4 raw;
            if (!CommError) {
                if (!own || !own->Risposta())
                    CommError = true;
                else
                    raw = own->varValue();
            }
            if (!CommError) {
                if (const std::int32_t upper = UpperByteHandle(var->BMIvarHandle, sw)) {
                    const DicMsgPtr high = request(upper);
                    // As in the direct pass, an unanswered upper byte leaves the lower value
                    // alone.
                    if (high && high->Risposta())
                        raw = withUpperByte(raw, high->varValue());
                }
                showRead(row, *var, raw, parts);
                var->BMIvarLastValue = raw;
                CommError = false;
                noResponses = 0;
            } else {
                // A missing or unanswered part shows the own request's kind.
                const std::int32_t code = own ? own->BMIerrCode() : std::int32_t(BmiErrOther);
                if (code == BmiErrIdMismatch)
                    ++failures;
                ShowCellError(row, BmiErrorText(code));
                if (code == BmiErrNoResponse)
                    ++noResponses;
            }
            CurrentBMIvar.reset();
        }
    } catch (const std::exception &e) {
        ShowProcedureError(QString::fromLocal8Bit(e.what()));
    }
}

// ---- Active faults --------------------------------------------------------------------------------------

void BmiWindow::ReadActiveFaults()
{
    if (gateway())
        ReadActiveFaultsGateway();
    else
        ReadActiveFaultsDirect();
}

void BmiWindow::noteActiveFault(const clsBMIvar &var)
{
    // Faults 159 and 218 mark a critical fault. The context follows the fault seen last, so with
    // both active the later one in the list wins: 3 for 218, 2 for 159. This method only sets
    // CriticalFaultActive, never clears it.
    if (var.BMIvarHandle == 159 || var.BMIvarHandle == 218)
        CriticalFaultActive = true;
    if (var.BMIvarHandle == 218)
        DynPwdContext = 3;
    else if (var.BMIvarHandle == 159)
        DynPwdContext = 2;
}

void BmiWindow::addFaultRow(const clsBMIvar &var, Fixed4 raw)
{
    auto *item = new QTreeWidgetItem;
    item->setText(kNameColumn, var.BMIvarName);
    item->setToolTip(kNameColumn, var.BMIvarTooltip);
    item->setData(kNameColumn, kRowTagRole, var.Key());
    item->setText(kUnitColumn, var.BMIvarUnit.isEmpty() ? QStringLiteral(" ") : var.BMIvarUnit);
    // The value text is built from 1, not from the raw value; the raw value appears in the tooltip
    // as RAW followed by its text.
    ShowCellValue(item, displayText(var, Fixed4(1)), raw, {}, QStringLiteral("RAW ") + RawText(raw));
    if (SelectedPageKey() == QLatin1String("DIAGNOSTIC")) {
        // The reset kind named in the tooltip picks an icon from the main form's list; other
        // tooltips get none.
        const QString icon = var.BMIvarTooltip == QLatin1String("Ignition reset") ? QStringLiteral("CHIAVEOK")
                             : var.BMIvarTooltip == QLatin1String("PC reset")     ? QStringLiteral("LAPTOPOK")
                                                                                 : QString();
        if (!icon.isEmpty())
            item->setIcon(kNameColumn, MainForm().imglstTabs.icon(icon));
    }
    lstvwValori->addTopLevelItem(item);
}

void BmiWindow::ReadActiveFaultsDirect()
{
    // 1.
    CommError = false;
    const VarListPtr list = SelectPageVars();
    // The page's list is 1-based: items 1..n are read in order.
    const int n = list ? list->Count() : 0;
    PassScope pass(this, n);
    const std::int16_t index = BmiIndex();
    CanFlush(false);
    int noResponses = 0;
    // The context is cleared first, so a pass with neither fault leaves it at 0.
    DynPwdContext = 0;
    // Rows are rebuilt from scratch: only bit variables with a non-zero value get a row.
    lstvwValori->clear();

    // 2.
    for (int i = 1; i <= n; ++i) {
        CommError = noResponses >= 1;
        pass.advance();
        const BmiVarPtr var = list->Item(i);
        CurrentBMIvar = var;
        if (!var)
            continue;
        bool read = false;
        Fixed4 raw;
        // Variables with a negative read level, or one above AccessLevel, are neither read nor
        // shown.
        if (var->BMIvarReadLevel >= 0 && var->BMIvarReadLevel <= AccessLevel && !CommError) {
            std::uint8_t type = 0;
            read = BmiReadVar(index, std::int16_t(var->BMIvarHandle), type, raw);
            CommError = !read;
        }
        if (read && var->BMIvarType == BmiTypeBit && raw != Fixed4(0)) {
            noteActiveFault(*var);
            addFaultRow(*var, raw);
            CommError = false;
            noResponses = 0;
        }
        // A no-response makes every later variable of the pass start failed, as in the row pass.
        if (CommError && BmiLastError == BmiErrNoResponse)
            ++noResponses;
        CurrentBMIvar.reset();
        if (EscPressed())
            break;
    }
}

void BmiWindow::ReadActiveFaultsGateway()
{
    // 1.
    CommError = false;
    const VarListPtr list = SelectPageVars();
    const int n = list ? list->Count() : 0;
    PassScope pass(this, n);
    const std::int16_t index = BmiIndex();
    CanFlush(false);
    int noResponses = 0;
    DynPwdContext = 0;
    lstvwValori->clear();
    clsDictionary requests;
    // Holds the item number of the first item in the batch not yet sent; it starts at 1 because
    // the list is 1-based.
    int first = 1;
    const auto readable = [](const clsBMIvar &var) {
        return var.BMIvarReadLevel >= 0 && var.BMIvarReadLevel <= AccessLevel;
    };

    try {
        // 2.
        for (int i = 1; i <= n; ++i) {
            // After a no-response, later variables are not queued.
            CommError = noResponses >= 1;
            const BmiVarPtr var = list->Item(i);
            CurrentBMIvar = var;
            if (!var)
                CommError = true;
            else if (readable(*var) && !CommError)
                AddBmiRequest(requests, index, std::int16_t(var->BMIvarHandle));
            // A batch goes out when full, or at the last item if anything is queued.
            if (requests.Count() == kPageBatchSize || (i == n && requests.Count() > 0)) {
                // A batch that fails as a whole adds no rows and does not advance the bar; the
                // pass goes on with the next items.
                if (BmiReadBatch(requests)) {
                    for (int j = first; j <= i; ++j) {
                        pass.advance();
                        const BmiVarPtr v = list->Item(j);
                        CurrentBMIvar = v;
                        if (!v || !readable(*v))
                            continue;
                        const DicMsgPtr req = requests.Item(BmiRequestKey(index, std::int16_t(v->BMIvarHandle)));
                        if (!req)
                            continue;
                        // Only an answered bit variable with a non-zero value adds a row; an
                        // unanswered one counts only when its error is no response.
                        if (req->Risposta() && v->BMIvarType == BmiTypeBit && req->varValue() != Fixed4(0)) {
                            noteActiveFault(*v);
                            addFaultRow(*v, req->varValue());
                            CommError = false;
                            noResponses = 0;
                        } else if (!req->Risposta() && req->BMIerrCode() == BmiErrNoResponse) {
                            ++noResponses;
                        }
                        CurrentBMIvar.reset();
                    }
                }
                requests.ClearAll();
                first = i + 1;
            }
            if (EscPressed())
                break;
        }
    } catch (const std::exception &e) {
        ShowProcedureError(QString::fromLocal8Bit(e.what()));
    }
    // 3.
    requests.ClearAll();
}

} // namespace tarvo
