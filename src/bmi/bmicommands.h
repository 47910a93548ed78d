#pragma once
// The BMI commands beside plain variable access: the access-level exchange
// (log-in and log-out of all BMIs), the presence test and the direct bus
// scan, the system-enable and isolation-test frame, fault reset, constants
// update, the BMI reset frame and the EEPROM identification exchanges.
//
// Frames (index = BMI number - 1, 0 for number 0; "version byte" is
// BmiSwVersion of that index):
//
//   0x500         access-level request, 8 bytes: zeros (log-out) or the
//                 access pattern of the level
//   0x510         access-level answer, byte 0 = level granted
//   0x310 + index system enable / isolation test: 0, 32 or 0, 1 or 0
//   0x583 (0x083) fault reset: number (+128 from version byte 64 on)
//   0x584 (0x084) its answer: number, 0
//   0x581 (0x081) constants update: number; BMI reset: 0xFF, number
//   0x582         constants-update answer: number, status
//   0x520 + index EEPROM requests (pseudo-handles 0xFFF0 and 0xFFF1), the
//                 answers on 0x530 + index
//
// The bracketed identifiers are those of BMIs whose version byte is below 21.
//
// The access patterns are secrets: they are read from the secrets file,
// section [Bus], keys AccessPattern0..2 (16 hex digits each), only while a
// log-in runs, and are never logged, shown or kept.

#include <cstdint>
#include <optional>
#include <vector>

class QProgressBar;

namespace tarvo {

// ---- Shared state --------------------------------------------------------------

// Identifier and length of the last frame read during an access exchange.
inline std::int32_t AccessAnswerId = 0;
inline std::int16_t AccessAnswerLen = 0;
// System-enable state and isolation-test flag last put into the 0x310 frame
// (the system-enable state can also be learnt from the BMI).
inline bool SysEnableFrameOn = false;
inline bool IsoTestFrameOn = false;
// Set while BmiSendSystemEnable sends its frame.
inline bool SysEnableFrameBusy = false;

constexpr std::int32_t kAccessRequestFrameId = 0x500;
constexpr std::int32_t kAccessAnswerFrameId = 0x510;
constexpr std::int32_t kSysEnableBase = 0x310;
constexpr std::int32_t kConstantsAnswerId = 0x582;
// How long a log-in waits for its answer, and a constants update for its.
constexpr int kAccessAnswerWaitMs = 10000;
constexpr int kConstantsAnswerWaitMs = 10000;
// The handle of a BMI's own number, read by the presence test.
constexpr std::int16_t kBmiNumberHandle = 351;
// The handle of the system-enable variable.
constexpr std::int16_t kSysEnableHandle = 550;

// ---- Access level ---------------------------------------------------------------

// Logs all BMIs in at level 0, 1 or 2 (the first BMI that grants the level
// decides), or out with -1. True on success, and then AccessLevel is the
// level and, unless noStatus, the access-level panel shows it. A refusal,
// no answer within 10 s, a failed send or a pattern that is not configured
// logs "BMI: access denied" and leaves AccessLevel alone. Marks the link busy
// while it runs and lets no window events run while it waits.
bool BmiSetAccessLevel(std::int16_t level, bool noStatus);

// ---- Presence and scan -----------------------------------------------------------

// One read of handle 351 with the resends off; true when the BMI answers
// with the number passed (0 in a single-BMI system). With Esc held nothing
// is sent, escFlag is set and the BMI counts as absent.
bool BmiIsPresent(std::int32_t bmi, bool &escFlag);

// Tests each listed number with a 300-ms wait; absent numbers become -1.
// Esc stops the scan at the number being tested (which becomes -1; later
// numbers stay untested and unchanged). False when the list holds a number
// outside -1..16; SynchTimeMs is put back in every case.
bool BmiScan(std::vector<std::int32_t> &bmis, bool &escFlag);

// ---- System enable and isolation test --------------------------------------------

// Sends the system-enable frame of one BMI index with the new state and the
// isolation-test flag last sent. The busy mark of an exchange in progress
// stays as it was.
bool BmiSendSystemEnable(bool enable, std::int32_t index);
// Sends the same frame with the isolation-test flag; learns the system-enable
// state from the BMI first when it is not known to be on.
bool BmiSendIsoTest(std::int16_t index, bool isoOn);

// ---- Service commands --------------------------------------------------------------

// Resets the active faults of a BMI (number 1..16, 0 in a single-BMI system):
// true when the BMI answered for that number.
bool BmiResetFaults(std::int16_t number);
// Asks a BMI to store its constants and waits up to 10 s for its answer,
// advancing `bar` (may be null) by 500 per wait. True when the answer names
// the number; `status` is the answer's status byte whenever one came
// (0 stored; bit 0 ignition key on, bit 1 AC mains plugged in, bit 2 main
// switches closed; other values: not stored).
bool BmiUpdateConstants(std::int16_t number, QProgressBar *bar, std::uint8_t &status);
// Sends the BMI reset frame (0xFF, number); nothing is answered. The frame's
// identifier follows the software version of the BMI at that number, or
// `sw` when given. A number outside 0..16 is not sent (false).
bool BmiSendResetFrame(std::int16_t number, std::optional<std::uint8_t> sw = std::nullopt);

// ---- EEPROM identification --------------------------------------------------------

// Each empties the receive ring, sends its request, waits for one answer
// (250 ms pause first for the writes) and empties the ring again. True when
// the answer was recognised, whatever its status (0 is success); the read
// values are set only for status 0.
bool BmiReadEepromVersions(std::int16_t index, std::uint8_t &status, std::uint8_t &ver1, std::uint8_t &ver2,
                           std::uint8_t &ver3, std::uint8_t &ver4, std::uint8_t &ver5);
bool BmiWriteEepromVersions(std::int16_t index, std::uint8_t ver1, std::uint8_t ver2, std::uint8_t ver3,
                            std::uint8_t ver4, std::uint8_t ver5, std::uint8_t &status);
// The code is an unsigned 32-bit value (little-endian on the bus).
bool BmiReadEepromCode(std::int16_t index, std::uint8_t &status, std::uint32_t &code);
bool BmiWriteEepromCode(std::int16_t index, std::uint32_t code, std::uint8_t &status);

// ---- Progress ---------------------------------------------------------------------

// Moves a progress bar by `step`, clamped to its range; a bar outside its
// range (or none) never makes an exchange fail.
void AdvanceProgress(QProgressBar *bar, int step);

} // namespace tarvo
