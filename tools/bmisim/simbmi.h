#pragma once
// One simulated BMI: its variables (handle -> type, value, read and write
// level), its data tables, its EEPROM identification records, and its
// answers to the frames of the direct protocol. Requests come on 0x520 plus
// the BMI index, answers go out on 0x530 plus the index:
//
//   read request  (DLC 2): handle low, handle high
//   write request (DLC 4, 5 or 7): handle low, handle high, type, value LE
//   answer: handle low, handle high, type (or 253 life-data-memory error,
//           254 invalid handle, 255 no access), value LE; DLC 4 for types 0
//           and 2, 5 for 4 and 6, 7 for 8 and 10, 3 for the answer codes
//   table request (DLC 3): code, 0, layout flag. Codes 230..232 select table
//           1..3, 235 clears the three tables; none of these is answered.
//           Other codes: handle 333, type 4, the flag, one or two signed
//           16-bit values (DLC 6 or 8), or 254 for a code the table lacks;
//           a flag-0 request takes the entry of tablesFlag0 when it has one
//   EEPROM (DLC 3, 7 or 8): 0xF0 or 0xF1, 0xFF, 0 read / 1 write, data;
//           answer: the same two bytes, status, and for a read with status
//           0 the five version bytes or the 32-bit code LE
//
// Service frames, addressed by the BMI's number (handle 351); a BMI whose
// software version byte (handle 317) is below 21 uses the old identifiers in
// brackets:
//
//   0x583 (0x083) fault reset: number (+128)  -> 0x584 (0x084): number, 0
//   0x581 (0x081) constants update: number    -> 0x582: number, status
//   0x581 (0x081) BMI reset: 0xFF, number     -> recorded, not answered
//   0x310 + index system enable / isolation test -> recorded
//
// Hardware tests: writes of 675 (fan) and 757..759 (PWM1, PWM2, DC heater)
// are recorded. A write of 1 to 757, 758 or 759 starts the BMI's 30-s run on
// its clock (nowMs, set by the bench before each frame): 50 % for 10 s,
// 100 % for 10 s, 0 % for 10 s. Meanwhile 474 (heater command) is 1 while
// the duty is above 0 and 531 (heater current, 0.01 A) is the power 567
// over the battery voltage 520 (0.1 V) times the duty; at the end the
// command goes back to 0 and 760 + kind - 1 takes the verdict of hwVerdicts.
// A variable listed in refusedWrites answers every write with 255.
//
// The access level a BMI granted decides its read and write refusals; the
// bench runs the access-level exchange (bench.h).
//
// Pure logic: the bench (bench.h) puts it on the bus.

#include <linux/can.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace tarvo::bmisim {

// The BMI data-type codes.
enum : std::uint8_t { kTypeBit = 0, kTypeU8 = 2, kTypeS16 = 4, kTypeU16 = 6, kTypeS32 = 8, kTypeU32 = 10 };
// Answer codes in byte 2.
enum : std::uint8_t { kAnswerLdmError = 253, kAnswerInvalidHandle = 254, kAnswerNoAccess = 255 };

constexpr std::uint32_t kRequestBase = 0x520;
constexpr std::uint32_t kAnswerBase = 0x530;
constexpr std::uint32_t kSysEnableBase = 0x310;
constexpr std::uint32_t kFaultResetId = 0x583;
constexpr std::uint32_t kFaultResetOldId = 0x083;
constexpr std::uint32_t kFaultResetAnswerId = 0x584;
constexpr std::uint32_t kFaultResetAnswerOldId = 0x084;
constexpr std::uint32_t kConstantsId = 0x581; // also the BMI reset
constexpr std::uint32_t kConstantsOldId = 0x081;
constexpr std::uint32_t kConstantsAnswerId = 0x582;
constexpr std::uint16_t kHandleBmiNumber = 351;
constexpr std::uint16_t kHandleSwVersion = 317;
constexpr std::uint16_t kTableHandle = 333;
constexpr std::uint8_t kFirstNewIdVersion = 21;

struct SimVariable {
    std::uint8_t type = kTypeU16;
    std::int64_t value = 0;
    int readLevel = 0;
    int writeLevel = 2;
    // Answered with code 253 (a life-data-memory communication error).
    bool ldmError = false;
};

// The EEPROM identification records.
struct SimEeprom {
    std::array<std::uint8_t, 5> versions{};
    std::uint32_t code = 0;
    // Status of every answer; not 0: reads give no data, writes store nothing.
    std::uint8_t status = 0;
    // The status of one exchange in place of `status`, by kind.
    enum Exchange { VersionsRead, VersionsWrite, CodeRead, CodeWrite };
    std::array<std::optional<std::uint8_t>, 4> statusOf{};
    std::uint8_t statusFor(Exchange kind) const { return statusOf[std::size_t(kind)].value_or(status); }
};

// How a BMI misbehaves when it answers on 0x530 + index.
enum class Fault {
    None,
    Silent,      // never answers (anything)
    WrongHandle, // answers with the requested handle plus 1
    WrongIndex,  // answers on the identifier of the next BMI index
    BadType,     // answers with the unused type code 12
    WrongId,     // answers on 0x582 (outside the answer range)
};

// What a BMI took of the service frames.
struct SimRecord {
    int faultResets = 0;
    int constantsUpdates = 0;
    int bmiResets = 0;
    int tableClears = 0;
    int sysEnableFrames = 0;
    std::array<std::uint8_t, 3> lastSysEnable{}; // bytes of the last 0x310 frame
    // Writes of the hardware-test commands 675 and 757..759, in order.
    std::vector<std::pair<std::uint16_t, std::int64_t>> hwCommands;
};

constexpr std::uint16_t kHandleFanTest = 675;
constexpr std::uint16_t kHandlePwm1Test = 757;
constexpr std::uint16_t kHandleDcHeaterTest = 759;
constexpr std::uint16_t kHandlePwm1Result = 760;
constexpr std::uint16_t kHandleHeaterCommand = 474;
constexpr std::uint16_t kHandleHeaterCurrent = 531;
constexpr std::uint16_t kHandleHeaterPower = 567;
constexpr std::uint16_t kHandleBatteryVoltage = 520;
constexpr std::int64_t kHwRunMs = 30000;

class SimBmi {
public:
    explicit SimBmi(int index = 0) : m_index(index) {}
    int index() const { return m_index; }
    std::uint32_t requestId() const { return kRequestBase + std::uint32_t(m_index); }
    std::uint32_t answerId() const { return kAnswerBase + std::uint32_t(m_index); }
    // The number the BMI answers to: its handle 351, else index + 1.
    int number() const;
    // The software version byte (handle 317); a BMI without it counts as
    // current (0x31).
    std::uint8_t swVersion() const;
    bool oldSoftware() const { return swVersion() < kFirstNewIdVersion; }

    std::map<std::uint16_t, SimVariable> variables;
    // Tables 1..3 (positions 0..2): table code -> one or two values.
    std::array<std::map<std::uint8_t, std::vector<std::int16_t>>, 3> tables;
    // Entries that a request with flag 0 gets in place of those of `tables`
    // (a point's DELTA value, a LOW pair); tablecurves.h fills both.
    std::array<std::map<std::uint8_t, std::vector<std::int16_t>>, 3> tablesFlag0;
    int selectedTable = 0;
    SimEeprom eeprom;
    // Status byte of the constants-update answer (0 stored).
    std::uint8_t constantsStatus = 0;
    // The access level this BMI granted last (-1 logged out).
    int grantedLevel = 2;
    Fault fault = Fault::None;
    int answerDelayMs = 0;
    // Answers to data-table requests come this much later still.
    int tableAnswerDelayMs = 0;
    SimRecord record;
    // The BMI's clock in milliseconds (the bench sets it before each frame).
    std::int64_t nowMs = 0;
    // Verdicts of the PWM1, PWM2 and DC heater runs (0: no problem found).
    std::array<std::int64_t, 3> hwVerdicts{};
    // Handles whose writes the BMI refuses.
    std::set<std::uint16_t> refusedWrites;
    // The run in progress: its command handle (0: none) and start.
    std::uint16_t hwRunHandle = 0;
    std::int64_t hwRunStartMs = 0;
    // Brings 474, 531 and the verdicts up to nowMs.
    void advanceHwRun();

    // The answers to one frame seen on the bus, with the read and write
    // refusals decided at `accessLevel`. Frames not meant for this BMI,
    // unknown layouts and a silent BMI give none. Access-level frames are the
    // bench's.
    std::vector<can_frame> answer(const can_frame &request, int accessLevel);
    std::vector<can_frame> answer(const can_frame &request) { return answer(request, grantedLevel); }
    // How long after a request to this BMI its answers go out.
    int delayOf(const can_frame &request) const;

    // Data length of a value of the type (0 for an unknown type).
    static int valueBytes(std::uint8_t type);
    static bool knownType(std::uint8_t type) { return valueBytes(type) > 0; }
    // The value limited to the range of the type.
    static std::int64_t clampToType(std::uint8_t type, std::int64_t value);
    // Little-endian value bytes of the type; decoding reads them back with
    // the type's sign.
    static void encode(std::uint8_t type, std::int64_t value, std::uint8_t *bytes);
    static std::int64_t decode(std::uint8_t type, const std::uint8_t *bytes);

private:
    std::vector<can_frame> answerRequest(const can_frame &request, int accessLevel);
    std::vector<can_frame> answerService(const can_frame &request);
    can_frame variableAnswer(const can_frame &request, int accessLevel);
    std::vector<can_frame> tableAnswer(const can_frame &request);
    std::vector<can_frame> eepromAnswer(const can_frame &request);
    can_frame valueAnswer(std::uint16_t handle, const SimVariable &var) const;
    can_frame codeAnswer(std::uint16_t handle, std::uint8_t code) const;
    void applyFault(can_frame &answer) const;
    int m_index;
};

// True when 0 <= level <= granted (-1 never, and nothing while logged out).
bool LevelAllows(int level, int granted);

// A BMI of `number` (0: the one BMI of a single-BMI system) holding what the
// program's identity read asks for: its number (351), software version byte
// `sw` (317), internal revision, MBS version, release date, battery ID,
// battery serial `serial` and BMI serial; each readable from level
// `readLevel` and writable from `writeLevel`.
SimBmi IdentityBmi(int number, std::uint8_t sw, int serial, int readLevel = 0, int writeLevel = 2);

} // namespace tarvo::bmisim
