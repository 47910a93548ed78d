#include "app/storageport.h"

namespace tarvo {

namespace {

// No battery databases in this build: nothing is stored or packed.
class NoStorage : public StoragePort {
public:
    bool Available() const override { return false; }
    void StoreScannedBatteries(std::uint32_t) override {}
    void PackDatabasesAtExit(const std::function<void(int)> &) override {}
};

std::shared_ptr<StoragePort> &slot()
{
    static std::shared_ptr<StoragePort> port;
    return port;
}

} // namespace

StoragePort &Storage()
{
    static NoStorage none;
    return slot() ? *slot() : none;
}

void SetStoragePort(std::shared_ptr<StoragePort> port) { slot() = std::move(port); }

} // namespace tarvo
