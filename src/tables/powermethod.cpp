/*
 * Writes a one-line file of ten SOC1 values for each visited BMI into the power-method folder. The
 * file name is built from the battery ID parts, the serial number, the date and the time. Each
 * value is one ReadIntoSlot request whose answer is not checked. The file goes through
 * ReadoutRun's open and commit, so the first failure ends the command and leaves earlier files
 * written.
 */
#include "tables/powermethod.h"

#include "core/globals.h"
#include "core/numtext.h"
#include "core/seams.h"

#include <QDir>

namespace tarvo {

namespace {

// The ID comes from five consecutive handles starting here, 368 to 372.
constexpr std::int16_t kFirstIdPart = 368;
// The loop runs from 714 up to 723 inclusive, ten values with the last warning first.
constexpr std::int16_t kLastWarning = 714;
constexpr std::int16_t kFirstWarning = 723;

} // namespace

QString PowerFileIdText(const Fixed4 (&parts)[5])
{
    // Parts 3, 11, 2, 45 and 7 give 03X110245.07; a part of three or more digits widens its field.
    return Digits(WholeOf(parts[0]), 2) + QLatin1Char('X') + Digits(WholeOf(parts[1]), 2) +
           Digits(WholeOf(parts[2]), 2) + Digits(WholeOf(parts[3]), 2) + QLatin1Char('.') + Digits(WholeOf(parts[4]), 2);
}

ReadoutOutcome StorePowerMethodValues(const QStringList &rootNodeKeys)
{
    ReadoutRun run(QStringLiteral("Store power meth. values"));
    if (run.refused())
        return ReadoutOutcome::Busy;
    if (!run.ensureFolder(PowerFilesFolder()))
        return ReadoutOutcome::Failed;
    ReadoutNames names;
    for (const ReadoutBmi &bmi : ReadoutBmis(rootNodeKeys)) {
        // The serial goes into the name unpadded.
        const std::int64_t serial = ReadBatterySerial(bmi.index);
        Fixed4 parts[5];
        for (int k = 0; k < 5; ++k)
            ReadIntoSlot(bmi.index, std::int16_t(kFirstIdPart + k), parts[k]);
        const QDateTime now = ClockSeam().now();
        // take adds _BMI<k> when another BMI of this run has already used the name.
        const QString name = names.take(QStringLiteral("pwr_values_ID_") + PowerFileIdText(parts) + QStringLiteral("_SN_") +
                                            QString::number(serial) + QStringLiteral("_Date_") + DatePiece(now) +
                                            QLatin1Char('_') + TimePiece(now) + QStringLiteral(".txt"),
                                        bmi.number);
        ReadoutFile file;
        if (!run.open(file, QDir(PowerFilesFolder()).filePath(name)))
            return ReadoutOutcome::Failed;
        QString line = QStringLiteral("BMI") + QString::number(bmi.number) +
                       QStringLiteral(" SOC1 at yellow from LAST to FIRST ");
        for (std::int16_t h = kLastWarning; h <= kFirstWarning; ++h) {
            Fixed4 value;
            ReadIntoSlot(bmi.index, h, value);
            // A raw 253 becomes 25.3 before the pattern 000.0 is applied, and each value is
            // preceded by two spaces on the one line.
            line += QStringLiteral("  ") + FormatPattern(value.toDouble() / 10, QStringLiteral("000.0"));
        }
        ReadoutText text;
        text.writeLine(line);
        if (!run.commit(file, text.bytes()))
            return ReadoutOutcome::Failed;
    }
    return ReadoutOutcome::Completed;
}

} // namespace tarvo
