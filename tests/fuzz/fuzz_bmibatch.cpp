// Fuzz entry point of the batch decoder: the long answer a gateway returns
// for a batch of read requests.
//
// Input: byte 0 (low three bits, plus one) is the number N of requests, the
// next N times three bytes are the requests (BMI index in the low four
// bits, handle low, handle high), the rest is the long answer.
//
// Invariants: a request marked answered carries no error kind; a request
// the answer never names keeps its fresh state.
#include "bmi/bmibatch.h"
#include "core/utilities.h"
#include "model/collections.h"

#include "fuzzcheck.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <cstdint>

using namespace tarvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Refused answers are logged to CAN_BMI.log in the program folder.
    static QTemporaryDir dir;
    static const bool ready = [] {
        SetProgramDir(dir.path());
        return dir.isValid();
    }();
    if (!ready || size < 1)
        return 0;
    const std::size_t count = (data[0] & 0x07) + 1;
    if (size < 1 + 3 * count)
        return 0;
    clsDictionary requests;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t *r = data + 1 + 3 * i;
        AddBmiRequest(requests, std::int16_t(r[0] & 0x0F), std::int16_t(r[1] | r[2] << 8));
    }
    const std::uint8_t *answer = data + 1 + 3 * count;
    const int answerSize = int(size - 1 - 3 * count);

    // The keys the answer's records name, walked as a reader of the format
    // would: identifier, data length, then the handle in the data.
    QSet<QString> named;
    for (int pos = 0; pos + 3 <= answerSize;) {
        const std::uint8_t *rec = answer + pos;
        const int n = rec[2];
        if ((rec[0] == 0 && rec[1] == 0) || pos + 3 + n > answerSize)
            break;
        const int id = rec[0] | rec[1] << 8;
        if (n >= 2 && id >= 0x530 && id <= 0x53F)
            named.insert(BmiRequestKey(std::int16_t(id - 0x530), std::int16_t(rec[3] | rec[4] << 8)));
        pos += 3 + n;
    }

    BmiApplyBatchAnswer(requests, answer, answerSize);
    for (int i = 1; i <= requests.Count(); ++i) {
        const DicMsgPtr r = requests.Item(i);
        if (r->Risposta())
            FUZZ_CHECK(r->BMIerrCode() == 0);
        if (!named.contains(BmiRequestKey(r->BMI(), r->var()))) {
            FUZZ_CHECK(!r->Risposta());
            FUZZ_CHECK(r->BMIerrCode() == 0);
            FUZZ_CHECK(r->varValue() == Fixed4());
        }
    }
    QFile::remove(ProgramPath(QStringLiteral("CAN_BMI.log")));
    return 0;
}
