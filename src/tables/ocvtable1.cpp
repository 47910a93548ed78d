/*
 * Builds the OCV table 1 report of each visited BMI in memory and commits it as one file per BMI.
 * ReadOcvTable1 picks the batched or the direct transport by the CAN family. Both transports fill
 * an Ocv1Texts with the battery block, the table points read by readPoints and the trailer, and
 * only then hand its bytes to ReadoutRun::commit. SelectTableAndOpen must select the table and
 * open the file before readPoints runs, and the serial number must be known by then because it
 * goes into the file name. Hourglass and WaitSteps restore the pointer and close the wait window
 * by their scopes on every return path.
 */
#include "tables/ocvtable1.h"

#include "bmi/bmibatch.h"
#include "can/canlink.h"
#include "core/globals.h"
#include "core/numtext.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "core/waitdisplay.h"
#include "model/collections.h"

#include <QDir>
#include <QProgressBar>

#include <array>
#include <functional>

namespace tarvo {

namespace {

constexpr std::int16_t kSerialLow = 373;
constexpr std::int16_t kSerialHigh = 374;
// The two serial halves come first, low before high, because the batched loop builds the serial
// line when it meets the high half's answer, from whatever the low half has set by then.
constexpr std::array<std::int16_t, 15> kBatteryHandles = {373, 374, 317, 331, 637, 638, 639, 588,
                                                          505, 335, 498, 416, 415, 417, 382};
constexpr std::array<std::int16_t, 10> kTrailerHandles = {418, 619, 751, 338, 326, 769, 770, 771, 772, 773};
// Two steps for the battery and trailer batches plus eight from readPoints make ten per BMI.
constexpr int kStepsPerBmi = 10;
constexpr int kFirstDeltaVersion = 50;

const QString kCrLf = QStringLiteral("\r\n");

QString hexLine(const QString &label, Fixed4 value)
{
    // Only the low byte of the rounded whole value is shown: a whole value of 300 gives 300 & 0xFF
    // = 44.
    return label + Hex2(std::uint8_t(WholeOf(value) & 0xFF)) + QStringLiteral("HexHex");
}

// The report's texts of one BMI, in the pieces they are written in.
struct Ocv1Texts {
    QString title;
    bool withDelta = false;
    // Each of ocv, delta and rint holds three pieces, points 1 to 40, 41 to 80 and 81 to 110 (see
    // pieceOf), with the column header first in piece 0.
    QStringList ocv[3];
    QStringList delta[3];
    QStringList rint[3];
    QString battery; // each answered value adds CR LF and its line(s)
    QString trailer; // each answered value adds CR LF, label, CR LF, value

    Ocv1Texts(const ReadoutBmi &bmi, bool delta_) : withDelta(delta_)
    {
        // A single-BMI system titles the report BMI1 whatever bmi.number is.
        title = MultiBmiSystem ? QStringLiteral("BMI") + QString::number(bmi.number) +
                                     QStringLiteral(" OCV-EXTRPAPOLATED-DATA1 voltage [dV]")
                               : QStringLiteral("BMI1 OCV-EXTRPAPOLATED-DATA1  voltage [dV]");
        ocv[0] << QStringLiteral("OCV [decimiVoltTot TenthVoltTot]");
        delta[0] << (MultiBmiSystem ? QStringLiteral("DELTA [DecineMicroPercentualeTot TenMicroPercentageTot]")
                                    : QStringLiteral("DELTA [DecineMicroPercentualeTot TenMicroPercentageTot] "));
        rint[0] << QStringLiteral("R-INT-SMLT-EQZ [DecineMilliOhmTot TenMilliOhmTot]");
    }

    // Writes in file order: the title, the three OCV pieces, the DELTA pieces only with withDelta,
    // the battery block, then the three R-INT pieces with the trailer glued to the last. Because
    // battery starts each value with CR LF, writeLine leaves an empty line before its first value.
    QByteArray bytes() const
    {
        ReadoutText text;
        text.writeLine(title);
        for (const QStringList &piece : ocv)
            text.writeLine(JoinLines(piece));
        if (withDelta)
            for (const QStringList &piece : delta)
                text.writeLine(JoinLines(piece));
        text.writeLine(battery);
        text.writeLine(JoinLines(rint[0]));
        text.writeLine(JoinLines(rint[1]));
        // The only break between the last R-INT point and the trailer is the CR LF each trailer
        // value starts with.
        text.writeLine(JoinLines(rint[2]) + trailer);
        return text.bytes();
    }
};

// Point 40 goes to piece 0, point 41 to piece 1 and point 81 to piece 2.
int pieceOf(int point) { return point <= 40 ? 0 : point <= 80 ? 1 : 2; }

// A rounded value of 3712 at point 7 gives "03712 _007".
QString pointLine(Fixed4 value, int point) { return Digits(WholeOf(value), 5) + QStringLiteral(" _") + Digits(point, 3); }

// The point requests of one BMI in their order; `step` after each group of
// the batched transport's progress.
void readPoints(const ReadoutBmi &bmi, Ocv1Texts &t, const std::function<void()> &step)
{
    // Kind 1 answers with the OCV point and the internal resistance in one request. Point p is
    // asked as code 110 + p, so points 1 to 110 use codes 111 to 220.
    const auto withFlag1 = [&](int p) {
        Fixed4 ocv;
        Fixed4 rint;
        TableRequest(bmi.index, std::int16_t(110 + p), 1, ocv, rint);
        t.ocv[pieceOf(p)] << pointLine(ocv, p);
        t.rint[pieceOf(p)] << pointLine(rint, p);
    };
    // Kind 0 gives the DELTA point. Without DELTA no request goes out, yet the caller's steps
    // still run, so the count stays at eight.
    const auto withFlag0 = [&](int p) {
        if (!t.withDelta)
            return;
        Fixed4 delta;
        Fixed4 unused;
        TableRequest(bmi.index, std::int16_t(110 + p), 0, delta, unused);
        t.delta[pieceOf(p)] << pointLine(delta, p);
    };
    const auto range = [](int from, int to, const std::function<void(int)> &read) {
        for (int p = from; p <= to; ++p)
            read(p);
    };
    // The kinds alternate in blocks, and points 40, 80 and 110 are read on their own with both
    // kinds. step runs eight times in all, and no step follows point 80.
    range(1, 39, withFlag1);
    step();
    range(1, 39, withFlag0);
    step();
    withFlag1(40);
    withFlag0(40);
    step();
    range(41, 79, withFlag1);
    step();
    range(41, 79, withFlag0);
    step();
    withFlag1(80);
    withFlag0(80);
    range(81, 109, withFlag1);
    step();
    range(81, 109, withFlag0);
    step();
    withFlag1(110);
    withFlag0(110);
    step();
}

// BmiSwVersion is indexed by the BMI index, 0 to 15.
bool withDelta(const ReadoutBmi &bmi) { return BmiSwVersion[std::size_t(bmi.index)] >= kFirstDeltaVersion; }

// The hourglass for a scope.
struct Hourglass {
    Hourglass() { SetHourglass(); }
    ~Hourglass() { SetDefaultPointer(); }
};

// The wait window with its bar for a scope.
class WaitSteps {
public:
    // maximum is the number of step calls expected; the bar is set up only when the display has
    // one.
    WaitSteps(int maximum)
    {
        WaitDisplay &w = WaitDisplaySeam();
        w.open();
        w.setAction(QStringLiteral("ReadOcvTable1"));
        if (QProgressBar *bar = w.bar()) {
            bar->setMinimum(0);
            bar->setMaximum(maximum);
            bar->setValue(0);
        }
    }
    ~WaitSteps() { WaitDisplaySeam().close(); }
    void step()
    {
        // The first step reports 1, and setProgress is called even when the display has no bar.
        ++m_value;
        WaitDisplaySeam().setProgress(m_value);
    }

private:
    int m_value = 0;
};

} // namespace

QStringList Ocv1BatteryLines(std::int16_t handle, Fixed4 value)
{
    // Counter values come as two entries, the label and then the four-digit value, which JoinLines
    // puts on separate lines.
    const auto counter = [&value](const char *label) {
        return QStringList{QString::fromLatin1(label), Digits(WholeOf(value), 4)};
    };
    switch (handle) {
    case 317: return {hexLine(QStringLiteral("SW version= "), value)};
    case 331: return {QStringLiteral("Sw internal version= ") + Digits(WholeOf(value), 3)};
    case 637: return {QStringLiteral("Sw date day= ") + Digits(WholeOf(value), 2)};
    case 638: return {QStringLiteral("Sw date month= ") + Digits(WholeOf(value), 2)};
    case 639: return {QStringLiteral("Sw date year= ") + Digits(WholeOf(value), 2)};
    case 588: return {QStringLiteral("Soc At EOC= ") + Digits(WholeOf(value), 4)};
    case 505: return {QStringLiteral("OCV voltage 80%= ") + Digits(WholeOf(value), 4)};
    case 335: return {hexLine(QStringLiteral("OCV Debug= "), value)};
    case 498: return {hexLine(QStringLiteral("EOC= "), value)};
    case 416: return counter("numero celle stringa iniziale= ");
    case 415: return counter("numero stringhe= ");
    case 417: return counter("num celle rotte - depolarizzazione= ");
    case 382: return counter("num celle rotte - simultEquaz= ");
    // 373, 374 and any handle not listed give no lines, and callers skip empty results.
    default: return {};
    }
}

QStringList Ocv1TrailerLines(std::int16_t handle, Fixed4 value)
{
    // The scaled handles divide the raw value, not the rounded one: a raw 72000 for 619 gives 2
    // before the pattern is applied.
    const double raw = value.toDouble();
    switch (handle) {
    case 418: return {QStringLiteral("rated cycles= "), Digits(WholeOf(value), 5)};
    case 619: return {QStringLiteral("Cum. int. offset RAM[mAh]= "), FormatPattern(raw / 36000, QStringLiteral("0000.0000"))};
    case 751: return {QStringLiteral("SOC+intgral off= "), FormatPattern(raw / 10, QStringLiteral("0000.0000"))};
    case 338:
        return {QStringLiteral("CumIntOffsetTime (5min-Reset-EOC)[min]"), FormatPattern(raw / 3000, QStringLiteral("00000000"))};
    case 326: return {QStringLiteral("CumIntOffsetTime (EOC)[min]"), FormatPattern(raw / 3000, QStringLiteral("00000000"))};
    case 769: return {QStringLiteral("EOC-KNEE at Time"), Digits(WholeOf(value), 4)};
    case 770:
    case 771:
    case 772:
    case 773:
        // Subtracting 769 turns 770 to 773 into Time-1 to Time-4.
        return {QStringLiteral("EOC-KNEE at Time-") + QString::number(handle - 769), Digits(WholeOf(value), 4)};
    default: return {};
    }
}

// Serial 2 × 256 + 10 = 522 gives 000522; a longer serial is not cut.
QString Ocv1SerialLine(std::int64_t serial) { return QStringLiteral("Battery Serial Number= ") + Digits(serial, 6); }

ReadoutOutcome ReadOcvTable1(const QStringList &rootNodeKeys)
{
    // Gateway adapters take the batched transport, and every other family takes the direct one.
    if (CanFamilyOf(CanHardwareType) == CanFamily::Gateway)
        return ReadOcvTable1Batched(rootNodeKeys);
    return ReadOcvTable1Direct(rootNodeKeys);
}

ReadoutOutcome ReadOcvTable1Direct(const QStringList &rootNodeKeys)
{
    ReadoutRun run(QStringLiteral("Read ocv table 1"));
    // Refused means another exchange holds the busy flag; nothing is touched, not even the
    // pointer.
    if (run.refused())
        return ReadoutOutcome::Busy;
    Hourglass pointer;
    if (!run.ensureFolder(TableFilesFolder()))
        return ReadoutOutcome::Failed;
    ReadoutNames names;
    for (const ReadoutBmi &bmi : ReadoutBmis(rootNodeKeys)) {
        Ocv1Texts t(bmi, withDelta(bmi));
        // The serial is read before the table is selected because it names the file. Its line is
        // written whether or not the high half answered.
        const std::int64_t serial = ReadBatterySerial(bmi.index);
        t.battery = kCrLf + Ocv1SerialLine(serial);
        for (const std::int16_t h : kBatteryHandles) {
            // ReadBatterySerial has already read both halves, and Ocv1BatteryLines gives no lines
            // for them.
            if (h == kSerialLow || h == kSerialHigh)
                continue;
            Fixed4 value;
            // An unanswered value adds nothing to the block.
            if (ReadIntoSlot(bmi.index, h, value))
                t.battery += kCrLf + JoinLines(Ocv1BatteryLines(h, value));
        }
        ReadoutFile file;
        // On failure the files of earlier BMIs stay written, and only this BMI's temporary file is
        // dropped with file.
        if (!SelectTableAndOpen(run, names, file, bmi, 1, QStringLiteral("OCV-EXTP_"), serial))
            return ReadoutOutcome::Failed;
        // The direct transport has no wait window, so the step callback does nothing.
        readPoints(bmi, t, [] {});
        for (const std::int16_t h : kTrailerHandles) {
            Fixed4 value;
            if (ReadIntoSlot(bmi.index, h, value))
                t.trailer += kCrLf + JoinLines(Ocv1TrailerLines(h, value));
        }
        // All the text stays in memory until here, and the report replaces its target only now.
        if (!run.commit(file, t.bytes()))
            return ReadoutOutcome::Failed;
    }
    return ReadoutOutcome::Completed;
}

ReadoutOutcome ReadOcvTable1Batched(const QStringList &rootNodeKeys)
{
    ReadoutRun run(QStringLiteral("Read ocv table 1"));
    if (run.refused())
        return ReadoutOutcome::Busy;
    const std::vector<ReadoutBmi> bmis = ReadoutBmis(rootNodeKeys);
    // Ten steps per BMI in a multi-BMI system; a single-BMI system visits one BMI, so ten steps in
    // all.
    WaitSteps wait(kStepsPerBmi * int(MultiBmiSystem ? bmis.size() : 1));
    // Declared after wait, so on return the pointer is restored before the wait window closes.
    Hourglass pointer;
    if (!run.ensureFolder(TableFilesFolder()))
        return ReadoutOutcome::Failed;
    ReadoutNames names;
    clsDictionary requests;
    for (const ReadoutBmi &bmi : bmis) {
        Ocv1Texts t(bmi, withDelta(bmi));
        // One dictionary serves both batches of every BMI, and ClearAll drops the previous batch's
        // requests and answers.
        requests.ClearAll();
        for (const std::int16_t h : kBatteryHandles)
            AddBmiRequest(requests, bmi.index, h);
        Fixed4 low;
        Fixed4 high;
        // A failed batch adds no battery lines and leaves low and high at 0, so the file name
        // carries serial 0.
        if (BmiReadBatch(requests)) {
            // Items are 1-based, and a missing or unanswered item is passed over.
            for (int pos = 1; pos <= requests.Count(); ++pos) {
                const DicMsgPtr r = requests.Item(pos);
                if (!r || !r->Risposta())
                    continue;
                if (r->var() == kSerialLow) {
                    low = r->varValue();
                } else if (r->var() == kSerialHigh) {
                    high = r->varValue();
                    // This line is written only when 374 answered, using low as set so far: high 2
                    // and low 10 give 522.
                    t.battery += kCrLf + Ocv1SerialLine(256 * WholeOf(high) + WholeOf(low));
                } else if (const QStringList lines = Ocv1BatteryLines(r->var(), r->varValue()); !lines.isEmpty()) {
                    t.battery += kCrLf + JoinLines(lines);
                }
            }
        }
        // The serial is computed again here because the file name needs it even when no serial
        // line was written.
        const std::int64_t serial = 256 * WholeOf(high) + WholeOf(low);
        wait.step();
        ReadoutFile file;
        if (!SelectTableAndOpen(run, names, file, bmi, 1, QStringLiteral("OCV-EXTP_"), serial))
            return ReadoutOutcome::Failed;
        // Each step from readPoints advances the bar, and with the two batch steps each BMI fills
        // ten.
        readPoints(bmi, t, [&wait] { wait.step(); });
        requests.ClearAll();
        for (const std::int16_t h : kTrailerHandles)
            AddBmiRequest(requests, bmi.index, h);
        if (BmiReadBatch(requests)) {
            for (int pos = 1; pos <= requests.Count(); ++pos) {
                const DicMsgPtr r = requests.Item(pos);
                if (!r || !r->Risposta())
                    continue;
                if (const QStringList lines = Ocv1TrailerLines(r->var(), r->varValue()); !lines.isEmpty())
                    t.trailer += kCrLf + JoinLines(lines);
            }
        }
        wait.step();
        if (!run.commit(file, t.bytes()))
            return ReadoutOutcome::Failed;
    }
    return ReadoutOutcome::Completed;
}

} // namespace tarvo
