#pragma once
// The value edit of the BMI window: from Enter or a double click on a row to
// the written value in its cell. The checks that decide whether the row may
// be edited, the two bit-status dialogs, the service password lock for
// guarded variables, the value entry dialog, the write into the window's BMI
// or into every BMI node of the tree (with read-back, but for 351 and 378),
// and the follow-ups: a BMI's new number (351), the charger version (378),
// the BMI serial (350), the two-part capacity (403) and the state of charge
// (487) with its derived values.
//
// The window is reached through EditHost, so the edit runs and is tested
// without it. Every write names its target in the user-event log:
// "BMI <n> - write H<hhhh> = <raw> ok" or "... failed".

#include "core/fixed4.h"
#include "model/varlist.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class QWidget;

namespace tarvo {

// The selected row as the window shows it.
struct EditRow {
    QString tag;               // the variable key, "H" and four digits
    QString cellText;          // the value cell's text
    bool cellFilled = false;   // a read has filled the value cell
    bool cellBlack = true;     // the cell's colour is black (not a failed read, fault or pending file value)
};

// What the edit needs of its window and of the main window.
class EditHost {
public:
    virtual ~EditHost() = default;
    // The window's BMI number (1..16).
    virtual int BmiNumber() const = 0;
    // The key of the selected tab (REALTIME ... ERRORSTACK).
    virtual QString PageKey() const = 0;
    // The definition of a key in the selected page's list (nullptr: absent).
    virtual BmiVarPtr PageVar(const QString &key) const = 0;
    // The numbers of the tree's BMI nodes, in tree order.
    virtual std::vector<int> BmiNodeNumbers() const = 0;
    virtual QWidget *DialogParent() { return nullptr; }

    virtual void TimerOff() = 0;
    virtual void TimerOn() = 0;
    // False while an exchange runs; else locks the window for the write.
    virtual bool BeginExchange() = 0;
    virtual void EndExchange() = 0;
    // Keeps the selected row marked while the entry dialog is open.
    virtual void SetHideSelection(bool) {}
    // The edited row's value cell: its text (red and bold for "FAULT" and
    // "EMERGENCY"), tooltip, raw value and the raw values of further parts.
    virtual void SetEditedCell(const QString &text, const QString &tooltip, bool redBold, Fixed4 raw,
                               const std::vector<Fixed4> &parts) = 0;
    // The value cell of the row with that tag, when the list holds it.
    virtual void SetRowCell(const QString &tag, const QString &text, const QString &tooltip, Fixed4 raw) = 0;
    // Waits with the window's progress bar running up to ms.
    virtual void WaitWithProgressBar(int ms) = 0;
    // Re-reads the page (the two-part capacity was written).
    virtual void RefreshPage() = 0;
    virtual void FocusList() {}

    // The main window: resets a BMI (number, 0 in a single-BMI system; `sw`
    // the software version of the BMI that answers there, which picks the
    // reset frame), shows the system configuration in the status bar, and
    // rescans all 16 numbers once the edit's handler has returned (the
    // rescan closes this window).
    virtual void ResetBMIs(int number, bool addWait, std::uint8_t sw) = 0;
    virtual void ShowSysConf() = 0;
    virtual void RequestRescan() = 0;
};

// Handles that take part in the edit's rules.
bool NeverWrittenInAll(std::int32_t handle);
// True when the definition may be written at the access level.
bool WritableAtLevel(const clsBMIvar &var, std::int16_t level);
// The lock's context code for a guarded variable.
std::int16_t LockContextFor(std::int32_t handle);

// The edit of the selected row (nothing when `selected` is empty).
void EditSelectedValue(EditHost &host, const std::optional<EditRow> &selected);

// Writes one REALTIME variable into a BMI and shows the value in its row.
bool RefreshRowValue(EditHost &host, std::int16_t handle, std::int16_t index, std::uint8_t type, Fixed4 value);

} // namespace tarvo
