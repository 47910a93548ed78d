/*
 * Holds the BMI windows' decisions that need no widget. A table of nine pages maps page numbers
 * 1..9 to keys, tab captions and tooltips; a number outside that range gives an empty string, and
 * an unknown key gives 0. Placement computes each new window's twips rectangle from how many
 * windows are open. Listing filters a variable list by read level and builds one PageRow, with its
 * icon, per listed variable. The remaining functions format raw values, round milliseconds to
 * seconds and show the message that ends a gateway read.
 */
#include "ui/bmi/bmiwindowlogic.h"

#include "acquisition/cellread.h"
#include "core/seams.h"

#include <array>

namespace tarvo {

namespace {

struct TabDef {
    const char *key;
    const char *caption;
    const char *toolTip;
};

// Entry k-1 is page k, so BmiPageKey(7) is "DIAGNOSTIC". The array holds exactly kBmiPageCount
// entries, which the range checks below rely on.
constexpr std::array<TabDef, kBmiPageCount> kTabs{{
    {"REALTIME", "Battery real-time", "display the battery real-time common values page"},
    {"SETUP", "Battery setup", "display the battery setup page"},
    {"LIFEDATA", "Battery lifedata", "display the battery lifedata values page"},
    {"PARAMETERS", "Battery parametrization", "display the parameters page"},
    {"MONITORING", "Monitoring", "display the monitoring page"},
    {"IOTESTING", "I/O Testing", "display the I/O testing page"},
    {"DIAGNOSTIC", "Diagnostic faults", "display the active faults"},
    {"OTHER", "Diagnostic values", "display the diagnostic values page"},
    {"ERRORSTACK", "Last 20 errors detected", "display the last 20 errors detected page"},
}};

// Placement of the windows, in twips.
constexpr int kFirstWindowMargin = 60;
constexpr int kWindowStep = 1000;
constexpr int kSmallWindowStep = 350;
constexpr int kSmallWindowWidth = 5000;
constexpr int kSmallWindowHeight = 8000;

} // namespace

QString BmiPageKey(int page)
{
    if (page < 1 || page > kBmiPageCount)
        return QString();
    return QString::fromLatin1(kTabs[std::size_t(page - 1)].key);
}

int BmiPageNumber(const QString &key)
{
    for (int page = 1; page <= kBmiPageCount; ++page)
        if (key == QLatin1String(kTabs[std::size_t(page - 1)].key))
            return page;
    return 0;
}

QString BmiTabCaption(int page)
{
    if (page < 1 || page > kBmiPageCount)
        return QString();
    // Page 3 gives "&3  Battery lifedata"; the ampersand marks the digit as the tab's keyboard
    // mnemonic in Qt.
    return QStringLiteral("&%1  ").arg(page) + QString::fromLatin1(kTabs[std::size_t(page - 1)].caption);
}

QString BmiTabToolTip(int page)
{
    if (page < 1 || page > kBmiPageCount)
        return QString();
    return QString::fromLatin1(kTabs[std::size_t(page - 1)].toolTip);
}

TwipsRect BmiWindowPlacement(int n, int sw, int sh, int baseLeft, int baseTop)
{
    if (n <= 1) {
        // The first window sits 60 twips in and is 120 twips smaller each way: a 12000 x 9000 area
        // gives {60, 60, 11880, 8880}. A too-small area falls back to 5000 x 8000.
        if (sw - 2 * kFirstWindowMargin > 0 && sh - 2 * kFirstWindowMargin > 0)
            return {kFirstWindowMargin, kFirstWindowMargin, sw - 2 * kFirstWindowMargin, sh - 2 * kFirstWindowMargin};
        return {kFirstWindowMargin, kFirstWindowMargin, kSmallWindowWidth, kSmallWindowHeight};
    }
    // Each further window moves d twips right of the base and is d narrower. For n=3, sw=12000,
    // sh=9000 and base (60, 60): d=2000, giving {2060, 60, 9880, 8880}.
    const int d = (n - 1) * kWindowStep;
    if (sw - 2 * kFirstWindowMargin - d > 0 && sh - 2 * kFirstWindowMargin > 0)
        return {baseLeft + d, baseTop, sw - 2 * kFirstWindowMargin - d, sh - 2 * kFirstWindowMargin};
    // Fallback when the narrowing leaves no width: the n-th window is 350 twips further right per
    // window, so n=3 sits 700 right of baseLeft at 5000 x 8000.
    return {baseLeft + (n - 1) * kSmallWindowStep, baseTop, kSmallWindowWidth, kSmallWindowHeight};
}

PageHeaders HeadersForPage(const QString &pageKey)
{
    if (pageKey == QLatin1String("ERRORSTACK"))
        return {QStringLiteral("INDEX"), QStringLiteral("ERROR NAME "), QStringLiteral("RAISING DATE")};
    if (pageKey == QLatin1String("DIAGNOSTIC"))
        return {QStringLiteral("DATA"), QStringLiteral("CATEGORY"), QStringLiteral("VALUE")};
    return {QStringLiteral("DATA"), QStringLiteral("UNIT"), QStringLiteral("VALUE")};
}

bool VariableListed(const clsBMIvar &var, int accessLevel, bool showHidden)
{
    // A negative read level never passes this test. Read level 3 is also listed above the access
    // level while hidden variables are shown: at access 1, a level-3 variable appears only with
    // showHidden.
    if (var.BMIvarReadLevel >= 0 && var.BMIvarReadLevel <= accessLevel)
        return true;
    return var.BMIvarReadLevel == 3 && showHidden;
}

QString RowIconKey(const clsBMIvar &var, int accessLevel, const QString &pageKey)
{
    // On DIAGNOSTIC the two reset icons, chosen by tooltip text, take precedence over the writable
    // icon.
    if (pageKey == QLatin1String("DIAGNOSTIC")) {
        if (var.BMIvarTooltip == QLatin1String("Ignition reset"))
            return QStringLiteral("CHIAVEOK");
        if (var.BMIvarTooltip == QLatin1String("PC reset"))
            return QStringLiteral("LAPTOPOK");
    }
    // ERRORSTACK rows never get the writable icon, whatever their write level.
    if (pageKey != QLatin1String("ERRORSTACK") && var.BMIvarWriteLevel >= 0 && var.BMIvarWriteLevel <= accessLevel)
        return QStringLiteral("WRITABLE");
    return QString();
}

std::vector<PageRow> ListPageRows(const BmiVarList &list, const QString &pageKey, int accessLevel, bool showHidden)
{
    std::vector<PageRow> rows;
    const bool errorStack = pageKey == QLatin1String("ERRORSTACK");
    // i counts only listed variables, so the "i - name" numbering has no gaps where variables are
    // skipped.
    int i = 0;
    for (const BmiVarPtr &var : list) {
        if (!var || !VariableListed(*var, accessLevel, showHidden))
            continue;
        ++i;
        PageRow row;
        row.text = errorStack ? var->BMIvarName : QString::number(i) + QStringLiteral(" - ") + var->BMIvarName;
        row.unit = var->BMIvarUnit.isEmpty() ? QStringLiteral(" ") : var->BMIvarUnit;
        row.unitToolTip = var->BMIvarUnit;
        row.toolTip = var->BMIvarTooltip;
        row.tag = var->Key();
        row.icon = RowIconKey(*var, accessLevel, pageKey);
        rows.push_back(std::move(row));
    }
    return rows;
}

QString RawText(Fixed4 raw)
{
    return RawValueText(raw);
}

QString RawToolTip(Fixed4 raw, const std::vector<Fixed4> &parts)
{
    QString text = QStringLiteral("RAW ") + RawText(raw);
    for (const Fixed4 part : parts)
        text += QStringLiteral(", ") + RawText(part);
    return text;
}

bool IsFaultText(const QString &text)
{
    return text == QLatin1String("FAULT") || text == QLatin1String("EMERGENCY");
}

// Rounds half to even. 2500 ms gives 2, 3500 gives 4 and 2501 gives 3. For -1500: q=-1 and r=-500
// become q=-2 and r=500, and -2 is even, so the result is -2.
std::int64_t WholeSeconds(std::int64_t ms)
{
    std::int64_t q = ms / 1000;
    std::int64_t r = ms % 1000;
    // C++ integer division truncates toward zero; this moves q down to the floor and keeps r in
    // 0..999, so the rounding below also holds for negative counts.
    if (r < 0) {
        r += 1000;
        --q;
    }
    if (r > 500 || (r == 500 && (q % 2 != 0)))
        ++q;
    return q;
}

void ShowProcedureError(const QString &what)
{
    MsgBox(QStringLiteral("Error: ") + QStringLiteral("\r\n") + what + QStringLiteral("\r\n") +
               QStringLiteral("The procedure will be terminated!"),
           MsgIcon::Error, MsgButtons::Ok);
}

} // namespace tarvo
