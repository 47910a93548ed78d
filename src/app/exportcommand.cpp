#include "app/exportcommand.h"

#include "storage/batteryexport.h"
#include "ui/main/bmitree.h"
#include "ui/main/frmmain.h"

#include <QTreeWidget>

namespace tarvo {

void RunBatteryDataExport()
{
    QStringList keys;
    if (MainFormLoaded() && MainForm().treeBMI) {
        const QTreeWidget *tree = MainForm().treeBMI;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            keys << TreeNodeKey(tree->topLevelItem(i));
    }
    const ExportOutcome outcome = mnSaveAllBatteryData_Click(keys);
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
