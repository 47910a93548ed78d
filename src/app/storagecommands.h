#pragma once
// The battery databases in the program: the storage port that start-up and
// the shut-down use, and the main window's two store commands
// (mnSaveBatteryData / DBSERVICE, mnSaveDatabaseData / DBBATTERY).

namespace tarvo {

class frmMain;

// Installs both; a database that cannot be opened ends the program through
// EndAfterDatabaseFailure.
void InstallBatteryStorage(frmMain &main);

} // namespace tarvo
