/*
 * Reads one list cell, a BMI variable's value on one BMI, and turns it into a CellRead: a value
 * with its text and raw parts, a failure with its error text, or a stop. The direct path reads the
 * parts at the handles after the variable's own, then the handle itself, then an optional high
 * byte, each by its own exchange. The gateway path lists the same requests in the same order as
 * keys and later picks the answers out of a filled request dictionary. Both paths clear and set
 * the global CommError, set FormatBmiIndex for the text conversion and leave the parts in
 * MultiPartValue.
 */
#include "acquisition/cellread.h"

#include "bmi/bmibatch.h"
#include "bmi/bmiidentity.h"
#include "bmi/bmivaraccess.h"
#include "can/canlink.h"
#include "core/globals.h"
#include "core/utilities.h"
#include "model/codesets.h"

#include <optional>

namespace tarvo {

namespace {

// Low units plus 256 times the high units: low 10 and high 2 units give 522 units.
Fixed4 combined(Fixed4 low, Fixed4 high) { return Fixed4::fromUnits(low.units() + 256 * high.units()); }

bool tooManyParts(const clsBMIvar &var) { return var.BMIvarNhandle < 0 || var.BMIvarNhandle > kMaxCellParts; }

// Starts a cell's read: no error yet, the texts formatted for `bmiIndex`; a
// variable with more parts than a cell holds fails at once.
std::optional<CellRead> startCell(std::int16_t bmiIndex, const clsBMIvar &var)
{
    CommError = false;
    FormatBmiIndex = bmiIndex;
    // nullopt means the variable is fit to read and the caller goes on, with CommError clear.
    if (!tooManyParts(var))
        return std::nullopt;
    CommError = true;
    return FailedCell(BmiErrorText(BmiErrOther));
}

// The cell of a value read (rules C2 to C6), or a failed cell with "[error]"
// when the display conversion cannot show the value (a byte-wide text of a
// value above 255, a scaling that overflows): such a value is not shown as
// a good read and not kept as the last value. Sets CommError accordingly.
CellRead valueCell(clsBMIvar &var, std::int16_t bmiIndex, Fixed4 raw, std::vector<Fixed4> parts,
                   const CellRules &rules)
{
    std::optional<QString> text = CellValueText(var, bmiIndex, raw, rules.codedTexts);
    // Set from the text alone, so a read that came back whole still fails when it cannot be shown.
    CommError = !text;
    if (!text)
        return FailedCell(BmiErrorText(BmiErrOther));
    CellRead read;
    read.outcome = CellRead::Outcome::Value;
    read.raw = raw;
    read.parts = std::move(parts);
    read.text = std::move(*text);
    if (rules.lastValue)
        var.BMIvarLastValue = raw; // C6
    return read;
}

CellRead stoppedCell()
{
    CellRead read;
    read.outcome = CellRead::Outcome::Stopped;
    return read;
}

// The high byte of rule C3 when the reader applies it.
std::int32_t highByte(const clsBMIvar &var, std::int16_t bmiIndex, const CellRules &rules)
{
    // 0 means no high byte: callers read or request one only for a nonzero handle.
    return rules.bytePairs ? HighByteHandle(var, bmiIndex) : 0;
}

} // namespace

std::int32_t HighByteHandle(const clsBMIvar &var, std::int16_t bmiIndex)
{
    // A BMI index without a software version entry gets no high byte.
    if (bmiIndex < 0 || bmiIndex >= std::int16_t(BmiSwVersion.size()))
        return 0;
    return UpperByteHandle(var.BMIvarHandle, BmiSwVersion[std::size_t(bmiIndex)]);
}

std::optional<QString> CellValueText(const clsBMIvar &var, std::int16_t bmiIndex, Fixed4 raw, bool codedTexts)
{
    FormatBmiIndex = bmiIndex;
    std::optional<QString> text = var.BuildOutput(raw);
    if (text && codedTexts)
        SpecialValueText(var.BMIvarHandle, *text);
    return text;
}

QString RawValueText(Fixed4 raw)
{
    if (raw.isWhole())
        return QString::number(raw.truncated());
    // A fraction keeps four decimals less its trailing zeros: 1.2500 gives 1.25.
    QString text = QString::number(raw.toDouble(), 'f', 4);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    return text;
}

QString CellToolTip(int position, Fixed4 raw, const std::vector<Fixed4> &parts)
{
    // With position 2, raw 5 and parts 1.5 and 3 this gives "BMI2: RAW 5, 1.5, 3".
    QString tip = QStringLiteral("BMI%1: RAW ").arg(position) + RawValueText(raw);
    for (const Fixed4 part : parts)
        tip += QStringLiteral(", ") + RawValueText(part);
    return tip;
}

CellRead FailedCell(const QString &text)
{
    CellRead read;
    read.outcome = CellRead::Outcome::Failed;
    read.text = text;
    return read;
}

// ---- Direct path ----------------------------------------------------------------------

CellRead ReadCellDirect(std::int16_t bmiIndex, clsBMIvar &var, bool stopOnEsc)
{
    CellRules rules;
    rules.watchEsc = stopOnEsc;
    return ReadCellDirect(bmiIndex, var, rules);
}

CellRead ReadCellDirect(std::int16_t bmiIndex, clsBMIvar &var, const CellRules &rules)
{
    // A rule set without a stop callback is never stopped.
    const auto stopped = [&rules] { return rules.stop && rules.stop(); };
    if (std::optional<CellRead> refused = startCell(bmiIndex, var))
        return *refused;
    const std::int16_t h = std::int16_t(var.BMIvarHandle);
    std::uint8_t type = 0;
    std::vector<Fixed4> parts;
    if (var.BMIvarNhandle > 0) {
        // Part k sits at handle h + k and lands in MultiPartValue[k], from 1 up; a failed part or
        // a stop ends the loop, and the link is flushed either way.
        for (int k = 1; k <= var.BMIvarNhandle; ++k) {
            Fixed4 part;
            if (!BmiReadVar(bmiIndex, std::int16_t(h + k), type, part)) {
                CommError = true;
                break;
            }
            MultiPartValue[std::size_t(k)] = part;
            parts.push_back(part);
            if (stopped() || (rules.watchEsc && EscPressed()))
                break;
        }
        CanFlush(false);
    }
    if (CommError)
        return FailedCell(BmiLastErrorText());
    // A stop after the parts gives a Stopped cell rather than reading the main handle.
    if (stopped())
        return stoppedCell();
    Fixed4 raw;
    if (!BmiReadVar(bmiIndex, h, type, raw)) {
        CommError = true;
        return FailedCell(BmiLastErrorText());
    }
    if (stopped())
        return stoppedCell();
    // A high byte that fails to read leaves the low value alone and is no failure of the cell.
    if (const std::int32_t high = highByte(var, bmiIndex, rules)) {
        Fixed4 upper;
        std::uint8_t upperType = 0;
        if (BmiReadVar(bmiIndex, std::int16_t(high), upperType, upper))
            raw = combined(raw, upper);
    }
    return valueCell(var, bmiIndex, raw, std::move(parts), rules);
}

// ---- Gateway path ----------------------------------------------------------------------

int CellRequestCount(const clsBMIvar &var, std::int16_t bmiIndex, const CellRules &rules)
{
    if (tooManyParts(var))
        return 0;
    // One per part, one for the handle and one for a high byte, as CellRequestKeys and
    // AddCellRequests list them for a BMI index of 0 to 15.
    return var.BMIvarNhandle + 1 + (highByte(var, bmiIndex, rules) ? 1 : 0);
}

std::vector<QString> CellRequestKeys(const clsBMIvar &var, std::int16_t bmiIndex, const CellRules &rules)
{
    std::vector<QString> keys;
    // An index outside 0 to 15 gives no keys, so the planner treats the cell as having no
    // requests.
    if (tooManyParts(var) || bmiIndex < 0 || bmiIndex > 15)
        return keys;
    const std::int16_t h = std::int16_t(var.BMIvarHandle);
    for (int k = 1; k <= var.BMIvarNhandle; ++k)
        keys.push_back(BmiRequestKey(bmiIndex, std::int16_t(h + k)));
    keys.push_back(BmiRequestKey(bmiIndex, h));
    if (const std::int32_t high = highByte(var, bmiIndex, rules))
        keys.push_back(BmiRequestKey(bmiIndex, std::int16_t(high)));
    return keys;
}

void AddCellRequests(clsDictionary &requests, std::int16_t bmiIndex, const clsBMIvar &var, const CellRules &rules)
{
    if (tooManyParts(var))
        return;
    const std::int16_t h = std::int16_t(var.BMIvarHandle);
    for (int k = 1; k <= var.BMIvarNhandle; ++k)
        AddBmiRequest(requests, bmiIndex, std::int16_t(h + k));
    AddBmiRequest(requests, bmiIndex, h);
    if (const std::int32_t high = highByte(var, bmiIndex, rules))
        AddBmiRequest(requests, bmiIndex, std::int16_t(high));
}

CellRead CellFromBatch(const clsDictionary &requests, std::int16_t bmiIndex, clsBMIvar &var, const CellRules &rules)
{
    if (std::optional<CellRead> refused = startCell(bmiIndex, var))
        return *refused;
    const std::int16_t h = std::int16_t(var.BMIvarHandle);
    const DicMsgPtr own = requests.Item(BmiRequestKey(bmiIndex, h));
    const auto failedWith = [&](const DicMsgPtr &request) {
        CommError = true;
        return FailedCell(request ? BmiErrorText(request->BMIerrCode()) : BmiErrorText(BmiErrOther));
    };
    const auto failed = [&] { return failedWith(own); };
    std::vector<Fixed4> parts;
    for (int k = 1; k <= var.BMIvarNhandle; ++k) {
        const DicMsgPtr part = requests.Item(BmiRequestKey(bmiIndex, std::int16_t(h + k)));
        // A missing or unanswered part fails the cell: with partOwnError by the part's error code,
        // otherwise by the handle's own, and by the BmiErrOther text when that request is absent.
        if (!part || !part->Risposta())
            return rules.partOwnError ? failedWith(part) : failed();
        MultiPartValue[std::size_t(k)] = part->varValue();
        parts.push_back(part->varValue());
    }
    // Only with unansweredApart does an unanswered handle become Unanswered, and CommError stays
    // clear then; otherwise it fails below.
    if (own && !own->Risposta() && rules.unansweredApart) {
        CellRead read;
        read.outcome = CellRead::Outcome::Unanswered;
        read.text = BmiErrorText(own->BMIerrCode());
        return read;
    }
    if (!own || !own->Risposta())
        return failed();
    Fixed4 raw = own->varValue();
    if (const std::int32_t high = highByte(var, bmiIndex, rules)) {
        const DicMsgPtr upper = requests.Item(BmiRequestKey(bmiIndex, std::int16_t(high)));
        // As on the direct path, an unanswered or absent high byte leaves the low value.
        if (upper && upper->Risposta())
            raw = combined(raw, upper->varValue());
    }
    return valueCell(var, bmiIndex, raw, std::move(parts), rules);
}

// ---- Showing ------------------------------------------------------------------------------

void ShowCellRead(MultiBmiList &list, int row, int bmiCol, const CellRead &read)
{
    switch (read.outcome) {
    case CellRead::Outcome::Value:
        // The tooltip's position counts BMI columns from 1.
        list.SetCell(row, bmiCol, ListCell{read.text, CellColour::Black, CellToolTip(bmiCol + 1, read.raw, read.parts)});
        break;
    case CellRead::Outcome::Failed:
        // A failure on a NOT USED row leaves that cell as it was.
        if (list.Row(row).text != QLatin1String("NOT USED"))
            ShowFailedCell(list, row, bmiCol, read.text);
        break;
    case CellRead::Outcome::BatchFailed:
        // Only the text changes here; the cell keeps its colour.
        list.SetCellText(row, bmiCol, read.text);
        break;
    case CellRead::Outcome::Stopped:
    case CellRead::Outcome::Unanswered:
        break;
    }
}

void ShowFailedCell(MultiBmiList &list, int row, int bmiCol, const QString &text)
{
    // Starts from the current cell, so its tooltip stays while the text and colour change.
    ListCell cell = list.Cell(row, bmiCol);
    cell.text = text;
    cell.colour = CellColour::Red;
    list.SetCell(row, bmiCol, cell);
}

} // namespace tarvo
