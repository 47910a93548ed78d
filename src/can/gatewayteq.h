#pragma once
// The Teq gateway's branch of the CAN link (adapter codes 102 and 103): the
// gateway procedures over the link server (gatewaylink.h), the polls of
// frames and long messages into the receive ring, the TCP/IP connection wait
// with its dialog, and the binding that the link core dispatches to.
//
// A gateway record is the identifier's low and high byte, the number n of
// data bytes and the n data bytes; a single frame goes out as one record and
// the two-byte end mark 00 00, a long message as records one after another
// and the end mark.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tarvo {

class GatewayBinding;
class TeqLinkServer;
class frmTeqConnection;

// ---- Link state ----------------------------------------------------------

// The link server while the link exists (owned here), else nullptr.
inline TeqLinkServer *TeqServer = nullptr;
// The server has reported the remote vehicle connected (TCP/IP only).
inline bool TeqConnected = false;
// The main window's handle given to the server.
inline std::uintptr_t TeqHwnd = 0;
// The message number of the server's notifications.
inline int TeqNotifyMsg = 0;

// Makes the link servers; nullptr restores our TeqLink.
using TeqServerFactory = std::function<std::unique_ptr<TeqLinkServer>()>;
void SetTeqServerFactory(TeqServerFactory factory);

// ---- Procedures ----------------------------------------------------------

// Opens the link the configuration names (TeqLinkKind, TeqPortParam,
// TeqPhoneNumber); over TCP/IP waits in the dialog until the vehicle is
// connected or the user cancels (status -1). An earlier link is closed first;
// a connected one is kept and the open returns at once.
bool TeqOpen(std::uintptr_t hWnd, std::int32_t &status);
// Closes the link; a connected TCP/IP link only when the user agrees.
bool TeqClose(std::int32_t &status);

// One frame (id 1 to 0x7FF, `length` 0 to 8 data bytes of `data`) or, with id
// 0, the long message in `data` (its first `length` bytes).
bool TeqSend(std::int32_t id, const std::vector<std::uint8_t> &data, std::int32_t length, std::int32_t &status);
// The next frame (id other than 0 on entry) or long message (id 0). A frame
// is unpacked unless keepRaw; a long message is always kept whole. Messages
// that fail the length checks are dropped with status kTeqDropped.
bool TeqReceive(std::int32_t &id, std::vector<std::uint8_t> &data, std::int32_t &length, std::int32_t &status,
                bool keepRaw);
// Pack: the data become one record with the end mark (length + 5 bytes).
// Unpack: id from bytes 0 and 1, the data from byte 3 on, length - 3.
void TeqPackHeader(std::vector<std::uint8_t> &data, std::int32_t &id, std::int32_t &length, bool pack);
// The monitor text of a frame (id not 0) or of a long message's records.
QString TeqMsgText(std::int32_t id, const std::vector<std::uint8_t> &data, std::int32_t length);
// True for a long message of whole records of at most 8 data bytes that
// ends with the end mark exactly at `length`.
bool TeqLongMessageValid(const std::uint8_t *data, int length);

// What the program does with the bits of a notification while it waits for
// the remote connection.
void TeqNotify(std::uint32_t bits);
// The waiting dialog while it is shown, else nullptr.
frmTeqConnection *TeqConnectionDialog();

// The polls: every frame, or every long message, the link holds goes into
// the receive ring.
void CanPollRemote();
void CanPollRemoteLong();

// The binding the link core uses for the gateway codes.
std::shared_ptr<GatewayBinding> MakeTeqGatewayBinding();

} // namespace tarvo
