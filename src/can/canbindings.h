#pragma once
// The Vector and PEAK branches of the link's operations, and their state.
// The link core (canlink.cpp) dispatches to them by adapter family.

#include "can/canlink.h"
#include "can/driverlayer.h"

#include <cstdint>

namespace tarvo {

// ---- Vector --------------------------------------------------------------

inline std::int32_t VectorPortHandle = -1;   // -1 while no port is open
inline std::uint32_t VectorChannelMask = 0;  // the one channel in use
inline VbDriverConfig VectorDriverConfig{};

constexpr std::uint32_t kVectorAcceptCode = 0x500;
constexpr std::uint32_t kVectorAcceptMask = 0x740;

CanMsg VectorEventToMsg(const VbEvent &event);
void MsgToVectorEvent(VbEvent &event, const CanMsg &msg);
// Bit rate of a system type: 250000 for 1 and 4, 500000 for 2 and 5, else 125000.
std::uint32_t VectorBitrateOf(std::int32_t systemType);

bool CanOpenVector();
void CanCloseVector();
void CanSendVector(std::int32_t id, int length);
void CanPollVector();
bool CanReadDirectVector(std::int32_t &id, std::int16_t &length, bool &noFrame);
void CanFlushVectorQueue();
int CanVectorFd();

// ---- PEAK ----------------------------------------------------------------

inline std::uint8_t PeakHardware = 0;
inline std::uint8_t PeakNet = 0;
inline std::uint8_t PeakClient = 0;
inline std::uint16_t PeakBtr0Btr1 = 0;
inline PeakMsg PeakMsgFrom{};
inline PeakMsg PeakMsgTo{};

// Bit timing word of a system type: 0x011C for 1 and 4, 0x001C for 2 and 5,
// else 0x031C.
std::uint16_t PeakBtrOf(std::int32_t systemType);

bool CanOpenPeak();
void CanClosePeak();
void CanSendPeak(std::int32_t id, int length);
void CanPollPeak();
bool CanReadDirectPeak(std::int32_t &id, std::int16_t &length, bool &noFrame);
int CanPeakFd();

// The monitor text of a frame whose data must not be shown (the access code
// of an access-level request on 0x500): "ID=0x500 LEN=8 DATA=(HIDDEN)". This
// is the one place the access code is masked; every binding formats such a
// frame with it, and the monitor shows the line as it comes.
QString CanHiddenFrameText(std::int32_t id, int length);
inline constexpr const char *kCanHiddenDataMark = "(HIDDEN)";
constexpr std::int32_t kAccessRequestId = 0x500;
constexpr std::int32_t kAccessAnswerId = 0x510;

// The most frames one poll takes, so that a flooded bus cannot hold a wait
// inside the poll (the rest is taken by the next poll).
constexpr int kMaxFramesPerPoll = 4096;

} // namespace tarvo
