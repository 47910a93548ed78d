#pragma once
// The life-data-memory report in the program: the menu item "Save lifedata
// memory (LDM)" and the toolbar button DBLDM run it (tables/ldmreport.h)
// with the BMI tree, the scan mask, the application-information dialog and
// the toolbar button that opens the last file.

namespace tarvo {

class frmMain;

void InstallLdmCommand(frmMain &main);

} // namespace tarvo
