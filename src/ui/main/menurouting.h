#pragma once
// Where the main window's menu items and toolbar keys lead: the active BMI
// window (a child whose Tag is "BMI" and two digits), the all-BMIs window,
// the acquisition set-up window (listwindow.h), or a command of the frame.
// The commands of other windows and subsystems are reached by name through
// frmMain::RunCommand; those not built yet only leave a user-event line.
//
// Also the spreadsheet call for the last data file and the log viewers.

#include "ui/main/listwindow.h"

#include <QString>

#include <functional>
#include <optional>

namespace tarvo {

class BmiWindowPort;
class frmMain;

// Installs the routed menu commands into the frame's dispatch.
void InstallMenuRouting(frmMain &main);

// The active BMI window, or null when the active child is none.
BmiWindowPort *ActiveBmiWindow();

// ---- External programs ------------------------------------------------------------

// The file the spreadsheet program opens for `lastFile`: from `rootDir`
// (both ending in "/") when the name contains "ERRLIST_" or "LDM_" (case
// counts), else from `dataDir`; an empty folder means the program folder.
// Nothing for an empty name.
std::optional<QString> SpreadsheetFilePath(const QString &lastFile, const QString &rootDir, const QString &dataDir,
                                           const QString &programDir);

// The chooser of the spreadsheet program: the chosen path, or nothing when
// cancelled or not an executable file. Tests install their own; an empty
// function restores the file dialog.
void SetSpreadsheetChooser(std::function<std::optional<QString>()> chooser);
std::optional<QString> ChooseSpreadsheetProgram();

// mnAcqFile: the last data file in the spreadsheet program the user chose
// (ExcelAppPath), else with the desktop's program for its type; the program
// is asked for only when the desktop has none registered for that type. With
// no last file: the chosen program alone, else a message.
void mnAcqFile_Click();
// Opens a file with the desktop's program for its type (OpenDocument); when
// nothing opened it, an error names the file and why: no program was found,
// or the file is missing (`whenMissing` ends that message). A missing file is
// handed to the desktop only with `tryMissing`.
void OpenFileWithDesktop(const QString &path, const QString &whenMissing, bool tryMissing = false);
// Opens a log file of the program folder; an error names a file that
// cannot be opened.
void OpenLogFile(const QString &fileName);

} // namespace tarvo
