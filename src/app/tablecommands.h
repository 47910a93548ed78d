#pragma once
// The readouts of the BMI menu in the program: "Store power meth. values"
// and the items of "OCV extrapolation" (clear the three curves, OCV table 1
// report, OCV tables 2 and 3, current/voltage tables 1 to 3). Each command
// calls the readout (tables/) with the root node keys of the BMI tree.

#include <QStringList>

namespace tarvo {

class frmMain;

// Installs the commands on the main window.
void InstallTableCommands(frmMain &main);
// The keys of the BMI tree's root nodes, in tree order (none without the
// main window); the spreadsheet export takes them too.
QStringList TreeRootNodeKeys();

} // namespace tarvo
