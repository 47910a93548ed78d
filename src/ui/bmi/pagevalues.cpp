#include "ui/bmi/pagevalues.h"

#include "bmi/bmiidentity.h"
#include "bmi/bmivaraccess.h"
#include "can/canlink.h"
#include "core/eventlog.h"
#include "core/globals.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "model/edit.h"
#include "model/pagefiles.h"
#include "ui/bmi/bmiwindowlogic.h"
#include "ui/bmi/frmbmi.h"
#include "ui/bmi/servicelock.h"
#include "ui/bmi/valuecell.h"
#include "ui/bmi/valueedit.h"
#include "ui/main/frmmain.h"

#include <QFileDialog>
#include <QProgressBar>
#include <QTreeWidget>

#include <cmath>

namespace tarvo {

namespace {

constexpr std::int32_t kCapacityLow = 403;  // from version 46 on: low byte here,
constexpr std::int32_t kCapacityHigh = 381; // high byte here
constexpr std::uint8_t kSplitCapacityVersion = 46;
constexpr std::int32_t kLastConstantHandle = 117; // writes up to here change the BMI's constants

const QString kLoadError = QStringLiteral("Error while loading the values list file!");
const QString kOutOfRangeRows = QStringLiteral("Values out of range, not loaded:");
// Lines whose value is no sign and nine digits.
const QString kUnreadableLines = QStringLiteral("Lines without a valid value, not loaded:");
// The cell of a pending value that the variable can no longer take.
const QString kOutOfRangeCell = QStringLiteral("[value out of range]");

// BMI raw values are whole; a fraction is rounded half away from zero.
std::int64_t wholeRaw(Fixed4 v) { return std::llround(v.toDouble()); }

bool splitCapacity(std::int16_t index, const clsBMIvar &var)
{
    return var.BMIvarHandle == kCapacityLow && BmiSwVersion[std::size_t(index)] >= kSplitCapacityVersion;
}

// Whether a raw value may go into the variable of this BMI: the value edit's
// range rule, with the capacity as 16 bits where it travels in two bytes.
bool mayWrite(std::int16_t index, const clsBMIvar &var, Fixed4 raw)
{
    return RawValueInRange(var, raw, splitCapacity(index, var) ? std::int16_t(BmiTypeU16) : var.BMIvarType);
}

// A verified write of one pending value; 403 goes in its two bytes on the
// BMIs that keep it so.
bool writeValue(std::int16_t index, const clsBMIvar &var, std::int64_t raw)
{
    if (splitCapacity(index, var))
        return BmiWriteVar(index, std::int16_t(kCapacityLow), std::uint8_t(var.BMIvarType), Fixed4(raw & 0xFF), false) &&
               BmiWriteVar(index, std::int16_t(kCapacityHigh), std::uint8_t(var.BMIvarType),
                           Fixed4((raw >> 8) & 0xFF), false);
    return BmiWriteVar(index, std::int16_t(var.BMIvarHandle), std::uint8_t(var.BMIvarType), Fixed4(raw), false);
}

std::optional<QString> chooseFile(QWidget *parent, bool save)
{
    QFileDialog dialog(parent);
    dialog.setWindowTitle(save ? QStringLiteral("Specify a file name for saving the values page...")
                               : QStringLiteral("Specify values page file to load..."));
    dialog.setNameFilter(QStringLiteral("TARVOmonitor page file (*.tvp)"));
    dialog.setDefaultSuffix(QStringLiteral("tvp"));
    dialog.setDirectory(ProgramDir());
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (DialogSeam().execDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

BmiWindow *activeBmiWindow()
{
    const QString tag = MainFormLoaded() ? MainForm().ActiveChildTag() : QString();
    if (tag.size() != 5 || !tag.startsWith(QLatin1String("BMI")))
        return nullptr;
    const int n = tag.right(2).toInt();
    return BmiFormExists(n) ? dynamic_cast<BmiWindow *>(BmiWindows[std::size_t(n)]) : nullptr;
}

// The page file's lines: this window's reads and loads of the variables
// writable at this level, in page order.
QStringList pageFileLines(BmiWindow &w)
{
    const VarListPtr vars = w.SelectPageVars();
    QStringList lines{kPageFileHeader, QString::number(w.SelectedPageIndex())};
    if (vars)
        for (const BmiVarPtr &var : *vars) {
            if (var->BMIvarWriteLevel < 0 || var->BMIvarWriteLevel > AccessLevel)
                continue;
            // Only what this window read or loaded.
            const QTreeWidgetItem *row = w.RowByTag(var->Key());
            const std::optional<Fixed4> raw = row ? CellRaw(row) : std::nullopt;
            if (raw)
                lines << PageValueLine(int(var->BMIvarHandle), wholeRaw(*raw));
        }
    return lines;
}

} // namespace

void DoSavePage(BmiWindow &w, const QString &file)
{
    bool saved = false;
    {
        StatusPointer pointer(QStringLiteral("Saving page..."));
        saved = WriteTextFile(file, pageFileLines(w));
    }
    // A page that was not saved is said: it must not be taken for saved.
    if (!saved)
        MsgBox(QStringLiteral("Cannot save page file!"), MsgIcon::Error);
}

void DoLoadPage(BmiWindow &w, const QString &file)
{
    using Status = PageValuesRead::Status;
    {
        StatusPointer pointer(QStringLiteral("Saving page..."));
        const VarListPtr vars = w.SelectPageVars();
        const PageValuesRead read = ReadPageValuesFile(file, w.SelectedPageIndex());
        switch (read.status) {
        case Status::InvalidHeader:
            MsgBox(QStringLiteral("Invalid page values file!"), MsgIcon::Error);
            break;
        case Status::OtherPage:
            MsgBox(QStringLiteral("This file is only for page \n'") + PageValuesTitle(read.page) + QStringLiteral("' !"),
                   MsgIcon::Error);
            break;
        case Status::Unreadable:
        case Status::BadPageNumber:
            MsgBox(kLoadError, MsgIcon::Error);
            break;
        case Status::TooLarge:
            MsgBox(FileTooLargeText(file, kPageValuesFileMaxBytes), MsgIcon::Error);
            break;
        case Status::Ok: {
            QStringList refused;
            for (const PageValue &v : read.values) {
                const BmiVarPtr var = vars ? vars->Item(v.key) : nullptr;
                if (!var) {
                    MsgBox(kLoadError, MsgIcon::Error);
                    break;
                }
                QTreeWidgetItem *row = w.RowByTag(v.key);
                if (!row)
                    continue;
                const Fixed4 raw(v.raw);
                if (CellRaw(row) == raw)
                    continue;
                // A value the variable cannot take is not loaded: the row keeps its read value.
                if (!mayWrite(w.BmiIndex(), *var, raw)) {
                    refused << v.key + QStringLiteral(" = ") + QString::number(v.raw);
                    continue;
                }
                var->BMIvarLastValue = raw; // still the shared last value for its other readers
                ShowCellPending(row, var->BuildOutput(raw).value_or(QString()), raw);
            }
            if (!refused.isEmpty())
                MsgBox(kOutOfRangeRows + QStringLiteral("\r\n") + refused.join(QStringLiteral("\r\n")), MsgIcon::Error);
            if (!read.refused.isEmpty())
                MsgBox(kUnreadableLines + QStringLiteral("\r\n") + read.refused.join(QStringLiteral("\r\n")), MsgIcon::Error);
            break;
        }
        }
    }
    SafeSetFocus(w.lstvwValori);
}

void DoSendPage(BmiWindow &w)
{
    const int n = w.lstvwValori->topLevelItemCount();
    if (n == 0 || !w.BeginExchange())
        return;
    // The exchange lock outlives the pass; the list repaints its new colours.
    struct Unlock {
        BmiWindow &w;
        ~Unlock()
        {
            w.lstvwValori->viewport()->update();
            w.EndExchange();
        }
    } unlock{w};
    BmiWindow::PassScope pass(&w, n);
    CommError = false;
    const std::int16_t index = w.BmiIndex();
    const VarListPtr vars = w.SelectPageVars();
    CanFlush(false);
    // The rows this send writes: pending, with a value, writable at this level.
    const auto writable = [&vars](QTreeWidgetItem *row) -> BmiVarPtr {
        if (!CellAwaitsWrite(row) || !CellRaw(row))
            return nullptr;
        const BmiVarPtr var = vars ? vars->Item(RowTag(row)) : nullptr;
        if (!var || var->BMIvarWriteLevel < 0 || var->BMIvarWriteLevel > AccessLevel)
            return nullptr;
        return var;
    };
    // One lock per send below level 2, asked before anything is written with
    // the context of the first guarded row: a refused lock writes nothing.
    if (AccessLevel < 2) {
        for (int i = 0; i < n; ++i) {
            const BmiVarPtr var = writable(w.lstvwValori->topLevelItem(i));
            if (!var || !var->BMIdynPassword)
                continue;
            DynPwdContext = LockContextFor(var->BMIvarHandle);
            if (!RunServiceLock(DynPwdContext, &w)) {
                MsgBox(QStringLiteral("Wrong password!"), MsgIcon::Error);
                return;
            }
            break;
        }
    }
    for (int i = 0; i < n; ++i) {
        w.progMsg->setValue(std::min(i + 1, w.progMsg->maximum()));
        QTreeWidgetItem *row = w.lstvwValori->topLevelItem(i);
        const BmiVarPtr var = writable(row);
        if (!var)
            continue;
        const std::optional<Fixed4> raw = CellRaw(row);
        // Checked again: the range the load checked may have changed since.
        if (!mayWrite(index, *var, *raw)) {
            CommError = true;
            ShowCellWriteFailed(row, kOutOfRangeCell);
            continue;
        }
        CurrentBMIvar = var;
        const std::int64_t value = wholeRaw(*raw);
        CommError = !writeValue(index, *var, value);
        if (!CommError) {
            // Black, showing the value written (also after an earlier failed try).
            QString text = var->BuildOutput(Fixed4(value)).value_or(QString());
            SpecialValueText(var->BMIvarHandle, text);
            const std::vector<Fixed4> parts = CellParts(row);
            ShowCellValue(row, text, Fixed4(value), parts, RawToolTip(Fixed4(value), parts));
            if (var->BMIvarHandle >= 0 && var->BMIvarHandle <= kLastConstantHandle)
                ConstantsChanged[std::size_t(MultiBmiSystem ? w.BmiNumber() : 0)] = true;
        } else {
            // Red, and still pending: a later send tries the value again.
            ShowCellWriteFailed(row, QStringLiteral("[write error]"));
        }
        CurrentBMIvar.reset();
        if (EscPressed())
            break;
    }
}

void InstallPageValuesCommands()
{
    frmMain &frame = MainForm();
    frame.SetCommandHandler(QStringLiteral("mnBMIpageSave"), [] {
        if (BmiWindow *w = activeBmiWindow())
            if (const auto file = chooseFile(w, true))
                DoSavePage(*w, *file);
    });
    frame.SetCommandHandler(QStringLiteral("mnBMIpageLoad"), [] {
        if (BmiWindow *w = activeBmiWindow())
            if (const auto file = chooseFile(w, false))
                DoLoadPage(*w, *file);
    });
    frame.SetCommandHandler(QStringLiteral("mnBMIpageSend"), [&frame] {
        if (BmiWindow *w = activeBmiWindow()) {
            frame.SetStatusText(QStringLiteral("Sending page to BMI..."));
            DoSendPage(*w);
            frame.SetStatusText(QString());
        }
    });
}

} // namespace tarvo
