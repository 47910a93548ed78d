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
    mnSaveAllBatteryData_Click(keys);
}

void InstallExportCommand(frmMain &main)
{
    main.SetCommandHandler(QStringLiteral("mnSaveAllBatteryData_Click"), [] { RunBatteryDataExport(); });
}

} // namespace tarvo
