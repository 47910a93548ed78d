/*
 * Turns recipe records into rows and values of a MultiBmiList and writes them into a BMI.
 * ShowRecipeItem and DownloadRecipeItem find the variable with ListForPageNumber, make sure it has
 * a row through recipeRow, and draw the value through showValue. showValue parses the text with
 * ParseRecipeValue, copies its parts into MultiPartValue, sets FormatBmiIndex and then calls
 * BuildOutput. DownloadRecipeItem then checks DownloadRefusal and calls BmiWriteVar. Both leave
 * the variable in CurrentBMIvar, and a download also sets CommError.
 */
#include "acquisition/recipeitems.h"

#include "acquisition/cellread.h"
#include "bmi/bmivaraccess.h"
#include "core/busyhold.h"
#include "core/eventlog.h"
#include "core/globals.h"
#include "core/seams.h"
#include "model/edit.h"

#include <algorithm>

namespace tarvo {

namespace {

// Handles whose values a recipe never writes.
constexpr std::array<std::int32_t, 14> kNeverDownloaded{403, 404, 487, 369, 370, 371, 372,
                                                        374, 376, 377, 385, 386, 387, 427};

// The record's row, appended when missing; -1 when the variable is unknown.
// `added` tells whether this call appended it.
int recipeRow(MultiBmiList &list, const clsBMIvar &var, const QString &key, int page, bool &added)
{
    added = false;
    // An existing row is returned as it is, with added left false, so a second record with the
    // same tag never changes its text.
    const int existing = list.FindTag(key);
    if (existing >= 0)
        return existing;
    ListRow row;
    row.text = var.BMIvarName;
    row.tag = key;
    row.pageKey = PageKey(page);
    row.toolTip = var.BMIvarTooltip;
    // An empty unit still shows one blank, but its tooltip stays empty.
    row.unit = var.BMIvarUnit.isEmpty() ? QStringLiteral(" ") : var.BMIvarUnit;
    row.unitToolTip = var.BMIvarUnit;
    added = true;
    return list.AppendRow(std::move(row));
}

// The value's display text in the first BMI column.
bool showValue(MultiBmiList &list, int row, const clsBMIvar &var, const QString &valueText)
{
    const std::optional<RecipeValue> value = ParseRecipeValue(var, valueText);
    // With no BMI column there is nowhere to draw the value, so the row stays without a value
    // text.
    if (!value || list.BmiColumnCount() == 0)
        return false;
    // Parts sit at elements 1..partCount, so element 0 of MultiPartValue is not written. A simple
    // variable has partCount 0 and copies nothing.
    for (int k = 1; k <= value->partCount; ++k)
        MultiPartValue[std::size_t(k)] = value->parts[std::size_t(k)];
    // The comma operator sets FormatBmiIndex to the first column's bus index before BuildOutput
    // runs, so the output is formatted for that BMI.
    const std::optional<QString> text = (FormatBmiIndex = list.BmiIndexOfColumn(0), var.BuildOutput(value->own));
    if (!text)
        return false;
    list.SetCellText(row, 0, *text);
    return true;
}

BmiVarPtr recipeVariable(const QString &key, int page)
{
    const VarListPtr collection = ListForPageNumber(page);
    return collection ? collection->Item(key) : nullptr;
}

} // namespace

std::optional<Fixed4> ParseRecipeNumber(const QString &field)
{
    const QString t = field.trimmed();
    int i = 0;
    // At most one leading sign is skipped, so "--1" fails in the loop.
    if (i < t.size() && (t.at(i) == QLatin1Char('-') || t.at(i) == QLatin1Char('+')))
        ++i;
    int digits = 0;
    int points = 0;
    for (; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++digits;
        else if (c == QLatin1Char('.') && points == 0)
            ++points;
        else
            return std::nullopt;
    }
    // A field of only a sign or a point, such as "-" or ".", has no digit and is rejected. A field
    // cut past the text's end comes back empty and is rejected here too.
    if (digits == 0)
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok); // QString::toDouble reads the C locale
    if (!ok)
        return std::nullopt;
    return Fixed4::fromDouble(v);
}

std::optional<RecipeValue> ParseRecipeValue(const clsBMIvar &var, const QString &valueText)
{
    RecipeValue value;
    if (var.BMIvarNhandle == 0) {
        const std::optional<Fixed4> own = ParseRecipeNumber(valueText);
        if (!own)
            return std::nullopt;
        value.own = *own;
        return value;
    }
    // Two-character fields, cut within the text's bounds.
    const auto field = [&](int start) { return valueText.mid(start - 1, 2); };
    // A part count above 4 or below 1 reads no parts, so partCount stays 0 and only the own value
    // is parsed.
    if (var.BMIvarNhandle >= 1 && var.BMIvarNhandle <= 4) {
        for (int k = 1; k <= var.BMIvarNhandle; ++k) {
            // Part k starts at character 4k+2: part 1 at characters 6-7, part 4 at 18-19.
            const std::optional<Fixed4> part = ParseRecipeNumber(field(4 * k + 2));
            if (!part)
                return std::nullopt;
            value.parts[std::size_t(k)] = *part;
        }
        value.partCount = var.BMIvarNhandle;
    }
    const std::optional<Fixed4> own = ParseRecipeNumber(field(2));
    if (!own)
        return std::nullopt;
    value.own = *own;
    return value;
}

RecipeRefusal DownloadRefusal(const clsBMIvar &var, int accessLevel, Fixed4 value)
{
    // Level 2 is needed for a dynamic-password variable even when its write level is lower. A
    // negative write level refuses at every access level.
    if (var.BMIvarWriteLevel < 0 || var.BMIvarWriteLevel > accessLevel || (var.BMIdynPassword && accessLevel < 2))
        return RecipeRefusal::NoWriteAccess;
    if (var.BMIvarNhandle != 0)
        return RecipeRefusal::MultiHandle;
    // The handle is compared against the fixed list kNeverDownloaded above.
    if (std::find(kNeverDownloaded.begin(), kNeverDownloaded.end(), var.BMIvarHandle) != kNeverDownloaded.end())
        return RecipeRefusal::NotDownloadable;
    // The value edit's rule: the variable's own range and what its type holds.
    if (!RawValueInRange(var, value))
        return RecipeRefusal::OutOfRange;
    return RecipeRefusal::None;
}

QString RecipeRefusalText(RecipeRefusal refusal, const QString &name)
{
    switch (refusal) {
    case RecipeRefusal::None:
        // None has no warning and falls through to the empty string.
        break;
    case RecipeRefusal::NoWriteAccess:
        return QStringLiteral("Not allowed write variable '") + name + QStringLiteral("' because of no write access");
    case RecipeRefusal::MultiHandle:
        return QStringLiteral("Not allowed download variable '") + name + QStringLiteral("' because of multi handle");
    case RecipeRefusal::NotDownloadable:
        return QStringLiteral("Not allowed download variable '") + name + QLatin1Char('\'');
    case RecipeRefusal::OutOfRange:
        return QStringLiteral("Not allowed download variable '") + name +
               QStringLiteral("' because of value out of range");
    }
    return QString();
}

bool ShowRecipeItem(MultiBmiList &list, const QString &key, int page, const QString &valueText)
{
    // A tag already listed returns before the look-up, so CurrentBMIvar keeps whatever it held
    // before.
    if (list.FindTag(key) >= 0)
        return true;
    const BmiVarPtr var = recipeVariable(key, page);
    CurrentBMIvar = var;
    if (!var)
        return false;
    bool added = false;
    const int row = recipeRow(list, *var, key, page, added);
    return showValue(list, row, *var, valueText);
}

RecipeDownload DownloadRecipeItem(MultiBmiList &list, const QString &key, int page, const QString &valueText,
                                  int bmiIndex)
{
    const BmiVarPtr var = recipeVariable(key, page);
    CurrentBMIvar = var;
    if (!var)
        return RecipeDownload::Refused;
    bool added = false;
    const int row = recipeRow(list, *var, key, page, added);
    // A row added here shows the record's value, refused or not.
    bool shown = !added || showValue(list, row, *var, valueText);

    const std::optional<RecipeValue> parsed =
        var->BMIvarNhandle == 0 ? ParseRecipeValue(*var, valueText) : std::optional<RecipeValue>(RecipeValue{});
    const RecipeRefusal refusal = DownloadRefusal(*var, AccessLevel, parsed ? parsed->own : Fixed4());
    // For a simple variable whose text did not parse, DownloadRefusal checked a default value. An
    // OutOfRange verdict then gives no warning and ends silently at the next check.
    if (refusal != RecipeRefusal::None && (refusal != RecipeRefusal::OutOfRange || parsed)) {
        MsgBox(RecipeRefusalText(refusal, var->BMIvarName), MsgIcon::Warning);
        return RecipeDownload::Refused;
    }
    if (!parsed || !shown)
        return RecipeDownload::Refused;
    // Only bus indexes 0..15 are written, which are BMIs 1..16.
    if (bmiIndex < 0 || bmiIndex > 15)
        return RecipeDownload::Refused;

    bool written = false;
    {
        // The hold is scoped to the write alone, so CommBusy is released before CommError is set
        // and the log is written.
        CommBusyHold hold;
        written = BmiWriteVar(std::int16_t(bmiIndex), std::int16_t(var->BMIvarHandle), std::uint8_t(var->BMIvarType),
                              parsed->own, false);
    }
    // CommError is set on every write attempt and cleared again by a successful one.
    CommError = !written;
    if (written)
        return RecipeDownload::Written;
    LogUserEvent(QStringLiteral("Recipe download: BMI %1 rejected variable '%2' (%3) value %4")
                     .arg(bmiIndex + 1)
                     .arg(var->BMIvarName, var->Key(), RawValueText(parsed->own)));
    return RecipeDownload::WriteFailed;
}

} // namespace tarvo
