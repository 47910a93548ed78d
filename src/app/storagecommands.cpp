#include "app/storagecommands.h"

#include "app/storageport.h"
#include "storage/dbstore.h"
#include "ui/main/frmmain.h"

namespace tarvo {

namespace {

class BatteryStorage : public StoragePort {
public:
    bool Available() const override { return true; }
    StoreOutcome StoreScannedBatteries(std::uint32_t presentMask) override
    {
        const StoreResult result = tarvo::StoreScannedBatteries(presentMask);
        StoreOutcome outcome;
        if (result.kind == StoreResult::Kind::NotStored || result.kind == StoreResult::Kind::Busy)
            outcome.kind = StoreOutcome::Kind::NotStored;
        return outcome;
    }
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
