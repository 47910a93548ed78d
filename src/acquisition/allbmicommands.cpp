/*
 * Walks the top-level node keys of the tree in order and, for each key that names a BMI, flushes
 * the CAN link and sends one command to that BMI's address: a fault reset or a constants update.
 * Both walks test the optional stop callback after each key they pass, BMI or not. They record in
 * AllBmiWalk how many BMIs were asked and which were left out, and the global CommError carries
 * the walk's outcome back to the caller. The reset walk ends at its first failure, while the
 * update walk goes on and reports its failure only at the end.
 */
#include "acquisition/allbmicommands.h"

#include "bmi/bmicommands.h"
#include "can/canlink.h"
#include "core/eventlog.h"
#include "core/globals.h"
#include "core/utilities.h"

namespace tarvo {

namespace {

// The keys of the BMI nodes after `from` (not visited when a walk stopped).
QStringList bmiKeysAfter(const QStringList &keys, int from)
{
    QStringList out;
    for (int i = from + 1; i < keys.size(); ++i)
        if (IsBmiNodeKey(keys.at(i)))
            out << keys.at(i);
    return out;
}

// A walk that Esc ended before the last BMI node fails, and says which BMIs
// it did not visit.
void cutShort(AllBmiWalk &walk, const QStringList &keys, int at, const QString &what)
{
    // Esc after the last BMI node leaves nothing unvisited, so the walk is neither cut short nor
    // failed; for example, keys ALL, BMI01, ACQ with Esc at ACQ return here.
    walk.notVisited = bmiKeysAfter(keys, at);
    if (walk.notVisited.isEmpty())
        return;
    walk.cutShort = true;
    walk.failed = true;
    LogUserEvent(what + QStringLiteral(" stopped by Esc, not visited: ") + walk.notVisited.join(QLatin1Char(' ')));
}

} // namespace

bool IsBmiNodeKey(const QString &key)
{
    static const QStringList kOther{QStringLiteral("ALL"), QStringLiteral("ACQ"), QStringLiteral("RST"),
                                    QStringLiteral("ISO"), QStringLiteral("SYSENABLE")};
    return !kOther.contains(key);
}

int BmiNodeAddress(const QString &key, bool multiBmiSystem)
{
    if (!multiBmiSystem)
        return 0;
    bool ok = false;
    // mid(3, 2) takes the characters at positions 3 and 4 counted from 0 ("BMI03" gives "03"); a
    // key too short or not numeric fails toInt and gives -1.
    const int n = key.mid(3, 2).toInt(&ok);
    return ok && n >= 1 && n <= 16 ? n : -1;
}

int ConstantsBarMaximum(bool multiBmiSystem)
{
    return multiBmiSystem ? 30000 : 10000;
}

QString ConstantsStatusText(std::uint8_t status)
{
    if (status == 0)
        return QStringLiteral("BMI constants updated");
    if (IsBitSet(0, status))
        return QStringLiteral("Constants update error: ignition key is on!");
    if (IsBitSet(1, status))
        return QStringLiteral("Constants update error: AC mains plugged in!");
    if (IsBitSet(2, status))
        return QStringLiteral("Constants update error: main switches closed!");
    return QStringLiteral("Constants update error: update failed!");
}

AllBmiWalk ResetFaultsOfAll(const QStringList &topLevelKeys, const std::function<bool()> &stop)
{
    AllBmiWalk walk;
    // Cleared first so the test after each key sees only failures of this walk.
    CommError = false;
    for (int i = 0; i < topLevelKeys.size(); ++i) {
        const QString &key = topLevelKeys.at(i);
        if (IsBmiNodeKey(key)) {
            const int address = BmiNodeAddress(key, MultiBmiSystem);
            ++walk.visited;
            CanFlush(false);
            // An address of -1 counts as a failure without sending the reset.
            if (address >= 0 && BmiResetFaults(std::int16_t(address)))
                LogUserEvent(QStringLiteral("Faults reset done for ") + QStringLiteral("BMI") + QLatin1Char(' ') +
                             QString::number(address));
            else
                CommError = true;
        }
        // Tested after every key: with keys ALL, BMI01, ACQ, BMI02, BMI03 and BMI02 failing at
        // index 3, notVisited holds just BMI03.
        if (CommError) {
            walk.failed = true;
            walk.notVisited = bmiKeysAfter(topLevelKeys, i);
            break;
        }
        if (stop && stop()) {
            cutShort(walk, topLevelKeys, i, QStringLiteral("All BMIs fault reset"));
            break;
        }
    }
    // Overwrites whatever the exchanges left, so the caller reads the walk's own outcome.
    CommError = walk.failed;
    return walk;
}

AllBmiWalk UpdateConstantsOfAll(const QStringList &topLevelKeys, QProgressBar *bar, const std::function<bool()> &stop)
{
    AllBmiWalk walk;
    bool allStored = true;
    for (int i = 0; i < topLevelKeys.size(); ++i) {
        const QString &key = topLevelKeys.at(i);
        if (IsBmiNodeKey(key)) {
            const int address = BmiNodeAddress(key, MultiBmiSystem);
            ++walk.visited;
            CanFlush(false);
            std::uint8_t status = 0;
            const QString bmi = QStringLiteral("BMI") + QLatin1Char(' ') + QString::number(address);
            if (address < 0 || !BmiUpdateConstants(std::int16_t(address), bar, status)) {
                LogUserEvent(bmi + QStringLiteral(" - ") + QStringLiteral("Error while updating BMI constants!"));
                allStored = false;
            } else if (status == 0) {
                // The address is at least 0 here, since a negative one takes the branch above.
                ConstantsChanged[std::size_t(address)] = false;
                LogUserEvent(QStringLiteral("BMI constants updated") + QLatin1Char(' ') + QString::number(address));
            } else {
                LogUserEvent(bmi + QStringLiteral(" - ") + ConstantsStatusText(status));
                allStored = false;
            }
        }
        if (stop && stop()) {
            cutShort(walk, topLevelKeys, i, QStringLiteral("All BMIs constants update"));
            break;
        }
    }
    // A walk over keys holding no BMI node fails, and cutShort has already set failed.
    walk.failed = walk.failed || !allStored || walk.visited == 0;
    CommError = walk.failed;
    return walk;
}

} // namespace tarvo
