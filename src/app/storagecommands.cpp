#include "app/storagecommands.h"

#include "app/shutdown.h"
#include "app/storageport.h"
#include "storage/dbstore.h"
#include "ui/main/frmmain.h"

namespace tarvo {

namespace {

void endOnOpenFailure(const StoreResult &result)
{
    if (result.kind == StoreResult::Kind::OpenFailed)
        EndAfterDatabaseFailure(result.errorNumber, result.errorText);
}

class BatteryStorage : public StoragePort {
public:
    bool Available() const override { return true; }
    StoreOutcome StoreScannedBatteries(std::uint32_t presentMask) override
    {
        const StoreResult result = tarvo::StoreScannedBatteries(presentMask);
        StoreOutcome outcome;
        if (result.kind == StoreResult::Kind::OpenFailed) {
            outcome.kind = StoreOutcome::Kind::DatabaseOpenFailed;
            outcome.errorNumber = result.errorNumber;
            outcome.errorText = result.errorText;
        }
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
    main.SetCommandHandler(QStringLiteral("mnSaveBatteryData"), [] { endOnOpenFailure(mnSaveBatteryData_Click()); });
    main.SetCommandHandler(QStringLiteral("mnSaveDatabaseData"), [] { endOnOpenFailure(mnSaveDatabaseData_Click()); });
}

} // namespace tarvo
