#pragma once
// How one value of one variable on one BMI is read and shown: the cell-read
// rules shared by the all-BMIs window's read cycle, the acquisition's
// samples and the life-data-memory report.
//
//  C1 reading order: the parts h+1..h+n of a composite first (into
//     MultiPartValue 1..n), then the handle h, then the high byte of C3; a
//     part that cannot be read fails the whole cell.
//  C2 display text: BuildOutput of the variable for the BMI index; a value
//     it cannot show fails the cell with "[error]" (and is no last value).
//  C3 byte pairs: from software byte 46 on, 404 takes its high byte from
//     427 and 403 from 381 (value = low + 256 * high); a high byte that
//     cannot be had leaves the low byte's value, as a good cell.
//  C4 coded values: SpecialValueText replaces the text of coded handles.
//  C5 showing: the text in black; tooltip "BMI<c>: RAW <raw>[, part...]"
//     with c the 1-based position among the BMI columns.
//  C6 last value: BMIvarLastValue becomes the (combined) raw value.
//  C7 failed cell: the bracketed error text in red; a row whose text is
//     exactly "NOT USED" keeps its cell as it was.
//
// ReadCellDirect reads a cell value by value over a local adapter;
// AddCellRequests and CellFromBatch are the same rules over the gateway's
// batch (bmi/bmibatch.h). ShowCellRead writes a result into a list cell.
//
// The list windows apply every rule (CellRules' defaults); the
// acquisition's samples leave out the coded texts, the last value and Esc,
// end a cell on the run's stop and tell an unanswered request apart; the
// life-data-memory report reads the plain values: no byte pairs, no coded
// texts, no last value, no Esc, and the error of a composite's failed part
// is that part's own.

#include "acquisition/listmodel.h"
#include "core/fixed4.h"
#include "model/bmivar.h"
#include "model/collections.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tarvo {

// The most parts the parts buffer MultiPartValue holds; a definition with
// more is a failed cell.
constexpr int kMaxCellParts = 5;

struct CellRead {
    enum class Outcome {
        Value,       // text is the display text (rules C2 to C4)
        Failed,      // text is the bracketed error text (rule C7)
        BatchFailed, // the whole gateway exchange failed: "[CAN reception
                     // error]", shown in every row and in the colour the
                     // cell had
        Stopped,     // direct path, with CellRules::stop: the stop came
                     // before the cell had its value; nothing to show
        Unanswered,  // gateway path, with CellRules::unansweredApart: the
                     // handle's request got no answer while its parts did;
                     // text is the request's error text
    };
    Outcome outcome = Outcome::Failed;
    QString text;
    Fixed4 raw;                // the (combined) raw value of a Value
    std::vector<Fixed4> parts; // the composite's parts read, in order

    bool ok() const { return outcome == Outcome::Value; }
};

// Which rules a reader applies beyond C1, C2 and C7.
struct CellRules {
    bool bytePairs = true;  // C3
    bool codedTexts = true; // C4
    bool lastValue = true;  // C6
    bool watchEsc = true;   // direct path: Esc ends a composite's parts
    // Gateway path: a composite whose part got no value fails with that
    // part's error kind (else with the main request's).
    bool partOwnError = false;
    // Direct path: a row whose variable is not found fails with "[error]"
    // (else with BmiLastErrorText).
    bool unknownIsError = false;
    // Direct path: asked after each part is stored and before each further
    // read; true ends the cell as Stopped, reading nothing more (the
    // acquisition's stop request).
    std::function<bool()> stop;
    // Gateway path: a handle's request without answer whose parts were
    // answered gives Outcome::Unanswered (the acquisition writes its text
    // uncounted and leaves the list cell).
    bool unansweredApart = false;

    // The life-data-memory report's reading.
    static CellRules PlainValues()
    {
        return CellRules{false, false, false, false, true, true};
    }
};

// The high-byte handle of rule C3 for a BMI index (427 for 404, 381 for 403
// from software byte 46 on); 0 when the rule does not apply.
std::int32_t HighByteHandle(const clsBMIvar &var, std::int16_t bmiIndex);

// Rules C2 and C4 (C4 only with `codedTexts`): sets FormatBmiIndex and
// builds the display text of raw; empty when the variable's display
// conversion cannot show raw (the cell then fails with "[error]").
std::optional<QString> CellValueText(const clsBMIvar &var, std::int16_t bmiIndex, Fixed4 raw, bool codedTexts = true);
// Rule C5's tooltip; `position` is the 1-based position among the BMI
// columns.
QString CellToolTip(int position, Fixed4 raw, const std::vector<Fixed4> &parts);
// The decimal text of a raw value ("1536", "-3", "12.5").
QString RawValueText(Fixed4 raw);

// ---- Direct path ----------------------------------------------------------------------

// Rules C1 to C4 and C6 over BmiReadVar for the BMI of `bmiIndex`. A
// failed read gives the text of BmiLastErrorText ("[error]" for a definition
// of more than kMaxCellParts parts or a value the display cannot show) and
// sets CommError. With `stopOnEsc`,
// the parts' loop ends after storing a part while Esc is held.
CellRead ReadCellDirect(std::int16_t bmiIndex, clsBMIvar &var, bool stopOnEsc = true);
CellRead ReadCellDirect(std::int16_t bmiIndex, clsBMIvar &var, const CellRules &rules);

// ---- Gateway path ----------------------------------------------------------------------

// How many requests the cell adds before duplicates are dropped: parts, the
// handle and the high byte of C3; 0 for a definition of too many parts.
int CellRequestCount(const clsBMIvar &var, std::int16_t bmiIndex, const CellRules &rules = {});
// The cell's requests in the order of rule C1 (AddBmiRequest: a key already
// in the set adds nothing).
void AddCellRequests(clsDictionary &requests, std::int16_t bmiIndex, const clsBMIvar &var,
                     const CellRules &rules = {});
// The keys the cell's requests go under, in order (duplicates kept).
std::vector<QString> CellRequestKeys(const clsBMIvar &var, std::int16_t bmiIndex, const CellRules &rules = {});
// Rules C1 to C4 and C6 from the answers of an exchanged set. A part or the
// handle missing or unanswered fails the cell with the text of the handle's
// request's error kind (with `partOwnError`, a failed part's own), or
// "[error]" when that request is not in the set or the display cannot show
// its value.
CellRead CellFromBatch(const clsDictionary &requests, std::int16_t bmiIndex, clsBMIvar &var,
                       const CellRules &rules = {});

// A failed cell with `text` (rule C7).
CellRead FailedCell(const QString &text);

// ---- Showing ------------------------------------------------------------------------------

// Writes a result into BMI column `bmiCol` of row `row` (rules C5 and C7).
void ShowCellRead(MultiBmiList &list, int row, int bmiCol, const CellRead &read);
// The error text in red, the cell's tooltip kept (rule C7 without its
// "NOT USED" exception).
void ShowFailedCell(MultiBmiList &list, int row, int bmiCol, const QString &text);

} // namespace tarvo
