#include "app/exportcommand.h"

#include "app/tablecommands.h"

#include "storage/batteryexport.h"
#include "ui/main/frmmain.h"

namespace tarvo {

void RunBatteryDataExport()
{
    const ExportOutcome outcome = mnSaveAllBatteryData_Click(TreeRootNodeKeys());
    // The run disabled the main window and enabled it again at its end; the
    // user goes on in it.
    if (outcome != ExportOutcome::Busy && MainFormLoaded()) {
        frmMain &main = MainForm();
        main.activateWindow();
        main.setFocus();
    }
}

void InstallExportCommand(frmMain &main)
{
    main.SetCommandHandler(QStringLiteral("mnSaveAllBatteryData_Click"), [] { RunBatteryDataExport(); });
}

} // namespace tarvo
