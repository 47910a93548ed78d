#pragma once
// What the BMI windows share and decide without a widget: the state common
// to all BMI windows, where a new window goes, which variables a page lists
// and how their rows look, and when the refresh reads again.

#include "model/bmivar.h"
#include "model/varlist.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace tarvo {

// ---- State shared by every BMI window ----------------------------------------------

// Open BMI windows, and the place of the first one (twips). Written only by
// the windows' load and unload.
inline int BmiWindowCount = 0;
inline int BmiWindowBaseLeft = 0;
inline int BmiWindowBaseTop = 0;
// Shift+Ctrl+F11 sets it, Shift+Ctrl+F12 clears it: variables of read level 3
// are listed (at every access level) from the next listing on.
inline bool ShowHiddenVars = false;
// Set when an active-faults read finds fault 159 or 218; the read never
// clears it (the fault reset does, before it reads).
inline bool CriticalFaultActive = false;
// The context code of the service password's challenge: 0 at the start of an
// active-faults read, 2 for an active fault 159, 3 for 218 (the later one in
// the list wins).
inline std::int16_t DynPwdContext = 0;
// The page key a BMI window's drag started from ("" when none armed).
inline QString DragSourcePage;

// The nine page keys and tabs, by number 1..9.
inline constexpr int kBmiPageCount = 9;
QString BmiPageKey(int page);
// 1..9; 0 for an unknown key.
int BmiPageNumber(const QString &key);
// "&n  " and the caption, and the tooltip of tab n.
QString BmiTabCaption(int page);
QString BmiTabToolTip(int page);

// ---- Placement -------------------------------------------------------------------------

struct TwipsRect {
    int left = 0, top = 0, width = 0, height = 0;
    friend bool operator==(const TwipsRect &, const TwipsRect &) = default;
};
// Where the n-th open window goes in a client area of sw x sh twips, the
// first one sitting at (baseLeft, baseTop): the first fills the area less
// 120 twips each way; each further one sits 1000 twips more to the right
// and is that much narrower; when that leaves no width (or no height) the
// window is 5000 x 8000, 350 twips per window to the right.
TwipsRect BmiWindowPlacement(int n, int sw, int sh, int baseLeft, int baseTop);

// ---- Listing -------------------------------------------------------------------------------

struct PageHeaders {
    QString name, unit, value;
};
PageHeaders HeadersForPage(const QString &pageKey);

// A variable is listed when 0 <= read level <= access level, or, while
// hidden variables are shown, when its read level is 3.
bool VariableListed(const clsBMIvar &var, int accessLevel, bool showHidden);
// The small icon of a listed variable's row ("WRITABLE", "CHIAVEOK",
// "LAPTOPOK" or "" for none).
QString RowIconKey(const clsBMIvar &var, int accessLevel, const QString &pageKey);

struct PageRow {
    QString text;        // "i - name", or the bare name on ERRORSTACK
    QString unit;        // the unit, or one blank when it is empty
    QString unitToolTip; // the unit as it is
    QString toolTip;     // the variable's tooltip
    QString tag;         // "H" and the handle in four digits
    QString icon;        // RowIconKey
};
// The rows of a page listed from `list` in list order.
std::vector<PageRow> ListPageRows(const BmiVarList &list, const QString &pageKey, int accessLevel, bool showHidden);

// ---- Values -------------------------------------------------------------------------------

// "RAW v" and ", p" for each part, in plain decimal.
QString RawToolTip(Fixed4 raw, const std::vector<Fixed4> &parts);
// Plain decimal text of a raw value (no thousands separator, "." decimals).
QString RawText(Fixed4 raw);
// The texts shown in red and bold.
bool IsFaultText(const QString &text);

// ---- Refresh -------------------------------------------------------------------------------

// Whole seconds of a millisecond count of the program clock, a half to the
// even neighbour.
std::int64_t WholeSeconds(std::int64_t ms);
// The refresh reads again when more than 10 whole seconds passed since the
// last pass began.
inline bool RefreshDue(std::int64_t nowSeconds, std::int64_t lastReadStart) { return nowSeconds - lastReadStart > 10; }

// ---- Gateway batches -----------------------------------------------------------------------

// The most requests one batch of a page read holds.
inline constexpr int kPageBatchSize = 30;

// The message of a failure that ends a gateway read: "Error: ", the
// description and "The procedure will be terminated!" on three lines.
void ShowProcedureError(const QString &what);

} // namespace tarvo
