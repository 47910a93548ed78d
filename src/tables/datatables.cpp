/*
 * Reads a BMI's OCV-extrapolation tables into text files and clears its curves. Both readouts go
 * through readTable, which starts a ReadoutRun and makes sure the table-files folder exists. Then,
 * for each BMI visited, it reads the serial, selects the table, opens the file and commits the
 * text made by the readout's `entries` callback. The callbacks issue one TableRequest per entry
 * and sort the answers into the three blocks that blockOf picks, writing one line per block.
 * ClearAll3Curves uses the same kind of run but sends one clear request per BMI and writes
 * nothing.
 */
#include "tables/datatables.h"

#include "bmi/bmivaraccess.h"
#include "core/globals.h"
#include "core/seams.h"

#include <QDir>

#include <functional>

namespace tarvo {

namespace {

// Entries per curve or per set, which blockOf splits 40, 40 and 30.
constexpr int kPoints = 110;
// OCV point p is requested with code 111 + p - 1, so point 1 goes out as 111 and point 110 as 220.
constexpr std::int16_t kFirstPointCode = 111;
constexpr std::uint8_t kKindSelect = 0;
constexpr std::uint8_t kKindOcv = 1;
constexpr std::uint8_t kKindLow = 2;
constexpr std::uint8_t kKindHigh = 3;

// Table numbers outside 1 to 3 make readTable return Busy before anything is sent.
bool validTable(int table) { return table >= 1 && table <= 3; }

// The three blocks of a set: entries 0..39, 40..79 and 80..109.
int blockOf(int entry) { return entry < 40 ? 0 : entry < 80 ? 1 : 2; }

} // namespace

namespace {

// One table readout: for each BMI visited its serial number, the selection
// of the table, its file opened, the text that `entries` reads and forms,
// and the file written.
ReadoutOutcome readTable(const QString &command, int table, const QString &prefix, const QStringList &rootNodeKeys,
                         const std::function<QByteArray(const ReadoutBmi &)> &entries)
{
    ReadoutRun run(command + QString::number(table));
    // A refused run and an invalid table number give the same Busy outcome.
    if (run.refused() || !validTable(table))
        return ReadoutOutcome::Busy;
    if (!run.ensureFolder(TableFilesFolder()))
        return ReadoutOutcome::Failed;
    ReadoutNames names;
    // The first failed selection, open or commit returns Failed at once, and the BMIs after it are
    // not read.
    for (const ReadoutBmi &bmi : ReadoutBmis(rootNodeKeys)) {
        // The serial is handed to SelectTableAndOpen together with the prefix and table number.
        const std::int64_t serial = ReadBatterySerial(bmi.index);
        ReadoutFile file;
        if (!SelectTableAndOpen(run, names, file, bmi, table, prefix, serial) || !run.commit(file, entries(bmi)))
            return ReadoutOutcome::Failed;
    }
    return ReadoutOutcome::Completed;
}

} // namespace

ReadoutOutcome ReadOcvTable(int table, const QStringList &rootNodeKeys)
{
    return readTable(QStringLiteral("Read ocv table "), table, QStringLiteral("OCV-EXTP_"), rootNodeKeys,
                     [table](const ReadoutBmi &bmi) {
                         // A multi-BMI header uses the BMI's own number; a single-BMI header
                         // always reads "BMI1" and has two spaces before "voltage".
                         const QString header = MultiBmiSystem
                                                    ? QStringLiteral("BMI") + QString::number(bmi.number) +
                                                          QStringLiteral(" OCV-EXTRPAPOLATED-DATA") +
                                                          QString::number(table) + QStringLiteral(" voltage [dV]")
                                                    : QStringLiteral("BMI1 OCV-EXTRPAPOLATED-DATA") +
                                                          QString::number(table) + QStringLiteral("  voltage [dV]");
                         QStringList blocks[3];
                         for (int p = 1; p <= kPoints; ++p) {
                             Fixed4 v1;
                             Fixed4 v2;
                             // The second value of each answer is unused. Only the whole part of
                             // v1 is written, as 4 digits followed by " _" and the 3-digit point
                             // number.
                             TableRequest(bmi.index, std::int16_t(kFirstPointCode + p - 1), kKindOcv, v1, v2);
                             blocks[blockOf(p - 1)] << Digits(WholeOf(v1), 4) + QStringLiteral(" _") + Digits(p, 3);
                         }
                         ReadoutText text;
                         // The header is followed by three block lines, with each block's 40, 40
                         // or 30 entries joined into one written line.
                         text.writeLine(header);
                         for (const QStringList &block : blocks)
                             text.writeLine(JoinLines(block));
                         return text.bytes();
                     });
}

ReadoutOutcome ReadCurrentsVoltagesTable(int table, const QStringList &rootNodeKeys)
{
    return readTable(
        QStringLiteral("Read currents voltages table "), table, QStringLiteral("CURR-VOLT_OCV_"), rootNodeKeys,
        [table](const ReadoutBmi &bmi) {
            const QString setTitle[2] = {MultiBmiSystem ? QStringLiteral("HIGH ") : QStringLiteral("High "),
                                         MultiBmiSystem ? QStringLiteral("LOW ") : QStringLiteral("Low ")};
            const QString header = QStringLiteral("BMI") + QString::number(bmi.number) +
                                   (MultiBmiSystem ? QStringLiteral(" ") : QString()) +
                                   QStringLiteral("CurrentH VoltageH....CurrentL VoltageL OCV-EXTRPAPOLATED-DATA") +
                                   QString::number(table) + QStringLiteral(" ");
            // Sets 0 HIGH and 1 LOW, each in three blocks; pair after pair,
            // HIGH before LOW.
            QStringList blocks[2][3];
            // Pair c is requested with code c itself for both sets, HIGH (kind 3) first; pair 45,
            // for example, lands in block 1 of each set.
            for (int c = 0; c < kPoints; ++c) {
                for (int set = 0; set < 2; ++set) {
                    Fixed4 current;
                    Fixed4 voltage;
                    TableRequest(bmi.index, std::int16_t(c), set == 0 ? kKindHigh : kKindLow, current, voltage);
                    blocks[set][blockOf(c)]
                        << Digits(WholeOf(current), 4) + QLatin1Char('\t') + Digits(WholeOf(voltage), 4);
                }
            }
            ReadoutText text;
            text.writeLine(header);
            for (int set = 0; set < 2; ++set) {
                // Each set's title, its caption line and its first block go out as one line, and
                // its other two blocks as one line each.
                text.writeLine(setTitle[set] + QStringLiteral("\r\nCurrent[dA] and Volt [dV] \r\n") +
                               JoinLines(blocks[set][0]));
                text.writeLine(JoinLines(blocks[set][1]));
                text.writeLine(JoinLines(blocks[set][2]));
            }
            return text.bytes();
        });
}

ReadoutOutcome ClearAll3Curves(const QStringList &rootNodeKeys)
{
    ReadoutRun run(QStringLiteral("Clear All 3 Curves"));
    if (run.refused())
        return ReadoutOutcome::Busy;
    // Every BMI visited gets the clear request, but the answer values are discarded and nothing is
    // checked, so the outcome is Completed whenever the run was not refused.
    for (const ReadoutBmi &bmi : ReadoutBmis(rootNodeKeys)) {
        Fixed4 v1;
        Fixed4 v2;
        TableRequest(bmi.index, kBmiTableClear, kKindSelect, v1, v2);
    }
    return ReadoutOutcome::Completed;
}

} // namespace tarvo
