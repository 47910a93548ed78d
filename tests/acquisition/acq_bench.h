#pragma once
// The list core against the simulated bench: the real link over the local
// test bus (or the bench's gateway on TCP loopback), the bench in its own
// thread, scripted message boxes, keys the test holds, a temporary program
// folder and the variable dictionary.

#include "core/eventlog.h"
#include "core/globals.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "bmi/modbmi.h"
#include "bmisim/bench.h"
#include "bmisim/gatewaysim.h"
#include "can/canlink.h"
#include "can/gatewaybinding.h"
#include "can/gatewayteq.h"
#include "common/testsupport.h"
#include "dictionary/datapool.h"

#include <QDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace tarvo::test {

// Esc as the test holds it.
class HeldKeys : public KeyState {
public:
    bool escDown = false;
    bool isDown(int qtKey) override { return qtKey == Qt::Key_Escape && escDown; }
};

// The read requests the program put on the bench's bus, as "BMI
// number:handle".
inline QStringList BenchReadRequests(const bmisim::Bench &bench)
{
    QStringList out;
    for (const auto &s : bench.seen())
        if (s.source != bmisim::kBenchSource && s.frame.can_id >= 0x520 && s.frame.can_id <= 0x52F &&
            s.frame.can_dlc == 2)
            out << QStringLiteral("%1:%2").arg(s.frame.can_id - 0x520 + 1).arg(s.frame.data[0] | s.frame.data[1] << 8);
    return out;
}

// A BMI of the bench with simple 16-bit variables: handle -> value.
inline bmisim::SimBmi BenchBmi(int number, const std::vector<std::pair<std::uint16_t, std::int64_t>> &values,
                               std::uint8_t type = bmisim::kTypeS16)
{
    bmisim::SimBmi bmi = bmisim::IdentityBmi(number, 0x31, 100 + number);
    for (const auto &[handle, value] : values)
        bmi.variables[handle] = bmisim::SimVariable{type, value, 0, 2};
    return bmi;
}

class AcqBenchTest : public ::testing::Test {
protected:
    // The bench's BMIs and pace; override to change them before it starts.
    virtual void configure(bmisim::BenchConfig &config) { (void)config; }
    // True: the link runs over the bench's gateway on TCP loopback.
    virtual bool overGateway() const { return false; }

    void SetUp() override
    {
        bmisim::BenchConfig config;
        config.accessLevel = 2;
        configure(config);
        bench = std::make_unique<bmisim::Bench>(config);
        std::string error;
        ASSERT_TRUE(bench->start(path, error)) << error;

        keys = std::make_shared<HeldKeys>();
        SetKeySeam(keys);
        SetExitApplicationHandler([] { ADD_FAILURE() << "the program would have ended"; });
        SetBenchProtocolState();
        IgnoreAccessAnswers = false;
        MonitoringUIOn = MonitoringTempOn = MonitoringMiscOn = false;
        ConstantsChanged.fill(false);
        CurrentBMIvar.reset();
        InitDataPool();
        if (overGateway()) {
            ASSERT_TRUE(gateway.start(path, 0, error)) << error;
            gateway.setBatchAnswerTimeout(100);
            SetGatewayBindingSeam(nullptr);
            SetTeqServerFactory(nullptr);
            TeqConnected = false;
            CanHardwareType = 103;
            TeqLinkKind = QStringLiteral("TCPIP");
            TeqPortParam = QString::number(gateway.tcpPort());
            TeqPhoneNumber = QStringLiteral("+390551234");
            // The connection wait of the TCP link is a dialog: let it run.
            dialogs->onDialog = [](QDialog &d) {
                QTimer::singleShot(5000, &d, &QDialog::reject);
                return d.exec();
            };
            ASSERT_TRUE(CanOpen()) << "status " << CanStatus;
        } else {
            CanHardwareType = 3;
            CanChannel = 0;
            SetCanInterfaceOverride(QString::fromStdString("unix:" + path));
            ASSERT_TRUE(CanOpen()) << "status " << CanStatus;
            ASSERT_TRUE(bench->waitForClients(1, 2000));
        }
        bench->clearSeen();
    }
    void TearDown() override
    {
        CanClose();
        TeqConnected = false;
        SetCanInterfaceOverride(QString());
        SetExitApplicationHandler(nullptr);
        SetKeySeam(nullptr);
        ReleaseDataPool();
        CurrentBMIvar.reset();
        TeqLinkKind.clear();
        TeqPortParam.clear();
        gateway.stop();
        bench->stop();
    }

    QStringList readRequests() const { return BenchReadRequests(*bench); }
    // The records of every long message the gateway took.
    std::vector<int> recordsPerMessage() const
    {
        std::vector<int> out;
        for (const auto &m : gateway.received())
            if (m.type == TeqWireType::Long)
                out.push_back(int(m.payload.size() - 2) / 5);
        return out;
    }
    QStringList userEvents() const { return UserEventTexts(); }

    TempProgramDir dir;
    ScopedDialogs dialogs;
    std::shared_ptr<HeldKeys> keys;
    QTemporaryDir base;
    const std::string path = (base.path() + QStringLiteral("/bus")).toStdString();
    std::unique_ptr<bmisim::Bench> bench;
    bmisim::GatewaySim gateway;
};

} // namespace tarvo::test
