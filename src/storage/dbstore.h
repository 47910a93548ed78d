#pragma once
// The stores into the two battery databases in the acquisition root and their
// files: the two store commands of the main window, the automatic store after
// the start-up scan and the packing at shut-down.
//
// Files (looked up without regard to letter case; new files take the ".MDB"
// spelling): "TarvoDatabase_V20.MDB" with "TarvoDatabase_V20.zip" and the
// compaction copy "TarvoDatabase1_Bdd.MDB"; "BatteryData.MDB" with
// "BatteryData.zip" and "BatteryData1.MDB". Between runs a database lies in
// its archive. Rules every path keeps:
// - a lone database file is compacted into the copy, which is checked and
//   then renamed over it; on failure only the copy goes, and the store's end
//   message names the file that was not compacted;
// - a database file is deleted only after its archive was reopened and holds
//   exactly its entry with the file's size and CRC-32;
// - when file and archive both exist, the file is the live copy and is used;
//   the archive stays until the shut-down archives the file into it;
// - an archive from which no database can be restored is left alone, and
//   nothing is created or stored beside it;
// - two spellings of one file: a message names both and neither is touched.
//
// The passwords come from the secrets file ([Database] BatteryDataPassword
// and ServiceDatabasePassword); without its password a database is neither
// stored into nor archived.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace tarvo {

enum class BatteryDb { Service, BatteryData };

// The canonical names of a database's files.
struct DbFileNames {
    QString database; // "TarvoDatabase_V20.MDB"
    QString archive;  // "TarvoDatabase_V20.zip"
    QString copy;     // "TarvoDatabase1_Bdd.MDB"
};
DbFileNames FileNamesOf(BatteryDb which);

// The file of that name in the folder, matched without regard to case: the
// existing spelling, or folder + name when there is none. When two spellings
// exist, `conflict` names both and the result is empty.
QString FindDbFile(const QString &folder, const QString &name, QString &conflict);

// How a store ended.
struct StoreResult {
    enum class Kind {
        Stored,       // every present battery got its record (or none was present)
        Partly,       // some batteries got no record (named in notStored)
        NotStored,    // nothing was stored; the reason was shown
        Busy,         // another exchange or store was running: nothing done
        Declined,     // the old-software question answered Yes
        Cancelled,    // the vehicle data dialog was closed without Ok (the
                      // program is ending): nothing stored or shown
    };
    Kind kind = Kind::Stored;
    QStringList notStored;
    // A database that could not be opened: the engine's error.
    int errorNumber = 0;
    QString errorText;
};

// The store commands (menu items mnSaveBatteryData and mnSaveDatabaseData,
// toolbar keys DBSERVICE and DBBATTERY). They show their own messages. A
// database that cannot be opened is named with the engine's error ("Errore :
// " with its number and text) in a box and the user-event log; nothing is
// stored, the file is left as it is and the program goes on. The
// service-database command asks first when old BMI software was found: No
// runs the main window's exit hook. A vehicle data dialog closed without Ok
// (by a termination request) ends a store before it touches a file.
StoreResult mnSaveBatteryData_Click();
StoreResult mnSaveDatabaseData_Click();

// The automatic store after the start-up scan into the service database:
// dialog, computer name, date of the last connection, files, one record per
// battery of `mask` (bits 0 to 16, as PresentBmiMask), with direct reads. A
// database that cannot be opened is reported as by the commands.
StoreResult StoreScannedBatteries(std::uint32_t mask);

// At shut-down: compacts and archives each database file that exists. A
// database not compacted or not verifiably archived stays as it is, with a
// user-event log line; one warning names them all. `progress` gets 0..100.
void PackDatabasesAtExit(const std::function<void(int)> &progress);

} // namespace tarvo
