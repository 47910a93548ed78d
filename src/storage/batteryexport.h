#pragma once
// The spreadsheet export of every BMI's pages: one workbook per BMI node of
// the main window's tree, in the acquisition root, named
// "BattSN<battery serial>_BmiSN<BMI serial>_<n>_<yyyymmdd_HHmmss>.xlm". Each
// holds the nine page sheets, every variable read afresh from that BMI one at
// a time (also over the gateway), and "Vehicle info" with the software
// identification of every BMI the last scan found.
//
// The run keeps the link busy (CommBusy), so the BMI windows' refresh and the
// all-BMIs update stay off the bus; it shows the wait window, keeps the main
// window disabled and stops between BMIs while Esc is held. A failure (a
// workbook that cannot be created or written) ends the run: the open workbook
// gets its end tag, the windows are restored and a warning names the BMI and
// the workbook; the workbooks written before stay.
//
// The main window's command "mnSaveAllBatteryData_Click" runs it with the
// tree's top-level node keys (the program installs that command); the BMI
// window's page report runs the same command.

#include "model/varlist.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace tarvo {

class clsExcelXML;

// The texts of the multi-battery software that the "Vehicle info" sheet
// shows: the last value read of handles 713 and 763 (kept across runs).
inline QString MbsSwVersionText;
inline QString MbsSwDateText;

// The value cell of a variable that could not be read.
inline const QString kNotAvailableText = QStringLiteral("NotAvailable (acces denied or invalid handle or..)");

enum class ExportOutcome {
    Completed, // every BMI node exported
    Broken,    // stopped with Esc after a completed workbook
    Failed,    // a workbook could not be created or written (warning shown)
    Busy,      // another exchange with the BMIs was running; nothing done
};

// The whole export over the top-level node keys of the BMI tree, in tree
// order: keys "BMI01" to "BMI16" are BMI nodes, every other key is passed over.
ExportOutcome mnSaveAllBatteryData_Click(const QStringList &topLevelNodeKeys);

// The file name part of a text read from a BMI: every character other than
// 0-9, A-Z, a-z and "-" becomes "_".
QString SafeFileNamePart(const QString &text);
// The workbook path of BMI index 0..15 at a moment (inside the acquisition
// root); empty when the name would leave that folder.
QString WorkbookPath(std::int16_t bmiIndex, const QDateTime &when);

// One variable sheet: name, unit and value text of each variable of the list
// (with valuedOnly only the rows whose value text is neither empty nor the
// not-available text). False when the workbook failed.
bool WriteVarsSheet(std::int16_t bmiIndex, const BmiVarList &pageVars, const QString &sheetName,
                    clsExcelXML &workbook, bool valuedOnly);
// The "Last 20 Errors" sheet from the error-stack list: position label, error
// name and raising date. False when the workbook failed.
bool WriteLastErrorsSheet(std::int16_t bmiIndex, const BmiVarList &stackVars, const QString &sheetName,
                          clsExcelXML &workbook);

} // namespace tarvo
