#pragma once
// The CAN link: the one frame interface between the BMI protocol and the
// adapter the configuration names. It opens and closes the adapter, sends a
// frame of up to 8 data bytes from CanData, waits for the next received frame
// through a receive ring of 1000 slots, empties the ring, keeps the
// communication log CAN_BMI.log and checks that the adapter's backing is
// available.
//
// The adapter family is chosen on every call from CanHardwareType: 101 PEAK,
// 102 and 103 the Teq gateway, every other code the Vector driver.
// Frames enter the ring only while a wait, a flush or a poll runs. A wait
// sleeps on the bus connection's descriptor (letting window events run) and
// wakes when a frame may have come. A connection that is lost offers no
// descriptor, so waits then sleep on the event queue and the timer for their
// whole time and end as a time-out; the next send reports the loss.

#include <QString>

#include <array>
#include <cstdint>

namespace tarvo {

// ---- Shared data ---------------------------------------------------------

// The data bytes of the frame to send (callers fill them before CanSend) and
// of the frame just taken by CanWaitFrame or CanReadDirect.
inline std::array<std::uint8_t, 8> CanData{};
// The largest gateway message: the receive limit of the gateway link, which
// its 16-bit lengths can express. A long message is held whole up to it, so
// that a batch answer of 30 records (more than 302 bytes) fits.
constexpr int kCanLongMax = 4096;

// The long gateway message to send or just received.
inline std::array<std::uint8_t, kCanLongMax> CanLongData{};
// Status of the last driver or gateway call (0 = success).
inline std::int32_t CanStatus = 0;
// While set, the polls drop access-level answers (identifier 0x510).
inline bool IgnoreAccessAnswers = false;
// Monitor text of the last frame shown in the CAN monitor, padded to 255
// characters; built only while the monitor wants lines.
inline QString CanMonitorText;
inline QString CanMonitorGatewayText;

constexpr int kCanRxSlots = 1000;

struct CanRxSlot {
    std::int32_t Id = 0;
    std::uint16_t Length = 0; // of Data, or of LongData for a long message
    std::array<std::uint8_t, 8> Data{};
    std::array<std::uint8_t, kCanLongMax> LongData{};
    std::int16_t Full = 0;
    // A long gateway message (LongData) rather than a frame (Data). A frame
    // wait never takes a long message and a long wait never takes a frame.
    bool Long = false;
};

// The receive ring: CanRxWrite is the slot the next polled frame goes into,
// CanRxRead the slot the next wait takes from. The unread frames are always
// the Full slots from CanRxRead on, oldest first.
inline std::array<CanRxSlot, kCanRxSlots> CanRxRing{};
inline std::int32_t CanRxWrite = 0;
inline std::int32_t CanRxRead = 0;
// Frames dropped because all 1000 slots were unread (the oldest goes first).
inline std::int64_t CanRxOverruns = 0;

// One frame as packed into and out of a Vector event record.
struct CanMsg {
    std::uint8_t Flags = 0;
    std::uint8_t Dlc = 0;
    std::array<std::uint8_t, 8> Data{};
    std::array<std::uint8_t, 4> Id{}; // little-endian
};

// The main window's handle, given to the PEAK driver at client registration
// (0 until the main window sets it).
inline std::uintptr_t CanMainWindowHandle = 0;

// ---- Operations ----------------------------------------------------------

// Availability checks of the adapter family's backing: a CAN socket family
// in the kernel, or the test bus named in [CAN_HW] Interface; the gateway
// asks its binding. They never install or copy anything.
bool CanCheckVectorDlls();
bool CanCheckPeakDll();
bool CanCheckRemoteDll();

// Rewrites the log, opens the configured adapter (closing first what an
// earlier open left open) and empties the ring. True when the adapter is open.
bool CanOpen();
// The number of CanOpen calls so far. What the protocol keeps about the
// requests of one opening (the answers BMIs still owe) ends with it.
std::uint32_t CanOpenCount();
// Closes the adapter that is open; statuses are not looked at.
void CanClose();
// Pauses 350 ms, closes, pauses 200 ms and opens again, keeping the log.
void CanReopen();
// True while an adapter opened by CanOpen is open.
bool CanIsOpen();

// Sends one frame with the first `length` (0..8) bytes of CanData.
bool CanSend(std::int32_t id, std::int16_t length);
// Gateway only: sends CanLongData[0..lastIndex] as one long message.
bool CanSendLong(std::int16_t lastIndex);
// Waits up to SynchTimeMs for the next unread frame. On a frame: id, length
// and CanData set, timedOut false; otherwise timedOut true and the outputs
// (and CanData) unchanged. A long message left unread in front of the next
// frame is stale by then and is skipped.
void CanWaitFrame(std::int32_t &id, std::int16_t &length, bool &timedOut);
// The same with a time-out of its own; 0 takes only what has come already.
void CanWaitFrameFor(int timeoutMs, std::int32_t &id, std::int16_t &length, bool &timedOut);
// Gateway only: the same for long messages, up to kCanLongWaitMs or while
// Esc is held; frames left unread in front of the next long message are
// skipped.
constexpr int kCanLongWaitMs = 60000;
void CanWaitLong(std::int32_t &id, std::int16_t &length, bool &timedOut);
// CanWaitLong with a time-out of its own; Esc still ends it.
void CanWaitLongFor(int timeoutMs, std::int32_t &id, std::int16_t &length, bool &timedOut);
// Reads one frame straight from the driver, bypassing the ring and the 0x510
// filter; runs no window events. When nothing came it sleeps on the bus
// connection for at most a few milliseconds (the whole pause when the link
// has no descriptor: closed or lost), so that a caller's loop does not spin.
bool CanReadDirect(std::int32_t &id, std::int16_t &length, bool &noFrame);
// With drain, takes frames until one wait stays empty; then empties the ring
// and (Vector) the driver's receive queue. Always true.
bool CanFlush(bool drain);
// Moves every frame that the driver holds into the ring.
void CanPoll();

// The communication log CAN_BMI.log in the program folder. A line that
// repeats the one before (same text and code) is not written again: the
// repetitions are counted, and one line "<line> (repeated N times)" follows
// when another line comes, when the link closes, and every 10 s while they
// go on.
void CanLogInit();
void CanLogError(const QString &text, std::int32_t code);
// Writes the count of repetitions not written yet.
void CanLogFlushRepeats();

// ---- Configuration of the backing ----------------------------------------

// The bus the adapter family uses: [CAN_HW] Interface when set ("canN" or
// "unix:<path>"), else "can<CanChannel>" for the Vector codes and the first
// peak_usb interface (else "can0") for PEAK. A non-empty override (tests,
// tools) takes the place of the key.
QString CanInterfaceSpec();
void SetCanInterfaceOverride(const QString &iface);

// ---- For the bindings ----------------------------------------------------

enum class CanFamily { Vector, Peak, Gateway };
CanFamily CanFamilyOf(std::int16_t hardwareType);

// Writes one polled frame into the slot at CanRxWrite. When all slots are
// unread the oldest frame is dropped (CanRxRead follows) and counted.
// `isLong` puts the bytes into LongData instead of Data.
void CanRxPut(std::int32_t id, int length, const std::uint8_t *bytes, bool isLong = false);
// The descriptor that a wait sleeps on, or -1.
int CanWaitFd();
// Cuts or pads a driver's text to the 255 characters of a monitor text.
QString CanFixedText(const QString &text);

} // namespace tarvo
