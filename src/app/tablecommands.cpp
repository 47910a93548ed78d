/*
 * Binds the BMI menu's readout commands on the main window to the table readouts. Each handler
 * reads the tree's root node keys when it fires, so nodes added after installation are included.
 */
#include "app/tablecommands.h"

#include "tables/datatables.h"
#include "tables/ocvtable1.h"
#include "tables/powermethod.h"
#include "ui/main/bmitree.h"
#include "ui/main/frmmain.h"

#include <QTreeWidget>

#include <functional>

namespace tarvo {

QStringList TreeRootNodeKeys()
{
    QStringList keys;
    // Without the loaded main window or its tree the list stays empty, and the readouts get no
    // keys.
    if (MainFormLoaded() && MainForm().treeBMI) {
        const QTreeWidget *tree = MainForm().treeBMI;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            keys << TreeNodeKey(tree->topLevelItem(i));
    }
    return keys;
}

void InstallTableCommands(frmMain &main)
{
    // The readout is copied into the handler and its ReadoutOutcome is discarded; `main` is used
    // only while installing.
    const auto on = [&main](const char *name, std::function<ReadoutOutcome(const QStringList &)> readout) {
        main.SetCommandHandler(QString::fromLatin1(name), [readout] { readout(TreeRootNodeKeys()); });
    };
    on("mnStorePwr", StorePowerMethodValues);
    on("mnClearAll3Curves", ClearAll3Curves);
    on("mnReadOcvTable1", ReadOcvTable1);
    on("mnReadOcvTable2", [](const QStringList &keys) { return ReadOcvTable(2, keys); });
    on("mnReadOcvTable3", [](const QStringList &keys) { return ReadOcvTable(3, keys); });
    for (int n = 1; n <= 3; ++n) {
        // This builds mnReadCurrentsVoltagesTable1 to 3, each passing its own n to
        // ReadCurrentsVoltagesTable.
        const QByteArray name = "mnReadCurrentsVoltagesTable" + QByteArray::number(n);
        on(name.constData(), [n](const QStringList &keys) { return ReadCurrentsVoltagesTable(n, keys); });
    }
}

} // namespace tarvo
