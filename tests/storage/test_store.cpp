// The stores and their files: each store (the two commands, the automatic
// store after the scan, the packing at exit) against each starting state of
// a database's files (file, archive, both, neither); record counts never
// fall and archives hold their one entry. Then the refusals: a database in
// use, a store already running, an archive that restores nothing, a missing
// password, two spellings of one file, a compaction that fails, a disk that
// fills, and the battery slots a store visits.

#include "core/eventlog.h"
#include "core/globals.h"
#include "core/ini.h"
#include "bmi/bmiidentity.h"
#include "dictionary/datapool.h"
#include "storage/dbarchive.h"
#include "storage/dbengine.h"
#include "storage/dbschemas.h"
#include "storage/dbstore.h"
#include "storage/dbwriters.h"
#include "storage/frmldmdatacustomer.h"
#include "storage_fixture.h"
#include "storage_support.h"
#include "ui/main/bmitree.h"
#include "ui/main/frmmain.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// Starting states of a database's files before a store. startName indexes its table by the enum's
// value, so the order here must match the order of those names.
enum class Start { File, Archive, Both, Neither };
// The four ways a store is started. The tests send the battery-data command to the battery-data
// database and every other run to the service database, and runName indexes its names by this
// order.
enum class StoreRun { BatteryCommand, ServiceCommand, AutomaticStore, ShutDown };

// Label used by SCOPED_TRACE. The enum's value is the array index, so Start::Both (value 2) gives
// "both".
const char *startName(Start s)
{
    static const char *n[] = {"file", "archive", "both", "neither"};
    return n[int(s)];
}
// Label used by SCOPED_TRACE, indexed the same way as startName: StoreRun::AutomaticStore (value
// 2) gives "automatic store".
const char *runName(StoreRun r)
{
    static const char *n[] = {"battery-data command", "service command", "automatic store", "shut-down"};
    return n[int(r)];
}

// Fixture shared by every test. Each test starts with a single-BMI system, one battery with an
// identity in slot 0, a fixed wall clock and scripted dialogs that fill and accept the
// vehicle-data form. TearDown undoes the globals and hooks that tests change, so an archiver or
// exit hook set in one test cannot reach the next.
class Store : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Puts the database passwords in place before each test.
        // MissingPasswordOrTwoSpellingsTouchNothing rewrites them without the battery-data one,
        // then calls this again to put them back.
        WriteDatabaseSecrets();
        InitDataPool();
        CanHardwareType = 3;
        MultiBmiSystem = false;
        // With the flag clear, no store is refused as busy. StoreWhileBusyReturnsAtOnce sets it by
        // hand to check that refusal.
        CommBusy = false;
        OldBmiSoftware = false;
        // Only bit 0 is set, the slot given an identity below. The stores' records then land in
        // the table named BatteryTag(0), which the row counts read.
        PresentBmiMask = 1;
        // Every slot is cleared first so that identities left from an earlier test never count as
        // present. Only slot 0 gets an identity.
        BatteryIdText.fill(QString());
        BatterySerial.fill(QString());
        BatteryIdText[0] = QStringLiteral("30X12008577");
        BatterySerial[0] = QStringLiteral("00513");
        // A fixed start time. Tests move it with nextSecond so that each store falls in a new
        // second. SameSecondAndHostileTagAreNamed shows that a second store in the same second is
        // stored only in part.
        clock->wallClock = QDateTime(QDate(2026, 3, 15), QTime(10, 0, 0));
        // Ok on the vehicle data dialog with a vehicle name.
        dialogs->onDialog = [this](QDialog &d) {
            // Any other dialog is rejected. Only the vehicle-data form is filled, counted and
            // confirmed.
            auto *form = dynamic_cast<frmLDMdataCustomer *>(&d);
            if (!form)
                return int(QDialog::Rejected);
            ++customerDialogs;
            form->txtVehicleID->setText(QStringLiteral("Van 7"));
            // The value handed back to the code that showed the dialog is whatever result the
            // form's Ok handler left on it.
            form->cmdOk_Click();
            return d.result();
        };
    }
    // Resets the globals and hooks that tests may change, then releases the data pool set up in
    // SetUp.
    void TearDown() override
    {
        PresentBmiMask = 0;
        BatteryIdText.fill(QString());
        BatterySerial.fill(QString());
        SetArchiverHooks({});
        SetExitHook(nullptr);
        ReleaseDataPool();
    }

    // Full path of a database's file, or of its archive, inside the acquisition folder, built from
    // FileNamesOf. For the two databases the archive names are the .zip names listed in
    // NextRunRestoresWhatTheShutDownPacked.
    static QString pathOf(BatteryDb which, bool archive)
    {
        const DbFileNames n = FileNamesOf(which);
        return AcqRootDir() + (archive ? n.archive : n.database);
    }
    // The service database uses kServiceKey. Any other value of BatteryDb uses kBatteryKey.
    static QByteArray keyOf(BatteryDb which) { return which == BatteryDb::Service ? kServiceKey : kBatteryKey; }

    // A database file with `records` records of the battery's table.
    static void makeDatabase(BatteryDb which, int records, int firstSecond = 0)
    {
        const QString path = pathOf(which, false);
        DbError e;
        // The file is opened when it exists, so a second call adds records to it, as prepare does
        // for Both. Otherwise it is created with the database's key.
        std::unique_ptr<DbDatabase> db = QFileInfo::exists(path) ? DbDatabase::Open(path, keyOf(which), e)
                                                                 : DbDatabase::Create(path, keyOf(which), e);
        // An ASSERT inside a void helper returns only from the helper. gtest records the failure,
        // but the calling test goes on.
        ASSERT_TRUE(db) << e.text.toStdString();
        const QString tag = BatteryTag(0);
        // The battery table is created only when the probe fails. Each database has its own
        // table-creation function.
        if (db->ProbeTable(tag).failed()) {
            ASSERT_TRUE(which == BatteryDb::Service ? creaTabellaDatabase(*db, tag) : creaTabella(*db, tag));
        }
        // Each record gets its own time of day, counted from firstSecond and padded to two digits.
        // With firstSecond 30 and two records the times are 09:00:30 and 09:00:31. The default 0
        // gives 09:00:00, so records added later never repeat the times of the file's first
        // record.
        for (int i = 0; i < records; ++i) {
            auto r = db->NewRecord(tag, e);
            r->SetDate(QStringLiteral("Date_ACQ"), QDate(2025, 1, 1));
            r->SetField(QStringLiteral("Time_ACQ"), QStringLiteral("09:00:%1").arg(firstSecond + i, 2, 10, QLatin1Char('0')));
            r->SetField(QStringLiteral("Batt_ID"), QStringLiteral("earlier"));
            ASSERT_FALSE(r->Save().failed());
        }
    }
    // Builds each starting state from one-record files. File leaves a file. Archive zips the file
    // and removes it. Both zips a one-record file and then adds a second record at 09:00:30, so
    // the file holds 2 records and the archive 1. Neither leaves nothing.
    static void prepare(BatteryDb which, Start start)
    {
        switch (start) {
        case Start::Neither:
            return;
        case Start::File:
            makeDatabase(which, 1);
            return;
        case Start::Archive:
        case Start::Both:
            makeDatabase(which, 1);
            // Archive path first, file second; a return of 0 is required before the state counts
            // as built.
            ASSERT_EQ(ZipDbFile(pathOf(which, true), pathOf(which, false)), 0);
            if (start == Start::Archive)
                ASSERT_TRUE(QFile::remove(pathOf(which, false)));
            else
                makeDatabase(which, 1, 30); // the file has moved on
            return;
        }
    }
    // Records of the battery's table in the archive (-1: none to read).
    int archivedRecords(BatteryDb which)
    {
        // The archive's single entry is extracted with unzip -p into a scratch file in the test
        // folder, and its rows are counted there. A file left from an earlier call is removed
        // first.
        const QString out = dir.file(QStringLiteral("fromArchive.MDB"));
        QFile::remove(out);
        QProcess p;
        p.setStandardOutputFile(out);
        // The entry is named by ArchiveEntryName of the database path. This is the same name that
        // expectSoundArchive requires to be the archive's only entry.
        p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), pathOf(which, true), ArchiveEntryName(pathOf(which, false))});
        p.waitForFinished(30000);
        // A failed extraction gives -1. This matches the "no archive" value of the expected table
        // in FilesAfterEachStoreFromEachStart.
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return -1;
        return ShellRowCount(out, keyOf(which), BatteryTag(0));
    }
    // The archive, when there is one, holds exactly its entry and tests good.
    void expectSoundArchive(BatteryDb which)
    {
        // Having no archive is not a failure here. Callers check whether the archive exists on
        // their own.
        if (!QFileInfo::exists(pathOf(which, true)))
            return;
        // zipinfo -1 prints one entry name per line. The list must be exactly the one entry for
        // the database file, with nothing left from an earlier archive.
        EXPECT_EQ(Lines(RunTool(QStringLiteral("zipinfo"), {QStringLiteral("-1"), pathOf(which, true)}).out),
                  QStringList{ArchiveEntryName(pathOf(which, false))});
        // unzip -tq tests the data of every entry. An exit code of 0 means all of it read back
        // sound.
        EXPECT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), pathOf(which, true)}).exitCode, 0);
    }
    // Moves the scripted clock forward by 2000 ms, so the next store lands in a later second than
    // the one before. SameSecondAndHostileTagAreNamed moves it back by 100 ms instead to stay in
    // the same second.
    void nextSecond() { clock->ms += 2000; }

    // Temporary folder of the test. archivedRecords and the link tests put their scratch files and
    // link targets in it.
    TempProgramDir dir;
    // Scripted clock. SetUp sets wallClock, and nextSecond and the tests shift ms.
    ScopedClock clock;
    ScopedDialogs dialogs;
    // Number of vehicle-data forms filled. StoreWhileBusyReturnsAtOnce and
    // OldSoftwareQuestionOfTheServiceCommand require that it stays 0 when a store is refused or
    // declined.
    int customerDialogs = 0;
};

// Runs each store against each starting state, sixteen rounds in all. Every round starts from an
// empty acquisition folder, and the files left behind and their row counts are compared with the
// expected table.
TEST_F(Store, FilesAfterEachStoreFromEachStart)
{
    // What should lie on disk after one round. A count of -1 means there is nothing to read.
    struct Expect {
        bool file;
        bool archive;
        int fileRecords;    // -1: no file
        int archiveRecords; // -1: no archive
    };
    // Starting records: file 1, archive 1, both: archive 1 and file 2.
    const auto expected = [](StoreRun run, Start start) -> Expect {
        // Packing at exit moves the file's content into the archive and removes the file. From
        // Both, the archive ends with the file's 2 records, not the old archive's 1. From Neither,
        // nothing is made.
        if (run == StoreRun::ShutDown) {
            switch (start) {
            case Start::File: return {false, true, -1, 1};
            case Start::Archive: return {false, true, -1, 1};
            case Start::Both: return {false, true, -1, 2};
            case Start::Neither: return {false, false, -1, -1};
            }
        }
        // Every store adds one record to the newest data. File goes from 1 to 2, Archive is
        // restored and goes from 1 to 2, Both goes from 2 to 3 in the file with the archive
        // untouched, and Neither gets a new file with 1 record.
        switch (start) {
        case Start::File: return {true, false, 2, -1};
        case Start::Archive:
            // The service command leaves the archive beside the file.
            return run == StoreRun::ServiceCommand ? Expect{true, true, 2, 1} : Expect{true, false, 2, -1};
        case Start::Both: return {true, true, 3, 1};
        case Start::Neither: return {true, false, 1, -1};
        }
        // Not reached for the four values of Start. It keeps every path of the lambda returning a
        // value.
        return {};
    };
    for (const StoreRun run : {StoreRun::BatteryCommand, StoreRun::ServiceCommand, StoreRun::AutomaticStore, StoreRun::ShutDown}) {
        for (const Start start : {Start::File, Start::Archive, Start::Both, Start::Neither}) {
            SCOPED_TRACE(std::string(runName(run)) + " from " + startName(start));
            // The folder is emptied and remade each round, so one combination's files never become
            // the next one's start.
            QDir(AcqRootDir()).removeRecursively();
            QDir().mkpath(AcqRootDir());
            dialogs->shown.clear();
            // Each round's store runs in a second of its own.
            nextSecond();
            const BatteryDb which = run == StoreRun::BatteryCommand ? BatteryDb::BatteryData : BatteryDb::Service;
            prepare(which, start);
            // The archive's bytes before the store, or an empty array when there is none. They are
            // compared below whenever an archive should be kept beside the file.
            const QByteArray archiveBefore = [&] {
                QFile f(pathOf(which, true));
                return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            }();

            StoreResult result;
            switch (run) {
            case StoreRun::BatteryCommand: result = mnSaveBatteryData_Click(); break;
            case StoreRun::ServiceCommand: result = mnSaveDatabaseData_Click(); break;
            case StoreRun::AutomaticStore: result = StoreScannedBatteries(PresentBmiMask); break;
            // Packing at exit returns nothing, so result keeps its default value and is not
            // checked for shut-down. The empty argument passes no progress callback.
            case StoreRun::ShutDown: PackDatabasesAtExit({}); break;
            }
            // Every store must clear the busy flag when it ends, whatever its outcome.
            EXPECT_FALSE(CommBusy);
            if (run != StoreRun::ShutDown) {
                EXPECT_EQ(result.kind, StoreResult::Kind::Stored);
                // For the automatic store only the result is checked, not its message.
                if (run != StoreRun::AutomaticStore) {
                    ASSERT_FALSE(dialogs->shown.empty());
                    EXPECT_EQ(dialogs->shown.back().text, QStringLiteral("Data successfully stored!"));
                }
            } else {
                // A pack that succeeds for every database shows no box.
                EXPECT_TRUE(dialogs->shown.empty());
            }

            const Expect e = expected(run, start);
            EXPECT_EQ(QFileInfo::exists(pathOf(which, false)), e.file);
            EXPECT_EQ(QFileInfo::exists(pathOf(which, true)), e.archive);
            // No combination may leave the compaction copy behind.
            EXPECT_FALSE(QFileInfo::exists(AcqRootDir() + FileNamesOf(which).copy));
            if (e.fileRecords >= 0) {
                EXPECT_EQ(ShellRowCount(pathOf(which, false), keyOf(which), BatteryTag(0)), e.fileRecords);
            }
            if (e.archiveRecords >= 0) {
                EXPECT_EQ(archivedRecords(which), e.archiveRecords);
            }
            expectSoundArchive(which);
            // An archive kept beside a live file is not touched.
            if (run != StoreRun::ShutDown && e.archive) {
                // The comparison is byte for byte, so even rewriting the archive with the same
                // content would fail.
                QFile f(pathOf(which, true));
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                EXPECT_EQ(f.readAll(), archiveBefore);
            }
        }
    }
}

// A disk that fills: no file may grow at all, or the database may not grow
// past its size. Whatever was stored before stays readable (the file, or the
// archive where the file moved), and success is reported only for a record
// that really is in the file.
TEST_F(Store, AFullDiskLosesNothingAndIsNeverReportedAsSuccess)
{
    // The three starts that have records before the store. The ASSERT_GT below requires something
    // stored that could be lost.
    for (const StoreRun run : {StoreRun::BatteryCommand, StoreRun::ServiceCommand, StoreRun::ShutDown}) {
        for (const Start start : {Start::File, Start::Archive, Start::Both}) {
            // true limits file growth to 0 bytes. false allows the database's own size, but no
            // less than 4096 bytes.
            for (const bool noGrowthAtAll : {true, false}) {
                SCOPED_TRACE(std::string(runName(run)) + " from " + startName(start) +
                             (noGrowthAtAll ? ", disk full" : ", disk fills"));
                QDir(AcqRootDir()).removeRecursively();
                QDir().mkpath(AcqRootDir());
                dialogs->shown.clear();
                nextSecond();
                const BatteryDb which = run == StoreRun::BatteryCommand ? BatteryDb::BatteryData : BatteryDb::Service;
                prepare(which, start);
                // Counts the newest records: in the file when it exists, otherwise in the archive
                // the file was packed into. That is the Archive start, or any start after
                // shut-down.
                const auto latestRecords = [&] {
                    return QFileInfo::exists(pathOf(which, false))
                               ? ShellRowCount(pathOf(which, false), keyOf(which), BatteryTag(0))
                               : archivedRecords(which);
                };
                const int before = latestRecords();
                ASSERT_GT(before, 0);
                // The size is 0 when there is no file, as with the Archive start, so the limit
                // below then becomes std::max(0, 4096) = 4096.
                const qint64 fileSize = QFileInfo(pathOf(which, false)).size();
                const QByteArray archiveBefore = FileBytes(pathOf(which, true));

                StoreResult result;
                {
                    // A per-process file size limit (rlim_t) that holds for this block only. It is
                    // lifted when the block ends, so the row counts and archive tests below run
                    // without it.
                    FileSizeLimit full(noGrowthAtAll ? 0 : rlim_t(std::max<qint64>(fileSize, 4096)));
                    ASSERT_TRUE(full.active());
                    switch (run) {
                    case StoreRun::BatteryCommand: result = mnSaveBatteryData_Click(); break;
                    case StoreRun::ServiceCommand: result = mnSaveDatabaseData_Click(); break;
                    // default covers ShutDown, the only other run in this loop.
                    default: PackDatabasesAtExit({}); break;
                    }
                }
                EXPECT_FALSE(CommBusy);
                EXPECT_FALSE(QFileInfo::exists(AcqRootDir() + FileNamesOf(which).copy));
                const int after = latestRecords();
                // Success is judged from the text shown to the user. It is then held against the
                // result kind and the row count, so a success message with no new record fails the
                // test.
                const bool success = dialogs->texts().contains(QStringLiteral("Data successfully stored!"));
                if (run == StoreRun::ShutDown) {
                    // Packing at exit may or may not succeed under the limit. Either way, the
                    // newest records must still be readable in the same number.
                    EXPECT_EQ(after, before);
                } else if (noGrowthAtAll) {
                    EXPECT_NE(result.kind, StoreResult::Kind::Stored);
                    EXPECT_FALSE(success);
                    EXPECT_FALSE(dialogs->shown.empty()) << "the user is told nothing";
                    EXPECT_EQ(after, before);
                } else {
                    // When the file may grow back to its old size, either outcome is allowed, but
                    // the message, result and row count must agree: Stored means exactly one more
                    // record, anything else means none.
                    EXPECT_EQ(success, result.kind == StoreResult::Kind::Stored);
                    EXPECT_EQ(after, success ? before + 1 : before) << dialogs->texts().join(QLatin1Char('|')).toStdString();
                }
                expectSoundArchive(which);
                // From Both, the archive lies beside a live file, so the store must leave it byte
                // for byte.
                if (run != StoreRun::ShutDown && start == Start::Both) {
                    EXPECT_EQ(FileBytes(pathOf(which, true)), archiveBefore);
                }
            }
        }
    }
}

// Two stores, then a pack at exit that must leave only the two archives. The next stores must
// restore each archive and add to it: 1 + 1 = 2 records in each database.
TEST_F(Store, NextRunRestoresWhatTheShutDownPacked)
{
    ASSERT_EQ(mnSaveBatteryData_Click().kind, StoreResult::Kind::Stored);
    nextSecond();
    ASSERT_EQ(mnSaveDatabaseData_Click().kind, StoreResult::Kind::Stored);
    PackDatabasesAtExit({});
    // entryList sorts by name by default, so the two archives are compared in that order.
    EXPECT_EQ(QDir(AcqRootDir()).entryList(QDir::Files),
              (QStringList{QStringLiteral("BatteryData.zip"), QStringLiteral("TarvoDatabase_V20.zip")}));
    nextSecond();
    ASSERT_EQ(mnSaveBatteryData_Click().kind, StoreResult::Kind::Stored);
    nextSecond();
    ASSERT_EQ(StoreScannedBatteries(PresentBmiMask).kind, StoreResult::Kind::Stored);
    EXPECT_EQ(ShellRowCount(pathOf(BatteryDb::BatteryData, false), kBatteryKey, BatteryTag(0)), 2);
    EXPECT_EQ(ShellRowCount(pathOf(BatteryDb::Service, false), kServiceKey, BatteryTag(0)), 2);
    // Reads the first record with the database tool, whose output joins the columns with '|'. "Van
    // 7" is the vehicle name typed by SetUp's dialog handler, and the last column checks only that
    // Comp_Name is set.
    const ShellResult rec = Sqlcipher(pathOf(BatteryDb::BatteryData, false), kBatteryKey,
                                      QStringLiteral("SELECT Selection, VehicleID, Km, Comp_Name IS NOT NULL FROM \"%1\" LIMIT 1;")
                                          .arg(BatteryTag(0)));
    EXPECT_EQ(rec.out.trimmed(), QStringLiteral("MANUAL|Van 7|999999|1"));
}

TEST_F(Store, DatabaseInUse)
{
    makeDatabase(BatteryDb::BatteryData, 1);
    makeDatabase(BatteryDb::Service, 1);
    DbError e;
    // The handle keeps the battery-data file open for the length of the store, so the store must
    // refuse the file as in use.
    auto holder = DbDatabase::Open(pathOf(BatteryDb::BatteryData, false), kBatteryKey, e);
    ASSERT_TRUE(holder);
    const StoreResult battery = mnSaveBatteryData_Click();
    EXPECT_EQ(battery.kind, StoreResult::Kind::NotStored);
    ASSERT_FALSE(dialogs->shown.empty());
    EXPECT_TRUE(dialogs->shown.back().text.contains(QLatin1String("in use")));
    EXPECT_FALSE(CommBusy);
    // The handle is closed before counting, so the count sees the file as the store left it: still
    // 1 record.
    holder->Close();
    EXPECT_EQ(ShellRowCount(pathOf(BatteryDb::BatteryData, false), kBatteryKey, BatteryTag(0)), 1);

    // The service database in use: named with the engine's error, nothing
    // stored, and the caller goes on.
    holder = DbDatabase::Open(pathOf(BatteryDb::Service, false), kServiceKey, e);
    ASSERT_TRUE(holder);
    // The command and the automatic store are both tried while the same handle stays open. Each
    // must report NotStored with kDbErrInUse and clear the busy flag.
    for (const bool automatic : {false, true}) {
        dialogs->shown.clear();
        const StoreResult service = automatic ? StoreScannedBatteries(PresentBmiMask) : mnSaveDatabaseData_Click();
        EXPECT_EQ(service.kind, StoreResult::Kind::NotStored);
        EXPECT_EQ(service.errorNumber, kDbErrInUse);
        ASSERT_FALSE(dialogs->shown.empty());
        EXPECT_TRUE(dialogs->shown.back().text.startsWith(QStringLiteral("Errore : 3045 ")));
        EXPECT_FALSE(CommBusy);
    }
    holder->Close();
    // The handle is closed first, and the single record made at the start must be all there is.
    EXPECT_EQ(ShellRowCount(pathOf(BatteryDb::Service, false), kServiceKey, BatteryTag(0)), 1);
}

TEST_F(Store, StoreWhileBusyReturnsAtOnce)
{
    // The flag is set by hand, as if a store were already running. Every store must then return
    // Busy before showing any box or form and before touching the folder.
    CommBusy = true;
    EXPECT_EQ(mnSaveBatteryData_Click().kind, StoreResult::Kind::Busy);
    EXPECT_EQ(mnSaveDatabaseData_Click().kind, StoreResult::Kind::Busy);
    EXPECT_EQ(StoreScannedBatteries(PresentBmiMask).kind, StoreResult::Kind::Busy);
    EXPECT_EQ(customerDialogs, 0);
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_TRUE(QDir(AcqRootDir()).entryList(QDir::Files).isEmpty());
    CommBusy = false;

    // During a store the flag is set; the vehicle dialog already sees it.
    bool busyInDialog = false;
    // Wraps SetUp's handler so that it reads the flag at the moment the vehicle form is shown,
    // then fills the form as before.
    auto fill = dialogs->onDialog;
    dialogs->onDialog = [&](QDialog &d) {
        busyInDialog = CommBusy;
        return fill(d);
    };
    EXPECT_EQ(mnSaveBatteryData_Click().kind, StoreResult::Kind::Stored);
    // The flag was already set when the form was shown, and it is clear again once the store has
    // returned.
    EXPECT_TRUE(busyInDialog);
    EXPECT_FALSE(CommBusy);
}

TEST_F(Store, UnrestorableArchiveStoresNothingAndStays)
{
    // Bytes written as the archive of each database. After every store they must come back byte
    // for byte.
    const QByteArray junk = "PK\x03\x04 not really an archive";
    // The last two rounds both use the service archive. Each round rewrites the archive with
    // Truncate, so every store starts from the same junk.
    for (const StoreRun run : {StoreRun::BatteryCommand, StoreRun::ServiceCommand, StoreRun::AutomaticStore}) {
        SCOPED_TRACE(runName(run));
        const BatteryDb which = run == StoreRun::BatteryCommand ? BatteryDb::BatteryData : BatteryDb::Service;
        QFile f(pathOf(which, true));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(junk);
        f.close();
        dialogs->shown.clear();
        const StoreResult r = run == StoreRun::BatteryCommand   ? mnSaveBatteryData_Click()
                              : run == StoreRun::ServiceCommand ? mnSaveDatabaseData_Click()
                                                           : StoreScannedBatteries(PresentBmiMask);
        EXPECT_EQ(r.kind, StoreResult::Kind::NotStored);
        // A failed restore leaves no database file behind.
        EXPECT_FALSE(QFileInfo::exists(pathOf(which, false)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), junk);
        f.close();
        ASSERT_FALSE(dialogs->shown.empty());
        EXPECT_TRUE(dialogs->shown.back().text.contains(QLatin1String("nothing was stored")));
    }
}

TEST_F(Store, MissingPasswordOrTwoSpellingsTouchNothing)
{
    WriteDatabaseSecrets(kServiceKey, {}); // no battery-data password
    makeDatabase(BatteryDb::Service, 1);
    {
        // The battery-data file made with its key beforehand.
        DbError e;
        auto db = DbDatabase::Create(pathOf(BatteryDb::BatteryData, false), kBatteryKey, e);
        ASSERT_TRUE(db);
    }
    // The bytes of the battery-data file are kept, to show that neither the store nor the pack at
    // exit touches a file whose password is missing.
    QFile f(pathOf(BatteryDb::BatteryData, false));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    EXPECT_EQ(mnSaveBatteryData_Click().kind, StoreResult::Kind::NotStored);
    // The box names the missing setting.
    EXPECT_TRUE(dialogs->shown.back().text.contains(QLatin1String("BatteryDataPassword")));
    dialogs->shown.clear();
    // Packing goes on for the service database even though the battery-data one cannot be opened.
    PackDatabasesAtExit({});
    // The service database was packed; the other one stays as it was.
    EXPECT_TRUE(QFileInfo::exists(pathOf(BatteryDb::Service, true)));
    EXPECT_FALSE(QFileInfo::exists(pathOf(BatteryDb::Service, false)));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    f.close();
    // A single box for the whole pack, naming only the database that was left unpacked.
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_TRUE(dialogs->shown[0].text.contains(QLatin1String("BatteryData.MDB")));
    EXPECT_FALSE(dialogs->shown[0].text.contains(QLatin1String("TarvoDatabase_V20")));

    // Two spellings of the service database: both named, neither touched.
    WriteDatabaseSecrets();
    // Restores the service file from the archive the pack just made, then copies it to the same
    // name with a lower-case extension. On a case-sensitive file system these are two separate
    // files.
    ASSERT_EQ(UnzipDbFile(pathOf(BatteryDb::Service, true), pathOf(BatteryDb::Service, false)), 0);
    ASSERT_TRUE(QFile::copy(pathOf(BatteryDb::Service, false), AcqRootDir() + QStringLiteral("TarvoDatabase_V20.mdb")));
    dialogs->shown.clear();
    EXPECT_EQ(mnSaveDatabaseData_Click().kind, StoreResult::Kind::NotStored);
    // One box names both spellings, joined by " and ".
    EXPECT_TRUE(dialogs->shown.back().text.contains(QLatin1String("TarvoDatabase_V20.MDB and ")));
    EXPECT_TRUE(dialogs->shown.back().text.contains(QLatin1String("TarvoDatabase_V20.mdb")));
    // Neither file gets a record: each still holds 1.
    EXPECT_EQ(ShellRowCount(pathOf(BatteryDb::Service, false), kServiceKey, BatteryTag(0)), 1);
    EXPECT_EQ(ShellRowCount(AcqRootDir() + QStringLiteral("TarvoDatabase_V20.mdb"), kServiceKey, BatteryTag(0)), 1);
}

TEST_F(Store, ShutDownLeavesADatabaseThatDoesNotCompact)
{
    // A file the key does not open: never compacted, archived or deleted.
    {
        DbError e;
        // The file is made with a key other than kBatteryKey, so the store's own key cannot open
        // it.
        auto db = DbDatabase::Create(pathOf(BatteryDb::BatteryData, false), "another key", e);
        ASSERT_TRUE(db);
    }
    QFile f(pathOf(BatteryDb::BatteryData, false));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    // Two records, so the archive count below shows that the service database was still packed.
    makeDatabase(BatteryDb::Service, 2);
    std::vector<int> progress;
    // Records every progress value reported. The run must report 10, 20 and 40, in that order.
    PackDatabasesAtExit([&progress](int v) { progress.push_back(v); });
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_FALSE(QFileInfo::exists(pathOf(BatteryDb::BatteryData, true)));
    // Nothing is left under this name beside the file.
    EXPECT_FALSE(QFileInfo::exists(AcqRootDir() + QStringLiteral("BatteryData1.MDB")));
    EXPECT_EQ(progress, (std::vector<int>{10, 20, 40}));
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Warning);
    EXPECT_TRUE(dialogs->shown[0].text.contains(QLatin1String("BatteryData.MDB")));
    // The service database was packed with both of its records.
    EXPECT_EQ(archivedRecords(BatteryDb::Service), 2);

    // The archiver cannot be called: the file stays, warned twice (two calls).
    makeDatabase(BatteryDb::Service, 1, 40);
    ASSERT_TRUE(QFile::remove(pathOf(BatteryDb::Service, true)));
    // The first hook, which takes two paths, returns an empty optional. The count below shows that
    // this counts as an archiver that cannot be called, and that the file is kept.
    SetArchiverHooks({[](const QString &, const QString &) { return std::optional<int>(); }, {}, {}});
    dialogs->shown.clear();
    PackDatabasesAtExit({});
    EXPECT_TRUE(QFileInfo::exists(pathOf(BatteryDb::Service, false)));
    // Each of the two failed calls shows its own box.
    EXPECT_EQ(std::count_if(dialogs->shown.begin(), dialogs->shown.end(),
                            [](const ScriptedDialogs::Shown &s) { return s.text.startsWith(QLatin1String("ZIP utility not found!")); }),
              2);
}

TEST_F(Store, SlotsOfTheMaskAndEmptyTags)
{
    // With more than one BMI, a store visits every set bit of the mask.
    MultiBmiSystem = true;
    for (int i : {0, 1, 15}) {
        // Identities for slots 0, 1 and 15. The tags are 30X120000, 30X120001 and 30X120015, and
        // the serials 00700, 00701 and 00705, since the serial uses i % 10.
        BatteryIdText[std::size_t(i)] = QStringLiteral("30X1200%1").arg(i, 2, 10, QLatin1Char('0'));
        BatterySerial[std::size_t(i)] = QStringLiteral("0070%1").arg(i % 10);
    }
    // BMIs 1, 2 and 16 present; BMI 3 present without any identification.
    PresentBmiMask = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 16);
    ASSERT_EQ(mnSaveDatabaseData_Click().kind, StoreResult::Kind::Stored);
    DbError e;
    auto db = DbDatabase::Open(pathOf(BatteryDb::Service, false), kServiceKey, e);
    ASSERT_TRUE(db);
    // One table for each BMI that has an identity, compared as a sorted list. BMI 3, which has
    // none, gets no table.
    QStringList expected{BatteryTag(1), BatteryTag(2), BatteryTag(16)};
    expected.sort();
    EXPECT_EQ(db->TableNames(e), expected);
    db->Close();
    EXPECT_EQ(dialogs->shown.back().text, QStringLiteral("Data successfully stored!"));

    // No battery with a tag: nothing touched, still the success message.
    QDir(AcqRootDir()).removeRecursively();
    QDir().mkpath(AcqRootDir());
    // Only BMI 3, which has no identity, is present. Nothing is stored, yet the result is Stored
    // and the success box is shown.
    PresentBmiMask = 1u << 3;
    nextSecond();
    EXPECT_EQ(mnSaveBatteryData_Click().kind, StoreResult::Kind::Stored);
    EXPECT_EQ(dialogs->shown.back().text, QStringLiteral("Data successfully stored!"));
}

TEST_F(Store, SameSecondAndHostileTagAreNamed)
{
    ASSERT_EQ(mnSaveDatabaseData_Click().kind, StoreResult::Kind::Stored);
    clock->ms -= 100; // the same second again
    // A second store in the same second as the first.
    const StoreResult again = mnSaveDatabaseData_Click();
    EXPECT_EQ(again.kind, StoreResult::Kind::Partly);
    // The slot that could not be stored is named both in notStored and in a warning box.
    EXPECT_EQ(again.notStored, QStringList{BatteryTag(0)});
    EXPECT_TRUE(dialogs->shown.back().text.contains(BatteryTag(0)));
    EXPECT_EQ(dialogs->shown.back().icon, MsgIcon::Warning);

    // A tag from the bus that cannot name a table.
    BatteryIdText[0] = QStringLiteral("30\"; DROP");
    nextSecond();
    dialogs->shown.clear();
    // Stored only in part. The quoted tag first gets an error box, and the database keeps only the
    // one table made earlier in this test.
    const StoreResult hostile = mnSaveDatabaseData_Click();
    EXPECT_EQ(hostile.kind, StoreResult::Kind::Partly);
    ASSERT_GE(dialogs->shown.size(), 2u);
    EXPECT_TRUE(dialogs->shown[0].text.startsWith(QLatin1String("Errore non contemplato : ")));
    DbError e;
    auto db = DbDatabase::Open(pathOf(BatteryDb::Service, false), kServiceKey, e);
    ASSERT_TRUE(db);
    // Only the table from the first store is there; nothing was made for the hostile tag.
    EXPECT_EQ(db->TableNames(e).size(), 1);
}

TEST_F(Store, OldSoftwareQuestionOfTheServiceCommand)
{
    OldBmiSoftware = true;
    bool exited = false;
    SetExitHook([&exited] { exited = true; });
    // Answering Yes to the old-software question declines the store: no vehicle form is shown and
    // the exit hook is not called.
    dialogs->answers = {MsgAnswer::Yes};
    EXPECT_EQ(mnSaveDatabaseData_Click().kind, StoreResult::Kind::Declined);
    EXPECT_EQ(customerDialogs, 0);
    EXPECT_FALSE(exited);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_TRUE(dialogs->shown[0].text.startsWith(QLatin1String("Warning: you are using a new version")));
    // Answering No calls the exit hook, and nothing is written to the folder.
    dialogs->answers = {MsgAnswer::No};
    mnSaveDatabaseData_Click();
    EXPECT_TRUE(exited);
    EXPECT_TRUE(QDir(AcqRootDir()).entryList(QDir::Files).isEmpty());
    // The battery-data command does not ask.
    dialogs->shown.clear();
    EXPECT_EQ(mnSaveBatteryData_Click().kind, StoreResult::Kind::Stored);
    // Only the success box is shown: the battery-data command asks no question.
    EXPECT_EQ(dialogs->shown.size(), 1u);
}

// The user-event log as one text.
QString userEventLog() { return QString::fromLatin1(FileBytes(ProgramPath(QStringLiteral("UserEvents.log")))); }

// Calls the store for a run. Every run other than the two commands goes to the automatic store
// with the present mask.
StoreResult runStore(StoreRun run)
{
    return run == StoreRun::BatteryCommand   ? mnSaveBatteryData_Click()
           : run == StoreRun::ServiceCommand ? mnSaveDatabaseData_Click()
                                             : StoreScannedBatteries(PresentBmiMask);
}

// A database file that cannot be opened keeps nobody from the program: each
// store names the file and the engine's error in a box and the user-event
// log, stores nothing, and leaves the file byte for byte; nothing else is
// made beside it. A file cut short in its first page, or to nothing, is no
// new database to store into: the good archive that may lie beside it would
// be replaced by it at the next exit.
TEST_F(Store, ADatabaseThatCannotBeOpenedIsNamedAndLeftAlone)
{
    // Ways to spoil the database file before a store. Each one is tried with all three stores.
    enum class Damage { Overwritten, AnotherKey, Truncated, CutInItsFirstPage, Empty, NotADatabase };
    const struct {
        const char *what;
        Damage damage;
    } damages[] = {
        {"damaged first page", Damage::Overwritten},
        {"another key", Damage::AnotherKey},
        {"truncated", Damage::Truncated},
        {"cut in its first page", Damage::CutInItsFirstPage},
        {"empty", Damage::Empty},
        {"not a database", Damage::NotADatabase},
    };
    for (const auto &d : damages) {
        for (const StoreRun run : {StoreRun::BatteryCommand, StoreRun::ServiceCommand, StoreRun::AutomaticStore}) {
            SCOPED_TRACE(testing::Message() << d.what << ", " << runName(run));
            QDir(AcqRootDir()).removeRecursively();
            QDir().mkpath(AcqRootDir());
            // The log is removed so that the text checked below comes only from this store.
            QFile::remove(ProgramPath(QStringLiteral("UserEvents.log")));
            const BatteryDb which = run == StoreRun::BatteryCommand ? BatteryDb::BatteryData : BatteryDb::Service;
            const QString path = pathOf(which, false);
            // A real database made under another key. Every other kind of damage starts from a
            // good two-record file.
            if (d.damage == Damage::AnotherKey) {
                DbError e;
                ASSERT_TRUE(DbDatabase::Create(path, "another key", e));
            } else {
                makeDatabase(which, 2);
            }
            QByteArray bytes = FileBytes(path);
            // Overwritten sets 200 bytes from offset 100 to one repeated byte. Truncated keeps the
            // first third of the file, CutInItsFirstPage keeps 300 bytes, and NotADatabase is a
            // line of text repeated 50 times.
            if (d.damage == Damage::Overwritten)
                bytes.replace(100, 200, QByteArray(200, '\x5A'));
            else if (d.damage == Damage::Truncated)
                bytes.truncate(bytes.size() / 3);
            else if (d.damage == Damage::CutInItsFirstPage)
                bytes.truncate(300);
            else if (d.damage == Damage::Empty)
                bytes.clear();
            else if (d.damage == Damage::NotADatabase)
                bytes = QByteArray("Monday's notes, saved under the wrong name\r\n").repeated(50);
            {
                // The scope closes the file, so the damaged bytes are on disk before the store
                // opens it.
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write(bytes);
            }
            dialogs->shown.clear();
            const StoreResult r = runStore(run);
            EXPECT_EQ(r.kind, StoreResult::Kind::NotStored);
            // Every failure must carry an error number other than 0.
            EXPECT_NE(r.errorNumber, 0);
            ASSERT_FALSE(dialogs->shown.empty());
            const ScriptedDialogs::Shown &box = dialogs->shown.back();
            // The box starts with the result's error number and must name the file by its native
            // path.
            EXPECT_TRUE(box.text.startsWith(QStringLiteral("Errore : %1 ").arg(r.errorNumber))) << box.text;
            EXPECT_TRUE(box.text.contains(QDir::toNativeSeparators(path))) << box.text;
            EXPECT_TRUE(box.text.contains(QLatin1String("nothing was stored"))) << box.text;
            EXPECT_EQ(box.icon, MsgIcon::Error);
            EXPECT_TRUE(userEventLog().contains(QStringLiteral("Database %1 not opened").arg(QDir::toNativeSeparators(path))))
                << userEventLog();
            // The damaged bytes are left byte for byte.
            EXPECT_EQ(FileBytes(path), bytes);
            // Only the damaged file remains in the folder: nothing else is made beside it.
            EXPECT_EQ(QDir(AcqRootDir()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
                      QStringList{QFileInfo(path).fileName()});
            EXPECT_FALSE(CommBusy);
        }
    }
}

// A folder the program may not write into (a read-only medium, or rights
// taken away): no store claims success, each says what it could not do, and
// the file that lies there stays as it was. The battery-data database is
// not there and cannot be made; the service database is there but cannot
// take a record (nor be compacted).
TEST_F(Store, AReadOnlyFolderStoresNothingAndSaysSo)
{
    makeDatabase(BatteryDb::Service, 1);
    const QString service = pathOf(BatteryDb::Service, false);
    const QByteArray serviceBytes = FileBytes(service);
    // Every path the stores read is handed to the unprivileged user first, so that the only thing
    // refused is writing into the folder.
    for (const QString &p : {dir.path(), SecretsFilePath(), AcqRootDir(), service})
        ASSERT_TRUE(AsUnprivilegedUser::Give(p)) << p.toStdString();
    // The acquisition folder is left with read and search rights only, for everyone. Its files can
    // be read, but nothing can be created, renamed or removed in it.
    ASSERT_TRUE(QFile::setPermissions(AcqRootDir(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                         QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    // The result each run must report, and text its last box must contain.
    const struct {
        StoreRun run;
        StoreResult::Kind kind;
        QString said;
    } cases[] = {
        {StoreRun::BatteryCommand, StoreResult::Kind::NotStored,
         QStringLiteral("The database %1 could not be opened: nothing was stored.")
             .arg(QDir::toNativeSeparators(pathOf(BatteryDb::BatteryData, false)))},
        {StoreRun::ServiceCommand, StoreResult::Kind::Partly,
         QStringLiteral("The data of these batteries were not stored: ") + BatteryTag(0)},
        {StoreRun::AutomaticStore, StoreResult::Kind::Partly,
         QStringLiteral("The database %1 could not be compacted").arg(QDir::toNativeSeparators(service))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(runName(c.run));
        dialogs->shown.clear();
        StoreResult r;
        {
            // Rights are dropped only for the store itself. The checks below run with the test's
            // own rights.
            AsUnprivilegedUser user;
            ASSERT_TRUE(user.active()) << "the tests cannot take an unprivileged user's rights here";
            r = runStore(c.run);
        }
        EXPECT_EQ(r.kind, c.kind);
        ASSERT_FALSE(dialogs->shown.empty());
        EXPECT_TRUE(dialogs->shown.back().text.contains(c.said)) << dialogs->shown.back().text;
        // The service file stays byte for byte and alone in the folder after every run.
        EXPECT_EQ(FileBytes(service), serviceBytes);
        EXPECT_EQ(QDir(AcqRootDir()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
                  QStringList{QFileInfo(service).fileName()});
        EXPECT_FALSE(CommBusy);
    }
    // Write rights for the owner are restored, so that the temporary folder can be removed.
    QFile::setPermissions(AcqRootDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A lone battery-data file that cannot be compacted is still stored into;
// the end message says both, naming the file.
TEST_F(Store, ACompactionThatFailsIsNamedAtTheEnd)
{
    for (const StoreRun run : {StoreRun::BatteryCommand, StoreRun::AutomaticStore}) {
        SCOPED_TRACE(runName(run));
        const BatteryDb which = run == StoreRun::BatteryCommand ? BatteryDb::BatteryData : BatteryDb::Service;
        // Each round uses a different database, so no round starts from another round's file.
        makeDatabase(which, 1);
        // The compaction copy's name is taken by a folder.
        const QString copy = AcqRootDir() + FileNamesOf(which).copy;
        // A folder with the copy's name makes the compaction fail while the database itself can
        // still be written.
        ASSERT_TRUE(QDir().mkpath(copy));
        dialogs->shown.clear();
        nextSecond();
        // The store still reports Stored, and its last box adds the compaction failure to the
        // success message.
        EXPECT_EQ(runStore(run).kind, StoreResult::Kind::Stored);
        ASSERT_FALSE(dialogs->shown.empty());
        const QString end = dialogs->shown.back().text;
        EXPECT_TRUE(end.startsWith(QLatin1String("Data successfully stored!\n"))) << end;
        EXPECT_TRUE(end.contains(QDir::toNativeSeparators(pathOf(which, false)) + QStringLiteral(" could not be compacted")))
            << end;
        // The record was added: 1 + 1 = 2.
        EXPECT_EQ(ShellRowCount(pathOf(which, false), keyOf(which), BatteryTag(0)), 2);
        // The folder at the copy's name is left in place.
        EXPECT_TRUE(QFileInfo(copy).isDir());
    }
}

// A restored database file whose new name did not reach the disk is stored
// into, but its archive stays: it is the only copy known to be on the disk.
TEST_F(Store, AnArchiveGoesOnlyOnceTheRestoredFileIsOnTheDisk)
{
    for (const bool folderSynced : {false, true}) {
        for (const StoreRun run : {StoreRun::BatteryCommand, StoreRun::AutomaticStore}) {
            SCOPED_TRACE(testing::Message() << runName(run) << (folderSynced ? ", synced" : ", not synced"));
            QDir(AcqRootDir()).removeRecursively();
            QDir().mkpath(AcqRootDir());
            const BatteryDb which = run == StoreRun::BatteryCommand ? BatteryDb::BatteryData : BatteryDb::Service;
            prepare(which, Start::Archive);
            const QByteArray archive = FileBytes(pathOf(which, true));
            ArchiverHooks hooks;
            // Every sync of a file succeeds. The folder's sync succeeds only when folderSynced is
            // true, and the archive must stay exactly when it does not.
            hooks.sync = [folderSynced](const QString &, bool folder) { return !folder || folderSynced; };
            SetArchiverHooks(hooks);
            dialogs->shown.clear();
            nextSecond();
            const StoreResult r = runStore(run);
            // The default hooks are put back straight after the store.
            SetArchiverHooks({});
            EXPECT_EQ(r.kind, StoreResult::Kind::Stored);
            EXPECT_EQ(ShellRowCount(pathOf(which, false), keyOf(which), BatteryTag(0)), 2);
            // With the folder synced, the archive is removed after the restore. Without it, the
            // archive stays byte for byte.
            EXPECT_EQ(QFileInfo::exists(pathOf(which, true)), !folderSynced);
            if (!folderSynced) {
                EXPECT_EQ(FileBytes(pathOf(which, true)), archive);
            }
        }
    }
}

// A symbolic link at a database's path is neither restored through nor
// opened: the file it points to, or the one it would make, stays as it was.
TEST_F(Store, ALinkAtTheDatabasePathIsRefused)
{
    const QString outside = dir.file(QStringLiteral("outside.MDB"));
    makeDatabase(BatteryDb::Service, 1);
    // The real database moves outside the folder, and a link to it takes its place at the
    // database's path.
    ASSERT_TRUE(QFile::rename(pathOf(BatteryDb::Service, false), outside));
    const QByteArray outsideBytes = FileBytes(outside);
    ASSERT_TRUE(QFile::link(outside, pathOf(BatteryDb::Service, false)));
    const StoreResult linked = mnSaveDatabaseData_Click();
    EXPECT_EQ(linked.kind, StoreResult::Kind::NotStored);
    ASSERT_FALSE(dialogs->shown.empty());
    EXPECT_TRUE(dialogs->shown.back().text.contains(QDir::toNativeSeparators(pathOf(BatteryDb::Service, false))))
        << dialogs->shown.back().text;
    // The file behind the link stays byte for byte.
    EXPECT_EQ(FileBytes(outside), outsideBytes);

    // A dangling link beside an archive: nothing is made where it points.
    prepare(BatteryDb::BatteryData, Start::Archive);
    const QString target = dir.file(QStringLiteral("made-by-the-link.MDB"));
    // A link to a file that does not exist yet. Restoring the archive through it would create that
    // file.
    ASSERT_TRUE(QFile::link(target, pathOf(BatteryDb::BatteryData, false)));
    dialogs->shown.clear();
    EXPECT_EQ(mnSaveBatteryData_Click().kind, StoreResult::Kind::NotStored);
    EXPECT_FALSE(QFileInfo::exists(target));
    // The link, the missing target and the archive are all left as they were.
    EXPECT_TRUE(QFileInfo(pathOf(BatteryDb::BatteryData, false)).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(pathOf(BatteryDb::BatteryData, true)));
    ASSERT_FALSE(dialogs->shown.empty());
    EXPECT_TRUE(dialogs->shown[0].text.contains(QDir::toNativeSeparators(pathOf(BatteryDb::BatteryData, false))))
        << dialogs->texts().join(QStringLiteral(" | "));
}

// A symbolic link where a compaction puts its copy is refused as one at the
// database's own path: nothing is made where it points (outside the folder),
// the link stays, and the compaction's failure is named as any other: the
// stores still store, the packing at exit leaves the database as it is.
TEST_F(Store, ALinkAtTheCompactionCopyIsRefused)
{
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    // Puts a link at a database's compaction-copy path, pointing to the same name in a folder
    // outside the acquisition folder. It returns the pair of link path and target.
    const auto linkCopy = [&outside](BatteryDb which) {
        const QString copy = AcqRootDir() + FileNamesOf(which).copy;
        const QString target = outside.filePath(FileNamesOf(which).copy);
        EXPECT_TRUE(QFile::link(target, copy));
        return std::pair{copy, target};
    };
    // Nothing may be created at the target, and the link must still be there.
    const auto expectRefused = [](const std::pair<QString, QString> &link) {
        EXPECT_FALSE(QFileInfo::exists(link.second)) << "made through the link";
        EXPECT_TRUE(QFileInfo(link.first).isSymLink());
    };

    for (const StoreRun run : {StoreRun::BatteryCommand, StoreRun::AutomaticStore}) {
        SCOPED_TRACE(runName(run));
        const BatteryDb which = run == StoreRun::BatteryCommand ? BatteryDb::BatteryData : BatteryDb::Service;
        makeDatabase(which, 1);
        const auto link = linkCopy(which);
        dialogs->shown.clear();
        nextSecond();
        // The store still succeeds. Only the compaction is refused, and its failure is named in
        // the last box.
        EXPECT_EQ(runStore(run).kind, StoreResult::Kind::Stored);
        expectRefused(link);
        ASSERT_FALSE(dialogs->shown.empty());
        const QString end = dialogs->shown.back().text;
        EXPECT_TRUE(end.contains(QDir::toNativeSeparators(pathOf(which, false)) + QStringLiteral(" could not be compacted")))
            << end;
        EXPECT_TRUE(end.contains(link.first + QStringLiteral("' is a symbolic link"))) << end;
        EXPECT_EQ(ShellRowCount(pathOf(which, false), keyOf(which), BatteryTag(0)), 2);
        // The link and the file are removed, so each database is made afresh with one record for
        // the shut-down part below.
        QFile::remove(link.first);
        QFile::remove(pathOf(which, false));
    }

    SCOPED_TRACE(runName(StoreRun::ShutDown));
    makeDatabase(BatteryDb::Service, 1);
    makeDatabase(BatteryDb::BatteryData, 1);
    const auto serviceLink = linkCopy(BatteryDb::Service);
    const auto batteryLink = linkCopy(BatteryDb::BatteryData);
    dialogs->shown.clear();
    PackDatabasesAtExit({});
    expectRefused(serviceLink);
    expectRefused(batteryLink);
    for (const BatteryDb which : {BatteryDb::Service, BatteryDb::BatteryData}) {
        // Still one record each, and no archive: packing left both files as they were.
        EXPECT_EQ(ShellRowCount(pathOf(which, false), keyOf(which), BatteryTag(0)), 1);
        EXPECT_FALSE(QFileInfo::exists(pathOf(which, true)));
        EXPECT_TRUE(userEventLog().contains(QStringLiteral("Database %1 left as it is at exit: not compacted ('%2' is a symbolic link")
                                                .arg(FileNamesOf(which).database, AcqRootDir() + FileNamesOf(which).copy)))
            << userEventLog();
    }
    // A single box lists the databases that were left unarchived.
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_TRUE(dialogs->shown[0].text.startsWith(QLatin1String("These battery databases were left unarchived")))
        << dialogs->shown[0].text;
}

} // namespace
} // namespace tarvo::test
