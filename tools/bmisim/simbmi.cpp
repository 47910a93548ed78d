/*
 * Simulates one BMI's answers to bus frames. answer() drops frames that are not plain standard
 * data, brings any hardware-test run up to nowMs and records system-enable frames. It then sends
 * frames on the BMI's request identifier to answerRequest and all others to answerService.
 * answerRequest tells EEPROM, table and variable requests apart by DLC and bytes, and passes each
 * answer it builds through applyFault. Values travel little-endian through encode and decode,
 * sized by valueBytes and limited by clampToType. All state lives in SimBmi's public fields, so
 * the caller must set nowMs before each answer for the run timings to hold.
 */
#include "bmisim/simbmi.h"

#include <algorithm>

namespace tarvo::bmisim {

namespace {

// Byte 0 of the two EEPROM record requests, which carry 0xFF in byte 1.
constexpr std::uint8_t kEepromVersions = 0xF0;
constexpr std::uint8_t kEepromCode = 0xF1;
// Table request codes 230..232 select tables 1..3 (positions 0..2), and 235 clears all of them.
constexpr std::uint8_t kTableSelectFirst = 230;
constexpr std::uint8_t kTableSelectLast = 232;
constexpr std::uint8_t kTableClear = 235;

// A standard-identifier frame whose DLC is the number of bytes given; every caller here passes two
// or three.
can_frame makeFrame(std::uint32_t id, std::initializer_list<std::uint8_t> bytes)
{
    can_frame f{};
    f.can_id = id;
    f.can_dlc = std::uint8_t(bytes.size());
    std::copy(bytes.begin(), bytes.end(), f.data);
    return f;
}

// Extended, remote and error frames are told apart by their flag bits and never answered.
bool isStandardData(const can_frame &f) { return !(f.can_id & (CAN_EFF_FLAG | CAN_RTR_FLAG | CAN_ERR_FLAG)); }

} // namespace

// For example, level 1 under granted 2 is allowed, and level 2 under granted 1 is refused.
bool LevelAllows(int level, int granted) { return level >= 0 && level <= granted; }

int SimBmi::number() const
{
    // answerService compares this number as a byte, so only its low eight bits matter there.
    const auto it = variables.find(kHandleBmiNumber);
    return it == variables.end() ? m_index + 1 : int(it->second.value);
}

std::uint8_t SimBmi::swVersion() const
{
    const auto it = variables.find(kHandleSwVersion);
    // 0x31 is 49, not below kFirstNewIdVersion (21), so a BMI without handle 317 uses the new
    // service identifiers.
    return it == variables.end() ? 0x31 : std::uint8_t(it->second.value);
}

// One byte for types 0 and 2, two for 4 and 6, four for 8 and 10; with the three header bytes this
// gives answer DLCs 4, 5 and 7.
int SimBmi::valueBytes(std::uint8_t type)
{
    switch (type) {
    case kTypeBit:
    case kTypeU8: return 1;
    case kTypeS16:
    case kTypeU16: return 2;
    case kTypeS32:
    case kTypeU32: return 4;
    default: return 0;
    }
}

// Saturates rather than wraps: writing 300 to a U8 stores 255, and -5 stores 0. An unknown type
// passes unchanged.
std::int64_t SimBmi::clampToType(std::uint8_t type, std::int64_t value)
{
    switch (type) {
    case kTypeBit: return std::clamp<std::int64_t>(value, 0, 1);
    case kTypeU8: return std::clamp<std::int64_t>(value, 0, 255);
    case kTypeS16: return std::clamp<std::int64_t>(value, -32768, 32767);
    case kTypeU16: return std::clamp<std::int64_t>(value, 0, 65535);
    case kTypeS32: return std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX);
    case kTypeU32: return std::clamp<std::int64_t>(value, 0, UINT32_MAX);
    default: return value;
    }
}

// The clamped value is cast to 64 unsigned bits and its low bytes taken, so negatives come out as
// two's complement: -2 as S16 gives FE FF. An unknown type writes no bytes.
void SimBmi::encode(std::uint8_t type, std::int64_t value, std::uint8_t *bytes)
{
    const auto raw = std::uint64_t(clampToType(type, value));
    for (int i = 0; i < valueBytes(type); ++i)
        bytes[i] = std::uint8_t(raw >> (8 * i));
}

// Only S16 and S32 are sign-extended, so FE FF reads as -2 for S16 but as 65534 for U16. An
// unknown type reads no bytes and gives 0.
std::int64_t SimBmi::decode(std::uint8_t type, const std::uint8_t *bytes)
{
    std::uint64_t raw = 0;
    const int n = valueBytes(type);
    for (int i = 0; i < n; ++i)
        raw |= std::uint64_t(bytes[i]) << (8 * i);
    switch (type) {
    case kTypeS16: return std::int16_t(raw);
    case kTypeS32: return std::int32_t(raw);
    default: return std::int64_t(raw);
    }
}

// The answer carries the variable's own type, not the request's, and its DLC is 3 plus the value
// width, for example 5 for a U16.
can_frame SimBmi::valueAnswer(std::uint16_t handle, const SimVariable &var) const
{
    can_frame f{};
    f.can_id = answerId();
    f.data[0] = std::uint8_t(handle);
    f.data[1] = std::uint8_t(handle >> 8);
    f.data[2] = var.type;
    encode(var.type, var.value, &f.data[3]);
    f.can_dlc = std::uint8_t(3 + valueBytes(var.type));
    return f;
}

// A refusal or error answer: the handle and one code byte, DLC 3.
can_frame SimBmi::codeAnswer(std::uint16_t handle, std::uint8_t code) const
{
    return makeFrame(answerId(), {std::uint8_t(handle), std::uint8_t(handle >> 8), code});
}

// Silent needs nothing here, because answer() returns before any answer is built for a silent BMI.
void SimBmi::applyFault(can_frame &answer) const
{
    switch (fault) {
    case Fault::None:
    case Fault::Silent: break;
    case Fault::WrongHandle: {
        // The incremented handle wraps in 16 bits, so 0xFFFF becomes 0.
        const auto handle = std::uint16_t((answer.data[0] | answer.data[1] << 8) + 1);
        answer.data[0] = std::uint8_t(handle);
        answer.data[1] = std::uint8_t(handle >> 8);
        break;
    }
    // The modulo keeps the identifier within 0x530..0x53F, so index 15 answers on 0x530.
    case Fault::WrongIndex: answer.can_id = kAnswerBase + std::uint32_t((m_index + 1) % 16); break;
    case Fault::BadType: answer.data[2] = 12; break;
    case Fault::WrongId: answer.can_id = 0x582; break;
    }
}

// Outputs are recomputed from nowMs - hwRunStartMs rather than stepped. Repeated calls are
// therefore harmless, and answer() calls this on every frame.
void SimBmi::advanceHwRun()
{
    if (hwRunHandle == 0)
        return;
    // A missing variable is created with read level 0 and write level 2. The value is clamped to
    // the stored variable's type, not to the type passed here.
    const auto set = [this](std::uint16_t handle, std::uint8_t type, std::int64_t value) {
        auto it = variables.find(handle);
        if (it == variables.end())
            it = variables.emplace(handle, SimVariable{type, 0, 0, 2}).first;
        it->second.value = clampToType(it->second.type, value);
    };
    const std::int64_t elapsed = nowMs - hwRunStartMs;
    // At 30 s or later the run ends on the first call, even if no frame came in between. The
    // command, current and test handle go to 0, and the verdict is written.
    if (elapsed >= kHwRunMs) {
        set(kHandleHeaterCommand, kTypeBit, 0);
        set(kHandleHeaterCurrent, kTypeU16, 0);
        set(hwRunHandle, kTypeBit, 0);
        // kind is 0, 1 or 2 for handles 757, 758 and 759. It indexes hwVerdicts and picks result
        // handle 760, 761 or 762.
        const int kind = hwRunHandle - kHandlePwm1Test;
        set(std::uint16_t(kHandlePwm1Result + kind), kTypeU8, hwVerdicts[std::size_t(kind)]);
        hwRunHandle = 0;
        return;
    }
    // The duty follows elapsed time: 50 % for 0..9999 ms, 100 % for 10000..19999 ms, then 0 %.
    const int duty = elapsed < 10000 ? 50 : elapsed < 20000 ? 100 : 0;
    const auto value = [this](std::uint16_t handle) {
        const auto it = variables.find(handle);
        return it == variables.end() ? std::int64_t(0) : it->second.value;
    };
    // For example, power 120 and voltage 240 give 120*1000/240 = 500 (5.00 A), so at 50 % duty the
    // current is 250. A zero or negative voltage gives 0 instead of being divided by.
    const std::int64_t voltage = value(kHandleBatteryVoltage);
    // W over 0.1 V, in 0.01 A.
    const std::int64_t nominal = voltage > 0 ? value(kHandleHeaterPower) * 1000 / voltage : 0;
    set(kHandleHeaterCommand, kTypeBit, duty > 0 ? 1 : 0);
    set(kHandleHeaterCurrent, kTypeU16, nominal * duty / 100);
}

std::vector<can_frame> SimBmi::answer(const can_frame &request, int accessLevel)
{
    if (!isStandardData(request))
        return {};
    // The run is advanced first, so a read of 474 or 531 in this same frame sees values for the
    // current nowMs.
    advanceHwRun();
    const std::uint32_t id = request.can_id;
    // System-enable frames are checked before the Silent fault, so a silent BMI still counts them.
    // Only DLC 3 frames are recorded, and none is answered.
    if (id == kSysEnableBase + std::uint32_t(m_index)) {
        // Recorded also by a silent BMI: it hears, it just does not answer.
        if (request.can_dlc == 3) {
            ++record.sysEnableFrames;
            std::copy_n(request.data, 3, record.lastSysEnable.begin());
        }
        return {};
    }
    if (fault == Fault::Silent)
        return {};
    if (id == requestId())
        return answerRequest(request, accessLevel);
    return answerService(request);
}

// Any frame with DLC 3 and byte 1 zero on this BMI's request identifier adds tableAnswerDelayMs,
// including selections and clears, which produce no answer.
int SimBmi::delayOf(const can_frame &request) const
{
    const bool table = request.can_id == requestId() && request.can_dlc == 3 && request.data[1] == 0;
    return answerDelayMs + (table ? tableAnswerDelayMs : 0);
}

std::vector<can_frame> SimBmi::answerRequest(const can_frame &request, int accessLevel)
{
    const std::uint8_t dlc = request.can_dlc;
    const std::uint8_t *d = request.data;
    std::vector<can_frame> out;
    // EEPROM is tested first, since its byte 1 of 0xFF never occurs in a table request. A write is
    // accepted only when its DLC matches its own type, for example DLC 5 for type 4. Any other
    // shape gets no answer.
    if (dlc >= 3 && d[1] == 0xFF && (d[0] == kEepromVersions || d[0] == kEepromCode))
        out = eepromAnswer(request);
    else if (dlc == 3 && d[1] == 0)
        out = tableAnswer(request);
    else if (dlc == 2 || (dlc >= 4 && dlc == 3 + valueBytes(d[2])))
        out = {variableAnswer(request, accessLevel)};
    // Faults apply to every answer built on this path, EEPROM and table answers included.
    for (can_frame &f : out)
        applyFault(f);
    return out;
}

can_frame SimBmi::variableAnswer(const can_frame &request, int accessLevel)
{
    const std::uint16_t handle = std::uint16_t(request.data[0] | request.data[1] << 8);
    // Hardware-test writes are recorded before the lookup and the access checks, so refused writes
    // and writes to absent handles still appear in record.hwCommands.
    if (request.can_dlc != 2 && (handle == kHandleFanTest || (handle >= kHandlePwm1Test && handle <= kHandleDcHeaterTest)))
        record.hwCommands.emplace_back(handle, decode(request.data[2], &request.data[3]));
    const auto found = variables.find(handle);
    if (found == variables.end())
        return codeAnswer(handle, kAnswerInvalidHandle);
    SimVariable &var = found->second;
    // Access is checked before ldmError, so a refused read answers 255 even when ldmError is set.
    if (request.can_dlc == 2) {
        if (!LevelAllows(var.readLevel, accessLevel))
            return codeAnswer(handle, kAnswerNoAccess);
        if (var.ldmError)
            return codeAnswer(handle, kAnswerLdmError);
        return valueAnswer(handle, var);
    }
    // A write: the value is taken by the request's type and stored by the
    // variable's.
    const std::int64_t written = decode(request.data[2], &request.data[3]);
    // A handle in refusedWrites answers 255 whatever the access level.
    if (!LevelAllows(var.writeLevel, accessLevel) || refusedWrites.count(handle))
        return codeAnswer(handle, kAnswerNoAccess);
    // For example, writing S32 70000 to a U16 variable stores 65535, and the answer carries the
    // U16 type.
    var.value = clampToType(var.type, written);
    // A run starts only when the stored value becomes 1 and no run is in progress. A second start
    // during a run is stored but does not restart the run.
    if (handle >= kHandlePwm1Test && handle <= kHandleDcHeaterTest && var.value == 1 && hwRunHandle == 0) {
        hwRunHandle = handle;
        hwRunStartMs = nowMs;
        // Advancing at once makes 474 read 1 and 531 the 50 % current straight away.
        advanceHwRun();
    }
    return valueAnswer(handle, var);
}

std::vector<can_frame> SimBmi::tableAnswer(const can_frame &request)
{
    const std::uint8_t code = request.data[0];
    const std::uint8_t flag = request.data[2];
    if (code >= kTableSelectFirst && code <= kTableSelectLast) {
        // The selection holds until the next selection; clears do not reset it.
        selectedTable = code - kTableSelectFirst;
        return {};
    }
    // Both the tables and tablesFlag0 maps of all three tables are emptied, and selectedTable is
    // kept.
    if (code == kTableClear) {
        for (auto &table : tables)
            table.clear();
        for (auto &table : tablesFlag0)
            table.clear();
        ++record.tableClears;
        return {};
    }
    // The clamp keeps a selectedTable set outside 0..2 from indexing past the arrays.
    const std::size_t selected = std::size_t(std::clamp(selectedTable, 0, 2));
    const auto &flag0 = tablesFlag0[selected];
    // A flag-0 request uses tablesFlag0 only when it holds the code. Otherwise, and for any
    // non-zero flag, the tables map answers.
    const auto &table = flag == 0 && flag0.count(code) ? flag0 : tables[selected];
    const auto entry = table.find(code);
    // A missing code or an empty list answers 254 under handle 333.
    if (entry == table.end() || entry->second.empty())
        return {codeAnswer(kTableHandle, kAnswerInvalidHandle)};
    can_frame f{};
    f.can_id = answerId();
    f.data[0] = std::uint8_t(kTableHandle);
    f.data[1] = std::uint8_t(kTableHandle >> 8);
    f.data[2] = kTypeS16;
    f.data[3] = flag;
    const std::vector<std::int16_t> &values = entry->second;
    // At most two values are sent: one gives DLC 6, two give DLC 8, and any further values are
    // ignored.
    const std::size_t n = std::min<std::size_t>(values.size(), 2);
    for (std::size_t i = 0; i < n; ++i) {
        f.data[4 + 2 * i] = std::uint8_t(std::uint16_t(values[i]));
        f.data[5 + 2 * i] = std::uint8_t(std::uint16_t(values[i]) >> 8);
    }
    f.can_dlc = std::uint8_t(4 + 2 * n);
    return {f};
}

std::vector<can_frame> SimBmi::eepromAnswer(const can_frame &request)
{
    const std::uint8_t which = request.data[0];
    const std::uint8_t op = request.data[2];
    // A versions write carries five data bytes (DLC 8), a code write four (DLC 7).
    const std::uint8_t writeDlc = which == kEepromVersions ? 8 : 7;
    const bool versions = which == kEepromVersions;
    // The status comes from statusOf for this exchange when it is set, else from status. Only
    // status 0 adds the data to the answer.
    if (op == 0 && request.can_dlc == 3) {
        const std::uint8_t status = eeprom.statusFor(versions ? SimEeprom::VersionsRead : SimEeprom::CodeRead);
        can_frame f = makeFrame(answerId(), {which, 0xFF, status});
        if (status == 0) {
            if (which == kEepromVersions) {
                std::copy(eeprom.versions.begin(), eeprom.versions.end(), f.data + 3);
                f.can_dlc = 8;
            } else {
                for (int i = 0; i < 4; ++i)
                    f.data[3 + i] = std::uint8_t(eeprom.code >> (8 * i));
                f.can_dlc = 7;
            }
        }
        return {f};
    }
    // A write with the wrong DLC, or any op other than 0 or 1, gets no answer. A non-zero status
    // answers but stores nothing.
    if (op == 1 && request.can_dlc == writeDlc) {
        const std::uint8_t status = eeprom.statusFor(versions ? SimEeprom::VersionsWrite : SimEeprom::CodeWrite);
        if (status == 0) {
            if (which == kEepromVersions)
                std::copy_n(request.data + 3, 5, eeprom.versions.begin());
            else
                eeprom.code = std::uint32_t(request.data[3]) | std::uint32_t(request.data[4]) << 8 |
                              std::uint32_t(request.data[5]) << 16 | std::uint32_t(request.data[6]) << 24;
        }
        return {makeFrame(answerId(), {which, 0xFF, status})};
    }
    return {};
}

std::vector<can_frame> SimBmi::answerService(const can_frame &request)
{
    const bool old = oldSoftware();
    // Old software listens and answers on the old identifiers, except for the constants answer,
    // which is 0x582 in both cases.
    const std::uint32_t resetId = old ? kFaultResetOldId : kFaultResetId;
    const std::uint32_t constantsId = old ? kConstantsOldId : kConstantsId;
    const auto me = std::uint8_t(number());
    // The top bit of the byte is ignored, so number + 128 also matches: 0x85 resets BMI 5.
    if (request.can_id == resetId && request.can_dlc == 1 && (request.data[0] & 0x7F) == me) {
        ++record.faultResets;
        return {makeFrame(old ? kFaultResetAnswerOldId : kFaultResetAnswerId, {me, 0})};
    }
    // A constants update needs the exact number. The two-byte frame 0xFF, number on the same
    // identifier is a BMI reset, which is counted but not answered.
    if (request.can_id == constantsId && request.can_dlc == 1 && request.data[0] == me) {
        ++record.constantsUpdates;
        return {makeFrame(kConstantsAnswerId, {me, constantsStatus})};
    }
    if (request.can_id == constantsId && request.can_dlc == 2 && request.data[0] == 0xFF && request.data[1] == me)
        ++record.bmiResets;
    return {};
}

SimBmi IdentityBmi(int number, std::uint8_t sw, int serial, int readLevel, int writeLevel)
{
    // Number 0, or any non-positive number, maps to index 0, the same index as number 1.
    SimBmi bmi(number > 0 ? number - 1 : 0);
    // Each call replaces the variable outright, so every identity variable gets the same read and
    // write levels.
    auto set = [&](std::uint16_t h, std::uint8_t type, std::int64_t v) {
        bmi.variables[h] = SimVariable{type, v, readLevel, writeLevel};
    };
    set(351, kTypeU8, number);
    set(317, kTypeU8, sw);
    set(331, kTypeU8, 7);
    set(713, kTypeU8, 0x21);
    set(637, kTypeU8, 15);
    set(638, kTypeU8, 6);
    set(639, kTypeU8, 11);
    set(368, kTypeU8, 30);
    set(369, kTypeU16, 1234);
    set(370, kTypeU8, 5);
    set(371, kTypeU8, 6);
    set(372, kTypeU8, 7);
    set(373, kTypeU8, serial & 0xFF);
    set(374, kTypeU8, (serial >> 8) & 0xFF);
    set(350, kTypeU16, 4000 + number);
    return bmi;
}

} // namespace tarvo::bmisim
