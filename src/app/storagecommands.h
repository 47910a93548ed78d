#pragma once
// The battery databases in the program: the storage port that start-up and
// the shut-down use, and the main window's two store commands
// (mnSaveBatteryData / DBSERVICE, mnSaveDatabaseData / DBBATTERY).

namespace tarvo {

class frmMain;

// The store commands of the main window. A database that cannot be opened is
// named to the user and left as it is; the program goes on.
void InstallBatteryStorage(frmMain &main);
// The storage port of the program (main() installs it before start-up, so
// that tests of start-up keep the port they put in place).
void InstallBatteryStoragePort();

} // namespace tarvo
