#include "bmisim/simbmi.h"

#include <algorithm>

namespace tarvo::bmisim {

bool LevelAllows(int level, int granted) { return level >= 0 && level <= granted; }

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

void SimBmi::encode(std::uint8_t type, std::int64_t value, std::uint8_t *bytes)
{
    const auto raw = std::uint64_t(clampToType(type, value));
    for (int i = 0; i < valueBytes(type); ++i)
        bytes[i] = std::uint8_t(raw >> (8 * i));
}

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

can_frame SimBmi::codeAnswer(std::uint16_t handle, std::uint8_t code) const
{
    can_frame f{};
    f.can_id = answerId();
    f.data[0] = std::uint8_t(handle);
    f.data[1] = std::uint8_t(handle >> 8);
    f.data[2] = code;
    f.can_dlc = 3;
    return f;
}

void SimBmi::applyFault(can_frame &answer) const
{
    switch (fault) {
    case Fault::None:
    case Fault::Silent: break;
    case Fault::WrongHandle: {
        const auto handle = std::uint16_t((answer.data[0] | answer.data[1] << 8) + 1);
        answer.data[0] = std::uint8_t(handle);
        answer.data[1] = std::uint8_t(handle >> 8);
        break;
    }
    case Fault::WrongIndex: answer.can_id = kAnswerBase + std::uint32_t((m_index + 1) % 16); break;
    case Fault::BadType: answer.data[2] = 12; break;
    case Fault::WrongId: answer.can_id = 0x582; break;
    }
}

std::vector<can_frame> SimBmi::answer(const can_frame &request, int accessLevel)
{
    if (request.can_id != requestId() || fault == Fault::Silent)
        return {};
    const std::uint16_t handle = std::uint16_t(request.data[0] | request.data[1] << 8);
    can_frame out{};
    const auto found = variables.find(handle);
    if (request.can_dlc == 2) {
        // Read.
        if (found == variables.end())
            out = codeAnswer(handle, kAnswerInvalidHandle);
        else if (!LevelAllows(found->second.readLevel, accessLevel))
            out = codeAnswer(handle, kAnswerNoAccess);
        else
            out = valueAnswer(handle, found->second);
    } else if (request.can_dlc >= 4 && request.can_dlc == 3 + valueBytes(request.data[2])) {
        // Write: the value is taken by the request's type and stored by the
        // variable's.
        if (found == variables.end()) {
            out = codeAnswer(handle, kAnswerInvalidHandle);
        } else if (!LevelAllows(found->second.writeLevel, accessLevel)) {
            out = codeAnswer(handle, kAnswerNoAccess);
        } else {
            SimVariable &var = found->second;
            var.value = clampToType(var.type, decode(request.data[2], &request.data[3]));
            out = valueAnswer(handle, var);
        }
    } else {
        return {}; // table, identification and other requests are not played here
    }
    applyFault(out);
    return {out};
}

} // namespace tarvo::bmisim
