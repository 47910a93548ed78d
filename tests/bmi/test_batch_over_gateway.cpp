// The protocol end to end over the Teq gateway: our gateway link against the
// bench's gateway on a pseudo-terminal (serial kind) and on TCP loopback (with
// the connection wait), the simulated BMIs on the bench's bus behind it. The
// program opens the link, logs in, scans in a batch, reads identities and
// variables in batches of up to 30, and closes the link. Real clock and
// sockets, bounded waits.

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
#include "model/codesets.h"

#include <QDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

namespace tarvo::test {
namespace {

using bmisim::Bench;
using bmisim::BenchConfig;
using bmisim::GatewaySim;
using bmisim::SimBmi;
using bmisim::SimVariable;
using Port = GatewaySim::Port;

const QByteArray kSecrets = "[Bus]\nAccessPattern0=1032547698BADCFE\n"
                            "AccessPattern1=A1B2C3D4E5F60718\nAccessPattern2=5A5A00FF3C3C9966\n";

class NoKeys : public KeyState {
public:
    bool isDown(int) override { return false; }
};

SimBmi identityBmi(int number, int serial)
{
    SimBmi bmi = bmisim::IdentityBmi(number, 0x31, serial);
    auto set = [&bmi](std::uint16_t h, std::uint8_t type, std::int64_t v) {
        bmi.variables[h] = SimVariable{type, v, 0, 2};
    };
    for (std::uint16_t h = 600; h < 630; ++h)
        set(h, 10, 3000000000LL + 1000 * number + h);
    bmi.variables[610].readLevel = 2; // refused at level 1
    return bmi;
}

const char *portName(const ::testing::TestParamInfo<Port> &info) { return info.param == Port::Tcp ? "Tcp" : "Pty"; }

class BatchOverGateway : public ::testing::TestWithParam<Port> {
protected:
    void SetUp() override
    {
        BenchConfig config;
        config.accessLevel = -1;
        config.accessPatterns[0] = bmisim::ParseAccessPattern(QStringLiteral("1032547698BADCFE"));
        config.accessPatterns[1] = bmisim::ParseAccessPattern(QStringLiteral("A1B2C3D4E5F60718"));
        config.accessPatterns[2] = bmisim::ParseAccessPattern(QStringLiteral("5A5A00FF3C3C9966"));
        config.bmis = {identityBmi(1, 12345), identityBmi(2, 513), identityBmi(5, 77)};
        bench = std::make_unique<Bench>(config);
        std::string error;
        ASSERT_TRUE(bench->start(path, error)) << error;
        ASSERT_TRUE(gateway.start(path, 0, error)) << error;
        gateway.setBatchAnswerTimeout(30);

        QFile secrets(ProgramPath(QStringLiteral("TARVOmonitor.secrets")));
        ASSERT_TRUE(secrets.open(QIODevice::WriteOnly));
        secrets.write(kSecrets);
        secrets.close();
        QFile::setPermissions(secrets.fileName(), QFile::ReadOwner | QFile::WriteOwner);

        SetKeySeam(std::make_shared<NoKeys>());
        SetExitApplicationHandler([] { ADD_FAILURE() << "the program would have ended"; });
        SetGatewayBindingSeam(nullptr);
        SetTeqServerFactory(nullptr);
        TeqConnected = false;
        SystemType = 4;
        MultiBmiSystem = true;
        SynchTimeMs = 300;
        BmiRetries = 0;
        AccessLevel = 0;
        CommBusy = false;
        IgnoreAccessAnswers = false;
        MbsSwVersion = 0;
        BmiSwVersion.fill(0);
        CurrentBMIvar.reset();
        InitDataPool();
        TeqPhoneNumber = QStringLiteral("+390551234");
        if (GetParam() == Port::Tcp) {
            CanHardwareType = 103;
            TeqLinkKind = QStringLiteral("TCPIP");
            TeqPortParam = QString::number(gateway.tcpPort());
        } else {
            CanHardwareType = 102;
            TeqLinkKind = QStringLiteral("Serial");
            TeqPortParam = QString::fromStdString(gateway.ptyPath());
        }
        dialogs->onDialog = [this](QDialog &d) {
            ++dialogRuns;
            QTimer::singleShot(5000, &d, &QDialog::reject);
            return d.exec();
        };
    }
    void TearDown() override
    {
        CanClose();
        TeqConnected = false;
        ReleaseDataPool();
        SetExitApplicationHandler(nullptr);
        SetKeySeam(nullptr);
        TeqLinkKind.clear();
        TeqPortParam.clear();
        TeqPhoneNumber.clear();
        gateway.stop();
        bench->stop();
    }

    TempProgramDir dir;
    ScopedDialogs dialogs;
    QTemporaryDir base;
    const std::string path = (base.path() + QStringLiteral("/bus")).toStdString();
    std::unique_ptr<Bench> bench;
    GatewaySim gateway;
    int dialogRuns = 0;
};

TEST_P(BatchOverGateway, OpensLogsInScansIdentifiesReadsAndCloses)
{
    const bool tcp = GetParam() == Port::Tcp;
    ASSERT_TRUE(CanOpen()) << "status " << CanStatus;
    EXPECT_EQ(dialogRuns, tcp ? 1 : 0);

    // Log-in: the answer is read straight from the link.
    ASSERT_TRUE(BmiSetAccessLevel(-1, false));
    ASSERT_TRUE(BmiSetAccessLevel(1, false));
    EXPECT_EQ(AccessLevel, 1);
    for (const int index : {0, 1, 4})
        EXPECT_EQ(bench->accessLevelOf(index), 1);

    // The scan of all 16 numbers in one batch.
    std::vector<std::int32_t> bmis;
    for (int n = 1; n <= 16; ++n)
        bmis.push_back(n);
    bool esc = false;
    ASSERT_TRUE(BmiScanBatch(bmis, esc));
    EXPECT_EQ(bmis, (std::vector<std::int32_t>{1, 2, 5}));

    // The identities, one batch each: the same results as the direct read. A
    // caller's busy mark is given back (BMI 2's read runs inside one).
    for (const std::int32_t n : bmis) {
        bool abort = false;
        CommBusy = n == 2;
        BmiReadIdentityBatch(n, abort);
        EXPECT_FALSE(abort);
        EXPECT_EQ(CommBusy, n == 2) << n;
    }
    CommBusy = false;
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(BmiDescription(1), QStringLiteral(" BMI1 -s/n 04001, sw 3.1.7 with date 15/06/2011 -Battery ID "
                                                "30X12340506.07, s/n 12345 "));
    EXPECT_EQ(BatterySerial[1], QStringLiteral("00513"));
    EXPECT_EQ(BmiSerial[4], QStringLiteral("04005"));
    EXPECT_EQ(MbsSwVersion, 0x21);
    EXPECT_FALSE(OldBmiSoftware);

    // Variables in batches of up to 30: all of BMI 2, then a mixed batch with
    // an absent BMI and a refused variable.
    clsDictionary requests;
    for (std::int16_t h = 600; h < 630; ++h)
        AddBmiRequest(requests, 1, h);
    ASSERT_TRUE(BmiReadBatch(requests));
    for (int i = 1; i <= requests.Count(); ++i) {
        const DicMsgPtr r = requests.Item(i);
        if (r->var() == 610) {
            EXPECT_FALSE(r->Risposta());
            EXPECT_EQ(BmiErrorText(r->BMIerrCode()), QStringLiteral("[access denied]"));
        } else {
            EXPECT_TRUE(r->Risposta()) << r->var();
            EXPECT_EQ(r->varValue(), Fixed4(std::int64_t(3000000000LL + 2000 + r->var()))) << r->var();
        }
    }
    requests.ClearAll();
    AddBmiRequest(requests, 0, 600);
    AddBmiRequest(requests, 2, 600); // no BMI 3
    AddBmiRequest(requests, 4, 629);
    ASSERT_TRUE(BmiReadBatch(requests));
    EXPECT_TRUE(requests.Item(QStringLiteral("00600"))->Risposta());
    EXPECT_FALSE(requests.Item(QStringLiteral("02600"))->Risposta());
    EXPECT_EQ(requests.Item(QStringLiteral("04629"))->varValue(), Fixed4(std::int64_t(3000000000LL + 5000 + 629)));
    EXPECT_EQ(gateway.batchesAnswered(), 1 + 3 + 2);

    // Closing: a connected vehicle is dropped only when the user agrees.
    CanClose();
    EXPECT_FALSE(CanIsOpen());
    if (tcp) {
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("Close the connection with the vehicle <+390551234> ?"));
    } else {
        EXPECT_TRUE(dialogs->shown.empty());
    }
    EXPECT_TRUE(gateway.waitFor([](const GatewaySim::Received &r) { return r.type == TeqWireType::Disconnect; }, 2000));
}

INSTANTIATE_TEST_SUITE_P(Gateway, BatchOverGateway, ::testing::Values(Port::Pty, Port::Tcp), portName);

} // namespace
} // namespace tarvo::test
