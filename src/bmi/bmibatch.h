#pragma once
// The batch paths of the BMI protocol over the Teq gateway (adapters 102 and
// 103): many read requests packed into one long gateway message and the long
// answer decoded into the request records. Callers choose these procedures
// by the adapter code; over the other adapters they use the direct ones
// (bmivaraccess.h, bmicommands.h, bmiidentity.h).
//
// The gateway side installs the implementations with SetBmiBatchHooks. While
// none is installed, each procedure fails cleanly: it writes
// "BMI: batch exchange over the gateway not available" to CAN_BMI.log and
// reports failure without touching the bus.

#include "model/collections.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace tarvo {

// Appends a request record for a BMI index and a handle under the key of
// the index (two digits at least) and the handle ("00463").
void AddBmiRequest(clsDictionary &requests, std::int16_t index, std::int16_t handle);
// Reads all requests of the collection in one exchange; true when a long
// answer arrived (each record tells whether it was answered).
bool BmiReadBatch(clsDictionary &requests);
// The bus scan in one batch; the list is rebuilt from the answers.
bool BmiScanBatch(std::vector<std::int32_t> &bmis, bool &escFlag);
// The identity read of one BMI in one batch.
void BmiReadIdentityBatch(std::int32_t number, bool &abort);

struct BmiBatchHooks {
    std::function<void(clsDictionary &, std::int16_t, std::int16_t)> addRequest;
    std::function<bool(clsDictionary &)> readBatch;
    std::function<bool(std::vector<std::int32_t> &, bool &)> scanBatch;
    std::function<void(std::int32_t, bool &)> readIdentityBatch;
};

// Installs the gateway's batch procedures (an empty member keeps failing).
void SetBmiBatchHooks(BmiBatchHooks hooks);

} // namespace tarvo
