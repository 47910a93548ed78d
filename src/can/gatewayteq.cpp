/*
 * Ties the program's CAN layer to the Teq link server held in the global TeqServer. TeqOpen checks
 * the configured port and telephone number, creates the server through an optional factory and
 * initialises it. On a serial line it connects locally. Over TCP it dials the vehicle and blocks
 * in the waiting dialog until the connected bit arrives or the user gives up. TeqSend and
 * TeqReceive convert between the program's id, data and length and the server's packed records,
 * and the poll functions pass received frames and long messages to CanRxPut. TeqGatewayBinding
 * exposes all of this to the generic gateway interface.
 */
#include "can/gatewayteq.h"

#include "core/globals.h"
#include "core/seams.h"
#include "can/canbindings.h"
#include "can/canlink.h"
#include "can/gatewaybinding.h"
#include "can/gatewaydialog.h"
#include "can/gatewaylink.h"
#include "can/linkui.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace tarvo {

namespace {

// Reported when the operation ran but gave no result: nothing was received, or the dial was given
// up.
constexpr std::int32_t kStatusNothing = -1;
// The largest 11-bit identifier; TeqSend refuses anything higher.
constexpr std::int32_t kMaxFrameId = 0x7FF;

TeqServerFactory &factory()
{
    // Empty until SetTeqServerFactory stores one.
    static TeqServerFactory f;
    return f;
}

std::unique_ptr<TeqLinkServer> makeServer()
{
    // A stored factory replaces the TeqLink that is made otherwise.
    if (factory())
        return factory()();
    return std::make_unique<TeqLink>();
}

// The QPointer clears itself when the dialog is destroyed, so TeqNotify never calls done on a
// dialog that is gone.
QPointer<frmTeqConnection> g_dialog;
// Set while TeqOpen waits for the remote connection: the link is not open
// yet for the rest of the program, so no wait sleeps on it.
bool g_connecting = false;

// Disconnects, closes and releases the server, whatever each step says; the
// first failing status is reported.
std::int32_t releaseServer()
{
    if (!TeqServer)
        return kTeqOk;
    TeqLinkServer *server = TeqServer;
    // TeqServer is cleared before the calls, so anything they set off sees no open link.
    TeqServer = nullptr;
    std::int32_t status = server->Disconnect();
    const std::int32_t closed = server->Close();
    // The Disconnect status wins: if Disconnect gives kTeqLinkLost and Close gives kTeqOk, the
    // result is kTeqLinkLost.
    if (status == kTeqOk)
        status = closed;
    delete server;
    return status;
}

QWidget *mainWindow()
{
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget *w : tops)
        if (w->objectName() == QLatin1String("frmMain"))
            return w;
    // No main window leaves the waiting dialog without a parent.
    return nullptr;
}

QString hexText(int value) { return QString::number(value, 16).toUpper(); }

QString dataText(const std::uint8_t *bytes, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += bytes[i] == 0 ? QStringLiteral("0 ") : QStringLiteral("0x") + hexText(bytes[i]) + QLatin1Char(' ');
    return text;
}

QString frameText(std::int32_t id, const std::uint8_t *bytes, int length, int available)
{
    return QStringLiteral("ID=0x") + hexText(id) + QStringLiteral(" LEN=") + QString::number(length) +
           QStringLiteral(", DATA=") + dataText(bytes, std::clamp(length, 0, available));
}

QString messageText(std::int32_t id, const std::vector<std::uint8_t> &data, std::int32_t length, bool hideAccessCode);

// The monitor text of a frame or of a long message's records; the data of an
// access-level request (the BMIs' access code) never appear.
QString monitorFrameText(std::int32_t id, const std::vector<std::uint8_t> &data, std::int32_t length)
{
    // The whole frame is replaced by the hidden text, so no data byte appears.
    if (id == kAccessRequestId)
        return CanHiddenFrameText(id, length);
    return messageText(id, data, length, true);
}

void logDropped(const char *what, std::int32_t count)
{
    CanLogError(QStringLiteral("TEQ: ") + QLatin1String(what), count);
}

// The gateway branch of the configuration check: what is wrong, or empty.
QString configurationFault(bool serial, const QString &port)
{
    // The serial branch checks only the port. TCP also needs a valid telephone number, since only
    // the remote dial uses it.
    if (serial)
        return TeqSerialDevice(port) ? QString() : QStringLiteral("serial port");
    if (!TeqTcpPort(port))
        return QStringLiteral("TCP port");
    if (!TeqPhoneNumberValid(TeqPhoneNumber))
        return QStringLiteral("telephone number");
    return {};
}

class TeqGatewayBinding : public GatewayBinding {
public:
    // Our link server is part of the program.
    bool available() override { return true; }
    // The handle passed is CanMainWindowHandle.
    bool open(std::int32_t &status) override { return TeqOpen(CanMainWindowHandle, status); }
    bool close(std::int32_t &status) override { return TeqClose(status); }
    bool isOpen() const override { return TeqServer != nullptr; }

    // The gateway branch of CanSend.
    bool send(std::int32_t id, const std::uint8_t *data, int length, std::int32_t &status) override
    {
        // The frame is always 8 bytes padded with zeros. At most 8 bytes are copied and a negative
        // length copies none, and TeqSend then refuses lengths outside 0 to 8.
        std::vector<std::uint8_t> frame(8, 0);
        std::copy_n(data, std::clamp(length, 0, 8), frame.begin());
        MonitorLog([&] {
            const QString text = monitorFrameText(id, frame, length);
            CanMonitorText = CanFixedText(text);
            return QStringLiteral("CAN_TX: ") + text.toUpper();
        });
        return TeqSend(id, frame, length, status);
    }

    // The gateway part of CanSendLong.
    bool sendLong(const std::uint8_t *data, int length, std::int32_t &status) override
    {
        // A negative length gives an empty message, which TeqLongMessageValid then refuses.
        const std::vector<std::uint8_t> message(data, data + std::max(length, 0));
        MonitorLog([&] {
            CanMonitorGatewayText = monitorFrameText(0, message, std::int32_t(message.size()));
            return QStringLiteral("CAN_TX: ") + CanMonitorGatewayText.toUpper();
        });
        return TeqSend(0, message, std::int32_t(message.size()), status);
    }

    void poll() override { CanPollRemote(); }
    void pollLong() override { CanPollRemoteLong(); }

    bool readDirect(std::int32_t &id, std::int16_t &length, bool &noFrame) override
    {
        std::vector<std::uint8_t> data;
        std::int32_t rxId = kTeqReceiveFrame;
        std::int32_t rxLength = 0;
        // Nothing waiting and every error both count as no frame; CanStatus keeps the reason.
        if (!TeqReceive(rxId, data, rxLength, CanStatus, false)) {
            noFrame = true;
            return false;
        }
        id = rxId;
        length = std::int16_t(rxLength);
        // rxLength is at most 8 here, because TeqReceive drops frames with more data.
        std::copy_n(data.begin(), rxLength, CanData.begin());
        noFrame = false;
        MonitorLog([&] {
            CanMonitorText = CanFixedText(monitorFrameText(rxId, data, rxLength));
            return QStringLiteral("CAN_RX: ") + CanMonitorText.trimmed().toUpper();
        });
        return true;
    }

    // No descriptor while TeqOpen is still dialling, so no wait sleeps on a link that is not open
    // yet.
    int receiveFd() override { return TeqServer && !g_connecting ? TeqServer->receiveFd() : -1; }
};

} // namespace

void SetTeqServerFactory(TeqServerFactory f) { factory() = std::move(f); }

frmTeqConnection *TeqConnectionDialog() { return g_dialog.data(); }

// ---- Pack, text --------------------------------------------------------------

void TeqPackHeader(std::vector<std::uint8_t> &data, std::int32_t &id, std::int32_t &length, bool pack)
{
    if (pack) {
        // Packing gives id low, id high, n, the data, then two zero bytes as the end mark. For id
        // 0x123 with AA BB that is 23 01 02 AA BB 00 00, and length becomes 2.
        const int n = std::clamp<int>(length, 0, int(data.size()));
        std::vector<std::uint8_t> packed(std::size_t(n) + 5, 0);
        packed[0] = std::uint8_t(id & 0xFF);
        packed[1] = std::uint8_t((id >> 8) & 0xFF);
        packed[2] = std::uint8_t(n);
        std::copy_n(data.begin(), n, packed.begin() + 3);
        data = std::move(packed);
        length = n;
        return;
    }
    // A message without its three header bytes carries no frame.
    if (length < 3 || data.size() < 3) {
        length = 0;
        data.clear();
        return;
    }
    // Unpacking 23 01 02 AA BB gives id 0x123, data AA BB and length 2; a length shorter than the
    // data cuts the data to match.
    id = std::int32_t(data[0]) + 256 * std::int32_t(data[1]);
    const int n = std::min<int>(length, int(data.size())) - 3;
    data.erase(data.begin(), data.begin() + 3);
    data.resize(std::size_t(n));
    length = n;
}

QString TeqMsgText(std::int32_t id, const std::vector<std::uint8_t> &data, std::int32_t length)
{
    return messageText(id, data, length, false);
}

namespace {

QString messageText(std::int32_t id, const std::vector<std::uint8_t> &data, std::int32_t length, bool hideAccessCode)
{
    const int available = std::clamp<int>(length, 0, int(data.size()));
    if (id != 0)
        return frameText(id, data.data(), length, available);

    // A long message: one line per record, up to the end mark; a record that
    // would run past the message ends the text.
    QString text;
    int pos = 0;
    // Each record is a 3-byte header (id low, id high, n) followed by n data bytes; two zero bytes
    // at a record's start end the message.
    while (pos + 3 <= available) {
        if (data[std::size_t(pos)] == 0 && data[std::size_t(pos) + 1] == 0)
            break;
        const std::int32_t recordId = std::int32_t(data[std::size_t(pos)]) + 256 * data[std::size_t(pos) + 1];
        const int n = data[std::size_t(pos) + 2];
        if (pos + 3 + n > available)
            break;
        text += (hideAccessCode && recordId == kAccessRequestId ? CanHiddenFrameText(recordId, n)
                                                                : frameText(recordId, data.data() + pos + 3, n, n)) +
                QStringLiteral("\r\n");
        pos += 3 + n;
    }
    return text;
}

} // namespace

bool TeqLongMessageValid(const std::uint8_t *data, int length)
{
    // The smallest valid message is the bare end mark 00 00.
    if (!data || length < 2 || length > kTeqWireMaxPayload)
        return false;
    int pos = 0;
    // 23 01 01 AA 00 00 with length 6 is valid: the record ends at 4, the end mark ends exactly at
    // 6. With one extra byte it is refused, and a record running past the end leaves the loop and
    // fails.
    while (pos + 2 <= length) {
        if (data[pos] == 0 && data[pos + 1] == 0)
            return pos + 2 == length;
        if (pos + 3 > length || data[pos + 2] > 8)
            return false;
        pos += 3 + data[pos + 2];
    }
    return false;
}

// ---- Open and close ------------------------------------------------------------

bool TeqOpen(std::uintptr_t hWnd, std::int32_t &status)
{
    // An existing remote connection is kept and nothing is reopened.
    if (TeqConnected) {
        status = kTeqOk;
        return true;
    }
    // A new link replaces the earlier one, which is closed first, so that its
    // port or connection is never left held.
    releaseServer();

    // Serial when the kind says so, or when it names neither transport and CanHardwareType is 102;
    // TCP otherwise.
    const bool serial = TeqLinkKind == QLatin1String("Serial") ||
                        (TeqLinkKind != QLatin1String("TCPIP") && CanHardwareType == 102);
    QString port = TeqPortParam.trimmed();
    if (port.isEmpty())
        port = serial ? QStringLiteral("COM1") : QStringLiteral("23480");
    // Nothing from the configuration reaches the link unchecked.
    if (const QString fault = configurationFault(serial, port); !fault.isEmpty()) {
        CanLogError(QStringLiteral("TEQ: invalid gateway configuration (") + fault + QLatin1Char(')'), kTeqBadConfig);
        status = kTeqBadConfig;
        return false;
    }

    // TeqServer holds a raw pointer, which releaseServer deletes.
    TeqServer = makeServer().release();
    status = TeqServer->Init((serial ? QStringLiteral("Serial,") : QStringLiteral("TCPIP,")) + port);
    if (status != kTeqOk) {
        releaseServer();
        return false;
    }
    // TeqHwnd is set only once Init has succeeded.
    TeqHwnd = hWnd;

    if (serial) {
        status = TeqServer->ConnectLocal(QStringLiteral("DATA_VRC"), hWnd);
        if (status != kTeqOk)
            releaseServer();
        return status == kTeqOk;
    }

    status = TeqServer->ConnectRemote(QStringLiteral("DATA_VRC,") + TeqPhoneNumber + QStringLiteral(", , 0"), hWnd);
    if (status != kTeqOk) {
        releaseServer();
        return false;
    }
    TeqConnected = false;
    TeqNotifyMsg = TeqServer->NotifyMessage();
    // A QPointer, because code run from the dialog's event loop may release and delete the server.
    QPointer<TeqLinkServer> server = TeqServer;
    const QMetaObject::Connection watch = QObject::connect(server.data(), &TeqLinkServer::notification, server.data(),
                                                           [](quint32 bits) { TeqNotify(bits); });
    server->setNotificationWatch(true);
    g_connecting = true;
    {
        // The dialog lives on the stack, and g_dialog points to it only while it runs, so the
        // connected bit in TeqNotify closes exactly this one.
        frmTeqConnection dialog(mainWindow());
        dialog.SetPhoneNumber(TeqPhoneNumber);
        g_dialog = &dialog;
        // A connection notified before this point skips the dialog.
        if (!TeqConnected)
            DialogSeam().execDialog(dialog);
        g_dialog = nullptr;
    }
    g_connecting = false;
    // A deleted server has already dropped its connections and notifier, so only a live one is
    // unwatched.
    if (server) {
        QObject::disconnect(watch);
        server->setNotificationWatch(false);
    }
    // The dial is given up when no connected notification came, or when the server was deleted or
    // replaced while waiting.
    if (!TeqConnected || !server || server.data() != TeqServer) {
        // Given up: the link that was dialling is closed.
        status = kStatusNothing;
        TeqConnected = false;
        // Only our own server is released; a replacement opened meanwhile stays open.
        if (server && server.data() == TeqServer)
            releaseServer();
    }
    return status == kTeqOk;
}

bool TeqClose(std::int32_t &status)
{
    if (TeqConnected) {
        // The question is asked only while a remote connection is up; answering No keeps the link
        // and reports success.
        const MsgAnswer answer = MsgBox(QStringLiteral("Close the connection with the vehicle <") + TeqPhoneNumber +
                                            QStringLiteral("> ?"),
                                        MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::No);
        if (answer != MsgAnswer::Yes) {
            status = kTeqOk;
            return true;
        }
    }
    // The server is released even if Disconnect or Close fails, and the connected flag is cleared
    // either way.
    status = releaseServer();
    TeqConnected = false;
    return status == kTeqOk;
}

void TeqNotify(std::uint32_t bits)
{
    // Each set bit shows its own box, in bit order; the connected bit shows none and ends the
    // waiting dialog instead.
    const auto box = [](const char *text) { MsgBox(QString::fromLatin1(text), MsgIcon::None, MsgButtons::Ok); };
    if (bits & kTeqNotifyTimeout)
        box("Teq time out occurred!");
    if (bits & kTeqNotifyConnectionError)
        box("Teq connection error!");
    if (bits & kTeqNotifyConnected) {
        TeqConnected = true;
        if (g_dialog)
            g_dialog->done(QDialog::Accepted);
    }
    if (bits & kTeqNotifyLinkReleased)
        box("Teq link released!");
    if (bits & kTeqNotifyDeviceReinit)
        box("Teq device reinitialized!");
    if (bits & kTeqNotifyDeviceNotResponding)
        box("Teq device not responding!");
    if (bits & kTeqNotifyStatusChanged)
        box("Teq device or link status is changed!");
    if (bits & kTeqNotifyServerReinit)
        box("Teq remote server reinitialized!");
    if (bits & kTeqNotifyServerNotResponding)
        box("Teq remote server not responding!");
}

// ---- Send and receive ----------------------------------------------------------

bool TeqSend(std::int32_t id, const std::vector<std::uint8_t> &data, std::int32_t length, std::int32_t &status)
{
    status = kStatusNothing;
    if (!TeqServer) {
        status = kTeqNotOpen;
        return false;
    }
    std::vector<std::uint8_t> bytes = data;
    int kind = kTeqSendFrame;
    // A positive id sends a frame and 0 sends a long message; negative ids are refused.
    if (id > 0) {
        // For example, id 0x800 or length 9 is refused before anything is packed.
        if (id > kMaxFrameId || length < 0 || length > 8 || length > std::int32_t(bytes.size())) {
            status = kTeqBadArgument;
            return false;
        }
        TeqPackHeader(bytes, id, length, true);
    } else if (id == 0) {
        // The first length bytes must form a valid long message; anything after them is cut off
        // before sending.
        if (length > std::int32_t(bytes.size()) || !TeqLongMessageValid(bytes.data(), length)) {
            status = kTeqBadArgument;
            return false;
        }
        bytes.resize(std::size_t(length));
        kind = kTeqSendLong;
    } else {
        status = kTeqBadArgument;
        return false;
    }
    std::int32_t reserved = 0;
    status = TeqServer->Send(kTeqChannelCan, kind, bytes.data(), int(bytes.size()), reserved);
    return status == kTeqOk;
}

bool TeqReceive(std::int32_t &id, std::vector<std::uint8_t> &data, std::int32_t &length, std::int32_t &status,
                bool keepRaw)
{
    length = 0;
    status = kStatusNothing;
    if (!TeqServer) {
        status = kTeqNotOpen;
        return false;
    }
    const bool wantLong = id == kTeqReceiveLong;
    // The buffer is sized to the receive limit before the call and shrunk to the count afterwards.
    data.assign(std::size_t(kTeqReceiveLimit), 0);
    int count = 0;
    status = TeqServer->Receive(id, data.data(), kTeqReceiveLimit, count);
    // Success with no bytes means nothing waited.
    if (status == kTeqOk && count <= 0)
        status = kStatusNothing;
    if (status != kTeqOk) {
        data.clear();
        return false;
    }
    count = std::min(count, kTeqReceiveLimit);
    data.resize(std::size_t(count));
    length = count;

    if (wantLong) {
        // A long message is kept whole; it holds at least its end mark.
        id = 0;
        // A long message shorter than its end mark is dropped.
        if (count < 2) {
            status = kTeqDropped;
            return false;
        }
        return true;
    }
    // A frame needs its three header bytes and carries at most 8 data bytes.
    if (count < 3) {
        status = kTeqDropped;
        return false;
    }
    // A count of 12 means 9 data bytes: the frame is dropped and logged with 9.
    if (count - 3 > 8) {
        logDropped("frame with more than 8 data bytes dropped", count - 3);
        status = kTeqDropped;
        return false;
    }
    // keepRaw keeps the three header bytes in data; id has already been set by the server.
    if (!keepRaw)
        TeqPackHeader(data, id, length, false);
    return true;
}

void CanPollRemote()
{
    std::vector<std::uint8_t> data;
    // Dropped messages also use up turns, so one call handles at most kMaxFramesPerPoll messages.
    for (int taken = 0; taken < kMaxFramesPerPoll; ++taken) {
        std::int32_t id = kTeqReceiveFrame;
        std::int32_t length = 0;
        if (!TeqReceive(id, data, length, CanStatus, false)) {
            // A dropped message does not end the poll; nothing waiting, a lost link or any other
            // failure does.
            if (CanStatus == kTeqDropped)
                continue;
            break;
        }
        // While IgnoreAccessAnswers is set, access answers reach neither CanRxPut nor the monitor.
        if (id == kAccessAnswerId && IgnoreAccessAnswers)
            continue;
        CanRxPut(id, length, data.data());
        MonitorLog([&] {
            CanMonitorText = CanFixedText(monitorFrameText(id, data, length));
            return QStringLiteral("CAN_RX: ") + CanMonitorText.trimmed().toUpper();
        });
    }
}

void CanPollRemoteLong()
{
    std::vector<std::uint8_t> data;
    for (int taken = 0; taken < kMaxFramesPerPoll; ++taken) {
        std::int32_t id = kTeqReceiveLong;
        std::int32_t length = 0;
        // Long messages keep their records whole, so each goes out with id 0.
        if (!TeqReceive(id, data, length, CanStatus, true)) {
            if (CanStatus == kTeqDropped)
                continue;
            break;
        }
        CanRxPut(0, length, data.data(), true);
        MonitorLog([&] {
            CanMonitorGatewayText = monitorFrameText(0, data, length);
            return QStringLiteral("CAN_RX: ") + CanMonitorGatewayText.trimmed().toUpper();
        });
    }
}

std::shared_ptr<GatewayBinding> MakeTeqGatewayBinding() { return std::make_shared<TeqGatewayBinding>(); }

} // namespace tarvo
