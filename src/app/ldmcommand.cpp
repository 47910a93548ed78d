/*
 * Connects the life-data-memory report to the main window. The mnSaveLDM handler fills an
 * LdmReportHost with the tree's top-level node keys, the mask of present BMIs and three callbacks,
 * then hands it to SaveLdm. The callbacks ask for the vehicle data through the customer dialog,
 * re-enable the CALLEXCEL toolbar button and run the exit hook.
 */
#include "app/ldmcommand.h"

#include "app/tablecommands.h"
#include "core/eventlog.h"
#include "storage/dbwriters.h"
#include "storage/frmldmdatacustomer.h"
#include "tables/ldmreport.h"
#include "ui/main/bmitree.h"
#include "ui/main/frmmain.h"

#include <QAction>

namespace tarvo {

namespace {

// Nothing when the dialog was closed without its Ok (a termination request).
std::optional<LdmVehicleData> askApplicationInfo()
{
    CustomerDataCaller = QStringLiteral("SAVE_LDM");
    frmLDMdataCustomer dialog(MainFormLoaded() ? &MainForm() : nullptr);
    if (dialog.ShowModal() != QDialog::Accepted) {
        LogUserEvent(QStringLiteral("Vehicle data dialog closed without Ok: no life-data-memory report"));
        return std::nullopt;
    }
    // The returned values are read from the globals after TakeVehicleData has run with the
    // accepted dialog, so these two steps must stay in this order.
    TakeVehicleData(dialog, false);
    return LdmVehicleData{VehicleAppType, VehicleId, VehicleKm, KmLabel};
}

void enableLastFileButton()
{
    if (MainFormLoaded())
        if (QAction *excel = MainForm().ToolButton(QStringLiteral("CALLEXCEL")))
            excel->setEnabled(true);
}

} // namespace

void InstallLdmCommand(frmMain &main)
{
    // The toolbar's DBLDM runs the menu item's command.
    main.SetCommandHandler(QStringLiteral("mnSaveLDM"), [] {
        // A fresh host is built on every run, so the keys and the mask are those current when the
        // command runs.
        LdmReportHost host;
        host.rootNodeKeys = TreeRootNodeKeys();
        host.presentMask = PresentBmiMask;
        host.askApplicationInfo = askApplicationInfo;
        host.enableLastFileButton = enableLastFileButton;
        host.endProgram = RunExitHook;
        SaveLdm(host);
    });
}

} // namespace tarvo
