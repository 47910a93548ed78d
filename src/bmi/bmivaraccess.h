#pragma once
// Variable access of the BMI protocol: read and write one variable by handle,
// read one entry of a BMI data table. Requests go to 0x520 + BMI index, the
// answers come on 0x530 + index:
//
//   read request   (DLC 2): handle low, handle high
//   write request  (DLC 4, 5 or 7): handle low, handle high, type, value LE
//   table request  (DLC 3): code, 0, layout flag
//   answer: handle low, handle high, type or answer code, value LE
//
// A read or table request that gets no usable answer is sent again up to
// BmiRetries times; every failure is classified into one of the error kinds
// of BmiErrorKind (model/codesets.h), kept in BmiLastError. Answers name no
// request, so before a request goes out the answers its BMI still owes (a
// wait that ended without its answer, a resend, a write nobody awaited) are
// drained (bmiframe.h): an answer that comes after its wait never counts
// for a later request.
//
// None of these procedures marks the link busy: callers that must keep the
// window handlers out set CommBusy around them.

#include "core/fixed4.h"

#include <cstdint>

namespace tarvo {

// ---- Frame layout ------------------------------------------------------------

constexpr std::int32_t kBmiRequestBase = 0x520;
constexpr std::int32_t kBmiAnswerBase = 0x530;
constexpr std::int32_t kBmiAnswerLast = 0x53F;

// Answer codes in byte 2 of an answer.
enum : std::uint8_t {
    kBmiAnswerLdmError = 253,      // life-data-memory communication error
    kBmiAnswerInvalidHandle = 254, // no such handle
    kBmiAnswerNoAccess = 255,      // not at the access level granted
};

// The handle every data-table answer carries.
constexpr std::uint16_t kBmiTableHandle = 333;
// Table codes that select data table 1, 2 or 3, and the one that clears the
// three curves; the BMI answers none of them.
constexpr std::int16_t kBmiTableSelect1 = 230;
constexpr std::int16_t kBmiTableSelect2 = 231;
constexpr std::int16_t kBmiTableSelect3 = 232;
constexpr std::int16_t kBmiTableClear = 235;

// Handles of the life-data memory: 368 to 427, 752 to 756 and 813. Only for
// these an answer code 253 is an error.
bool IsLdmHandle(std::uint16_t handle);

// ---- Value encoding ----------------------------------------------------------

// Rounds to a whole number, a half to the even neighbour.
Fixed4 RoundHalfEven(Fixed4 value);

// Encodes a write request for `handle` into `data` (8 bytes, the unused ones
// zero) and returns the data length to send: the value is turned into a
// whole number (halves to even; type 10 drops the fraction up to
// 2147483647). A whole number outside the range of the type is refused with
// -1 and nothing encoded: no value is ever clamped or wrapped into the BMI.
// An unknown type encodes no value and gives length 0.
int BmiEncodeWrite(std::uint16_t handle, std::uint8_t varType, Fixed4 value, std::uint8_t *data);

// The value of an answer of a data type (0, 2, 4, 6, 8, 10) from its value
// bytes (little-endian, starting at `bytes`); unsigned types stay unsigned.
// Reads only the bytes of the type (1, 2 or 4). False for any other type.
bool BmiDecodeValue(std::uint8_t varType, const std::uint8_t *bytes, Fixed4 &value);

// ---- Procedures ----------------------------------------------------------------

// Reads one variable of the BMI with `index`. True with the answer's type and
// raw value; false with the reason in BmiLastError, outputs untouched.
bool BmiReadVar(std::int16_t index, std::int16_t handle, std::uint8_t &varType, Fixed4 &value);

// Writes one variable. A value outside the range of the type is not sent
// (false, a line in the communication log). With noVerify, the result of
// handing the request to the link; otherwise true only when the BMI acknowledged the write and a
// read-back gives the written value rounded to a whole number. A failed
// write leaves BmiLastError alone (a failed read-back sets it).
bool BmiWriteVar(std::int16_t index, std::int16_t handle, std::uint8_t varType, Fixed4 value, bool noVerify);

// The handle holding the upper byte of 403 and 404 on BMIs with software
// version byte 46 or above; 0 for every other case.
std::int32_t UpperByteHandle(std::int32_t handle, std::uint8_t swVersion);

// Sends a data-table request with a table code (0 to 255) and the answer
// layout selector `kind` (0 to 3). Sets value1 to 0 first. The select and
// clear codes (230, 231, 232, 235) are sent and give false at once, without
// a wait and without an error kind. Otherwise true with the one or two
// signed 16-bit values of the answer (value2 is 0 for the one-value layouts).
bool BmiReadTableEntry(std::int16_t index, std::int16_t code, std::uint8_t &varType, Fixed4 &value1,
                       Fixed4 &value2, std::uint8_t kind);

} // namespace tarvo
