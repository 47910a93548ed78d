#pragma once
// One simulated BMI: its variables (handle -> type, value, read and write
// level) and its answers to the request frames addressed to it. Requests come
// on 0x520 plus the BMI index, answers go out on 0x530 plus the index:
//
//   read request  (DLC 2): handle low, handle high
//   write request (DLC 4, 5 or 7): handle low, handle high, type, value LE
//   answer: handle low, handle high, type (or 254 invalid handle, 255 no
//           access), value LE; DLC 4 for types 0 and 2, 5 for 4 and 6,
//           7 for 8 and 10, 3 for the answer codes
//
// Pure logic: the bench (bench.h) puts it on the bus.

#include <linux/can.h>

#include <cstdint>
#include <map>
#include <vector>

namespace tarvo::bmisim {

// The BMI data-type codes.
enum : std::uint8_t { kTypeBit = 0, kTypeU8 = 2, kTypeS16 = 4, kTypeU16 = 6, kTypeS32 = 8, kTypeU32 = 10 };
// Answer codes in byte 2.
enum : std::uint8_t { kAnswerLdmError = 253, kAnswerInvalidHandle = 254, kAnswerNoAccess = 255 };

constexpr std::uint32_t kRequestBase = 0x520;
constexpr std::uint32_t kAnswerBase = 0x530;
constexpr std::uint16_t kHandleBmiNumber = 351;

struct SimVariable {
    std::uint8_t type = kTypeU16;
    std::int64_t value = 0;
    int readLevel = 0;
    int writeLevel = 2;
};

// How a BMI misbehaves when it answers.
enum class Fault {
    None,
    Silent,      // never answers
    WrongHandle, // answers with the requested handle plus 1
    WrongIndex,  // answers on the identifier of the next BMI index
    BadType,     // answers with the unused type code 12
    WrongId,     // answers on 0x582 (outside the answer range)
};

class SimBmi {
public:
    explicit SimBmi(int index = 0) : m_index(index) {}
    int index() const { return m_index; }
    std::uint32_t requestId() const { return kRequestBase + std::uint32_t(m_index); }
    std::uint32_t answerId() const { return kAnswerBase + std::uint32_t(m_index); }

    std::map<std::uint16_t, SimVariable> variables;
    Fault fault = Fault::None;
    int answerDelayMs = 0;

    // The answers to one frame seen on the bus; `accessLevel` is the level
    // the BMIs granted (-1 logged out). Frames for other BMIs, unknown
    // request layouts and a silent BMI give none.
    std::vector<can_frame> answer(const can_frame &request, int accessLevel);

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
    can_frame valueAnswer(std::uint16_t handle, const SimVariable &var) const;
    can_frame codeAnswer(std::uint16_t handle, std::uint8_t code) const;
    void applyFault(can_frame &answer) const;
    int m_index;
};

// True when 0 <= level <= granted (-1 never, and nothing while logged out).
bool LevelAllows(int level, int granted);

} // namespace tarvo::bmisim
