#pragma once
// The BMIs' three OCV-extrapolation tables as whole curves, and a late table
// answer on request.
//
// Table n holds 110 OCV points and two sets of 110 current/voltage pairs:
//
//   point p (1..110), code 110 + p:  flag 1 -> OCV and R-INT (two values),
//                                    flag 0 -> DELTA (one value)
//   pair c (0..109), code c:         flag 1 -> the HIGH pair, flag 0 -> the LOW pair
//
// In the bench file a BMI's "curves" gives them per table:
//
//   "curves": { "1": { "ocv":  [[3400, 120, 15], [3404, 121, 15], ...],
//                      "high": [[250, 3500], ...],
//                      "low":  {"first": [-250, 3300], "step": [1, -2]} } }
//
// each list either written out (up to 110 entries of three or two values) or
// as a ramp of 110 entries: "first" and, per value, "step" (default 0).
// Values are signed 16-bit.

#include "bmisim/bench.h"
#include "bmisim/simbmi.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace tarvo::bmisim {

constexpr int kCurvePoints = 110;

struct TableCurves {
    // Per point: OCV, R-INT, DELTA.
    std::vector<std::array<std::int16_t, 3>> ocv;
    // Per pair: current, voltage.
    std::vector<std::array<std::int16_t, 2>> high;
    std::vector<std::array<std::int16_t, 2>> low;
};

// A signed 16-bit whole number of the bench file.
bool JsonInt16(const QJsonValue &v, std::int16_t &out);

// Puts the curves of table 1..3 into the BMI's entries.
void SetTableCurves(SimBmi &bmi, int table, const TableCurves &curves);
// Ramps of 110 entries: value k of entry i is first[k] + i * step[k].
TableCurves RampCurves(const std::array<int, 3> &ocvFirst, const std::array<int, 3> &ocvStep,
                       const std::array<int, 2> &highFirst, const std::array<int, 2> &highStep,
                       const std::array<int, 2> &lowFirst, const std::array<int, 2> &lowStep);

// Walks a BMI's member of tables in the bench file ("tables", "curves"):
// keys "1" to "3", each an object handed to `each`. False with a reason when
// the member is no such object or `each` fails.
bool ForEachBenchTable(const QJsonValue &value, const QString &member, QString &error,
                       const std::function<bool(int table, const QJsonObject &entries)> &each);

// The "curves" member of a BMI in the bench file. False with a reason.
bool ParseCurves(const QJsonValue &value, SimBmi &bmi, QString &error);

// A request hook that makes one table answer late: the answer of the BMI of
// `index` to table code `code` with `flag` is held back (the program's wait
// times out) and goes on the bus right after the BMI's answer to its next
// table request, as a BMI that answered too late would put it there. Every
// other request is answered as usual; it acts once.
Bench::RequestHook LateTableAnswer(int index, std::uint8_t code, std::uint8_t flag);

// A request hook under which the BMI of `index` answers the requests that
// `late` picks `delayMs` late and every other request at once; the BMI's own
// rules give the answers.
Bench::RequestHook LateAnswers(int index, int delayMs, std::function<bool(const can_frame &request)> late);

} // namespace tarvo::bmisim
