// A termination signal while a dialog is open, in the running program: the
// vehicle data dialog of the automatic store after the start-up scan, and a
// message box of a command that holds the busy mark. The dialog is closed
// as Cancel, its command ends without storing or reporting success, and the
// orderly shut-down runs within a few seconds.

#include "appfixture.h"

#include "app/termsignals.h"
#include "core/busyhold.h"
#include "storage/dbstore.h"
#include "storage/frmldmdatacustomer.h"

#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <csignal>
#include <unistd.h>

namespace tarvo::test {
namespace {

// The battery-data storage of the program, recording what its steps gave.
class ProgramStorage : public StoragePort {
public:
    QStringList *trace = nullptr;
    std::vector<StoreResult::Kind> stores;
    bool Available() const override { return true; }
    void StoreScannedBatteries(std::uint32_t mask) override
    {
        stores.push_back(tarvo::StoreScannedBatteries(mask).kind);
        *trace << QStringLiteral("store over, busy %1").arg(CommBusy);
    }
    void PackDatabasesAtExit(const std::function<void(int)> &progress) override
    {
        *trace << QStringLiteral("pack");
        tarvo::PackDatabasesAtExit(progress);
    }
};

class TerminationWithDialog : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        QFile secrets(ProgramPath(QStringLiteral("TARVOmonitor.secrets")));
        ASSERT_TRUE(secrets.open(QIODevice::Append));
        secrets.write("[Database]\nServiceDatabasePassword=svc-key\nBatteryDataPassword=qzk\n");
        secrets.close();
        port->trace = &trace;
        SetStoragePort(port);
        InstallTerminationSignals();
    }
    void TearDown() override
    {
        RemoveTerminationSignals();
        ProgramTest::TearDown();
    }
    // SIGTERM `afterMs` after the call, from the event loop of whatever
    // window is open then.
    void terminateSoon(int afterMs = 50)
    {
        QTimer::singleShot(afterMs, &scope, [this] {
            signalled.start();
            ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
        });
    }
    bool ended() { return QTest::qWaitFor([this] { return !ends.empty(); }, 10000); }

    std::shared_ptr<ProgramStorage> port = std::make_shared<ProgramStorage>();
    QStringList trace;
    QElapsedTimer signalled;
    QObject scope;
};

TEST_F(TerminationWithDialog, TheAutomaticStoresVehicleDataDialogClosesAndTheProgramEndsInOrder)
{
    int dialogResult = -1;
    dialogs->onDialog = [this, &dialogResult](QDialog &d) {
        auto *form = dynamic_cast<frmLDMdataCustomer *>(&d);
        if (!form)
            return int(QDialog::Rejected);
        terminateSoon();
        // A user who comes back after 6 s and clicks Ok: the program must
        // not have waited for that.
        QTimer::singleShot(6000, form, [form] { OkOnVehicleData(*form); });
        dialogResult = d.exec();
        trace << QStringLiteral("dialog returned");
        return dialogResult;
    };

    Main();
    ASSERT_TRUE(ended());
    const qint64 tookMs = signalled.elapsed();

    EXPECT_LT(tookMs, 5000);
    EXPECT_EQ(ends, std::vector<int>{0});
    EXPECT_EQ(dialogResult, int(QDialog::Rejected));
    EXPECT_EQ(port->stores, std::vector<StoreResult::Kind>{StoreResult::Kind::Cancelled});
    // The store ended with its dialog, before the shut-down's own steps.
    EXPECT_EQ(trace, QStringList({"dialog returned", "store over, busy 0", "pack"}));
    // Nothing stored, no half store, no success reported.
    EXPECT_TRUE(QDir(AcqRootDir()).entryList(QDir::Files).isEmpty()) << QDir(AcqRootDir()).entryList(QDir::Files);
    EXPECT_EQ(ini("Last Connection", "Date"), QStringLiteral("<unset>"));
    EXPECT_FALSE(dialogs->texts().contains(QStringLiteral("Data successfully stored!")));
    // The shut-down's steps: the BMIs logged out (after the log-in at start),
    // the link closed, the instance lock released.
    const std::vector<int> access = accessRequests(3);
    ASSERT_FALSE(access.empty());
    EXPECT_EQ(access.back(), -1);
    EXPECT_FALSE(CanIsOpen());
    EXPECT_FALSE(HoldsInstanceLock());
    const QStringList events = userEvents();
    EXPECT_TRUE(events.contains(QStringLiteral("SIGTERM received: the program ends"))) << events;
    EXPECT_TRUE(events.contains(QStringLiteral("Vehicle data dialog closed without Ok: nothing was stored"))) << events;
    EXPECT_FALSE(events.contains(
        QStringLiteral("Exit requested during a BMI exchange: the program ends when the exchange is over")))
        << events;
}

// A command that holds the busy mark and shows a plain message box (the real
// box): the box answers Cancel, the command ends, then the program ends.
TEST_F(TerminationWithDialog, APlainMessageBoxOfABusyCommandClosesAndTheProgramEnds)
{
    storage->onPack = [this] { trace << QStringLiteral("pack"); };
    SetStoragePort(storage);
    Main();
    ASSERT_TRUE(ends.empty());
    ASSERT_EQ(AccessLevel, 1);
    SetDialogSeam(nullptr);

    MsgAnswer answer = MsgAnswer::Ok;
    QTimer::singleShot(0, &scope, [&] {
        const CommBusyHold busy;
        terminateSoon();
        // A user who comes back after 6 s and presses Retry.
        QTimer::singleShot(6000, &scope, [] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                box->button(QMessageBox::Retry)->click();
        });
        answer = MsgBox(QStringLiteral("Error while reading the BMI!"), MsgIcon::Error, MsgButtons::RetryCancel,
                        MsgAnswer::Retry);
        trace << QStringLiteral("command over");
    });
    ASSERT_TRUE(ended());
    EXPECT_LT(signalled.elapsed(), 5000);
    EXPECT_EQ(answer, MsgAnswer::Cancel);
    EXPECT_EQ(trace, QStringList({"command over", "pack"}));
    EXPECT_EQ(ends, std::vector<int>{0});
    EXPECT_EQ(accessRequests(3).back(), -1);
    EXPECT_FALSE(CanIsOpen());
}

} // namespace
} // namespace tarvo::test
