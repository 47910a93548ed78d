/*
 * Fills one new record of a battery table from one BMI. writeService and writeBatteryData set the
 * named columns first, then give each item of their column list to readDirect or readBatched.
 * Those readers report every item's outcome, a value or an error text, to an ItemSink, which
 * writes it to field k plus the table's offset. Along the way the readers set the shared
 * CommError, CurrentBMIvar and MultiPartValue: an item's part values are placed in MultiPartValue
 * before its main handle's value reaches the sink. FormatBmiIndex is set to the slot's index
 * before any read.
 */
#include "storage/dbwriters.h"

#include "core/globals.h"
#include "core/seams.h"
#include "bmi/bmibatch.h"
#include "bmi/bmiidentity.h"
#include "bmi/bmivaraccess.h"
#include "can/canlink.h"
#include "dictionary/datapool.h"
#include "model/codesets.h"

#include <functional>

namespace tarvo {

namespace {

// Handles of the error stack: codes of places 1 to 20, their day stamps, and
// the BMI's day counter the stamps count against.
constexpr std::int32_t kFirstCodeHandle = 297;
constexpr std::int32_t kLastCodeHandle = 316;
constexpr std::int32_t kFirstStampHandle = 596;
constexpr std::int32_t kLastStampHandle = 615;
constexpr std::int16_t kDayCounterHandle = 420;
// A stamp of this value means the place holds no stamp.
constexpr std::int64_t kNoStamp = 65535;
// Field positions of the first list item.
constexpr int kServiceOffset = 6;
// Item k lands in field k + 8, so item 1 goes to field 9; the service table puts item 1 in field
// 7.
constexpr int kBatteryDataOffset = 8;
// The parts buffer holds five further handles.
constexpr int kMaxParts = 5;

// Field text when a batch came back without an entry for the handle.
const QString kNoResponse = QStringLiteral("[no CAN response]");
// Field text for every item of a batch whose gateway exchange failed.
const QString kReceptionError = QStringLiteral("[CAN reception error]");

// What a writer does with an item's outcome.
struct ItemSink {
    std::function<void(int k, const clsBMIvar &item, Fixed4 raw)> value;
    std::function<void(int k, const QString &text)> error;
};

// Clamps the part count to 0..5. A negative BMIvarNhandle means no parts, and with a count of 7
// only handles +1 to +5 are read, so MultiPartValue is written only at 1..5.
int partsOf(const clsBMIvar &item) { return std::min<int>(std::max<int>(item.BMIvarNhandle, 0), kMaxParts); }

// The display text of a value: the item's format, the coded-value names,
// blanks trimmed.
QString valueText(const clsBMIvar &item, Fixed4 raw)
{
    // A format that yields nothing gives an empty text.
    QString text = item.BuildOutput(raw).value_or(QString());
    SpecialValueText(item.BMIvarHandle, text);
    return text.trimmed();
}

void readDirect(const BmiVarList &list, std::int16_t index, const ItemSink &sink)
{
    // Items are 1-based. Part handles Handle+1..Handle+parts are read first; the first failing
    // part ends the item with the engine's last error text, and its main handle is not read.
    for (int k = 1; k <= list.Count(); ++k) {
        // CommError is reset for each item, so after the loop it reflects only the last item.
        CommError = false;
        CurrentBMIvar = list.Item(k);
        const clsBMIvar &item = *CurrentBMIvar;
        const int parts = partsOf(item);
        bool partFailed = false;
        std::uint8_t type = 0;
        Fixed4 value;
        for (int i = 1; i <= parts; ++i) {
            if (BmiReadVar(index, std::int16_t(item.BMIvarHandle + i), type, value)) {
                MultiPartValue[std::size_t(i)] = value;
            } else {
                CommError = true;
                partFailed = true;
                break;
            }
        }
        // The link is flushed after a composite item's parts, whether or not a part failed.
        if (parts > 0)
            CanFlush(false);
        if (partFailed) {
            sink.error(k, BmiLastErrorText());
        } else if (BmiReadVar(index, std::int16_t(item.BMIvarHandle), type, value)) {
            sink.value(k, item, value);
        } else {
            CommError = true;
            sink.error(k, BmiLastErrorText());
        }
    }
    CurrentBMIvar.reset();
}

void evalBatch(clsDictionary &requests, int first, int last, std::int16_t index, const BmiVarList &list,
               const ItemSink &sink)
{
    // A failed batch gives every item from first to last the reception error, without looking at
    // any answer.
    if (!BmiReadBatch(requests)) {
        CommError = true;
        for (int j = first; j <= last; ++j)
            sink.error(j, kReceptionError);
    } else {
        for (int k = first; k <= last; ++k) {
            CommError = false;
            CurrentBMIvar = list.Item(k);
            const clsBMIvar &item = *CurrentBMIvar;
            DicMsgPtr failedPart;
            bool partFailed = false;
            for (int i = 1; i <= partsOf(item); ++i) {
                // Answers are looked up by BMI index and handle. A missing entry or one without a
                // response counts as failed; only an existing entry yields an engine error text.
                const DicMsgPtr r = requests.Item(BmiRequestKey(index, std::int16_t(item.BMIvarHandle + i)));
                if (r && r->Risposta()) {
                    MultiPartValue[std::size_t(i)] = r->varValue();
                } else {
                    CommError = true;
                    partFailed = true;
                    failedPart = r;
                    break;
                }
            }
            if (partFailed) {
                sink.error(k, failedPart ? BmiErrorText(failedPart->BMIerrCode()) : kNoResponse);
                continue;
            }
            const DicMsgPtr r = requests.Item(BmiRequestKey(index, std::int16_t(item.BMIvarHandle)));
            if (r && r->Risposta())
                sink.value(k, item, r->varValue());
            else
                sink.error(k, r ? BmiErrorText(r->BMIerrCode()) : kNoResponse);
        }
    }
    // The flush and ClearAll run on both outcomes, so the next batch starts from an empty
    // dictionary.
    CanFlush(false);
    requests.ClearAll();
    CurrentBMIvar.reset();
}

void readBatched(const BmiVarList &list, std::int16_t index, const ItemSink &sink)
{
    clsDictionary requests;
    const int n = list.Count();
    int first = 1;
    for (int k = 1; k <= n; ++k) {
        CommError = false;
        const BmiVarPtr item = list.Item(k);
        const int parts = partsOf(*item);
        // Sends the pending batch before an item whose parts plus main request would exceed 30, so
        // one item's requests never span two batches. Example: with 27 pending, an item with 3
        // parts (4 requests) gives 31, so items first..k-1 go out and first becomes k. An empty
        // dictionary takes the item even if it alone exceeds the limit.
        if (requests.Count() + parts + 1 > kBatchMaxRequests && requests.Count() > 0) {
            evalBatch(requests, first, k - 1, index, list, sink);
            first = k;
        }
        for (int i = 1; i <= parts; ++i)
            AddBmiRequest(requests, index, std::int16_t(item->BMIvarHandle + i));
        AddBmiRequest(requests, index, std::int16_t(item->BMIvarHandle));
        // Sends once the batch is full or at the last item; first then moves past k.
        if (requests.Count() >= kBatchMaxRequests || k == n) {
            evalBatch(requests, first, k, index, list, sink);
            first = k + 1;
        }
    }
    requests.ClearAll();
    CurrentBMIvar.reset();
}

QString timeText() { return ClockSeam().now().time().toString(QStringLiteral("HH:mm:ss")); }

void writeVehicleColumns(DbRecord &record, std::int16_t index)
{
    record.SetField(QStringLiteral("Time_ACQ"), timeText());
    record.SetField(QStringLiteral("VehicleType"), VehicleAppType);
    record.SetField(QStringLiteral("VehicleID"), VehicleId);
    record.SetField(QStringLiteral("BatteryStatus"), BatteryStateText[std::size_t(index)]);
    record.SetField(QStringLiteral("Km"), VehicleKm);
    record.SetField(QStringLiteral("CustomerComment"), CustomerComment);
}

// ---- Service database ------------------------------------------------------------

void writeService(DbRecord &record, std::int16_t numBmi, bool batched)
{
    // Slot 0 and slot 1 both read index 0.
    const std::int16_t index = SlotBmiIndex(numBmi);
    FormatBmiIndex = index;
    writeVehicleColumns(record, index);
    // Without a column list, only the named columns are filled.
    if (!colDatabaseV20Vars)
        return;
    ItemSink sink;
    sink.value = [&record](int k, const clsBMIvar &item, Fixed4 raw) {
        record.SetField(k + kServiceOffset, valueText(item, raw));
    };
    sink.error = [&record](int k, const QString &text) { record.SetField(k + kServiceOffset, text); };
    if (batched) {
        readBatched(*colDatabaseV20Vars, index, sink);
    } else {
        readDirect(*colDatabaseV20Vars, index, sink);
        // Only the direct service path flushes once more after the whole list.
        CanFlush(false);
    }
}

// ---- Battery-data database ---------------------------------------------------------

void writeBatteryData(DbRecord &record, std::int16_t numBmi, bool batched)
{
    const std::int16_t index = SlotBmiIndex(numBmi);
    FormatBmiIndex = index;
    QString name = ComputerName;
    // Trailing blanks are cut; an empty or all-blank name is stored as NOT AVAIL.
    while (!name.isEmpty() && name.back().isSpace())
        name.chop(1);
    record.SetField(QStringLiteral("Comp_Name"), name.isEmpty() ? QStringLiteral("NOT AVAIL") : name);
    writeVehicleColumns(record, index);

    // The day counter the error stamps count against, read outside any batch.
    std::optional<std::int32_t> dayCounter;
    std::uint8_t type = 0;
    Fixed4 raw;
    // The counter is read before the list and rounded half to even. A failed read leaves
    // dayCounter empty, and CommError is reset again by the first item's read.
    if (BmiReadVar(index, kDayCounterHandle, type, raw))
        dayCounter = std::int32_t(RoundHalfEven(raw).truncated());
    else
        CommError = true;

    // Without a list, the day counter is still read but no variable column is filled.
    if (!colBatteryDataVars)
        return;
    const QDate today = ClockSeam().now().date();
    QString lastFaultName;
    ItemSink sink;
    // Depends on list order: a code place sets lastFaultName, and a later stamp place uses it. A
    // stamp before any code place gives an empty text.
    sink.value = [&](int k, const clsBMIvar &item, Fixed4 value) {
        const std::int32_t h = item.BMIvarHandle;
        const QString t = valueText(item, value);
        if (h >= kFirstCodeHandle && h <= kLastCodeHandle) {
            bool ok = false;
            const int code = t.toInt(&ok);
            // A code that parses as a number and exists in colDiagnostic gives that fault's name;
            // otherwise the item's own name is used.
            const BmiVarPtr fault = (ok && colDiagnostic) ? colDiagnostic->Item(code) : nullptr;
            lastFaultName = fault ? fault->BMIvarName : item.BMIvarName;
            record.SetField(k + kBatteryDataOffset, lastFaultName);
        } else if (h >= kFirstStampHandle && h <= kLastStampHandle) {
            // The stamp is the raw value truncated, not its display text.
            record.SetField(k + kBatteryDataOffset,
                            ErrorStampText(lastFaultName, value.truncated(), dayCounter ? &*dayCounter : nullptr,
                                           today));
        } else {
            record.SetField(k + kBatteryDataOffset, t);
        }
    };
    // An error leaves lastFaultName as it was, so a following stamp uses the name of the last code
    // place that was read.
    sink.error = [&record](int k, const QString &text) { record.SetField(k + kBatteryDataOffset, text); };
    if (batched)
        readBatched(*colBatteryDataVars, index, sink);
    else
        readDirect(*colBatteryDataVars, index, sink);
}

} // namespace

QString AppTypeText(int option)
{
    static const char *const texts[] = {"CAR Helectric vehicle", "VAN Helectric vehicle", "BUS Helectric vehicle",
                                        "BUS Hybrid Helectric Vehicle", "Energy Storage System"};
    // Options outside 0..4 give an empty text.
    return option >= 0 && option < 5 ? QString::fromLatin1(texts[option]) : QString();
}

// Slot 3 reads index 2; slot 0 and negative slots read index 0.
std::int16_t SlotBmiIndex(std::int16_t numBmi) { return numBmi > 0 ? std::int16_t(numBmi - 1) : 0; }

QString ErrorStampText(const QString &lastFaultName, std::int64_t stamp, const std::int32_t *dayCounter,
                       const QDate &today)
{
    if (lastFaultName.isEmpty())
        return QString();
    if (stamp == kNoStamp || !dayCounter)
        return QStringLiteral("NOT AVAIL");
    // With counter 1000 and stamp 990 the result is today minus 10 days; a stamp above the counter
    // gives a day after today.
    return today.addDays(-(std::int64_t(*dayCounter) - stamp)).toString(QStringLiteral("dd/MM/yy"));
}

void WriteTabellaDatabase(DbRecord &record, std::int16_t numBmi) { writeService(record, numBmi, false); }
void WriteTabellaDatabaseMulti(DbRecord &record, std::int16_t numBmi) { writeService(record, numBmi, true); }
void WriteTabella(DbRecord &record, std::int16_t numBmi) { writeBatteryData(record, numBmi, false); }
void WriteTabellaMulti(DbRecord &record, std::int16_t numBmi) { writeBatteryData(record, numBmi, true); }

} // namespace tarvo
