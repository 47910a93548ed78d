#pragma once
// The values lists of the all-BMIs and acquisition windows: save a list's
// rows into a values-list file (.tvd), load such a file into a list, load it
// again after a rescan, clear a list, remove its selected rows and select
// all its rows. They act on the active list window (listwindow.h) and
// exchange nothing with the BMIs. Also the file dialog of the list and
// recipe files.

#include <QString>

#include <optional>

namespace tarvo {

class frmMain;
class ListWindowCommands;

// Load list: the open dialog, then the file into the active list window.
void LoadValuesList();
// Save list: the active list window's rows into a file.
void SaveValuesList();
// Clear list: no rows, no file name.
void ClearValuesList();
// Remove selected values; afterwards the first remaining row is selected.
void RemoveSelectedValues();
// Select all values of one window (the menus name the window).
void SelectAllValues(ListWindowCommands &window);
// After a rescan has shown the active list window again: its values-list file
// loaded again (nothing for a recipe or no file).
void ReloadValuesList();

// Installs the handlers of the list commands: the All BMIs and Data
// acquisition menus' items and the toolbar's LoadValuesList, SaveValuesList,
// ClearValuesList and RemoveSelectedValues.
void InstallListCommands(frmMain &main);

// ---- File dialogs ------------------------------------------------------------------

enum class ListFileKind { ValuesList, Recipe };
// The file dialog of values-list and recipe files: starts in the program
// folder (recipes with the name "RECEIPE"), filters on the kind's extension
// and appends it to a name typed without one; an open dialog accepts only an
// existing file, a save dialog asks before replacing one. The chosen path,
// or nothing when cancelled.
std::optional<QString> ChooseListFile(ListFileKind kind, bool save, const QString &title);

} // namespace tarvo
