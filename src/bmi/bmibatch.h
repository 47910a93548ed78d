#pragma once
// The batch paths of the BMI protocol over the Teq gateway (adapters 102 and
// 103): many read requests packed into one long gateway message and the long
// answer decoded into the request records. Callers choose these procedures
// by the adapter code; over the other adapters they use the direct ones
// (bmivaraccess.h, bmicommands.h, bmiidentity.h), and the batch procedures
// fail cleanly there: they write "BMI: batch exchange over the gateway not
// available" to CAN_BMI.log and report failure without touching the bus.
//
// The request message is 5-byte records (0x520 + BMI index, 2, handle low,
// handle high) and the end mark 00 00; the answer is the BMIs' answer frames
// as records (identifier low, high, data length n, the n data bytes) and the
// end mark. A request that got no answer is left out of the answer.

#include "model/collections.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace tarvo {

// The most requests one long message carries; a larger batch is sent as
// several messages, one after another.
constexpr int kBmiBatchMaxPerMessage = 59;
// Resends of a batch whose answer was not a long message.
constexpr int kBmiBatchMaxResends = 10;

// The key of a request: the BMI index with at least two digits and the
// handle in plain digits ("00463", "12351").
QString BmiRequestKey(std::int16_t index, std::int16_t handle);

// Appends a request record for a BMI index (0 to 15; any other names no BMI
// and adds nothing) and a handle under its key; a key already present adds
// nothing.
void AddBmiRequest(clsDictionary &requests, std::int16_t index, std::int16_t handle);
// Reads all requests of the collection through the gateway; true when a long
// answer arrived for every message (each record tells whether it was
// answered). On failure every record of the failed message carries the
// error kind, and BmiLastError the kind of the last failure.
bool BmiReadBatch(clsDictionary &requests);
// The bus scan in one batch: handle 351 of every listed number. True when at
// least one BMI answered; the list is then replaced by the numbers the BMIs
// reported (1 to 16), in the order of the requests. Holding Esc sets escFlag
// and sends nothing.
bool BmiScanBatch(std::vector<std::int32_t> &bmis, bool &escFlag);
// The identity read of one BMI (number 1 to 16, 0 in a single-BMI system) in
// one batch, with the same results as BmiReadIdentity. It neither tests the
// Esc key nor changes `abort`.
void BmiReadIdentityBatch(std::int32_t number, bool &abort);

// The decoding of one long answer (`size` bytes, the message without the
// gateway's framing): each answer record for a request of the collection
// goes into that request; records for no request are passed over. The walk
// ends at the end mark and at a record that would run past the message.
void BmiApplyBatchAnswer(clsDictionary &requests, const std::uint8_t *data, int size);

// Tests may put their own procedures in place; an empty member keeps ours.
struct BmiBatchHooks {
    std::function<void(clsDictionary &, std::int16_t, std::int16_t)> addRequest;
    std::function<bool(clsDictionary &)> readBatch;
    std::function<bool(std::vector<std::int32_t> &, bool &)> scanBatch;
    std::function<void(std::int32_t, bool &)> readIdentityBatch;
};
void SetBmiBatchHooks(BmiBatchHooks hooks);

} // namespace tarvo
