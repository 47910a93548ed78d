#pragma once
// The change of the BMIs' access level (the main window's "Set access level"
// item and its LEVEL button), interactive or unattended.

#include <QString>

namespace tarvo {

// -1: the interactive change through the access-level dialog; 0, 1 or 2: the
// unattended change to that level, chosen by the program (no password).
// Any other value changes nothing. The outcome shows in AccessLevel (which
// moves only when the BMIs grant a level), the status bar and the user-event
// log.
void NuovoLivelloAccesso(int level = -1);

// The BMI menu items a granted level opens while a BMI window showing the
// page `pageKey` is active.
struct BmiMenuState {
    bool resetFaults = false; // mnBMIresetFaults and RESET
    bool updateConst = false; // mnBMIupdateConst and FLASH
    bool pageFiles = false;   // mnBMIpageLoad, mnBMIpageSave, mnBMIpageSend
};
BmiMenuState BmiMenuStateFor(int level, const QString &pageKey);

// The all-BMIs menu items a granted level opens while the all-BMIs window is
// active.
struct AllBmisMenuState {
    bool resetFaults = false; // mnAllBMIresetFaults and RESET
    bool updateConst = false; // mnAllBMIupdateConst and FLASH
};
AllBmisMenuState AllBmisMenuStateFor(int level);

// Whether a typed password opens a level (1 or 2), checked against the hash
// of that level in the secrets file; the text is compared in upper case.
bool AccessPasswordMatches(int level, const QString &typed);

} // namespace tarvo
