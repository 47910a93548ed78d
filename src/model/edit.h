#pragma once
// The edit side of the value texts: parsers of the edit texts of the duration
// formats, the starting texts of the value editor, and the key filter of the
// edit masks. clsBMIvar::BuildValue is defined beside them.
//
// Edit masks hold one character per position of the edit text:
//   "#" a digit, "@" a letter A-Z in either case, "+" a sign "-" or "+",
//   "$" a hexadecimal digit in either case, anything else exactly itself.
// The whole mask "BOOL" turns the box into a TRUE/FALSE toggle.

#include "core/fixed4.h"
#include "model/bmivar.h"

#include <QObject>
#include <QString>

#include <cstdint>

#include <optional>

class QLineEdit;

namespace tarvo {

// ---- Parsers of edit texts (empty on a conversion error) ---------------------
// Fields sit at fixed positions; negative parts, and minutes or seconds
// beyond 59, are refused rather than carried over.

// "hh:mm:ss" to seconds; each part is taken to a whole number.
std::optional<double> Time24ToSeconds(const QString &text);
// "yy ddd hh:mm:ss" to seconds, a year counted as 365 days.
std::optional<double> DurationToSeconds(const QString &text);
// "ddd hh" to hours.
std::optional<double> HoursTextToHours(const QString &text);
// A number of days to the value in units of two weeks.
std::optional<double> WeeksTextToValue(const QString &text);
// "yy ddd" to whole days.
std::optional<double> DaysTextToDays(const QString &text);

// ---- Starting texts of the value editor --------------------------------------

// A text of SecondsToDuration to "yy ddd hh:mm:ss".
std::optional<QString> DurationToEditText(const QString &text);
// A text of HoursToText to "ddd hh".
std::optional<QString> HoursToEditText(const QString &text);
// A text of DaysToText or WeeksToText, unchanged.
QString DaysToEditText(const QString &text);

// The starting text of a numeric edit: the display text (or the number behind
// a coded text of the variable in CurrentBMIvar; "0" for a failed read's
// error text) rendered with the pattern derived from the mask.
std::optional<QString> EditTextToValue(const QString &text, const QString &mask);

// ---- Range of an edited value ----------------------------------------------------

// True when a raw value, rounded to a whole number as the write does, lies
// within the range of the data type (types the program does not know pass).
bool ValueFitsType(std::int16_t type, Fixed4 raw);

// True when a raw value may be written into the variable: it lies within the
// range of `type` (rounded as the write rounds) and, when the definition's
// upper bound exceeds its lower one, within those bounds. Every path that
// writes into a BMI (the edit, the page values file) asks this before it
// writes; `type` is the type the value travels as (the definition's own,
// or 16 bits for a capacity written in two bytes).
bool RawValueInRange(const clsBMIvar &var, Fixed4 raw, std::int16_t type);
inline bool RawValueInRange(const clsBMIvar &var, Fixed4 raw) { return RawValueInRange(var, raw, var.BMIvarType); }

// The raw value of an edited text when it may be written: it converts and
// lies within RawValueInRange; a composite's further parts fit the type; a
// date of 375 or 637 must be a real date. Empty otherwise (the editor's "out
// of range").
std::optional<Fixed4> EditedValueInRange(const clsBMIvar &var, const QString &text);

// ---- Key filter ----------------------------------------------------------------

// Applies the mask to one typed character. key is the character code of the
// key (8 for Backspace); it is set to 0 when the function has inserted the
// character itself or refused it (refusals beep). Backspace is left to the
// box.
void MaskedKeyPress(const QString &mask, int &key, QLineEdit *box);

// Runs MaskedKeyPress on every key press of a line edit. Keys that type
// nothing (arrows, Home, Delete) and the dialog keys Tab, Return, Enter and
// Escape reach the box unfiltered; paste and cut count as typed characters
// and are refused like any other key the mask does not accept.
class MaskFilter : public QObject {
    Q_OBJECT
public:
    // Installs itself on the box and is owned by it.
    MaskFilter(const QString &mask, QLineEdit *box);

    QString mask() const { return m_mask; }
    void setMask(const QString &mask) { m_mask = mask; }

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_mask;
    QLineEdit *m_box;
};

} // namespace tarvo
