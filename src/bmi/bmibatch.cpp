#include "bmi/bmibatch.h"

#include "app/core/globals.h"
#include "can/canlink.h"
#include "model/codesets.h"

#include <QString>

namespace tarvo {

namespace {

BmiBatchHooks &hooks()
{
    static BmiBatchHooks h;
    return h;
}

void logUnavailable()
{
    CanLogError(QStringLiteral("BMI: batch exchange over the gateway not available"), 0);
}

} // namespace

void SetBmiBatchHooks(BmiBatchHooks h) { hooks() = std::move(h); }

void AddBmiRequest(clsDictionary &requests, std::int16_t index, std::int16_t handle)
{
    if (hooks().addRequest) {
        hooks().addRequest(requests, index, handle);
        return;
    }
    logUnavailable();
}

bool BmiReadBatch(clsDictionary &requests)
{
    if (hooks().readBatch)
        return hooks().readBatch(requests);
    logUnavailable();
    // Nothing went out: every record carries the transmission kind, so that
    // callers show a true reason in its cell.
    for (int i = 1; i <= requests.Count(); ++i)
        if (const DicMsgPtr item = requests.Item(i))
            item->setBMIerrCode(BmiErrTransmit);
    BmiLastError = BmiErrTransmit;
    return false;
}

bool BmiScanBatch(std::vector<std::int32_t> &bmis, bool &escFlag)
{
    if (hooks().scanBatch)
        return hooks().scanBatch(bmis, escFlag);
    logUnavailable();
    return false;
}

void BmiReadIdentityBatch(std::int32_t number, bool &abort)
{
    if (hooks().readIdentityBatch) {
        hooks().readIdentityBatch(number, abort);
        return;
    }
    logUnavailable();
}

} // namespace tarvo
