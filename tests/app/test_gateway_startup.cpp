// Start-up over the Teq gateway: the bench plays the gateway on a
// pseudo-terminal (serial adapter 102) and on TCP loopback (adapter 103, with
// the configuration dialog at every start and the connection wait), the
// simulated BMIs on its bus behind it. The stored link values reach the link,
// the log-in waits for the gateway, the BMIs are scanned and identified in
// batches into the tree; Esc before the batch, a single BMI, a value the link
// cannot use, and the access-level change's refresh of the BMI windows.

#include "gatewayfixture.h"

#include "app/accesslevel.h"
#include "ui/config/configdecode.h"
#include "bmisim/gatewaysim.h"
#include "can/gatewaybinding.h"
#include "can/gatewayteq.h"

#include <QTimer>
#include <QTreeWidget>

namespace tarvo::test {
namespace {

using Port = bmisim::GatewaySim::Port;

const QString kPhone = QStringLiteral("+390551234");

QStringList rootKeys(const QTreeWidget *tree)
{
    QStringList keys;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        keys << TreeNodeKey(tree->topLevelItem(i));
    return keys;
}

// The gateway link in force, noting the program's time of each access-level
// request it sends.
class AccessTimingBinding : public GatewayBinding {
public:
    AccessTimingBinding(GatewayBinding &link, Clock &clock) : m_link(link), m_clock(clock) {}

    bool available() override { return m_link.available(); }
    bool open(std::int32_t &status) override { return m_link.open(status); }
    bool close(std::int32_t &status) override { return m_link.close(status); }
    bool isOpen() const override { return m_link.isOpen(); }
    bool send(std::int32_t id, const std::uint8_t *data, int length, std::int32_t &status) override
    {
        if (id == 0x500)
            requestTimes.push_back(m_clock.monotonicMs());
        return m_link.send(id, data, length, status);
    }
    bool sendLong(const std::uint8_t *data, int length, std::int32_t &status) override
    {
        return m_link.sendLong(data, length, status);
    }
    void poll() override { m_link.poll(); }
    void pollLong() override { m_link.pollLong(); }
    bool readDirect(std::int32_t &id, std::int16_t &length, bool &noFrame) override
    {
        return m_link.readDirect(id, length, noFrame);
    }
    int receiveFd() override { return m_link.receiveFd(); }

    std::vector<std::int64_t> requestTimes;

private:
    GatewayBinding &m_link;
    Clock &m_clock;
};

const char *portName(const ::testing::TestParamInfo<Port> &info) { return info.param == Port::Tcp ? "Tcp" : "Pty"; }

class GatewayStartup : public GatewayProgramTest, public ::testing::WithParamInterface<Port> {
protected:
    void SetUp() override
    {
        GatewayProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        timing = std::make_shared<AccessTimingBinding>(GatewayBindingSeam(), *clock);
        SetGatewayBindingSeam(timing);
        if (tcp()) {
            store("CAN_HW", "Type", QStringLiteral("TeqCANTcpIp"));
            storeConnection(QStringLiteral("COM1,%1,%2").arg(gateway.tcpPort()).arg(kPhone));
        } else {
            storeSerialGateway();
        }
        answerStartUpDialogs([this] { ++configDialogs; }, [this] { ++connectionWaits; });
    }

    bool tcp() const { return GetParam() == Port::Tcp; }
    void storeConnection(const QString &text) { store("CAN_HW", "TeqConnection", text); }
    bool sentLongMessage() const
    {
        for (const auto &r : gateway.received())
            if (r.type == TeqWireType::Long)
                return true;
        return false;
    }

    std::shared_ptr<AccessTimingBinding> timing;
    int configDialogs = 0;
    int connectionWaits = 0;
};

TEST_P(GatewayStartup, LogsInAfterTheGatewayWaitAndScansInBatchesIntoTheTree)
{
    Main();

    ASSERT_TRUE(ends.empty());
    EXPECT_TRUE(dialogs->shown.empty()) << dialogs->texts();
    EXPECT_EQ(LastConfigLoopExit(), ConfigLoopExit::Granted);
    // The TCP/IP gateway shows the configuration dialog at every start.
    EXPECT_EQ(configDialogs, tcp() ? 1 : 0);
    EXPECT_EQ(connectionWaits, tcp() ? 1 : 0);

    // The stored link values reached the link.
    EXPECT_EQ(CanHardwareType, tcp() ? 103 : 102);
    if (tcp()) {
        EXPECT_EQ(TeqLinkKind, QStringLiteral("TCPIP"));
        EXPECT_EQ(TeqPortParam, QString::number(gateway.tcpPort()));
        EXPECT_EQ(TeqPhoneNumber, kPhone);
        EXPECT_TRUE(gateway.tcpClientConnected());
        EXPECT_EQ(gateway.lastConnectRequest(), "DATA_VRC," + kPhone.toStdString() + ", , 0");
        EXPECT_EQ(ini("CAN_HW", "TeqConnection"), QStringLiteral("COM1,%1,%2").arg(gateway.tcpPort()).arg(kPhone));
    } else {
        EXPECT_EQ(TeqLinkKind, QStringLiteral("Serial"));
        EXPECT_EQ(TeqPortParam, QString::fromStdString(gateway.ptyPath()));
        EXPECT_TRUE(gateway.connected(Port::Pty));
        EXPECT_EQ(gateway.lastConnectRequest(), "DATA_VRC");
    }
    EXPECT_TRUE(CanIsOpen());

    // Everybody out, the gateway's 4000 ms, then level 1.
    EXPECT_EQ(accessRequests(2), (std::vector<int>{-1, 1}));
    ASSERT_GE(timing->requestTimes.size(), 2u);
    EXPECT_GE(timing->requestTimes[1] - timing->requestTimes[0], 4000);
    EXPECT_EQ(AccessLevel, 1);

    // One batch scan and one identity batch per BMI found.
    frmMain &main = MainForm();
    EXPECT_EQ(rootKeys(main.treeBMI), QStringList({"BMI01", "BMI02", "BMI05", "ALL", "ACQ", "RST", "SYSENABLE"}));
    EXPECT_EQ(PresentBmiMask, (1u << 1) | (1u << 2) | (1u << 5));
    EXPECT_EQ(gateway.batchesAnswered(), 1 + 3);
    EXPECT_EQ(BmiSwVersion[4], 0x31);
    EXPECT_FALSE(BmiSerial[4].isEmpty());
    EXPECT_EQ(storage->stores, std::vector<std::uint32_t>{PresentBmiMask});
    EXPECT_TRUE(main.isEnabled());
}

TEST_P(GatewayStartup, EscBeforeTheBatchSendsNoBatchAndAddsNoBmi)
{
    keys->escDown = [] {
        return WaitFormLoaded() && WaitForm().lblDoing->text().startsWith(QStringLiteral("Searching for connected"));
    };

    Main();

    ASSERT_TRUE(ends.empty());
    EXPECT_EQ(AccessLevel, 1);
    EXPECT_FALSE(sentLongMessage());
    EXPECT_EQ(gateway.batchesAnswered(), 0);
    EXPECT_EQ(PresentBmiMask, 0u);
    for (const QString &key : rootKeys(MainForm().treeBMI))
        EXPECT_FALSE(key.startsWith(QStringLiteral("BMI"))) << key;
}

TEST_P(GatewayStartup, AccessLevelChangeListsTheBmiWindowsWithoutReadingThem)
{
    Main();
    ASSERT_TRUE(ends.empty());
    ASSERT_EQ(AccessLevel, 1);

    QStringList calls;
    FakeBmiWindow w2(2, calls, QStringLiteral("REALTIME"));
    FakeBmiWindow w5(5, calls, QStringLiteral("SETUP"));
    NuovoLivelloAccesso(0);

    EXPECT_EQ(AccessLevel, 0);
    EXPECT_EQ(calls, QStringList({"off 2", "off 5", "list 2", "list 5", "on 2", "on 5"}));
}

// A value the link cannot use is named, and nothing is opened with it.
TEST_P(GatewayStartup, AValueTheLinkCannotUseIsNamedAndNothingOpens)
{
    const QString bad = tcp() ? QStringLiteral("abc") : QStringLiteral("../../etc/tty0");
    storeConnection(tcp() ? QStringLiteral("COM1,abc,") + kPhone : bad + QStringLiteral(",23480,"));

    Main();

    ASSERT_TRUE(ends.empty());
    const QString error = QStringLiteral("Gateway configuration error: [CAN_HW] TeqConnection, ") +
                          (tcp() ? QStringLiteral("TCP port") : QStringLiteral("serial port")) + QStringLiteral(" \"") +
                          bad + QStringLiteral("\" cannot be used.");
    ASSERT_EQ(dialogs->shown.size(), 1u) << dialogs->texts();
    EXPECT_EQ(dialogs->shown[0].text, error + QStringLiteral("\nThe CAN interface is not opened."));
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Error);
    EXPECT_TRUE(userEvents().contains(error)) << userEvents();
    EXPECT_EQ(LastConfigLoopExit(), ConfigLoopExit::LinkNotOpened);
    EXPECT_TRUE(DriverOpenFailed);
    EXPECT_FALSE(CanIsOpen());
    EXPECT_EQ(connectionWaits, 0);
    EXPECT_FALSE(gateway.tcpClientConnected());
    EXPECT_FALSE(gateway.connected(Port::Pty));
    EXPECT_TRUE(gateway.received().empty());
    // What was stored stays stored.
    EXPECT_TRUE(ini("CAN_HW", "TeqConnection").contains(bad));
}

// The same check where a rescan opens the link again after the settings
// changed: the value is named, and the link stays closed.
TEST_P(GatewayStartup, ARescanWithAnUnusableValueNamesItAndStaysClosed)
{
    Main();
    ASSERT_TRUE(ends.empty());
    ASSERT_TRUE(CanIsOpen());
    const QString bad = tcp() ? QStringLiteral("abc") : QStringLiteral("../../etc/tty0");
    TeqPortParam = bad;
    dialogs->shown.clear();

    MainForm().RescanTreeView(true, kAllBmiNumbers);

    const QString error = QStringLiteral("Gateway configuration error: [CAN_HW] TeqConnection, ") +
                          (tcp() ? QStringLiteral("TCP port") : QStringLiteral("serial port")) + QStringLiteral(" \"") +
                          bad + QStringLiteral("\" cannot be used.");
    // Over TCP/IP the close of the old connection asks first.
    EXPECT_EQ(dialogs->texts().mid(tcp() ? 1 : 0),
              (QStringList{error + QStringLiteral("\nThe CAN interface is not opened."),
                           QStringLiteral("Cannot rescan the system!")}));
    EXPECT_TRUE(userEvents().contains(error)) << userEvents();
    EXPECT_TRUE(DriverOpenFailed);
    EXPECT_FALSE(CanIsOpen());
    EXPECT_TRUE(MainForm().isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Gateway, GatewayStartup, ::testing::Values(Port::Pty, Port::Tcp), portName);

// A single BMI behind the gateway: a direct presence test, its identity in
// one batch.
class GatewaySingleBmi : public GatewayStartup {
protected:
    std::vector<bmisim::SimBmi> Bmis() override { return {IdentityBmi(0)}; }
};

TEST_P(GatewaySingleBmi, IdentifiedInOneBatch)
{
    store("Setup", "System", QStringLiteral("Single-BMI"));

    Main();

    ASSERT_TRUE(ends.empty());
    EXPECT_TRUE(dialogs->shown.empty()) << dialogs->texts();
    EXPECT_FALSE(MultiBmiSystem);
    EXPECT_EQ(PresentBmiMask, 1u);
    const QStringList keys = rootKeys(MainForm().treeBMI);
    ASSERT_FALSE(keys.isEmpty());
    EXPECT_EQ(keys.first(), QStringLiteral("BMI01"));
    EXPECT_EQ(gateway.batchesAnswered(), 1);
    EXPECT_EQ(BmiSwVersion[0], 0x31);
    EXPECT_FALSE(BmiSerial[0].isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Gateway, GatewaySingleBmi, ::testing::Values(Port::Pty, Port::Tcp), portName);

} // namespace
} // namespace tarvo::test
