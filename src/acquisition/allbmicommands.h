#pragma once
// The pieces of the all-BMI commands (fault reset and constants update of
// every BMI of the tree) that need no window: which tree nodes are BMIs,
// their bus addresses, the texts of the constants-update status and the
// walks themselves over a list of node keys.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QProgressBar;

namespace tarvo {

// True for a top-level node key that names a BMI: none of "ALL", "ACQ",
// "RST", "ISO", "SYSENABLE".
bool IsBmiNodeKey(const QString &key);
// The BMI address of a BMI node: the number in characters 4 and 5 of its
// key ("BMI03" gives 3) in a multi-BMI system, 0 in a single-BMI system;
// -1 when the key holds no number of 1 to 16.
int BmiNodeAddress(const QString &key, bool multiBmiSystem);

// The log text of a constants-update status: 0 "BMI constants updated",
// otherwise the refusal (bit 0 before bit 1 before bit 2, anything else
// "update failed").
QString ConstantsStatusText(std::uint8_t status);

// The range of the constants update's wait bar: 30000 in a multi-BMI
// system, 10000 with one BMI (the exchange stops the bar at its maximum).
int ConstantsBarMaximum(bool multiBmiSystem);

// How a walk ended.
struct AllBmiWalk {
    int visited = 0;     // BMI nodes asked
    bool failed = false; // a BMI failed (reset: the walk ended there)
    // Esc ended it before every BMI node was visited: the walk fails and the
    // user-event log names the BMI nodes left out.
    bool cutShort = false;
    QStringList notVisited; // keys of the BMI nodes left out
};

// Fault reset of the BMI nodes among `topLevelKeys`, in order: flush, reset,
// "Faults reset done for BMI <address>" logged on success; the first
// failure ends the walk; `stop` (Esc) is tested after every node. CommError
// ends set exactly when the walk failed.
AllBmiWalk ResetFaultsOfAll(const QStringList &topLevelKeys, const std::function<bool()> &stop);

// Constants update of every BMI node: the bar advances by the exchange's
// waits; each BMI's outcome is logged, a stored one clears its
// ConstantsChanged entry; a failure does not end the walk. `failed` when a
// BMI did not confirm or refused, when no BMI node was visited, or when Esc
// cut the walk short. CommError ends set exactly when it failed.
AllBmiWalk UpdateConstantsOfAll(const QStringList &topLevelKeys, QProgressBar *bar, const std::function<bool()> &stop);

} // namespace tarvo
