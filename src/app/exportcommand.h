#pragma once
// The main window's command "mnSaveAllBatteryData_Click" (the toolbar's
// BATTERYDATA button, and the BMI window's page report after its two Yes
// answers): the spreadsheet export of every BMI node of the tree.

namespace tarvo {

class frmMain;

// Installs the command on the main window.
void InstallExportCommand(frmMain &main);
// Runs the export over the tree's top-level nodes, in tree order.
void RunBatteryDataExport();

} // namespace tarvo
