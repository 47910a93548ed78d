#include "bmi/bmibatch.h"

#include "core/busyhold.h"
#include "core/globals.h"
#include "core/numtext.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "core/waitdisplay.h"
#include "bmi/bmiframe.h"
#include "bmi/bmiidentity.h"
#include "bmi/bmivaraccess.h"
#include "can/canlink.h"
#include "can/gatewaywire.h"
#include "dictionary/datapool.h"
#include "model/bmivar.h"
#include "model/codesets.h"

#include <QDate>
#include <QProgressBar>
#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace tarvo {

namespace {

constexpr int kRequestRecordBytes = 5;
constexpr std::uint8_t kRequestLength = 2;
// An answer record holds at least the handle and the type byte.
constexpr int kAnswerHeadBytes = 3;
constexpr int kValueOffset = 3; // of the value bytes in an answer frame's data
constexpr std::int16_t kHandleBmiNumber = 351;
constexpr int kScanProgressStep = 3;
// The gateway link carries the answer of a full message only up to this.
static_assert(kBmiBatchMaxPerMessage <= kTeqLongMaxRecords);

BmiBatchHooks &hooks()
{
    static BmiBatchHooks h;
    return h;
}

bool overGateway() { return CanFamilyOf(CanHardwareType) == CanFamily::Gateway; }

void logUnavailable() { CanLogError(QStringLiteral("BMI: batch exchange over the gateway not available"), 0); }

// A failure of a whole message marks its requests; one that an answer of
// another message of the batch answered keeps that answer.
void markAll(const std::vector<DicMsgPtr> &records, std::int32_t kind)
{
    for (const DicMsgPtr &r : records)
        if (!r->Risposta())
            r->setBMIerrCode(kind);
}

std::vector<DicMsgPtr> recordsOf(const clsDictionary &requests)
{
    std::vector<DicMsgPtr> out;
    for (int i = 1; i <= requests.Count(); ++i)
        if (DicMsgPtr r = requests.Item(i))
            out.push_back(std::move(r));
    return out;
}

// The value bytes the type needs (0 for an answer code or an unknown type).
int valueBytes(std::uint8_t type)
{
    switch (type) {
    case BmiTypeBit:
    case BmiTypeU8: return 1;
    case BmiTypeS16:
    case BmiTypeU16: return 2;
    case BmiTypeS32:
    case BmiTypeU32: return 4;
    default: return 0;
    }
}

// The type reported for answer code 253 outside the life-data memory: the
// type of the current definition when it is the variable answered, else 2.
std::uint8_t typeForLdmCodeOutside(std::uint16_t handle)
{
    if (CurrentBMIvar && std::uint16_t(CurrentBMIvar->BMIvarHandle) == handle)
        return std::uint8_t(CurrentBMIvar->BMIvarType);
    return BmiTypeU8;
}

// A failed record is not answered, whatever an earlier record of the same
// request said: answered and failed never stand together.
void failRecord(clsDicMSG &record, std::int32_t kind)
{
    BmiLastError = kind;
    record.setBMIerrCode(kind);
    record.setRisposta(false);
}

// One answer record (the answer frame's data, n bytes) into its request.
void applyAnswer(clsDicMSG &record, std::uint16_t handle, const std::uint8_t *data, int n)
{
    const std::uint8_t type = data[2];
    record.setVarType(type);
    if (const int need = valueBytes(type); need > 0) {
        Fixed4 value;
        // An answer shorter than its type's value is no usable answer.
        if (n < kValueOffset + need || !BmiDecodeValue(type, data + kValueOffset, value)) {
            failRecord(record, BmiErrOther);
            return;
        }
        record.setVarValue(value);
        record.setRisposta(true);
        record.setBMIerrCode(0); // answered: a kind left by an earlier attempt no longer applies
        return;
    }
    switch (type) {
    case kBmiAnswerInvalidHandle:
        CanLogError(QStringLiteral("BMI: invalid variable handle response"), kBmiAnswerInvalidHandle);
        failRecord(record, BmiErrInvalidHandle);
        return;
    case kBmiAnswerNoAccess:
        CanLogError(QStringLiteral("BMI: no read/write access response"), kBmiAnswerNoAccess);
        failRecord(record, BmiErrAccessDenied);
        return;
    case kBmiAnswerLdmError:
        if (IsLdmHandle(handle)) {
            CanLogError(QStringLiteral("BMI: Life Data Memory communication error"), kBmiAnswerLdmError);
            failRecord(record, BmiErrLdm);
            return;
        }
        // A good answer without a value: the value stays as it was.
        record.setVarType(typeForLdmCodeOutside(handle));
        record.setRisposta(true);
        record.setBMIerrCode(0);
        return;
    default:
        CanLogError(QStringLiteral("BMI: type not used response"), type);
        failRecord(record, BmiErrOther);
        return;
    }
}

// The long answers the gateway owes. A long answer names no message, so
// one that comes after its wait (cut short by Esc, or later than the whole
// wait) would be taken for the next batch: a batch whose keys are the same
// would show the earlier values. Each owed answer is waited for up to the
// whole long wait after its message.
OwedAnswers &owedLongAnswers()
{
    static OwedAnswers owed;
    return owed;
}

// Before a message goes out: the long answers still owed are drained. False
// when Esc ended the drain while an answer was still owed: the message is
// then not sent and the batch counts as unanswered.
bool settleLongAnswers()
{
    OwedAnswers &owed = owedLongAnswers();
    while (owed.any()) {
        std::int32_t id = 0;
        std::int16_t length = 0;
        bool none = false;
        CanWaitLongFor(owed.msLeft(), id, length, none);
        if (none && owed.msLeft() > 0)
            return false;
        if (none)
            break;
        owed.take();
    }
    owed.forget();
    return true;
}

// Takes the next long message and writes its answers into the requests.
// True when a long message came (whatever its records said) and when the
// wait ended without one (then timedOut); false when the entry was no long
// message, with kind 4 in every record of the message.
bool decodeBatchAnswer(clsDictionary &requests, const std::vector<DicMsgPtr> &sent, bool &timedOut)
{
    std::int32_t id = -1;
    std::int16_t length = 0;
    bool noEntry = false;
    CanWaitLong(id, length, noEntry);
    timedOut = noEntry;
    if (noEntry)
        return true;
    owedLongAnswers().take();
    if (id != 0) {
        BmiLastError = BmiErrIdOutOfRange;
        markAll(sent, BmiErrIdOutOfRange);
        return false;
    }

    BmiApplyBatchAnswer(requests, CanLongData.data(), std::clamp<int>(length, 0, int(CanLongData.size())));
    return true;
}

bool sendMessage(const std::vector<std::uint8_t> &message)
{
    std::copy(message.begin(), message.end(), CanLongData.begin());
    const bool sent = CanSendLong(std::int16_t(message.size() - 1));
    if (sent)
        owedLongAnswers().sent(ElapsedMs() + kCanLongWaitMs);
    return sent;
}

// One long message for up to kBmiBatchMaxPerMessage requests.
bool readMessage(clsDictionary &requests, const std::vector<DicMsgPtr> &records)
{
    std::vector<std::uint8_t> message;
    message.reserve(records.size() * kRequestRecordBytes + 2);
    for (const DicMsgPtr &r : records) {
        const std::int32_t id = kBmiRequestBase + r->BMI();
        const std::uint16_t handle = std::uint16_t(r->var());
        message.insert(message.end(), {std::uint8_t(id & 0xFF), std::uint8_t(id >> 8), kRequestLength,
                                       std::uint8_t(handle & 0xFF), std::uint8_t(handle >> 8)});
    }
    message.push_back(0);
    message.push_back(0);

    if (!settleLongAnswers()) {
        BmiLastError = BmiErrNoResponse;
        markAll(records, BmiErrNoResponse);
        return false;
    }
    if (!sendMessage(message)) {
        BmiLastError = BmiErrTransmit;
        markAll(records, BmiErrTransmit);
        return false;
    }
    bool timedOut = false;
    bool decoded = decodeBatchAnswer(requests, records, timedOut);
    for (int resends = 0; !decoded && resends < kBmiBatchMaxResends; ++resends) {
        if (!timedOut)
            CanFlush(false);
        sendMessage(message);
        WaitMs(3);
        decoded = decodeBatchAnswer(requests, records, timedOut);
        if (!timedOut)
            CanFlush(false);
    }
    if (!decoded)
        return false;
    if (timedOut) {
        BmiLastError = BmiErrNoResponse;
        markAll(records, BmiErrNoResponse);
        return false;
    }
    return true;
}

bool readBatch(clsDictionary &requests)
{
    const std::vector<DicMsgPtr> records = recordsOf(requests);
    if (!overGateway()) {
        logUnavailable();
        // Nothing went out: every record carries the transmission kind, so
        // that callers show a true reason in its cell.
        markAll(records, BmiErrTransmit);
        BmiLastError = BmiErrTransmit;
        return false;
    }
    if (records.empty())
        return readMessage(requests, {});
    bool all = true;
    for (std::size_t first = 0; first < records.size(); first += kBmiBatchMaxPerMessage) {
        const std::size_t last = std::min(records.size(), first + kBmiBatchMaxPerMessage);
        const std::vector<DicMsgPtr> part(records.begin() + std::ptrdiff_t(first),
                                          records.begin() + std::ptrdiff_t(last));
        all = readMessage(requests, part) && all;
    }
    return all;
}

// ---- Scan ------------------------------------------------------------------------

// Advances the wait window's bar, which stops at its maximum.
void advanceWaitBar()
{
    WaitDisplay &wait = WaitDisplaySeam();
    if (!wait.loaded())
        return;
    QProgressBar *bar = wait.bar();
    wait.setProgress(std::min(bar->value() + kScanProgressStep, bar->maximum()));
}

bool scanBatch(std::vector<std::int32_t> &bmis, bool &escFlag)
{
    if (!overGateway()) {
        logUnavailable();
        return false;
    }
    clsDictionary requests;
    for (const std::int32_t number : bmis)
        AddBmiRequest(requests, std::int16_t(number - 1), kHandleBmiNumber);

    bool result = false;
    if (EscPressed()) {
        escFlag = true;
    } else {
        CanFlush(false);
        if (BmiReadBatch(requests)) {
            std::vector<std::int32_t> found;
            for (int i = 1; i <= requests.Count(); ++i) {
                advanceWaitBar();
                const DicMsgPtr r = requests.Item(i);
                if (!r || !r->Risposta())
                    continue;
                // Only a number that names a BMI goes into the list.
                const std::int64_t number = r->varValue().truncated();
                if (number >= 1 && number <= 16)
                    found.push_back(std::int32_t(number));
            }
            if (!found.empty()) {
                bmis = std::move(found);
                result = true;
            }
        }
    }
    requests.ClearAll();
    CanFlush(false);
    return result;
}

// ---- Identity --------------------------------------------------------------------

// The display text of a value by the setup definition of a handle.
std::optional<QString> identityText(std::int16_t handle, Fixed4 value)
{
    const VarListPtr setup = colSetup;
    CurrentBMIvar = setup ? setup->Item(clsBMIvar::HandleKey(handle)) : nullptr;
    if (!CurrentBMIvar)
        return std::nullopt;
    return CurrentBMIvar->BuildOutput(value);
}

void readIdentityBatch(std::int32_t number)
{
    if (number > 16)
        return; // no such BMI, and no identity slot to fill
    CommBusyHold busy;
    CommError = false;
    CanFlush(false);
    const int idx = BmiIndexOfNumber(number);
    const auto index = std::int16_t(idx);
    const QString bmiNumber = QString::number(idx + 1);
    const std::size_t slot = std::size_t(idx);
    FormatBmiIndex = index;
    BmiSwVersion[slot] = kUnreadSwVersion;
    BmiSwIntRev[slot] = 0;

    clsDictionary requests;
    for (const std::int16_t handle : {317, 331, 713, 637, 638, 639, 369, 370, 371, 372, 368, 374, 373, 350})
        AddBmiRequest(requests, index, handle);

    QString errors;
    const auto addError = [&errors](const QString &text) {
        if (!errors.isEmpty())
            errors += QStringLiteral("\r\n\r\n");
        errors += text;
    };
    const QString considerOld = QStringLiteral("BMI software will be considered old.");
    std::array<std::uint8_t, 3> dateBytes{};
    bool dateFailed = false;
    bool batteryIdComplete = true;
    bool serialComplete = true;

    if (BmiReadBatch(requests)) {
        for (int i = 1; i <= requests.Count(); ++i) {
            const DicMsgPtr r = requests.Item(i);
            if (!r)
                continue;
            const bool answered = r->Risposta();
            const Fixed4 value = r->varValue();
            switch (const std::int16_t handle = r->var()) {
            case 317:
                BmiSwVersion[slot] = answered ? ValueLowByte(value) : kUnreadSwVersion;
                if (!answered)
                    addError(QStringLiteral("Cannot read BMI") + bmiNumber + QStringLiteral(" software version!") +
                             QLatin1Char('\n') + considerOld);
                break;
            case 331:
                BmiSwIntRev[slot] = answered ? ValueLowByte(value) : 0;
                if (!answered)
                    addError(QStringLiteral("Cannot read BMI") + bmiNumber +
                             QStringLiteral(" software internal version!") + QLatin1Char('\n') +
                             QStringLiteral("software int rev will be considered int rev 00"));
                break;
            case 713:
                MbsSwVersion = answered ? ValueLowByte(value) : 0;
                if (!answered && MultiBmiSystem && index == 0)
                    addError(QStringLiteral("MBS software version is not provided from BMI #") + QStringLiteral("1") +
                             QStringLiteral("!"));
                break;
            case 637:
            case 638:
            case 639:
                dateBytes[std::size_t(handle - 637)] = answered ? ValueLowByte(value) : 0;
                if (!answered) {
                    dateFailed = true;
                    addError(QStringLiteral("Cannot read BMI") + bmiNumber + QStringLiteral(" software date!") +
                             QLatin1Char('\n') + considerOld);
                }
                break;
            case 369:
            case 370:
            case 371:
            case 372:
                if (answered)
                    MultiPartValue[std::size_t(handle - 368)] = value;
                else
                    batteryIdComplete = false;
                break;
            case 368:
                if (answered && batteryIdComplete)
                    if (const std::optional<QString> text = identityText(368, value))
                        BatteryIdText[slot] = *text;
                break;
            case 374:
                if (answered)
                    MultiPartValue[1] = value;
                else
                    serialComplete = false;
                break;
            case 373:
                if (answered && serialComplete)
                    if (const std::optional<QString> text = identityText(373, value))
                        BatterySerial[slot] = PadSerialText(*text);
                break;
            case 350:
                if (answered)
                    if (const std::optional<QString> text = identityText(350, value))
                        BmiSerial[slot] = PadSerialText(*text);
                break;
            default: break;
            }
        }
        if (!errors.trimmed().isEmpty())
            MsgBox(errors, MsgIcon::Error);
    }
    CurrentBMIvar.reset();

    if (dateFailed) {
        BmiSwDate[slot] = BmiNoDate();
    } else {
        const QString text = FormatPattern(dateBytes[0], QStringLiteral("00")) + QLatin1Char('/') +
                             FormatPattern(dateBytes[1], QStringLiteral("00")) + QStringLiteral("/20") +
                             FormatPattern(dateBytes[2], QStringLiteral("00"));
        const QDate date = DayFirstDate(text);
        if (date.isValid()) {
            BmiSwDate[slot] = date;
        } else {
            BmiSwDate[slot] = BmiNoDate();
            MsgBox(QStringLiteral("Wrong BMI") + bmiNumber + QStringLiteral(" software date!") + QLatin1Char('\n') +
                       considerOld,
                   MsgIcon::Error);
        }
    }

    if (BmiSwVersion[slot] >= kFirstCurrentSwVersion) {
        OldBmiSoftware = false;
    } else {
        OldBmiSoftware = true;
        const MsgAnswer answer =
            MsgBox(QStringLiteral("BMI") + bmiNumber + QStringLiteral(" - ") +
                       QStringLiteral("Warning: you are using a new version of TARVOmonitor with an old version of "
                                      "BMI software.") +
                       QStringLiteral("\r\n") +
                       QStringLiteral("Some functions could not work proprerly. Do you want to continue?"),
                   MsgIcon::Question, MsgButtons::YesNo);
        if (answer == MsgAnswer::No)
            RunExitApplication();
    }

    requests.ClearAll();
    CanFlush(false);
}

} // namespace

void SetBmiBatchHooks(BmiBatchHooks h) { hooks() = std::move(h); }

void BmiApplyBatchAnswer(clsDictionary &requests, const std::uint8_t *data, int size)
{
    // The walk stops at the end mark and at a record that would run past
    // the message.
    int pos = 0;
    while (pos + 3 <= size) {
        const std::uint8_t *rec = data + pos;
        if (rec[0] == 0 && rec[1] == 0)
            break;
        const int n = rec[2];
        if (pos + 3 + n > size)
            break;
        const std::int32_t answerId = rec[0] | rec[1] << 8;
        if (n >= kAnswerHeadBytes && answerId >= kBmiAnswerBase && answerId <= kBmiAnswerLast) {
            const std::uint16_t handle = std::uint16_t(rec[3] | rec[4] << 8);
            const QString key = BmiRequestKey(std::int16_t(answerId - kBmiAnswerBase), std::int16_t(handle));
            if (const DicMsgPtr record = requests.Item(key))
                applyAnswer(*record, handle, rec + 3, n);
        }
        pos += 3 + n;
    }
}

QString BmiRequestKey(std::int16_t index, std::int16_t handle)
{
    const QString i = QString::number(index);
    return (index >= 0 && index < 10 ? QStringLiteral("0") + i : i) + QString::number(std::uint16_t(handle));
}

void AddBmiRequest(clsDictionary &requests, std::int16_t index, std::int16_t handle)
{
    if (hooks().addRequest) {
        hooks().addRequest(requests, index, handle);
        return;
    }
    if (index < 0 || index > 15)
        return;
    auto record = std::make_shared<clsDicMSG>();
    record->setBMI(index);
    record->setVar(handle);
    requests.Add(record, BmiRequestKey(index, handle));
}

bool BmiReadBatch(clsDictionary &requests)
{
    if (hooks().readBatch)
        return hooks().readBatch(requests);
    return readBatch(requests);
}

bool BmiScanBatch(std::vector<std::int32_t> &bmis, bool &escFlag)
{
    if (hooks().scanBatch)
        return hooks().scanBatch(bmis, escFlag);
    return scanBatch(bmis, escFlag);
}

void BmiReadIdentityBatch(std::int32_t number, bool &abort)
{
    if (hooks().readIdentityBatch) {
        hooks().readIdentityBatch(number, abort);
        return;
    }
    if (!overGateway()) {
        logUnavailable();
        return;
    }
    readIdentityBatch(number);
}

} // namespace tarvo
