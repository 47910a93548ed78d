// The gateway branch of the link over a scripted link server: opening and
// closing with the connection wait and its dialog, the reopen after link
// failures, sending, the polls with their length checks and the separation
// of frames and long messages.

#include "can/gatewaybinding.h"
#include "can/gatewaydialog.h"
#include "can/gatewaylink.h"
#include "can/gatewayteq.h"
#include "test_link_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <deque>

namespace tarvo::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What every scripted server of one test shares: the script and the record.
struct ServerScript {
    // Record of every server call in order, with "deleted" added by the destructor. Tests compare
    // slices: mid(2) skips the Init and Connect of the first open.
    QStringList calls;
    // Counts servers built by the factory. A reopen shows as a rise by one; an open that stops
    // before the link shows as zero.
    int created = 0;
    std::int32_t initStatus = 0;
    std::int32_t connectStatus = 0;
    std::int32_t disconnectStatus = 0;
    std::deque<std::int32_t> sendStatuses; // front first; 0 when empty
    struct Sent {
        int channel;
        int kind;
        Bytes bytes;
    };
    std::vector<Sent> sent;
    std::deque<Bytes> frames;
    std::deque<Bytes> longs;
    // The most recently constructed server. connectWith fires notifications through it, so it must
    // be set while a dialog runs.
    class ScriptedServer *current = nullptr;
};

class ScriptedServer : public TeqLinkServer {
public:
    explicit ScriptedServer(std::shared_ptr<ServerScript> script) : m_script(std::move(script))
    {
        // Registers itself as current, so a server made by a reopen takes over the notifications
        // fired by the test.
        ++m_script->created;
        m_script->current = this;
    }
    ~ScriptedServer() override
    {
        m_script->calls << QStringLiteral("deleted");
        // Cleared only if still this server. An older server destroyed after a newer one was built
        // then leaves the newer one current.
        if (m_script->current == this)
            m_script->current = nullptr;
    }
    std::int32_t Init(const QString &text) override
    {
        m_script->calls << QStringLiteral("Init(%1)").arg(text);
        return m_script->initStatus;
    }
    std::int32_t ConnectLocal(const QString &request, std::uintptr_t) override
    {
        m_script->calls << QStringLiteral("ConnectLocal(%1)").arg(request);
        return m_script->connectStatus;
    }
    std::int32_t ConnectRemote(const QString &request, std::uintptr_t) override
    {
        m_script->calls << QStringLiteral("ConnectRemote(%1)").arg(request);
        return m_script->connectStatus;
    }
    std::int32_t Disconnect() override
    {
        m_script->calls << QStringLiteral("Disconnect");
        return m_script->disconnectStatus;
    }
    std::int32_t Close() override
    {
        m_script->calls << QStringLiteral("Close");
        return 0;
    }
    // The binding is expected to copy this value into TeqNotifyMsg, as the dialog test checks
    // while the wait runs.
    int NotifyMessage() override { return 4711; }
    std::int32_t Send(int channel, int kind, const std::uint8_t *bytes, int count, std::int32_t &reserved) override
    {
        // Every call is recorded, even one given a failing status, so tests can count attempts as
        // well as successes.
        reserved = 0;
        m_script->sent.push_back({channel, kind, Bytes(bytes, bytes + count)});
        if (m_script->sendStatuses.empty())
            return 0;
        const std::int32_t s = m_script->sendStatuses.front();
        m_script->sendStatuses.pop_front();
        return s;
    }
    std::int32_t Receive(std::int32_t &id, std::uint8_t *buffer, int limit, int &count) override
    {
        count = 0;
        // The id on entry picks the queue: kTeqReceiveLong reads the long messages and any other
        // id reads the frames.
        std::deque<Bytes> &queue = id == kTeqReceiveLong ? m_script->longs : m_script->frames;
        if (queue.empty())
            return 0;
        const Bytes m = queue.front();
        queue.pop_front();
        // The message is popped before the size check, so a too long one is consumed and answered
        // with kTeqTooLong, not kept for a retry.
        if (int(m.size()) > limit)
            return kTeqTooLong;
        std::copy(m.begin(), m.end(), buffer);
        count = int(m.size());
        // For frames the id is built from the first two record bytes, low byte first. {0x31, 0x05,
        // ...} gives 0x0531. Long messages report id 0.
        id = id == kTeqReceiveLong ? 0 : std::int32_t(m[0] | (m.size() > 1 ? m[1] << 8 : 0));
        return 0;
    }
    // Emits the notification signal as the link would, so tests can drive the binding's
    // notification handling at chosen moments.
    void fire(quint32 bits) { emit notification(bits); }

private:
    std::shared_ptr<ServerScript> m_script;
};

class EscKey : public KeyState {
public:
    bool down = false;
    // Reports a press only for Escape and only while down is set, so long waits end early only
    // when a test asks for it.
    bool isDown(int qtKey) override { return down && qtKey == Qt::Key_Escape; }
};

// Clears the binding globals that outlive a close. Loops call it per case so a connected flag left
// by the previous case cannot keep its link.
void resetGatewayState()
{
    TeqConnected = false;
    TeqHwnd = 0;
    TeqNotifyMsg = 0;
}

class GatewayTest : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        resetGatewayState();
        SetGatewayBindingSeam(nullptr);
        // The factory captures the shared script, so every server built during one test, including
        // those of reopens, writes into the same record.
        SetTeqServerFactory([s = script] { return std::make_unique<ScriptedServer>(s); });
        TeqLinkKind = QStringLiteral("Serial");
        TeqPortParam = QStringLiteral("COM3");
        TeqPhoneNumber = QStringLiteral("+3905512345");
        // Code 102 goes with the Serial link kind; useTcp switches to 103 with TCPIP, the pairing
        // the configuration test also uses.
        CanHardwareType = 102;
        SetKeySeam(keys);
    }
    void TearDown() override
    {
        // Close without a question, then forget the scripted servers.
        TeqConnected = false;
        // Closing here releases any link a test left open; the scripted servers still exist until
        // the factory is reset below.
        CanClose();
        SetTeqServerFactory(nullptr);
        SetKeySeam(nullptr);
        TeqLinkKind.clear();
        TeqPortParam.clear();
        TeqPhoneNumber.clear();
        LinkTest::TearDown();
    }

    void useTcp(const char *port = "24000")
    {
        CanHardwareType = 103;
        TeqLinkKind = QStringLiteral("TCPIP");
        // The port text ends up after the kind in the Init call, e.g. "TCPIP,24000".
        TeqPortParam = QString::fromLatin1(port);
    }
    // The connection dialog answers with these notification bits.
    void connectWith(quint32 bits)
    {
        // The bits are fired from inside the dialog run and the dialog's own result is returned.
        // The outcome therefore depends on what the binding's notification handling did to the
        // dialog.
        dialogs->onDialog = [this, bits](QDialog &d) {
            ++dialogRuns;
            script->current->fire(bits);
            return d.result();
        };
    }
    QStringList boxTexts()
    {
        // Texts of the message boxes in the order they were shown.
        QStringList texts;
        for (const auto &b : dialogs->shown)
            texts << b.text;
        return texts;
    }

    // A fresh script per fixture instance, so counters and queues start empty in each test.
    std::shared_ptr<ServerScript> script = std::make_shared<ServerScript>();
    std::shared_ptr<EscKey> keys = std::make_shared<EscKey>();
    int dialogRuns = 0;
};

// ---- Open and close ----------------------------------------------------------------

TEST_F(GatewayTest, SerialLinkConnectsTheLocalGatewayWithoutDialogOrQuestion)
{
    // Counts runs and returns 0; the serial path must never run it, as the count of zero below
    // shows.
    dialogs->onDialog = [this](QDialog &) { return ++dialogRuns, 0; };
    ASSERT_TRUE(CanOpen());
    EXPECT_EQ(CanStatus, 0);
    EXPECT_TRUE(CanIsOpen());
    // Serial links connect locally with the bare request DATA_VRC, and Init joins kind and port
    // with a comma.
    EXPECT_EQ(script->calls, (QStringList{"Init(Serial,COM3)", "ConnectLocal(DATA_VRC)"}));
    // A serial link never sets TeqConnected, which is why its close asks no question.
    EXPECT_FALSE(TeqConnected);

    CanClose();
    // Close order: Disconnect, then Close, then the server is destroyed and TeqServer cleared.
    EXPECT_EQ(script->calls.mid(2), (QStringList{"Disconnect", "Close", "deleted"}));
    EXPECT_EQ(dialogRuns, 0);
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(TeqServer, nullptr);
    EXPECT_FALSE(CanIsOpen());
}

TEST_F(GatewayTest, EmptyPortsTakeTheDefaults)
{
    // An empty serial port becomes COM1 and an empty TCP port becomes 23480, as the Init texts
    // show.
    TeqPortParam.clear();
    ASSERT_TRUE(CanOpen());
    CanClose();
    useTcp("");
    connectWith(kTeqNotifyConnected);
    ASSERT_TRUE(CanOpen());
    EXPECT_TRUE(script->calls.contains("Init(Serial,COM1)"));
    EXPECT_TRUE(script->calls.contains("Init(TCPIP,23480)"));
}

TEST_F(GatewayTest, TcpIpLinkWaitsInTheDialogUntilTheVehicleIsConnected)
{
    useTcp();
    QString caption, label;
    // Captures the caption and label while the dialog is up, and checks that the dialog is
    // registered and the notify message set before connecting.
    dialogs->onDialog = [&](QDialog &d) {
        ++dialogRuns;
        caption = d.windowTitle();
        label = d.findChild<QLabel *>(QStringLiteral("lblWaitConnection"))->text();
        EXPECT_EQ(TeqConnectionDialog(), &d);
        EXPECT_EQ(TeqNotifyMsg, 4711);
        script->current->fire(kTeqNotifyConnected);
        return d.result();
    };
    ASSERT_TRUE(CanOpen());
    EXPECT_EQ(CanStatus, 0);
    EXPECT_TRUE(TeqConnected);
    EXPECT_EQ(dialogRuns, 1);
    EXPECT_EQ(caption, QStringLiteral("TEQ connection"));
    EXPECT_EQ(label, QStringLiteral("Waiting connection to the vehicle <+3905512345> . . .\n"));
    // The remote request appends the phone number and the fixed tail ", , 0" to DATA_VRC.
    EXPECT_EQ(script->calls, (QStringList{"Init(TCPIP,24000)", "ConnectRemote(DATA_VRC,+3905512345, , 0)"}));
    EXPECT_EQ(TeqConnectionDialog(), nullptr);

    // Once connected, notifications are no longer acted on.
    script->current->fire(kTeqNotifyConnectionError | kTeqNotifyLinkReleased);
    EXPECT_TRUE(dialogs->shown.empty());

    // A connected link is kept by the next open.
    ASSERT_TRUE(CanOpen());
    // No second server and no second dialog: the open returned on the connected flag alone.
    EXPECT_EQ(script->created, 1);
    EXPECT_EQ(dialogRuns, 1);
}

TEST_F(GatewayTest, NotificationBitsAreShownInTheTableOrder)
{
    useTcp();
    struct Case {
        quint32 bits;
        QStringList boxes;
    };
    // Expected texts in the order the boxes appear when every bit is set.
    const QStringList all{"Teq time out occurred!",         "Teq connection error!",
                          "Teq link released!",             "Teq device reinitialized!",
                          "Teq device not responding!",     "Teq device or link status is changed!",
                          "Teq remote server reinitialized!", "Teq remote server not responding!"};
    for (const Case &c : {Case{kTeqNotifyTimeout | kTeqNotifyConnected, {"Teq time out occurred!"}},
                          // 0x04 and the bits above 0x200 are ignored.
                          Case{0xFFFFFFFFu, all}, Case{0x04 | 0x400 | kTeqNotifyConnected, {}}}) {
        SCOPED_TRACE(c.bits);
        // Each case starts unconnected, since the previous case left TeqConnected true.
        resetGatewayState();
        dialogs->shown.clear();
        connectWith(c.bits);
        ASSERT_TRUE(CanOpen());
        EXPECT_TRUE(TeqConnected);
        EXPECT_EQ(boxTexts(), c.boxes);
        for (const auto &b : dialogs->shown) {
            EXPECT_EQ(b.icon, MsgIcon::None);
            EXPECT_EQ(b.buttons, MsgButtons::Ok);
        }
        // Cleared before closing so the close shows no question box that would mix with the next
        // case's boxes.
        TeqConnected = false;
        CanClose();
    }
}

TEST_F(GatewayTest, CancelledWaitFailsWithMinusOneAndClosesTheLink)
{
    useTcp();
    struct Case {
        const char *name;
        std::function<int(QDialog &)> user;
    };
    for (const Case &c : {
             Case{"cancel button",
                  [](QDialog &d) {
                      d.findChild<QPushButton *>(QStringLiteral("buttCancel"))->click();
                      return d.result();
                  }},
             // A failure notification alone does not end the wait.
             Case{"error then closed",
                  [this](QDialog &) {
                      script->current->fire(kTeqNotifyConnectionError);
                      // Returns Rejected without a click, as when the user closes the dialog after
                      // the error box.
                      return int(QDialog::Rejected);
                  }},
         }) {
        SCOPED_TRACE(c.name);
        script->calls.clear();
        dialogs->shown.clear();
        dialogs->onDialog = c.user;
        EXPECT_FALSE(CanOpen());
        EXPECT_EQ(CanStatus, -1);
        EXPECT_FALSE(TeqConnected);
        EXPECT_FALSE(CanIsOpen());
        EXPECT_EQ(TeqServer, nullptr);
        // A failed wait still releases the link fully: Disconnect, Close and destruction follow
        // Init and ConnectRemote.
        EXPECT_EQ(script->calls.mid(2), (QStringList{"Disconnect", "Close", "deleted"}));
        // No log line for a failed open.
        EXPECT_TRUE(logEntries().isEmpty());
    }
    // dialogs->shown is cleared per case, so this sees only the last case: one box for the error,
    // none for the cancel.
    EXPECT_EQ(boxTexts(), QStringList{"Teq connection error!"});
}

TEST_F(GatewayTest, InvalidConfigurationNeverReachesTheLink)
{
    struct Case {
        std::int16_t code;
        const char *port;
        const char *phone;
        const char *fault;
    };
    // Cases: phone numbers with a space, with commas and line ends, or empty; TCP ports out of
    // range or with extra text; serial ports outside the device names or COM0.
    for (const Case &c : {Case{103, "24000", "+39 055", "telephone number"},
                          Case{103, "24000", "055, , 1\r\nATH", "telephone number"},
                          Case{103, "24000", "", "telephone number"}, Case{103, "0", "+39", "TCP port"},
                          Case{103, "65536", "+39", "TCP port"}, Case{103, "80;rm", "+39", "TCP port"},
                          Case{102, "/dev/../etc/shadow", "", "serial port"}, Case{102, "/tmp/x", "", "serial port"},
                          Case{102, "COM0", "", "serial port"}}) {
        SCOPED_TRACE(std::string(c.port) + " / " + c.phone);
        CanHardwareType = c.code;
        TeqLinkKind = c.code == 102 ? QStringLiteral("Serial") : QStringLiteral("TCPIP");
        TeqPortParam = QString::fromLatin1(c.port);
        TeqPhoneNumber = QString::fromLatin1(c.phone);
        EXPECT_FALSE(CanOpen());
        EXPECT_EQ(CanStatus, kTeqBadConfig);
        // The check runs before the factory is called, so a rejected configuration builds no
        // server.
        EXPECT_EQ(script->created, 0);
        // The log line names the field that failed, in parentheses.
        const QString line = "03E9H TEQ: invalid gateway configuration (" + QString::fromLatin1(c.fault) + ")";
        EXPECT_EQ(logEntries(), QStringList{line});
    }
}

TEST_F(GatewayTest, ANewOpenClosesThePreviousLinkFirst)
{
    ASSERT_TRUE(CanOpen());
    ASSERT_TRUE(CanOpen());
    // A second open of an unconnected serial link releases the first link completely before the
    // new Init.
    EXPECT_EQ(script->calls, (QStringList{"Init(Serial,COM3)", "ConnectLocal(DATA_VRC)", "Disconnect", "Close",
                                          "deleted", "Init(Serial,COM3)", "ConnectLocal(DATA_VRC)"}));
    // A failing step releases what it opened.
    script->calls.clear();
    // A failing ConnectLocal status is passed through to CanStatus unchanged.
    script->connectStatus = 1003;
    EXPECT_FALSE(CanOpen());
    EXPECT_EQ(CanStatus, 1003);
    // mid(3) skips the release of the link left open above: Disconnect, Close, deleted. What
    // follows is the failed attempt and its own release.
    EXPECT_EQ(script->calls.mid(3), (QStringList{"Init(Serial,COM3)", "ConnectLocal(DATA_VRC)", "Disconnect", "Close",
                                                 "deleted"}));
    EXPECT_EQ(TeqServer, nullptr);
}

TEST_F(GatewayTest, CloseReleasesTheLinkAlsoWhenTheDisconnectFails)
{
    ASSERT_TRUE(CanOpen());
    // TeqClose returns false with the Disconnect status, but Close and destruction still run.
    script->disconnectStatus = kTeqLinkLost;
    std::int32_t status = 0;
    EXPECT_FALSE(TeqClose(status));
    EXPECT_EQ(status, kTeqLinkLost);
    EXPECT_EQ(script->calls.mid(2), (QStringList{"Disconnect", "Close", "deleted"}));
    EXPECT_EQ(TeqServer, nullptr);
}

// ---- The reopen after link failures --------------------------------------------------

TEST_F(GatewayTest, RefusedSendReopensAndAsksBeforeDroppingAConnectedVehicle)
{
    struct Case {
        const char *name;
        bool tcp;
        std::int32_t status;
        MsgAnswer answer;
        bool question;
        bool newLink;
    };
    // Statuses 3000 to 3021 count as link failures. On TCP with a connected vehicle the user is
    // asked: No keeps the old link, Yes builds a new one and dials again. Serial links reopen
    // without asking. 2999 and 3022 trigger nothing.
    for (const Case &c : {Case{"tcp, keep", true, 3005, MsgAnswer::No, true, false},
                          Case{"tcp, close", true, 3001, MsgAnswer::Yes, true, true},
                          Case{"serial", false, 3021, MsgAnswer::Yes, false, true},
                          Case{"serial 3000", false, 3000, MsgAnswer::Yes, false, true},
                          Case{"no link failure", true, 2999, MsgAnswer::Yes, false, false},
                          Case{"no link failure above", false, 3022, MsgAnswer::Yes, false, false}}) {
        SCOPED_TRACE(c.name);
        resetGatewayState();
        if (c.tcp) {
            useTcp();
        } else {
            CanHardwareType = 102;
            TeqLinkKind = QStringLiteral("Serial");
            TeqPortParam = QStringLiteral("COM3");
        }
        connectWith(kTeqNotifyConnected);
        ASSERT_TRUE(CanOpen());
        const int created = script->created;
        const int runs = dialogRuns;
        dialogs->shown.clear();
        // The one answer the question box will give, if it is shown.
        dialogs->answers = {c.answer};
        script->sendStatuses = {c.status};
        CanData = {0x5F, 0x01};
        const std::int64_t start = now();

        // The frame did not go out: the send fails, whatever the reopen did.
        EXPECT_FALSE(CanSend(0x520, 2));
        EXPECT_EQ(CanStatus, c.status);

        if (c.question) {
            ASSERT_EQ(dialogs->shown.size(), 1u);
            EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("Close the connection with the vehicle <+3905512345> ?"));
            EXPECT_EQ(dialogs->shown[0].defaultAnswer, MsgAnswer::No);
            EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Question);
            EXPECT_EQ(dialogs->shown[0].buttons, MsgButtons::YesNo);
        } else {
            EXPECT_TRUE(dialogs->shown.empty());
        }
        // Exactly one new server when the link was replaced, none otherwise.
        EXPECT_EQ(script->created, created + (c.newLink ? 1 : 0));
        // A dropped vehicle is dialled again.
        EXPECT_EQ(dialogRuns, runs + (c.newLink && c.tcp ? 1 : 0));
        // Every status in the failure range, including the kept TCP case 3005, must take at least
        // 550 ms of test clock, so the pause happens whether or not the link is replaced.
        const bool reopened = c.status >= 3000 && c.status <= 3021;
        if (reopened) {
            EXPECT_GE(now() - start, 550);
        }
        EXPECT_TRUE(CanIsOpen());
        // TCP stays connected whether kept or dialled again; serial never is.
        EXPECT_EQ(TeqConnected, c.tcp);

        // The next send goes out on the link in force.
        script->sent.clear();
        // The status queue is empty now, so the scripted send returns 0 and the send succeeds.
        EXPECT_TRUE(CanSend(0x520, 2));
        EXPECT_EQ(script->sent.size(), 1u);
        TeqConnected = false;
        CanClose();
    }
}

TEST_F(GatewayTest, RefusedLongMessageReopensAndReportsFailure)
{
    ASSERT_TRUE(CanOpen());
    const Bytes message{0x20, 0x05, 0x02, 0x5F, 0x01, 0x00, 0x00};
    // CanSendLong takes the index of the last byte: the seven bytes here go with 6.
    std::copy(message.begin(), message.end(), CanLongData.begin());
    script->sendStatuses = {kTeqLinkLost};
    EXPECT_FALSE(CanSendLong(6));
    EXPECT_EQ(CanStatus, kTeqLinkLost);
    // A second server shows that the refused long message reopened the link too.
    EXPECT_EQ(script->created, 2);
    EXPECT_EQ(logEntries(), QStringList{"0BB9H CAN: transmission error"});
}

// ---- Sending ---------------------------------------------------------------------------

TEST_F(GatewayTest, FramesGoOutAsOneRecordWithTheirMonitorLine)
{
    ASSERT_TRUE(CanOpen());
    // Only three of the eight data bytes go out. The record is 0x20 0x05 for id 0x520 low byte
    // first, then length 3, the data and the 0x00 0x00 end mark.
    CanData = {0x01, 0x00, 0x1F, 0x44, 0x55, 0x66, 0x77, 0x88};
    ASSERT_TRUE(CanSend(0x520, 3));
    ASSERT_EQ(script->sent.size(), 1u);
    EXPECT_EQ(script->sent[0].channel, kTeqChannelCan);
    EXPECT_EQ(script->sent[0].kind, kTeqSendFrame);
    EXPECT_EQ(script->sent[0].bytes, (Bytes{0x20, 0x05, 0x03, 0x01, 0x00, 0x1F, 0x00, 0x00}));
    EXPECT_EQ(ui.lines, QStringList{"CAN_TX: ID=0X520 LEN=3, DATA=0X1 0 0X1F "});
    // The monitor text is padded to 255 characters, hence the trim before comparing.
    EXPECT_EQ(CanMonitorText.size(), 255);
    EXPECT_EQ(CanMonitorText.trimmed(), QStringLiteral("ID=0x520 LEN=3, DATA=0x1 0 0x1F"));

    // The access code of a log-in never shows.
    ui.lines.clear();
    // A frame to 0x500 shows (HIDDEN) for its data, and the line has no comma after LEN.
    CanData = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    ASSERT_TRUE(CanSend(0x500, 8));
    EXPECT_EQ(ui.lines, QStringList{"CAN_TX: ID=0X500 LEN=8 DATA=(HIDDEN)"});

    // Nor as a record of a long message; the other records show in full.
    ui.lines.clear();
    // Two records, 0x500 with two bytes and 0x520 with two, then the end mark: 12 bytes, passed as
    // 11.
    const Bytes batch{0x00, 0x05, 0x02, 0x12, 0x34, 0x20, 0x05, 0x02, 0xCF, 0x01, 0x00, 0x00};
    std::copy(batch.begin(), batch.end(), CanLongData.begin());
    ASSERT_TRUE(CanSendLong(std::int16_t(batch.size() - 1)));
    EXPECT_EQ(ui.lines, QStringList{"CAN_TX: ID=0X500 LEN=2 DATA=(HIDDEN)\r\nID=0X520 LEN=2, DATA=0XCF 0X1 \r\n"});
}

TEST_F(GatewayTest, FramesTheRecordCannotCarryAreRefused)
{
    ASSERT_TRUE(CanOpen());
    // Ids from 0x800 up and negative ids are refused with kTeqBadArgument before the server sees
    // any send.
    for (const std::int32_t id : {0x800, 0x10000, -1}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(CanSend(id, 2));
        EXPECT_EQ(CanStatus, kTeqBadArgument);
    }
    EXPECT_TRUE(script->sent.empty());
}

TEST_F(GatewayTest, LongMessagesGoOutWholeOrNotAtAll)
{
    ASSERT_TRUE(CanOpen());
    // Three two-byte records for 0x520, 0x521 and 0x522 plus the end mark: 17 bytes, passed as
    // index 16.
    const Bytes batch{0x20, 0x05, 0x02, 0x5F, 0x01, 0x21, 0x05, 0x02, 0x5F, 0x01, 0x22,
                      0x05, 0x02, 0xCF, 0x01, 0x00, 0x00};
    std::copy(batch.begin(), batch.end(), CanLongData.begin());
    ASSERT_TRUE(CanSendLong(16));
    ASSERT_EQ(script->sent.size(), 1u);
    EXPECT_EQ(script->sent[0].kind, kTeqSendLong);
    // The batch goes out unchanged as one long send.
    EXPECT_EQ(script->sent[0].bytes, batch);
    EXPECT_EQ(ui.lines, QStringList{"CAN_TX: ID=0X520 LEN=2, DATA=0X5F 0X1 \r\nID=0X521 LEN=2, DATA=0X5F 0X1 "
                                    "\r\nID=0X522 LEN=2, DATA=0XCF 0X1 \r\n"});

    // The end mark is missing: nothing goes out.
    EXPECT_FALSE(CanSendLong(14));
    EXPECT_EQ(CanStatus, kTeqBadArgument);
    EXPECT_EQ(script->sent.size(), 1u);
}

// ---- Receiving -------------------------------------------------------------------------

TEST_F(GatewayTest, FramePollChecksEveryLengthAndFiltersAccessAnswers)
{
    ASSERT_TRUE(CanOpen());
    IgnoreAccessAnswers = true;
    SynchTimeMs = 50;
    // Only the two frames with a valid header and at most 8 data bytes reach the caller, and the
    // access answer is dropped because of IgnoreAccessAnswers.
    script->frames = {
        {0x30, 0x05, 0x02, 0xCF, 0x01},
        {0x10, 0x05, 0x01, 0x01},                                           // access answer, dropped
        {0x31, 0x05},                                                       // no header
        {0x31, 0x05, 0x09, 1, 2, 3, 4, 5, 6, 7, 8, 9},                      // 9 data bytes
        {0x31, 0x05, 0x02, 0xAA, 0xBB},
    };
    std::int32_t id = 0;
    std::int16_t length = 0;
    bool timedOut = true;
    CanWaitFrame(id, length, timedOut);
    ASSERT_FALSE(timedOut);
    EXPECT_EQ(id, 0x530);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(CanData[0], 0xCF);
    EXPECT_EQ(CanData[1], 0x01);
    // This wait passes over the access answer, the headerless frame and the nine-byte frame to
    // reach 0x531.
    CanWaitFrame(id, length, timedOut);
    ASSERT_FALSE(timedOut);
    EXPECT_EQ(id, 0x531);
    EXPECT_EQ(CanData[0], 0xAA);
    CanWaitFrame(id, length, timedOut);
    EXPECT_TRUE(timedOut);

    // Only the nine-byte frame is logged; the two-byte frame without a header is dropped without a
    // log line.
    EXPECT_EQ(logEntries(), QStringList{"0009H TEQ: frame with more than 8 data bytes dropped"});
    EXPECT_EQ(ui.lines,
              (QStringList{"CAN_RX: ID=0X530 LEN=2, DATA=0XCF 0X1", "CAN_RX: ID=0X531 LEN=2, DATA=0XAA 0XBB"}));
}

// A batch answer of 30 records of 8 data bytes: more than 302 bytes.
Bytes thirtyAnswers()
{
    // Each record is 3 header bytes plus 8 data bytes, so 30 × 11 = 330, plus the end mark gives
    // 332.
    Bytes b;
    for (int i = 0; i < 30; ++i) {
        const Bytes rec{0x30, 0x05, 0x08, std::uint8_t(i), 0x01, 0x0A, 1, 2, 3, 4, 5};
        b.insert(b.end(), rec.begin(), rec.end());
    }
    b.push_back(0);
    b.push_back(0);
    return b;
}

TEST_F(GatewayTest, LongMessagesArriveWholeEveryOneOfAPoll)
{
    ASSERT_TRUE(CanOpen());
    // One five-byte record for 0x530, then the end mark: 10 bytes.
    const Bytes first{0x30, 0x05, 0x05, 0x5F, 0x01, 0x06, 0xD2, 0x04, 0x00, 0x00};
    const Bytes second = thirtyAnswers();
    ASSERT_EQ(second.size(), 332u);
    script->longs = {first, second};

    for (const Bytes &expected : {first, second}) {
        std::int32_t id = -1;
        std::int16_t length = 0;
        bool timedOut = true;
        CanWaitLong(id, length, timedOut);
        ASSERT_FALSE(timedOut);
        EXPECT_EQ(id, 0);
        ASSERT_EQ(length, std::int16_t(expected.size()));
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), CanLongData.begin()));
    }
    // A message shorter than its end mark is dropped.
    script->longs = {{0x00}, first};
    // The one-byte message {0x00} is skipped, so this wait returns the whole of first.
    std::int32_t id = -1;
    std::int16_t length = 0;
    bool timedOut = true;
    CanWaitLong(id, length, timedOut);
    EXPECT_EQ(length, std::int16_t(first.size()));
}

TEST_F(GatewayTest, FrameAndLongWaitsNeverTakeTheOtherKind)
{
    ASSERT_TRUE(CanOpen());
    SynchTimeMs = 50;
    std::int32_t id = 0;
    std::int16_t length = 0;
    bool timedOut = true;

    // A long poll brings two messages; the second stays behind in the ring.
    script->longs = {{0x30, 0x05, 0x03, 0x5F, 0x01, 0xFE, 0, 0}, {0x31, 0x05, 0x03, 0x5F, 0x01, 0xFE, 0, 0}};
    CanWaitLong(id, length, timedOut);
    ASSERT_FALSE(timedOut);
    // The frame wait returns the new frame, not the long message left from the long poll.
    script->frames = {{0x32, 0x05, 0x01, 0x77}};
    CanWaitFrame(id, length, timedOut);
    ASSERT_FALSE(timedOut);
    EXPECT_EQ(id, 0x532);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(CanData[0], 0x77);

    // A frame poll brings two frames; a long wait does not take the second.
    script->frames = {{0x33, 0x05, 0x01, 0x01}, {0x34, 0x05, 0x01, 0x02}};
    CanWaitFrame(id, length, timedOut);
    ASSERT_EQ(id, 0x533);
    const Bytes answer{0x35, 0x05, 0x03, 0x5F, 0x01, 0xFF, 0, 0};
    script->longs = {answer};
    // The long wait returns the new long message, not the 0x534 frame from the frame poll.
    CanWaitLong(id, length, timedOut);
    ASSERT_FALSE(timedOut);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(length, 8);
    EXPECT_TRUE(std::equal(answer.begin(), answer.end(), CanLongData.begin()));

    // Nothing of either kind is left to take.
    CanWaitFrame(id, length, timedOut);
    // The timeout shows that neither the 0x534 frame nor the second long message is delivered by
    // this later frame wait.
    EXPECT_TRUE(timedOut);
}

TEST_F(GatewayTest, LongWaitEndsAfterSixtySecondsOrWithEsc)
{
    ASSERT_TRUE(CanOpen());
    // Preset to 5 so the test can show that a timeout leaves the id untouched.
    std::int32_t id = 5;
    std::int16_t length = 5;
    bool timedOut = false;
    std::int64_t start = now();
    CanWaitLong(id, length, timedOut);
    EXPECT_TRUE(timedOut);
    // The window 60000 to 60200 ms of test clock bounds the sixty second limit.
    EXPECT_GT(now() - start, 60000);
    EXPECT_LT(now() - start, 60200);
    EXPECT_EQ(id, 5);

    // With Escape held the wait ends within 100 ms and still reports a timeout.
    keys->down = true;
    start = now();
    CanWaitLong(id, length, timedOut);
    EXPECT_TRUE(timedOut);
    EXPECT_LT(now() - start, 100);
}

TEST_F(GatewayTest, DirectReadRunsNoEventsAndKeepsAccessAnswers)
{
    ASSERT_TRUE(CanOpen());
    IgnoreAccessAnswers = true;
    // An access answer: the direct read returns it although IgnoreAccessAnswers is set.
    script->frames = {{0x10, 0x05, 0x01, 0x01}};
    // Snapshot of the event passes; the same count after both reads shows that neither ran events,
    // including the empty read.
    const int passes = clock->eventPasses;
    std::int32_t id = 0;
    std::int16_t length = 0;
    bool noFrame = true;
    EXPECT_TRUE(CanReadDirect(id, length, noFrame));
    EXPECT_FALSE(noFrame);
    EXPECT_EQ(id, 0x510);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(CanData[0], 0x01);
    EXPECT_EQ(ui.lines, QStringList{"CAN_RX: ID=0X510 LEN=1, DATA=0X1"});

    CanReadDirect(id, length, noFrame);
    EXPECT_TRUE(noFrame);
    EXPECT_EQ(clock->eventPasses, passes);
}

// ---- The waiting dialog ----------------------------------------------------------------

TEST_F(GatewayTest, WaitingDialogCountsWholeSecondsAlsoAcrossMidnight)
{
    // The clock starts 1.4 s before midnight, so 3500 ms later it reads 00:00:02.100 of the next
    // day.
    clock->wallClock = QDateTime(QDate(2026, 1, 2), QTime(23, 59, 58, 600));
    frmTeqConnection dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("TEQ connection"));
    EXPECT_EQ(dialog.buttCancel->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(dialog.TimerWait->interval(), 1000);
    EXPECT_TRUE(dialog.TimerWait->isActive());
    // Before SetPhoneNumber the label has no number in angle brackets and no elapsed time.
    EXPECT_EQ(dialog.lblWaitConnection->text(), QStringLiteral("Waiting connection to the vehicle . . .\n"));
    dialog.SetPhoneNumber(QStringLiteral("0039055"));
    clock->ms += 3500; // 00:00:02.1 of the next day
    dialog.TimerWait_Timer();
    // Whole seconds are counted across midnight: 86402 − 86398 = 4, though only 3.5 s passed.
    EXPECT_EQ(dialog.lblWaitConnection->text(),
              QStringLiteral("Waiting connection to the vehicle <0039055> . . .\nElapsed time: 4 sec."));
    dialog.buttCancel->click();
    // Cancel rejects the dialog, which is what makes a cancelled wait fail the open.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

} // namespace
} // namespace tarvo::test
