#pragma once
// The one door through which start-up, the BMI tree and the shut-down reach
// the battery databases (TarvoDatabase_V20 and BatteryData, kept packed in
// the acquisition root between runs).
//
// The battery-data storage installs its implementation with SetStoragePort.
// Until it does, the port in force reports that storage is not available:
// the callers then skip their database steps and say so in the user-event
// log.

#include <cstdint>
#include <functional>
#include <memory>

namespace tarvo {

class StoragePort {
public:
    virtual ~StoragePort() = default;

    // False while the program has no battery databases.
    virtual bool Available() const = 0;

    // The automatic store of the scanned batteries: asks the customer and
    // vehicle data, writes the date of the last connection, unpacks the
    // service database and writes one record per battery of `presentMask`
    // (bit n for BMI number n; bit 0 in a single-BMI system) that has a
    // table name. Failures of single steps are skipped; a database that
    // cannot be opened is named to the user and left as it is. The program
    // goes on whatever the store's outcome.
    virtual void StoreScannedBatteries(std::uint32_t presentMask) = 0;

    // At shut-down: compacts and packs both databases that exist unpacked,
    // never losing a database file. `progress` takes values 0 to 100.
    virtual void PackDatabasesAtExit(const std::function<void(int)> &progress) = 0;
};

// The port in force; installing nullptr restores the one that reports
// "not available".
StoragePort &Storage();
void SetStoragePort(std::shared_ptr<StoragePort> port);

} // namespace tarvo
