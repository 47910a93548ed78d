#pragma once
// Code tables shared by several layers: the reasons of the last
// disconnection, the communication error kinds with their bracketed texts,
// and the charger types of the charger-version variable (handle 378).

#include <QString>

#include <cstdint>
#include <optional>

namespace tarvo {

// ---- Disconnection reasons (handle 318) -------------------------------------

// The text of a reason code 1 to 13; "NONE" for any other value, fractions
// and 0 included.
QString DisconnectionReasonText(double code);
// The code of a reason text ("NONE" gives 0); empty for an unknown text.
// Texts match exactly.
std::optional<int> DisconnectionReasonCode(const QString &text);

// ---- Communication error kinds ----------------------------------------------

enum BmiErrorKind : std::int32_t {
    BmiErrIdMismatch = 0,     // answer from another BMI or for another handle
    BmiErrTransmit = 1,       // the request did not go out
    BmiErrReceive = 2,        // the wait itself failed
    BmiErrNoResponse = 3,     // no answer within the wait time
    BmiErrIdOutOfRange = 4,   // not an answer identifier / not a long message
    BmiErrInvalidHandle = 5,  // answer code 254
    BmiErrAccessDenied = 6,   // answer code 255
    BmiErrLdm = 7,            // answer code 253 on a life-data-memory handle
    BmiErrOther = 8,          // a type byte the decoder cannot use
};

// The bracketed text shown in place of a value; "" outside 0 to 8.
QString BmiErrorText(std::int32_t kind);
// BmiErrorText of the global BmiLastError.
QString BmiLastErrorText();

// ---- Charger types (handle 378) ----------------------------------------------

// The charger text of a code; "NO CHARGER" for any code not in the table.
QString ChargerTypeText(double code);
// The code of a charger text ("NO CHARGER" gives 0); empty for an unknown
// text. Texts match exactly.
std::optional<int> ChargerTypeCode(const QString &text);

} // namespace tarvo
