/*
 * Stores one record per present BMI into the service or battery-data database, and packs both
 * databases into their archives at exit. A store command first checks CommBusy and asks for the
 * vehicle data. It then reads the key from the secrets file, finds the three files in the
 * acquisition folder and readies the live file from its archive. Next it opens or creates the
 * database and writes each slot's record through a writer chosen by database and adapter.
 * CommBusy, the wait window and the enabled state of the main window are shared with the rest of
 * the program and are set for the length of a store.
 */
#include "storage/dbstore.h"

#include "core/eventlog.h"
#include "core/globals.h"
#include "core/ini.h"
#include "core/numtext.h"
#include "core/secrets.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "bmi/bmiidentity.h"
#include "storage/dbarchive.h"
#include "storage/dbengine.h"
#include "storage/dbschemas.h"
#include "storage/dbwriters.h"
#include "storage/frmldmdatacustomer.h"
#include "ui/dialogs/frmattesa.h"
#include "ui/main/bmitree.h"
#include "ui/main/frmmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QSysInfo>

#include <optional>

namespace tarvo {

namespace {

// Slots 0 to 16: slot 0 is the one BMI of a single-BMI system, slot n BMI n.
constexpr int kLastSlot = 16;
// The bar of a command: 50 after the files, then 50/17 per slot.
constexpr double kBarAfterFiles = 50;
// The bar starts at 50 and each of the 17 slot calls adds 3.125. It reaches 100 after the
// sixteenth call; the seventeenth would give 103.125, which setBar clamps to 100.
constexpr double kBarPerSlot = 3.125;
// A pause taken after the windows are set and before any file is touched.
constexpr int kPauseBeforeStoreMs = 100;

// Only runCommand uses this to pick the Multi writers; StoreScannedBatteries always uses
// WriteTabellaDatabase.
bool gatewayAdapter() { return CanHardwareType == 102 || CanHardwareType == 103; }

QString displayName(const QString &path) { return QDir::toNativeSeparators(path); }

// Clears CommBusy however a store ends.
struct BusyGuard {
    // Made after the caller's CommBusy test, so a command started while a store is running returns
    // Busy.
    BusyGuard() { CommBusy = true; }
    ~BusyGuard() { CommBusy = false; }
};

// The key of a database from the secrets file; empty (with the reason) when
// it cannot be had.
std::optional<QByteArray> databaseKey(BatteryDb which, QString &problem)
{
    const QString key = which == BatteryDb::Service ? QStringLiteral("ServiceDatabasePassword")
                                                    : QStringLiteral("BatteryDataPassword");
    const std::optional<QString> secret = ReadSecret(QStringLiteral("Database"), key);
    // An empty secret counts as missing, the same as an absent one.
    if (secret && !secret->isEmpty())
        return secret->toUtf8();
    // When the secrets file has its own problem, that text goes on a separate line after the main
    // message.
    const QString fileProblem = SecretsFileProblem();
    problem = QStringLiteral("The password of the database %1 ([Database] %2) is missing from %3.")
                  .arg(FileNamesOf(which).database, key, displayName(SecretsFilePath()));
    if (!fileProblem.isEmpty())
        problem += QLatin1Char('\n') + fileProblem;
    return std::nullopt;
}

// Full paths of the live file, its zip archive and the scratch file handed to CompactInPlace.
struct DbPaths {
    QString db;
    QString archive;
    QString copy;
};

// The three files of a database; false with the message text when a name
// has two spellings.
bool resolvePaths(BatteryDb which, DbPaths &paths, QString &problem)
{
    const DbFileNames names = FileNamesOf(which);
    const QString folder = AcqRootDir();
    // Every name is looked up before the function fails, so the message lists all conflicts joined
    // by "; ", not only the first. Nothing is renamed or removed.
    QStringList conflicts;
    QString conflict;
    paths.db = FindDbFile(folder, names.database, conflict);
    if (!conflict.isEmpty())
        conflicts << conflict;
    paths.archive = FindDbFile(folder, names.archive, conflict);
    if (!conflict.isEmpty())
        conflicts << conflict;
    paths.copy = FindDbFile(folder, names.copy, conflict);
    if (!conflict.isEmpty())
        conflicts << conflict;
    if (conflicts.isEmpty())
        return true;
    problem = QStringLiteral("Two files stand for one file of the database %1: %2. Both were left as they are.")
                  .arg(names.database, conflicts.join(QStringLiteral("; ")));
    return false;
}

bool isFile(const QString &path) { return QFileInfo(path).isFile(); }

// Archives a database file and deletes it once the archive is checked.
// `second`: try once more when no archive exists after the first call.
bool archiveAndDrop(const DbPaths &p, bool second, const std::function<void()> &afterFirst = {})
{
    // ZipDbFile answers 0 on success. afterFirst runs after the first attempt whatever that
    // attempt returned, so progress still moves on a failure.
    int result = ZipDbFile(p.archive, p.db);
    if (afterFirst)
        afterFirst();
    // The retry happens only when asked for, and only when the first call failed and left no
    // archive at all.
    if (second && result != 0 && !isFile(p.archive))
        result = ZipDbFile(p.archive, p.db);
    // The live file is removed only once the archive is found to hold it. A failed removal also
    // returns false, leaving the archive beside the file.
    if (result == 0 && ArchiveHoldsFile(p.archive, p.db))
        return QFile::remove(p.db);
    return false;
}

struct FileSteps {
    bool packLoneFile = false;        // a file without archive: compact, archive, delete
    // Removes the zip once its contents are restored and open with the key.
    bool dropArchiveAfterRestore = false;
};

// Makes the database file available. False when nothing may be stored (the
// message was shown). A compaction that failed is named in `compaction` (the
// file stays as it was and is stored into).
bool prepareFiles(const DbPaths &p, const QByteArray &key, FileSteps steps, QString &compaction)
{
    compaction.clear();
    // With packLoneFile set, a live file that has no archive is compacted, zipped and deleted.
    // When all of that works, the test below then finds only the archive and restores it, so the
    // store writes into the compacted copy. A failed compaction skips archiving and the file is
    // used as it is.
    if (steps.packLoneFile && isFile(p.db) && !isFile(p.archive)) {
        const DbError e = CompactInPlace(p.db, p.copy, key);
        if (e.failed()) {
            compaction = QStringLiteral("The database %1 could not be compacted: %2").arg(displayName(p.db), e.text);
            LogUserEvent(QStringLiteral("Database %1 not compacted: %2").arg(QFileInfo(p.db).fileName(), e.text));
        } else if (!archiveAndDrop(p, false))
            LogUserEvent(QStringLiteral("Database %1 not archived").arg(QFileInfo(p.db).fileName()));
    }
    // When both files exist, nothing here runs: the live file is used and the archive stays. When
    // neither exists, the answer is true and openOrCreate makes a new file.
    if (isFile(p.archive) && !isFile(p.db)) {
        const int restored = UnzipDbFile(p.archive, p.db);
        // A restored file counts only if it exists and opens with this key. UnzipDbFile answers 0
        // on success.
        if (isFile(p.db) && DatabaseOpensWithKey(p.db, key)) {
            // The archive goes only once the restored file is on the disk
            // under its name.
            if (steps.dropArchiveAfterRestore && restored == 0)
                QFile::remove(p.archive);
            return true;
        }
        // The archive holds the only good copy: whatever came out goes
        // (and only that: a link the restore refused stays).
        if (restored == 0)
            QFile::remove(p.db);
        MsgBox(QStringLiteral("The database could not be restored from its archive %1: nothing was stored.")
                   .arg(displayName(p.archive)),
               MsgIcon::Warning, MsgButtons::Ok);
        return false;
    }
    return true;
}

// Opens the database or creates it when the file is missing.
std::unique_ptr<DbDatabase> openOrCreate(const QString &path, const QByteArray &key, DbError &error)
{
    // Only a missing file leads to Create. Any other open error comes back in error, with a null
    // result.
    std::unique_ptr<DbDatabase> db = DbDatabase::Open(path, key, error);
    if (!db && error.number == kDbErrNoFile)
        db = DbDatabase::Create(path, key, error);
    return db;
}

using Writer = void (*)(DbRecord &, std::int16_t);

// One record per present battery; the tags of those that got none.
QStringList storeSlots(DbDatabase &db, BatteryDb which, std::uint32_t mask, Writer writer,
                       const std::function<void()> &slotDone)
{
    QStringList notStored;
    // The date is read once, so every record of one store carries the same Date_ACQ.
    const QDate today = ClockSeam().now().date();
    for (int k = 0; k <= kLastSlot; ++k) {
        // Bit k of mask selects slot k, so mask 5 (binary 101) stores slots 0 and 2. A set bit
        // whose slot has no tag is skipped like a clear bit and is not listed as not stored.
        const QString tag = (mask >> k & 1u) ? BatteryTag(std::int16_t(k)) : QString();
        if (!tag.isEmpty()) {
            bool stored = false;
            const QString problem = TableNameProblem(tag);
            if (!problem.isEmpty()) {
                MsgBox(QStringLiteral("Errore non contemplato : ") + problem, MsgIcon::Error, MsgButtons::Ok);
            } else {
                bool table = true;
                // A table is created only when the probe reports it missing. Any other probe
                // result goes on to NewRecord, and a failure there marks the tag as not stored.
                if (db.ProbeTable(tag).number == kDbErrNoTable)
                    table = which == BatteryDb::Service ? creaTabellaDatabase(db, tag) : creaTabella(db, tag);
                DbError error;
                std::optional<DbRecord> record = table ? db.NewRecord(tag, error) : std::nullopt;
                if (record) {
                    record->SetDate(QStringLiteral("Date_ACQ"), today);
                    // Only the battery-data table has a Selection column.
                    if (which == BatteryDb::BatteryData)
                        record->SetField(QStringLiteral("Selection"), QStringLiteral("MANUAL"));
                    writer(*record, std::int16_t(k));
                    stored = !record->Save().failed();
                }
            }
            if (!stored)
                notStored << tag;
        }
        // Called for all 17 slots, present or not, so the bar moves by the same step each time.
        if (slotDone)
            slotDone();
    }
    return notStored;
}

// The wait window, pointer and main window of a command.
void beginCommandUi()
{
    frmAttesa &wait = WaitForm();
    wait.show();
    wait.Refresh();
    wait.lblDoing->setText(QStringLiteral("Saving data ..."));
    wait.lblDoing->repaint();
    wait.progbarDoing->setRange(0, 100);
    // The bar shows 10 until the files are ready, then jumps to 50.
    wait.progbarDoing->setValue(10);
    SetHourglass();
    // The main window stays disabled until endCommandUi, so its menus cannot start another store.
    if (MainFormLoaded())
        MainForm().setEnabled(false);
    SetHourglass();
    WaitMs(kPauseBeforeStoreMs);
}

void endCommandUi()
{
    CommBusy = false;
    UnloadWaitForm();
    SetDefaultPointer();
    if (MainFormLoaded()) {
        frmMain &main = MainForm();
        main.setEnabled(true);
        main.activateWindow();
        main.setFocus();
    }
}

void setBar(double value)
{
    if (WaitFormLoaded())
        WaitForm().SetProgress(int(std::min(value, 100.0)));
}

// Asks the vehicle data for a caller and copies them. False when the dialog
// was closed without its Ok, which only a termination request does: the
// store then ends before it writes anything.
bool askVehicleData(const QString &caller)
{
    // Set before the dialog is built, so the dialog can tell which command opened it.
    CustomerDataCaller = caller;
    frmLDMdataCustomer dialog(MainFormLoaded() ? &MainForm() : nullptr);
    if (dialog.ShowModal() != QDialog::Accepted) {
        LogUserEvent(QStringLiteral("Vehicle data dialog closed without Ok: nothing was stored"));
        return false;
    }
    TakeVehicleData(dialog, true);
    return true;
}

StoreResult cancelled() { return {StoreResult::Kind::Cancelled, {}, 0, {}}; }

// The end message of a store; `compaction` names a compaction that failed.
void showStoreEnd(const StoreResult &result, const QString &compaction)
{
    // A failed compaction is added on its own line and turns the success box into a warning. Kinds
    // other than Stored and Partly show nothing here.
    const QString after = compaction.isEmpty() ? QString() : QLatin1Char('\n') + compaction;
    if (result.kind == StoreResult::Kind::Stored)
        MsgBox(QStringLiteral("Data successfully stored!") + after,
               compaction.isEmpty() ? MsgIcon::Information : MsgIcon::Warning, MsgButtons::Ok);
    else if (result.kind == StoreResult::Kind::Partly)
        MsgBox(QStringLiteral("The data of these batteries were not stored: ") +
                   result.notStored.join(QStringLiteral(", ")) + after,
               MsgIcon::Warning, MsgButtons::Ok);
}

StoreResult notStored(const QString &message)
{
    MsgBox(message, MsgIcon::Warning, MsgButtons::Ok);
    return {StoreResult::Kind::NotStored, {}, 0, {}};
}

// A database that cannot be opened (damaged, another key, no room or no
// right to write): the box and the user-event log name the file and the
// engine's error; nothing is stored, the file is left as it is and the
// program goes on.
StoreResult openFailed(const QString &path, const DbError &error)
{
    // The box shows the engine's number and text first and the file after them. The same pair is
    // returned in the result.
    const QString engine = QStringLiteral("Errore : ") + QString::number(error.number) + QLatin1Char(' ') + error.text;
    MsgBox(engine + QLatin1Char('\n') +
               QStringLiteral("The database %1 could not be opened: nothing was stored.").arg(displayName(path)),
           MsgIcon::Error, MsgButtons::Ok);
    LogUserEvent(QStringLiteral("Database %1 not opened (%2 %3): nothing stored")
                     .arg(displayName(path), QString::number(error.number), error.text));
    return {StoreResult::Kind::NotStored, {}, error.number, error.text};
}

// The common course of the two commands after their dialog.
StoreResult runCommand(BatteryDb which)
{
    BusyGuard busy;
    // The dialog comes before any window change or file access, so closing it leaves everything
    // untouched.
    if (!askVehicleData(which == BatteryDb::Service ? QStringLiteral("STORE_DATABASE")
                                                     : QStringLiteral("STORE_BATTERY_DATA")))
        return cancelled();
    beginCommandUi();

    StoreResult result;
    QString problem;
    DbPaths paths;
    // When the key is missing, resolvePaths is not called and problem holds only the key message.
    const std::optional<QByteArray> key = databaseKey(which, problem);
    if (!key || !resolvePaths(which, paths, problem)) {
        endCommandUi();
        return notStored(problem + QStringLiteral("\nNothing was stored."));
    }
    FileSteps steps;
    // The service database keeps a lone file as it is and keeps its archive after a restore. The
    // battery-data database takes both steps.
    steps.packLoneFile = which == BatteryDb::BatteryData;
    steps.dropArchiveAfterRestore = which == BatteryDb::BatteryData;
    QString compaction;
    if (!prepareFiles(paths, *key, steps, compaction)) {
        endCommandUi();
        // prepareFiles has already shown its box, so this result carries no message.
        return {StoreResult::Kind::NotStored, {}, 0, {}};
    }
    setBar(kBarAfterFiles);

    DbError error;
    std::unique_ptr<DbDatabase> db = openOrCreate(paths.db, *key, error);
    if (!db) {
        endCommandUi();
        // Only the battery-data database gets the in-use message. The service database shows the
        // engine error through openFailed.
        if (which == BatteryDb::BatteryData && error.number == kDbErrInUse)
            return notStored(QStringLiteral("The database %1 is in use by another program: nothing was stored.")
                                 .arg(displayName(paths.db)));
        return openFailed(paths.db, error);
    }

    const bool batched = gatewayAdapter();
    const Writer writer = which == BatteryDb::Service ? (batched ? WriteTabellaDatabaseMulti : WriteTabellaDatabase)
                                                      : (batched ? WriteTabellaMulti : WriteTabella);
    double bar = kBarAfterFiles;
    result.notStored = storeSlots(*db, which, PresentBmiMask, writer, [&bar] { setBar(bar += kBarPerSlot); });
    // A failed close is only logged, because the records were saved one by one and still count as
    // stored.
    const DbError closed = db->Close();
    endCommandUi();
    if (closed.failed())
        LogUserEvent(QStringLiteral("Database %1 not closed cleanly: %2").arg(QFileInfo(paths.db).fileName(), closed.text));
    result.kind = result.notStored.isEmpty() ? StoreResult::Kind::Stored : StoreResult::Kind::Partly;
    showStoreEnd(result, compaction);
    return result;
}

} // namespace

DbFileNames FileNamesOf(BatteryDb which)
{
    // Each set of names is the database, its archive and the scratch copy, in that order.
    if (which == BatteryDb::Service)
        return {QStringLiteral("TarvoDatabase_V20.MDB"), QStringLiteral("TarvoDatabase_V20.zip"),
                QStringLiteral("TarvoDatabase1_Bdd.MDB")};
    return {QStringLiteral("BatteryData.MDB"), QStringLiteral("BatteryData.zip"), QStringLiteral("BatteryData1.MDB")};
}

QString FindDbFile(const QString &folder, const QString &name, QString &conflict)
{
    conflict.clear();
    QDir dir(folder);
    QStringList matches;
    // Directories, hidden entries and system entries are listed too, so a folder with the name
    // counts as a match and later fails isFile.
    for (const QString &entry : dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden |
                                              QDir::System))
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            matches << entry;
    // Two or more spellings, such as BatteryData.MDB and batterydata.mdb on a case-sensitive disk,
    // give an empty path. The conflict then holds their sorted full names joined by " and ".
    if (matches.size() > 1) {
        matches.sort();
        QStringList shown;
        for (const QString &m : matches)
            shown << displayName(dir.filePath(m));
        conflict = shown.join(QStringLiteral(" and "));
        return QString();
    }
    // One match gives its spelling on disk. No match gives the expected name in the folder, which
    // may not exist yet.
    return dir.filePath(matches.isEmpty() ? name : matches.front());
}

StoreResult mnSaveBatteryData_Click()
{
    // A busy program gets Busy back at once, with no message.
    if (CommBusy)
        return {StoreResult::Kind::Busy, {}, 0, {}};
    SetDefaultPointer();
    return runCommand(BatteryDb::BatteryData);
}

StoreResult mnSaveDatabaseData_Click()
{
    if (CommBusy)
        return {StoreResult::Kind::Busy, {}, 0, {}};
    SetDefaultPointer();
    // When the BMI software is old, this command stores nothing with either answer. No also calls
    // RunExitHook, and both answers return Declined.
    if (OldBmiSoftware) {
        const MsgAnswer answer = MsgBox(
            QStringLiteral("Warning: you are using a new version of TARVOmonitor with an old version of BMI software.") +
                QStringLiteral("\r\n") + QStringLiteral("Some functions could not work proprerly. Do you want to continue?"),
            MsgIcon::Question, MsgButtons::YesNo);
        if (answer == MsgAnswer::No)
            RunExitHook();
        return {StoreResult::Kind::Declined, {}, 0, {}};
    }
    return runCommand(BatteryDb::Service);
}

// Stores the slots of mask into the service database with the single-record writer and without the
// wait window. It shows a message only on a problem, a partial store or a failed compaction.
StoreResult StoreScannedBatteries(std::uint32_t mask)
{
    if (CommBusy)
        return {StoreResult::Kind::Busy, {}, 0, {}};
    BusyGuard busy;
    SetDefaultPointer();
    if (!askVehicleData(QStringLiteral("STORE_DATABASE")))
        return cancelled();
    SetHourglass();
    if (MainFormLoaded())
        MainForm().setEnabled(false);
    WaitMs(kPauseBeforeStoreMs);

    // The host name up to its first dot, so "pc1.lab.local" gives "pc1". The name and the Last
    // Connection date are written before any file is touched, so they stay even when the store
    // then fails.
    ComputerName = QSysInfo::machineHostName().section(QLatin1Char('.'), 0, 0);
    WriteIniString(QStringLiteral("Last Connection"), QStringLiteral("Date"),
                   ShortDateText(ClockSeam().now().date()), IniFilePath());

    QString problem;
    DbPaths paths;
    const std::optional<QByteArray> key = databaseKey(BatteryDb::Service, problem);
    if (!key || !resolvePaths(BatteryDb::Service, paths, problem))
        return notStored(problem + QStringLiteral("\nThe scanned batteries were not stored."));
    FileSteps steps;
    // Both file steps are on here, unlike runCommand for the same database.
    steps.packLoneFile = true;
    steps.dropArchiveAfterRestore = true;
    QString compaction;
    if (!prepareFiles(paths, *key, steps, compaction))
        return {StoreResult::Kind::NotStored, {}, 0, {}};

    DbError error;
    std::unique_ptr<DbDatabase> db = openOrCreate(paths.db, *key, error);
    if (!db)
        return openFailed(paths.db, error);
    StoreResult result;
    result.notStored = storeSlots(*db, BatteryDb::Service, mask, WriteTabellaDatabase, {});
    db->Close();
    result.kind = result.notStored.isEmpty() ? StoreResult::Kind::Stored : StoreResult::Kind::Partly;
    // A store that went well says nothing here, unless the file could not
    // be compacted.
    if (result.kind == StoreResult::Kind::Partly || !compaction.isEmpty())
        showStoreEnd(result, compaction);
    return result;
}

void PackDatabasesAtExit(const std::function<void(int)> &progress)
{
    // Callers may pass an empty function, in which case report does nothing.
    const auto report = [&progress](int value) {
        if (progress)
            progress(value);
    };
    QStringList leftAsTheyAre;
    struct Marks {
        BatteryDb which;
        int compacted;
        int zipped;
        int done;
    };
    // Progress marks per database: the service database reports 10, 20 and 40, and battery data
    // reports 50, 70 and 70. A database without a live file is skipped with no report.
    for (const Marks m : {Marks{BatteryDb::Service, 10, 20, 40}, Marks{BatteryDb::BatteryData, 50, 70, 70}}) {
        const QString name = FileNamesOf(m.which).database;
        QString problem;
        DbPaths paths;
        if (!resolvePaths(m.which, paths, problem)) {
            LogUserEvent(problem);
            leftAsTheyAre << name;
            continue;
        }
        if (!isFile(paths.db))
            continue;
        // The key is read only when there is a live file to pack.
        const std::optional<QByteArray> key = databaseKey(m.which, problem);
        if (!key) {
            LogUserEvent(problem);
            leftAsTheyAre << name;
            continue;
        }
        const DbError e = CompactInPlace(paths.db, paths.copy, *key);
        if (e.failed()) {
            LogUserEvent(QStringLiteral("Database %1 left as it is at exit: not compacted (%2)").arg(name, e.text));
            leftAsTheyAre << name;
            continue;
        }
        report(m.compacted);
        // Archiving retries once if no archive was made. The zipped mark is reported after the
        // first attempt, and done is reported even when archiving failed.
        if (!archiveAndDrop(paths, true, [&] { report(m.zipped); })) {
            LogUserEvent(QStringLiteral("Database %1 left as it is at exit: not archived").arg(name));
            leftAsTheyAre << name;
        }
        report(m.done);
    }
    // One box lists every database left unarchived after both have been tried.
    if (!leftAsTheyAre.isEmpty())
        MsgBox(QStringLiteral("These battery databases were left unarchived in %1: %2")
                   .arg(displayName(AcqRootDir()), leftAsTheyAre.join(QStringLiteral(", "))),
               MsgIcon::Warning, MsgButtons::Ok);
}

} // namespace tarvo
