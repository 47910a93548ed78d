#include "bmi/bmivaraccess.h"

#include "bmi/bmiframe.h"

#include "core/globals.h"
#include "core/utilities.h"
#include "can/canlink.h"
#include "model/bmivar.h"
#include "model/codesets.h"

#include <QString>

#include <algorithm>
#include <array>
#include <functional>

namespace tarvo {

namespace {

constexpr std::int64_t kTwoTo32 = 4294967296LL;
// Pause after a repeated request, before its answer is awaited.
constexpr int kResendPauseMs = 3;
// Pause between a write's acknowledgement and its read-back.
constexpr int kReadBackPauseMs = 30;
// An answer a BMI owes is waited for up to this many frame waits after its
// request: one beyond the wait that gave it up, so that a BMI answering up
// to a whole frame wait late is drained, never taken for its next request.
constexpr int kOwedFrameWaits = 2;

// The answers each BMI index owes (bmiframe.h).
std::array<OwedAnswers, 16> g_owed;

OwedAnswers *owedOf(int index)
{
    return index >= 0 && index < int(g_owed.size()) ? &g_owed[std::size_t(index)] : nullptr;
}

// An answer frame of the BMI of `index` was taken: true when it owed one.
bool takeOwed(int index)
{
    OwedAnswers *owed = owedOf(index);
    return owed && owed->take();
}

// What one wait for an answer gave.
struct Attempt {
    bool ok = false;       // usable answer, or no frame at all
    bool timedOut = false; // no frame within the wait
    std::int16_t rxIndex = 0;
    std::uint16_t rxHandle = 0;
    std::uint8_t varType = 0;
};

bool isAnswerId(std::int32_t id) { return id >= kBmiAnswerBase && id <= kBmiAnswerLast; }

std::int16_t signed16(const std::uint8_t *b) { return std::int16_t(std::uint16_t(b[0] | b[1] << 8)); }

// The data type reported for an answer code 253 outside the life-data memory:
// the type of the current definition when it is the variable answered, else
// the type the caller knows (the written type of a write), else type 2.
std::uint8_t typeForLdmCodeOutside(std::uint16_t rxHandle, std::uint8_t knownType)
{
    if (CurrentBMIvar && std::uint16_t(CurrentBMIvar->BMIvarHandle) == rxHandle)
        return std::uint8_t(CurrentBMIvar->BMIvarType);
    return knownType;
}

// The answer codes and unusable type bytes, shared by all decoders. True only
// for code 253 outside the life-data memory, which counts as a good answer
// with the type of typeForLdmCodeOutside.
bool decodeAnswerCode(Attempt &a, std::uint8_t knownType, bool setKind)
{
    auto fail = [setKind](std::int32_t kind) {
        if (setKind)
            BmiLastError = kind;
        return false;
    };
    switch (a.varType) {
    case kBmiAnswerInvalidHandle:
        CanLogError(QStringLiteral("BMI: invalid variable handle response"), kBmiAnswerInvalidHandle);
        return fail(BmiErrInvalidHandle);
    case kBmiAnswerNoAccess:
        CanLogError(QStringLiteral("BMI: no read/write access response"), kBmiAnswerNoAccess);
        return fail(BmiErrAccessDenied);
    case kBmiAnswerLdmError:
        if (IsLdmHandle(a.rxHandle)) {
            CanLogError(QStringLiteral("BMI: Life Data Memory communication error"), kBmiAnswerLdmError);
            return fail(BmiErrLdm);
        }
        a.varType = typeForLdmCodeOutside(a.rxHandle, knownType);
        return true;
    default:
        CanLogError(QStringLiteral("BMI: type not used response"), a.varType);
        return fail(BmiErrOther);
    }
}

// Fills in index, handle and type byte of an answer frame.
void readHeader(const BmiFrame &f, Attempt &a)
{
    a.rxIndex = std::int16_t(f.id - kBmiAnswerBase);
    a.rxHandle = std::uint16_t(f.data[0] | f.data[1] << 8);
    a.varType = f.data[2];
}

// ---- Inner operations --------------------------------------------------------

// A request the BMI answers: when it went out, the BMI owes its answer.
bool sentTo(std::int16_t index, bool sent)
{
    if (sent)
        BmiNoteRequestSent(index);
    return sent;
}

bool BmiSendReadRequest(std::int16_t index, std::int16_t handle)
{
    CanData = {};
    CanData[0] = std::uint8_t(handle);
    CanData[1] = std::uint8_t(std::uint16_t(handle) >> 8);
    return sentTo(index, CanSend(kBmiRequestBase + index, 2));
}

bool BmiSendWriteRequest(std::int16_t index, std::int16_t handle, std::uint8_t varType, Fixed4 value)
{
    std::array<std::uint8_t, 8> data{};
    const int length = BmiEncodeWrite(std::uint16_t(handle), varType, value, data.data());
    if (length < 0) {
        CanLogError(QStringLiteral("BMI: value out of the range of its type, not sent"), varType);
        return false;
    }
    CanData = data;
    return sentTo(index, CanSend(kBmiRequestBase + index, std::int16_t(length)));
}

bool BmiSendTableRequest(std::int16_t index, std::uint8_t code, std::uint8_t kind)
{
    CanData = {};
    CanData[0] = code;
    CanData[1] = 0;
    CanData[2] = (kind == 1 || kind == 3) ? 1 : 0;
    const bool sent = CanSend(kBmiRequestBase + index, 3);
    // The selections and the clearing are never answered.
    const bool answered = code != kBmiTableSelect1 && code != kBmiTableSelect2 && code != kBmiTableSelect3 &&
                          code != kBmiTableClear;
    return answered ? sentTo(index, sent) : sent;
}

bool BmiDecodeReadAnswer(std::int16_t index, Attempt &a, Fixed4 &value)
{
    a = Attempt{};
    BmiFrame f;
    if (!BmiTakeFrame(f, index)) {
        a.timedOut = true;
        return a.ok = true;
    }
    if (!isAnswerId(f.id)) {
        BmiLastError = BmiErrIdOutOfRange;
        return a.ok = false;
    }
    readHeader(f, a);
    if (BmiDecodeValue(a.varType, &f.data[3], value))
        return a.ok = true;
    return a.ok = decodeAnswerCode(a, BmiTypeU8, true);
}

bool BmiDecodeWriteAnswer(std::int16_t index, Attempt &a, std::uint8_t writtenType)
{
    a = Attempt{};
    BmiFrame f;
    if (!BmiTakeFrame(f, index)) {
        a.timedOut = true;
        return a.ok = true;
    }
    if (!isAnswerId(f.id)) {
        CanLogError(QStringLiteral("BMI: bad ID response"), 0);
        return a.ok = false;
    }
    readHeader(f, a);
    Fixed4 ignored;
    if (BmiDecodeValue(a.varType, &f.data[3], ignored))
        return a.ok = true;
    return a.ok = decodeAnswerCode(a, writtenType, false);
}

bool BmiDecodeTableAnswer(std::int16_t index, Attempt &a, Fixed4 &value1, Fixed4 &value2, std::uint8_t kind)
{
    a = Attempt{};
    BmiFrame f;
    if (!BmiTakeFrame(f, index)) {
        a.timedOut = true;
        return a.ok = true;
    }
    if (!isAnswerId(f.id)) {
        BmiLastError = BmiErrIdOutOfRange;
        return a.ok = false;
    }
    readHeader(f, a);
    if (a.varType == BmiTypeS16) {
        const std::uint8_t b3 = f.data[3];
        switch (f.length) {
        case 5:
            value1 = Fixed4(int(signed16(&f.data[3])));
            value2 = Fixed4();
            return a.ok = true;
        case 6:
            if ((kind == 0 && b3 == 0) || (kind == 1 && b3 == 1)) {
                value1 = Fixed4(int(signed16(&f.data[4])));
                value2 = Fixed4();
                return a.ok = true;
            }
            break;
        case 8:
            if ((kind == 1 && b3 == 1) || (kind == 3 && b3 == 1) || (kind == 2 && b3 == 0)) {
                value1 = Fixed4(int(signed16(&f.data[4])));
                value2 = Fixed4(int(signed16(&f.data[6])));
                return a.ok = true;
            }
            break;
        default: break;
        }
    }
    return a.ok = decodeAnswerCode(a, BmiTypeS16, true);
}

// The resends of a read or table request: while the last attempt is not a
// received, decoded answer for `wanted`, up to BmiRetries times: empty the
// ring after a received frame, send again, pause 3 ms, wait and decode, and
// empty the ring after a received frame.
void resend(Attempt &last, std::uint16_t wanted, const std::function<void()> &sendAgain,
            const std::function<void(Attempt &)> &decode)
{
    for (int r = 0; r < BmiRetries; ++r) {
        if (!last.timedOut && last.ok && last.rxHandle == wanted)
            return;
        if (!last.timedOut)
            CanFlush(false);
        sendAgain();
        WaitMs(kResendPauseMs);
        decode(last);
        if (!last.timedOut)
            CanFlush(false);
    }
}

} // namespace

bool BmiTakeFrame(BmiFrame &frame, int expectIndex)
{
    const std::int64_t end = ElapsedMs() + SynchTimeMs;
    for (;;) {
        bool timedOut = false;
        CanWaitFrameFor(int(std::max<std::int64_t>(end - ElapsedMs(), 0)), frame.id, frame.length, timedOut);
        if (timedOut)
            return false;
        const int n = std::clamp<int>(frame.length, 0, 8);
        frame.data = {};
        std::copy_n(CanData.begin(), n, frame.data.begin());
        if (!isAnswerId(frame.id))
            return true;
        const int from = frame.id - kBmiAnswerBase;
        // The late answer of another BMI is none of this wait's business.
        if (!takeOwed(from) || from == expectIndex)
            return true;
    }
}

void BmiSettleOwedAnswers(int index)
{
    OwedAnswers *owed = owedOf(index);
    if (!owed)
        return;
    // Whatever comes now is late: no other request is on its way.
    while (owed->any()) {
        std::int32_t id = 0;
        std::int16_t length = 0;
        bool timedOut = false;
        CanWaitFrameFor(owed->msLeft(), id, length, timedOut);
        if (timedOut)
            break;
        if (isAnswerId(id))
            takeOwed(id - kBmiAnswerBase);
    }
    owed->forget();
}

void BmiNoteRequestSent(int index, int pauseMs)
{
    if (OwedAnswers *owed = owedOf(index))
        owed->sent(ElapsedMs() + pauseMs + std::int64_t(kOwedFrameWaits) * SynchTimeMs);
}

void OwedAnswers::sameOpening()
{
    if (m_opening != CanOpenCount()) {
        m_opening = CanOpenCount();
        m_count = 0;
    }
}

void OwedAnswers::sent(std::int64_t givenUpAt)
{
    sameOpening();
    ++m_count;
    m_givenUpAt = givenUpAt;
}

bool OwedAnswers::take()
{
    sameOpening();
    if (m_count == 0)
        return false;
    --m_count;
    return true;
}

bool OwedAnswers::any()
{
    sameOpening();
    return m_count > 0;
}

int OwedAnswers::msLeft()
{
    return int(std::clamp<std::int64_t>(m_givenUpAt - ElapsedMs(), 0, INT32_MAX));
}

void OwedAnswers::forget() { m_count = 0; }

std::uint8_t BmiVersionOfIndex(int index) { return index >= 0 && index < 16 ? BmiSwVersion[std::size_t(index)] : 0; }

bool IsLdmHandle(std::uint16_t handle)
{
    return (handle >= 368 && handle <= 427) || (handle >= 752 && handle <= 756) || handle == 813;
}

Fixed4 RoundHalfEven(Fixed4 value)
{
    const std::int64_t u = value.units();
    std::int64_t whole = u / Fixed4::Scale; // toward zero
    const std::int64_t rest = u % Fixed4::Scale;
    const std::int64_t twice = 2 * (rest < 0 ? -rest : rest);
    if (twice > Fixed4::Scale || (twice == Fixed4::Scale && (whole % 2 != 0)))
        whole += u < 0 ? -1 : 1;
    return Fixed4(whole);
}

int BmiEncodeWrite(std::uint16_t handle, std::uint8_t varType, Fixed4 value, std::uint8_t *data)
{
    std::fill_n(data, 8, std::uint8_t(0));
    data[0] = std::uint8_t(handle);
    data[1] = std::uint8_t(handle >> 8);
    data[2] = varType;

    std::int64_t lo = 0;
    std::int64_t hi = 0;
    int bytes = 0;
    switch (varType) {
    case BmiTypeBit: hi = 1; bytes = 1; break;
    case BmiTypeU8: hi = 255; bytes = 1; break;
    case BmiTypeS16: lo = -32768; hi = 32767; bytes = 2; break;
    case BmiTypeU16: hi = 65535; bytes = 2; break;
    case BmiTypeS32: lo = INT32_MIN; hi = INT32_MAX; bytes = 4; break;
    case BmiTypeU32: hi = UINT32_MAX; bytes = 4; break;
    default: return 0;
    }
    std::int64_t whole = 0;
    if (varType == BmiTypeU32 && value > Fixed4(std::int64_t(INT32_MAX))) {
        // Above 2147483647 the value less 2^32 is rounded, so the bytes carry
        // the unsigned value.
        whole = RoundHalfEven(value - Fixed4(kTwoTo32)).truncated() + kTwoTo32;
    } else if (varType == BmiTypeU32) {
        whole = value.truncated(); // up to 2147483647 the fraction is dropped
    } else {
        whole = RoundHalfEven(value).truncated();
    }
    // A value the type cannot carry is refused, never clamped or wrapped.
    if (whole < lo || whole > hi) {
        std::fill_n(data, 8, std::uint8_t(0));
        return -1;
    }
    const auto raw = std::uint32_t(std::uint64_t(whole) & 0xFFFFFFFFu);
    for (int i = 0; i < bytes; ++i)
        data[3 + i] = std::uint8_t(raw >> (8 * i));
    return 3 + bytes;
}

bool BmiDecodeValue(std::uint8_t varType, const std::uint8_t *b, Fixed4 &value)
{
    // Only the bytes of the type are read: a short value may end its buffer.
    const auto u16 = [b] { return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8; };
    const auto u32 = [b, &u16] { return u16() | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24; };
    switch (varType) {
    case BmiTypeBit:
    case BmiTypeU8: value = Fixed4(int(b[0])); return true;
    case BmiTypeS16: value = Fixed4(int(std::int16_t(u16()))); return true;
    case BmiTypeU16: value = Fixed4(int(u16())); return true;
    case BmiTypeS32: value = Fixed4(int(std::int32_t(u32()))); return true;
    case BmiTypeU32: value = Fixed4(std::int64_t(u32())); return true;
    default: return false;
    }
}

bool BmiReadVar(std::int16_t index, std::int16_t handle, std::uint8_t &varType, Fixed4 &value)
{
    BmiSettleOwedAnswers(index);
    if (!BmiSendReadRequest(index, handle)) {
        BmiLastError = BmiErrTransmit;
        return false;
    }
    // The value an attempt decoded; an answer code 253 outside the
    // life-data memory keeps it (0 at the start of the read).
    Fixed4 taken;
    Attempt last;
    auto decode = [&taken, index](Attempt &a) { BmiDecodeReadAnswer(index, a, taken); };
    decode(last);
    resend(last, std::uint16_t(handle), [&] { BmiSendReadRequest(index, handle); }, decode);

    if (!last.ok)
        return false;
    if (last.timedOut) {
        BmiLastError = BmiErrNoResponse;
        return false;
    }
    if (last.rxIndex == index && last.rxHandle == std::uint16_t(handle)) {
        varType = last.varType;
        value = taken;
        return true;
    }
    BmiLastError = BmiErrIdMismatch;
    return false;
}

bool BmiWriteVar(std::int16_t index, std::int16_t handle, std::uint8_t varType, Fixed4 value, bool noVerify)
{
    BmiSettleOwedAnswers(index);
    const bool sent = BmiSendWriteRequest(index, handle, varType, value);
    if (noVerify || !sent)
        return sent;

    Attempt ack;
    if (!BmiDecodeWriteAnswer(index, ack, varType) || ack.timedOut || ack.rxIndex != index ||
        ack.rxHandle != std::uint16_t(handle))
        return false;

    WaitMs(kReadBackPauseMs);
    std::uint8_t readType = 0;
    Fixed4 readBack;
    if (!BmiReadVar(index, handle, readType, readBack))
        return false;
    // Both sides are exact 64-bit decimals, so unsigned 32-bit values above
    // 2147483647 compare as what they are.
    return readBack == RoundHalfEven(value);
}

bool BmiReadTableEntry(std::int16_t index, std::int16_t code, std::uint8_t &varType, Fixed4 &value1,
                       Fixed4 &value2, std::uint8_t kind)
{
    value1 = Fixed4();
    if (code < 0 || code > 255) {
        // The code travels as one byte: nothing can be sent.
        BmiLastError = BmiErrTransmit;
        return false;
    }
    BmiSettleOwedAnswers(index);
    const bool sent = BmiSendTableRequest(index, std::uint8_t(code), kind);
    if (code == kBmiTableSelect1 || code == kBmiTableSelect2 || code == kBmiTableSelect3 || code == kBmiTableClear)
        return false;
    if (!sent) {
        BmiLastError = BmiErrTransmit;
        return false;
    }

    Fixed4 v1;
    Fixed4 v2;
    Attempt last;
    auto decode = [&](Attempt &a) { BmiDecodeTableAnswer(index, a, v1, v2, kind); };
    decode(last);
    resend(last, kBmiTableHandle, [&] { BmiSendTableRequest(index, std::uint8_t(code), kind); }, decode);

    if (!last.ok)
        return false;
    if (last.timedOut) {
        BmiLastError = BmiErrNoResponse;
        return false;
    }
    if (last.rxIndex == index && last.rxHandle == kBmiTableHandle) {
        varType = last.varType;
        value1 = v1;
        value2 = v2;
        return true;
    }
    BmiLastError = BmiErrIdMismatch;
    return false;
}

std::int32_t UpperByteHandle(std::int32_t handle, std::uint8_t swVersion)
{
    if (swVersion < 46)
        return 0;
    if (handle == 404)
        return 427;
    if (handle == 403)
        return 381;
    return 0;
}

} // namespace tarvo
