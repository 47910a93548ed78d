#pragma once
// Recipe items in a multi-BMI list: one record of a recipe file shown as a
// row with its value in the first BMI column, and written into one BMI.
// The main window reads the file and calls these once per record (and, for
// a download, once per BMI column); the all-BMIs window hands its list.
//
// Value text (the record from its tenth character): for a simple variable
// one number, blanks around it allowed; for a composite of n parts
// two-character fields four characters apart: characters 2-3 the own value,
// characters 4i+2..4i+3 part i (only the first four parts are read). Numbers
// are read strictly in the C locale: the whole field one number (digits with
// an optional sign and decimal point), nothing else.

#include "acquisition/listmodel.h"
#include "core/fixed4.h"
#include "model/bmivar.h"

#include <QString>

#include <array>
#include <optional>

namespace tarvo {

// A recipe number: optional blanks, an optional sign, digits with at most
// one decimal point, optional blanks. Empty for anything else ("1e3",
// "1,5", "12x", "").
std::optional<Fixed4> ParseRecipeNumber(const QString &field);

struct RecipeValue {
    Fixed4 own;
    int partCount = 0; // parts read into `parts` (elements 1..partCount)
    std::array<Fixed4, 6> parts{};
};
// The value of a record for `var`; empty when a field does not convert.
std::optional<RecipeValue> ParseRecipeValue(const clsBMIvar &var, const QString &valueText);

// Why a variable may not be downloaded, in the order the checks are made.
enum class RecipeRefusal {
    None,
    NoWriteAccess,   // read-only, above the access level, or the dynamic password below level 2
    MultiHandle,     // a composite
    NotDownloadable, // a handle that is never downloaded (capacities, life data)
    OutOfRange,      // the value lies outside the definition's raw range
};
RecipeRefusal DownloadRefusal(const clsBMIvar &var, int accessLevel, Fixed4 value);
// The warning shown for a refusal ("" for None).
QString RecipeRefusalText(RecipeRefusal refusal, const QString &name);

// Shows a record: when no row has the tag `key`, appends the variable's row
// (name, page icon, tooltip, unit or " ", unit tooltip) with the value's
// display text in the first BMI column (FormatBmiIndex set to that column's
// BMI index). A row already listed is left as it is (true). False when the
// page or key leads to no variable, the value does not convert, or the list
// has no BMI column. Leaves the variable in CurrentBMIvar.
bool ShowRecipeItem(MultiBmiList &list, const QString &key, int page, const QString &valueText);

// How a download of a record into one BMI ended.
enum class RecipeDownload {
    Refused,     // refused with its warning, or the record failed; nothing written
    Written,     // written and read back
    WriteFailed, // the BMI rejected the write or read back another value
};
// Shows the record as ShowRecipeItem does (a row that was there keeps its
// text), checks it (DownloadRefusal, each refusal with its warning) and
// writes the value into the BMI of bus index `bmiIndex` with read-back,
// holding CommBusy meanwhile. A rejected write sets CommError and is logged
// in the user-event log with the BMI, the variable and the value.
RecipeDownload DownloadRecipeItem(MultiBmiList &list, const QString &key, int page, const QString &valueText,
                                  int bmiIndex);

} // namespace tarvo
