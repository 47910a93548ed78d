// A battery database that cannot be opened, in the running program: the
// automatic store after the start-up scan and the two store buttons name the
// file and the engine's error, store nothing and leave the file as it is;
// the program goes on with its BMIs.

#include "appfixture.h"

#include "app/storagecommands.h"
#include "storage/dbengine.h"
#include "storage/dbstore.h"
#include "storage/storage_support.h"

#include <QDir>
#include <QRegularExpression>

namespace tarvo::test {
namespace {

class DatabaseFailure : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        InstallBatteryStoragePort();
        QFile secrets(ProgramPath(QStringLiteral("TARVOmonitor.secrets")));
        ASSERT_TRUE(secrets.open(QIODevice::Append));
        secrets.write("[Database]\nServiceDatabasePassword=svc-key\nBatteryDataPassword=qzk\n");
        secrets.close();
        ASSERT_TRUE(QDir().mkpath(AcqRootDir()));
        // Ok on the vehicle data dialog of each store: a dialog closed
        // without it ends the store before the database is opened.
        dialogs->onDialog = OkOnVehicleData;
    }
    // A file under the database's name that the engine cannot open.
    QByteArray damage(BatteryDb which, const QByteArray &key)
    {
        const QString path = AcqRootDir() + FileNamesOf(which).database;
        {
            DbError e;
            auto db = DbDatabase::Create(path, key, e);
            EXPECT_TRUE(db) << e.text.toStdString();
        }
        QByteArray bytes = FileBytes(path);
        bytes.replace(64, 128, QByteArray(128, '\xA5'));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return bytes;
    }
    // The program is still there: not ended, its window usable, its BMIs
    // logged in on an open link.
    void expectProgramGoesOn()
    {
        EXPECT_TRUE(ends.empty());
        EXPECT_TRUE(MainForm().isEnabled());
        EXPECT_TRUE(CanIsOpen());
        EXPECT_TRUE(HoldsInstanceLock());
        EXPECT_FALSE(CommBusy);
    }
    void expectNamed(const QString &path, const QStringList &before)
    {
        const QString native = QDir::toNativeSeparators(path);
        QStringList boxes = dialogs->texts();
        for (const QString &old : before)
            boxes.removeOne(old);
        EXPECT_EQ(boxes.filter(QRegularExpression(QStringLiteral("^Errore : \\d+ .*\\n.*") +
                                                  QRegularExpression::escape(native)))
                      .size(),
                  1)
            << boxes.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(userEvents().filter(QStringLiteral("Database %1 not opened").arg(native)).size(),
                  before.isEmpty() ? 1 : 2)
            << userEvents().join(QStringLiteral(" | ")).toStdString();
    }
};

TEST_F(DatabaseFailure, TheProgramGoesOnAfterTheStoresNameTheFile)
{
    // Made with the right keys, then damaged.
    const QByteArray service = damage(BatteryDb::Service, "svc-key");
    const QByteArray battery = damage(BatteryDb::BatteryData, "qzk");
    const QString servicePath = AcqRootDir() + FileNamesOf(BatteryDb::Service).database;
    const QString batteryPath = AcqRootDir() + FileNamesOf(BatteryDb::BatteryData).database;

    Main();
    expectNamed(servicePath, {});
    expectProgramGoesOn();
    EXPECT_EQ(FileBytes(servicePath), service);

    frmMain &main = MainForm();
    const QStringList afterStartUp = dialogs->texts();
    main.tbStrumenti_ButtonClick(QStringLiteral("DBBATTERY")); // the service database
    expectNamed(servicePath, afterStartUp);
    expectProgramGoesOn();

    const QStringList afterService = dialogs->texts();
    main.tbStrumenti_ButtonClick(QStringLiteral("DBSERVICE")); // the battery-data database
    QStringList boxes = dialogs->texts();
    for (const QString &old : afterService)
        boxes.removeOne(old);
    EXPECT_EQ(boxes.filter(QDir::toNativeSeparators(batteryPath) + QStringLiteral(" could not be opened")).size(), 1)
        << boxes.join(QStringLiteral(" | ")).toStdString();
    expectProgramGoesOn();

    EXPECT_EQ(FileBytes(servicePath), service);
    EXPECT_EQ(FileBytes(batteryPath), battery);
    EXPECT_EQ(QDir(AcqRootDir()).entryList(QDir::Files),
              (QStringList{QStringLiteral("BatteryData.MDB"), QStringLiteral("TarvoDatabase_V20.MDB")}));
}

} // namespace
} // namespace tarvo::test
