#pragma once
// The readouts against the simulated bench: the program's direct link (a
// Vector adapter) on a private test bus, or the bench's Teq gateway on its
// pseudo-terminal, real waits, a time of day pinned at 2026-03-14 09:05 for
// the file names, scripted message boxes. BMIs 2 and 5 of a multi-BMI system
// carry three tables each and every value the readouts ask for.

#include "bmi/bmibatch.h"
#include "bmisim/bench.h"
#include "bmisim/gatewaysim.h"
#include "bmisim/tablecurves.h"
#include "can/canlink.h"
#include "can/gatewaybinding.h"
#include "can/gatewayteq.h"
#include "common/testsupport.h"
#include "core/eventlog.h"
#include "core/globals.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "core/waitdisplay.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <poll.h>

#include <memory>

namespace tarvo::test {

// Real waits; the time of day stands still at one instant.
class PinnedNowClock : public Clock {
public:
    PinnedNowClock(Clock &real, QDateTime at) : m_real(real), m_at(std::move(at)) {}
    std::int64_t monotonicMs() override { return m_real.monotonicMs(); }
    QDateTime now() override { return m_at; }
    void processEventsFor(int maxMs, int fd) override { m_real.processEventsFor(maxMs, fd); }
    void blockFor(int maxMs, int fd) override { m_real.blockFor(maxMs, fd); }

private:
    Clock &m_real;
    QDateTime m_at;
};

// The wait window as the readouts drive it: its text, range and steps.
class RecordingWait : public WaitDisplay {
public:
    QStringList calls;
    QProgressBar progress;
    bool shown = false;
    void open() override
    {
        shown = true;
        calls << QStringLiteral("open");
    }
    void setAction(const QString &text) override { calls << QStringLiteral("action ") + text; }
    QProgressBar *bar() override { return &progress; }
    bool setProgress(int value) override
    {
        calls << QStringLiteral("step %1/%2").arg(value).arg(progress.maximum());
        return WaitDisplay::setProgress(value);
    }
    void close() override
    {
        shown = false;
        calls << QStringLiteral("close");
    }
};

// The golden files lie beside this file. A compiler cache may make the
// source path relative to the build folder of the tests.
inline QString GoldenPath(const QString &name)
{
    QString source = QString::fromUtf8(__FILE__);
    if (QFileInfo(source).isRelative())
        source = QDir(QCoreApplication::applicationDirPath()).filePath(source);
    return QFileInfo(source).dir().filePath(QStringLiteral("golden/") + name);
}

inline QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing ") + path.toUtf8() + ">";
}

// The value of table `table` of BMI `number` at a point (1..110) or pair
// (0..109): every kind of number the files write, with negative, short and
// five-digit values at chosen places.
inline std::int16_t OcvOf(int number, int table, int point)
{
    if (point == 7)
        return -5;
    if (point == 56)
        return 7;
    if (point == 90)
        return 12345;
    return std::int16_t(3000 + 100 * table + 10 * number + point);
}
inline std::int16_t RintOf(int number, int table, int point) { return std::int16_t(100 * number + 10 * table + point); }
inline std::int16_t DeltaOf(int number, int table, int point) { return std::int16_t(point == 3 ? -12 : 20 * table + number + point); }
inline std::int16_t CurrentOf(int number, int table, int pair, bool high)
{
    if (pair == 12)
        return high ? 12 : -5;
    return std::int16_t((high ? 1 : -1) * (100 * number + 10 * table + pair));
}
inline std::int16_t VoltageOf(int number, int table, int pair, bool high)
{
    return std::int16_t(3300 + (high ? 200 : 0) + 10 * table + number + pair);
}

// A BMI of `number` with its serial number, software version, the values of
// the OCV table 1 report and the power-method values, and its three tables.
inline bmisim::SimBmi ReadoutBmi(int number, int serial, std::uint8_t sw)
{
    bmisim::SimBmi bmi = bmisim::IdentityBmi(number, sw, serial);
    auto set = [&bmi](std::uint16_t h, std::uint8_t type, std::int64_t v) { bmi.variables[h] = {type, v, 0, 2}; };
    struct Fixed {
        std::uint16_t handle;
        std::uint8_t type;
        std::int64_t value;
    };
    for (const Fixed &v : {Fixed{331, 2, 7}, Fixed{588, 6, 975}, Fixed{505, 6, 3890}, Fixed{335, 2, 10},
                           Fixed{498, 2, 1}, Fixed{416, 6, 12}, Fixed{415, 6, 4}, Fixed{417, 6, 0},
                           Fixed{382, 6, 1}, Fixed{418, 6, 123}, Fixed{619, 8, 54000}, Fixed{751, 4, 955},
                           Fixed{338, 10, 9000}, Fixed{326, 10, 45000 + number}})
        set(v.handle, v.type, v.value);
    for (int k = 0; k < 5; ++k)
        set(std::uint16_t(769 + k), 6, 3600 + 10 * number + k);
    for (int k = 0; k < 10; ++k)
        set(std::uint16_t(714 + k), 4, k == 9 ? -5 : 100 * number + 7 * k);
    for (int table = 1; table <= 3; ++table) {
        bmisim::TableCurves curves;
        for (int p = 1; p <= bmisim::kCurvePoints; ++p)
            curves.ocv.push_back({OcvOf(number, table, p), RintOf(number, table, p), DeltaOf(number, table, p)});
        for (int c = 0; c < bmisim::kCurvePoints; ++c) {
            curves.high.push_back({CurrentOf(number, table, c, true), VoltageOf(number, table, c, true)});
            curves.low.push_back({CurrentOf(number, table, c, false), VoltageOf(number, table, c, false)});
        }
        bmisim::SetTableCurves(bmi, table, curves);
    }
    return bmi;
}

class TablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bmisim::BenchConfig config;
        config.bmis = Bmis();
        bench = std::make_unique<bmisim::Bench>(config);
        std::string error;
        ASSERT_TRUE(bench->start(busPath, error)) << error;
        clock = std::make_shared<PinnedNowClock>(ClockSeam(), QDateTime(QDate(2026, 3, 14), QTime(9, 5, 30)));
        SetClockSeam(clock);
        SetWaitDisplaySeam(&wait);
        CanHardwareType = 3;
        CanChannel = 0;
        SystemType = 4;
        MultiBmiSystem = true;
        SynchTimeMs = 200;
        BmiRetries = 0;
        CommBusy = false;
        BmiSwVersion.fill(0);
        BmiSwVersion[1] = 49;
        BmiSwVersion[4] = 50;
        SetCanInterfaceOverride(QString::fromStdString("unix:" + busPath));
        ASSERT_TRUE(CanOpen()) << "status " << CanStatus;
        ASSERT_TRUE(bench->waitForClients(1, 2000));
    }
    void TearDown() override
    {
        CanClose();
        SetBmiBatchHooks({});
        SetCanInterfaceOverride(QString());
        SetWaitDisplaySeam(nullptr);
        SetClockSeam(nullptr);
        gateway.reset();
        bench->stop();
        CanHardwareType = 0;
        MultiBmiSystem = false;
        CommBusy = false;
        BmiSwVersion.fill(0);
    }

    // BMIs 2 (serial 12345, software 49) and 5 (serial 513, software 50).
    virtual std::vector<bmisim::SimBmi> Bmis() { return {ReadoutBmi(2, 12345, 49), ReadoutBmi(5, 513, 50)}; }

    // Switches the link to the bench's gateway on its pseudo-terminal.
    void useGateway()
    {
        CanClose();
        gateway = std::make_unique<bmisim::GatewaySim>();
        std::string error;
        ASSERT_TRUE(gateway->start(busPath, 0, error)) << error;
        gateway->setBatchAnswerTimeout(100);
        SetGatewayBindingSeam(nullptr);
        SetTeqServerFactory(nullptr);
        TeqConnected = false;
        CanHardwareType = 102;
        TeqLinkKind = QStringLiteral("Serial");
        TeqPortParam = QString::fromStdString(gateway->ptyPath());
        ASSERT_TRUE(CanOpen()) << "status " << CanStatus;
    }

    // The requests that went to one BMI index, in order: "R<handle>" for a
    // variable read, "T<code>/<flag>" for a table request. Waits (at most
    // 2 s) until the bench has recorded `atLeast` of them.
    QStringList requests(int index, int atLeast = 0) const
    {
        QStringList out;
        QElapsedTimer waited;
        waited.start();
        do {
            out.clear();
            for (const bmisim::SeenFrame &f : bench->seen()) {
                if (f.source == bmisim::kBenchSource || (f.frame.can_id & CAN_SFF_MASK) != 0x520u + unsigned(index))
                    continue;
                const can_frame &c = f.frame;
                if (c.can_dlc == 2)
                    out << QStringLiteral("R%1").arg(c.data[0] | c.data[1] << 8);
                else if (c.can_dlc == 3)
                    out << QStringLiteral("T%1/%2").arg(c.data[0]).arg(c.data[2]);
            }
            if (out.size() >= atLeast)
                break;
            ::poll(nullptr, 0, 5);
        } while (waited.elapsed() < 2000);
        return out;
    }

    QString tableFolder() const { return dir.file(QStringLiteral("TARVOcquisitionDir/ocv_extraplolation_data")); }
    QString powerFolder() const { return dir.file(QStringLiteral("TARVOcquisitionDir/pwr_data")); }
    QStringList filesIn(const QString &folder) const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    QStringList userEvents() const
    {
        QStringList out;
        for (const QString &line : ReadTextFile(ProgramPath(QStringLiteral("UserEvents.log"))))
            out << line.mid(9);
        return out;
    }

    TempProgramDir dir;
    ScopedDialogs dialogs;
    RecordingWait wait;
    QTemporaryDir busDir;
    const std::string busPath = (busDir.path() + QStringLiteral("/bus")).toStdString();
    std::unique_ptr<bmisim::Bench> bench;
    std::unique_ptr<bmisim::GatewaySim> gateway;
    std::shared_ptr<PinnedNowClock> clock;
};

// The lines of a file's bytes split at CR LF; the text after the last CR LF
// is the last element (empty for a file that ends in CR LF).
inline QStringList CrLfLines(const QByteArray &bytes) { return QString::fromLatin1(bytes).split(QStringLiteral("\r\n")); }

} // namespace tarvo::test
