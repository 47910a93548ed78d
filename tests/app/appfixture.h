#pragma once
// Shared set-up of the program's tests: a temporary program folder with its
// TARVOmonitor.ini and secrets file, the simulated bench serving a private
// test bus in its own thread, a clock that skips the program's plain waits
// but gives the bench real time to answer, scripted message boxes, dialogs
// and keys, a recording process terminator and a recording storage port.

#include "app/appstate.h"
#include "core/eventlog.h"
#include "core/globals.h"
#include "core/ini.h"
#include "core/secrets.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "app/shutdown.h"
#include "app/startup.h"
#include "app/storageport.h"
#include "bmi/bmicommands.h"
#include "bmisim/bench.h"
#include "can/canlink.h"
#include "dictionary/datapool.h"
#include "storage/frmldmdatacustomer.h"
#include "common/testsupport.h"
#include "ui/dialogs/frmattesa.h"
#include "ui/main/bmitree.h"
#include "ui/main/frmmain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <ostream>
#include <memory>
#include <optional>
#include <vector>

namespace tarvo::test {

// Test passwords of the access levels (hashed into the secrets file with few
// iterations, so that the tests stay quick).
inline const QString kLevel1Password = QStringLiteral("CUSTOMER7");
inline const QString kLevel2Password = QStringLiteral("TECHNIC9");
inline const QString kPattern0 = QStringLiteral("1032547698BADCFE");
inline const QString kPattern1 = QStringLiteral("A1B2C3D4E5F60718");
inline const QString kPattern2 = QStringLiteral("5A5A00FF3C3C9966");

// A BMI of `number` (0: the one BMI of a single-BMI system) with everything
// its identity read asks for; `sw` is its software version byte.
inline bmisim::SimBmi IdentityBmi(int number, std::uint8_t sw = 0x31)
{
    bmisim::SimBmi bmi = bmisim::IdentityBmi(number, sw, 1000 + number);
    bmi.variables[802] = bmisim::SimVariable{6, 0x0123, 0, 2};
    return bmi;
}

// Skips the program's plain waits at once; a wait on the bus connection
// runs in real time while the bench owes an answer to the last request, and
// is skipped as well once nobody is going to answer.
class BenchClock : public Clock {
public:
    explicit BenchClock(const bmisim::Bench *bench) : m_bench(bench) { m_real.start(); }

    std::int64_t monotonicMs() override { return m_real.elapsed() + m_skipped; }
    QDateTime now() override { return QDateTime(QDate(2026, 1, 2), QTime(10, 0, 0)).addMSecs(monotonicMs()); }

    void processEventsFor(int maxMs, int fd = -1) override
    {
        QCoreApplication::processEvents();
        if (maxMs <= 0)
            return;
        if (fd >= 0) {
            const int requests = clientFrames();
            const bool newRequest = requests != m_decidedAt;
            if (newRequest && answerOwed()) {
                realWait(fd, maxMs);
                return;
            }
            // Give a request the bench has not taken in yet a moment.
            if (realWait(fd, newRequest ? 2 : 10))
                return;
            if (clientFrames() != requests && answerOwed())
                return;
            m_decidedAt = clientFrames();
        }
        m_skipped += maxMs;
    }

    std::int64_t skippedMs() const { return m_skipped; }

private:
    bool realWait(int fd, int ms)
    {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0;
    }
    int clientFrames() const
    {
        const auto seen = m_bench->seen();
        return int(std::count_if(seen.begin(), seen.end(),
                                 [](const bmisim::SeenFrame &f) { return f.source != bmisim::kBenchSource; }));
    }
    // The last request went to a BMI of the bench, and nothing answered yet.
    bool answerOwed() const
    {
        const auto seen = m_bench->seen();
        for (auto it = seen.rbegin(); it != seen.rend(); ++it) {
            if (it->source == bmisim::kBenchSource)
                return false;
            const std::uint32_t id = it->frame.can_id & CAN_SFF_MASK;
            if (id < bmisim::kRequestBase || id >= bmisim::kRequestBase + 16)
                return false;
            return m_bench->bmi(int(id - bmisim::kRequestBase)).has_value();
        }
        return false;
    }

    const bmisim::Bench *m_bench;
    QElapsedTimer m_real;
    std::int64_t m_skipped = 0;
    int m_decidedAt = -1;
};

// Keys held as a test says: Esc while `escDown` answers true.
class TestKeys : public KeyState {
public:
    std::function<bool()> escDown;
    bool isDown(int qtKey) override { return qtKey == Qt::Key_Escape && escDown && escDown(); }
};

// Message boxes answered from a script, each recorded with the wait
// window's line at that moment.
class RecordingDialogs : public ScriptedDialogs {
public:
    QStringList waitLines;
    MsgAnswer messageBox(MsgIcon icon, const QString &text, MsgButtons buttons, MsgAnswer defaultAnswer) override
    {
        waitLines << (WaitFormLoaded() ? WaitForm().lblDoing->text() : QString());
        return ScriptedDialogs::messageBox(icon, text, buttons, defaultAnswer);
    }
};

// A loaded BMI window, recording what it is asked.
class FakeBmiWindow : public BmiWindowPort {
public:
    FakeBmiWindow(int number, QStringList &calls, QString page) : m_n(number), m_calls(calls), page(std::move(page))
    {
        BmiWindows[std::size_t(number)] = this;
    }
    ~FakeBmiWindow() override
    {
        if (BmiWindows[std::size_t(m_n)] == this)
            BmiWindows[std::size_t(m_n)] = nullptr;
    }
    void TimerOff() override { m_calls << QStringLiteral("off %1").arg(m_n); }
    void TimerOn() override { m_calls << QStringLiteral("on %1").arg(m_n); }
    void CaricaVars() override { m_calls << QStringLiteral("list %1").arg(m_n); }
    bool DoUpdate(bool loadVars) override
    {
        m_calls << QStringLiteral("update %1 %2").arg(m_n).arg(loadVars);
        return true;
    }
    QString SelectedPageKey() const override { return page; }
    void Unload() override
    {
        m_calls << QStringLiteral("unload %1").arg(m_n);
        if (onUnload)
            onUnload();
        BmiWindows[std::size_t(m_n)] = nullptr;
    }

private:
    int m_n;
    QStringList &m_calls;

public:
    QString page;
    std::function<void()> onUnload;
};

// The dialogs of a test that clicks Ok on the vehicle data dialog with a
// vehicle name, as a user does before a store; other dialogs are rejected.
inline int OkOnVehicleData(QDialog &d)
{
    auto *form = dynamic_cast<frmLDMdataCustomer *>(&d);
    if (!form)
        return int(QDialog::Rejected);
    form->txtVehicleID->setText(QStringLiteral("Van 7"));
    form->cmdOk_Click();
    return d.result();
}

// The storage as the battery-data layer will offer it, recording its calls.
class RecordingStorage : public StoragePort {
public:
    bool available = true;
    std::vector<std::uint32_t> stores;
    int packs = 0;
    std::function<void()> onPack;
    bool Available() const override { return available; }
    void StoreScannedBatteries(std::uint32_t mask) override { stores.push_back(mask); }
    void PackDatabasesAtExit(const std::function<void(int)> &progress) override
    {
        ++packs;
        if (onPack)
            onPack();
        progress(50);
    }
};

// The program in a temporary folder against a bench of `Bmis()`.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QApplication::setQuitOnLastWindowClosed(false);
        ResetApplicationState();
        bmisim::BenchConfig config;
        config.accessLevel = -1;
        config.accessPatterns[0] = bmisim::ParseAccessPattern(kPattern0);
        config.accessPatterns[1] = bmisim::ParseAccessPattern(kPattern1);
        config.accessPatterns[2] = bmisim::ParseAccessPattern(kPattern2);
        config.bmis = Bmis();
        bench = std::make_unique<bmisim::Bench>(config);
        std::string error;
        ASSERT_TRUE(bench->start(busPath, error)) << error;

        clock = std::make_shared<BenchClock>(bench.get());
        SetClockSeam(clock);
        keys = std::make_shared<TestKeys>();
        SetKeySeam(keys);
        dialogs = std::make_shared<RecordingDialogs>();
        SetDialogSeam(dialogs);
        storage = std::make_shared<RecordingStorage>();
        SetStoragePort(storage);
        SetProcessTerminator([this](int code) { ends.push_back(code); });
        SetStartupProbes({[] { return true; }, [this](const QString &) { return freeMB; }});

        WriteSecrets({kPattern0, kPattern1, kPattern2});
        store("Init", "AutoConfig", QStringLiteral("Done"));
        store("CAN_HW", "Type", QStringLiteral("CANpari"));
        store("CAN_HW", "Interface", QStringLiteral("unix:") + QString::fromStdString(busPath));
        store("Setup", "System", QStringLiteral("Multi-BMI"));

        CanHardwareType = 0;
        CanChannel = 0;
        SystemType = 0;
        MultiBmiSystem = false;
        BmiRetries = 2;
        SynchTimeMs = 1000;
        MbsSwVersion = 0;
    }
    void TearDown() override
    {
        ResetApplicationState();
        SetProcessTerminator(nullptr);
        SetStartupProbes({});
        SetStoragePort(nullptr);
        SetDialogSeam(nullptr);
        SetKeySeam(nullptr);
        SetClockSeam(nullptr);
        SetCanInterfaceOverride(QString());
        bench->stop();
    }

    // The BMIs on the bench: 1, 2 and 5 of a multi-BMI system.
    virtual std::vector<bmisim::SimBmi> Bmis() { return {IdentityBmi(1), IdentityBmi(2), IdentityBmi(5)}; }

    // The secrets file: the two access-level password hashes and the
    // access codes given (an empty code leaves its level out).
    void WriteSecrets(const QStringList &patterns)
    {
        QByteArray body = "[Access]\nLevel1=" + HashSecret(kLevel1Password, 1000).toLatin1() +
                          "\nLevel2=" + HashSecret(kLevel2Password, 1000).toLatin1() + "\n[Bus]\n";
        for (int level = 0; level < patterns.size(); ++level)
            if (!patterns[level].isEmpty())
                body += "AccessPattern" + QByteArray::number(level) + "=" + patterns[level].toLatin1() + "\n";
        QFile f(ProgramPath(QStringLiteral("TARVOmonitor.secrets")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(body);
        f.close();
        QFile::setPermissions(f.fileName(), QFile::ReadOwner | QFile::WriteOwner);
    }

    // A multi-BMI system on the bench's test bus: the dictionary built, the
    // link open and the BMIs logged in at level 1.
    void logInOnBench()
    {
        CanHardwareType = 3;
        SystemType = 4;
        MultiBmiSystem = true;
        InitDataPool();
        ASSERT_TRUE(CanOpen());
        ASSERT_TRUE(BmiSetAccessLevel(-1, false));
        ASSERT_TRUE(BmiSetAccessLevel(1, false));
    }
    // After logInOnBench: the main window shown at a size of its own and
    // active, the automatic store a no-op, and the tree built from a scan.
    // Null when the log-in failed.
    frmMain *mainWithTree(QSize size)
    {
        logInOnBench();
        if (HasFatalFailure())
            return nullptr;
        frmMain *main = &MainForm();
        main->resize(size);
        main->show();
        QApplication::setActiveWindow(main);
        main->SetAutoStoreHandler([] {});
        main->PopolaTreeView(false, kAllBmiNumbers);
        return main;
    }
    void store(const char *section, const char *key, const QString &value)
    {
        WriteIniString(QString::fromLatin1(section), QString::fromLatin1(key), value, IniFilePath());
    }
    QString ini(const char *section, const char *key) const
    {
        return ReadIniString(QString::fromLatin1(section), QString::fromLatin1(key), QStringLiteral("<unset>"),
                             IniFilePath());
    }

    // The user-event log's entries without their time.
    QStringList userEvents() const
    {
        QStringList out;
        const QStringList lines = ReadTextFile(ProgramPath(QStringLiteral("UserEvents.log")));
        for (int i = 3; i < lines.size(); ++i)
            out << lines[i].mid(9);
        return out;
    }

    // Frames the program put on the bus to one identifier.
    std::vector<can_frame> sentTo(std::uint32_t id) const
    {
        std::vector<can_frame> out;
        for (const bmisim::SeenFrame &f : bench->seen())
            if (f.source != bmisim::kBenchSource && (f.frame.can_id & CAN_SFF_MASK) == id)
                out.push_back(f.frame);
        return out;
    }
    // The access-level requests, as the level each one asked for (-1 for a
    // log-out, 9 for a code the bench does not know). The bench records
    // frames in its own thread: with `atLeast`, waits (at most 2 s) until it
    // has recorded that many.
    std::vector<int> accessRequests(std::size_t atLeast = 0) const
    {
        QElapsedTimer waited;
        waited.start();
        while (sentTo(0x500).size() < atLeast && waited.elapsed() < 2000)
            ::poll(nullptr, 0, 5);
        std::vector<int> out;
        for (const can_frame &f : sentTo(0x500)) {
            const QByteArray hex = QByteArray(reinterpret_cast<const char *>(f.data), 8).toHex().toUpper();
            const QString code = QString::fromLatin1(hex);
            out.push_back(code == QStringLiteral("0000000000000000") ? -1
                          : code == kPattern0                        ? 0
                          : code == kPattern1                        ? 1
                          : code == kPattern2                        ? 2
                                                                     : 9);
        }
        return out;
    }

    TempProgramDir dir;
    QTemporaryDir busDir;
    const std::string busPath = (busDir.path() + QStringLiteral("/bus")).toStdString();
    std::unique_ptr<bmisim::Bench> bench;
    std::shared_ptr<BenchClock> clock;
    std::shared_ptr<TestKeys> keys;
    std::shared_ptr<RecordingDialogs> dialogs;
    std::shared_ptr<RecordingStorage> storage;
    std::vector<int> ends;
    Fixed4 freeMB = Fixed4(1000);
};

} // namespace tarvo::test
