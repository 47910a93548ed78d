/*
 * Connects the battery-data storage to the program: a StoragePort whose calls forward to the
 * storage functions, and two main-window commands. InstallBatteryStoragePort replaces the port
 * that Storage() hands out, and InstallBatteryStorage binds the menu names to their click
 * handlers.
 */
#include "app/storagecommands.h"

#include "app/storageport.h"
#include "storage/dbstore.h"
#include "ui/main/frmmain.h"

namespace tarvo {

namespace {

class BatteryStorage : public StoragePort {
public:
    // It always reports available, so callers of Storage() run their database steps once this port
    // is installed.
    bool Available() const override { return true; }
    void StoreScannedBatteries(std::uint32_t presentMask) override { tarvo::StoreScannedBatteries(presentMask); }
    void PackDatabasesAtExit(const std::function<void(int)> &progress) override
    {
        tarvo::PackDatabasesAtExit(progress);
    }
};

} // namespace

void InstallBatteryStoragePort() { SetStoragePort(std::make_shared<BatteryStorage>()); }

void InstallBatteryStorage(frmMain &main)
{
    main.SetCommandHandler(QStringLiteral("mnSaveBatteryData"), [] { mnSaveBatteryData_Click(); });
    main.SetCommandHandler(QStringLiteral("mnSaveDatabaseData"), [] { mnSaveDatabaseData_Click(); });
}

} // namespace tarvo
