/*
 * Loads a BMI's data tables from the bench file's "curves" member and builds request hooks that
 * reorder or delay its table answers. ParseCurves walks tables "1" to "3" through
 * ForEachBenchTable and turns "ocv", "high" and "low" into fixed-width rows with listOf.
 * SetTableCurves then stores the rows in the BMI's tables and tablesFlag0 maps, which tableAnswer
 * reads. The hook builders return closures that act on one BMI index. LateTableAnswer keeps its
 * progress in a shared State, so every copy of that hook shares one held answer.
 */
#include "bmisim/tablecurves.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace tarvo::bmisim {

namespace {

// OCV point i is stored under table code 111 + i, while high and low rows use codes counting from
// 0.
constexpr std::uint8_t kFirstPointCode = 111;

// Needs an array of exactly N whole numbers within int16. With N = 2, [100, -5] passes but [100]
// and [1.5, 0] are refused.
template <std::size_t N>
bool valuesOf(const QJsonValue &v, std::array<std::int16_t, N> &out)
{
    const QJsonArray a = v.toArray();
    if (!v.isArray() || a.size() != qsizetype(N))
        return false;
    for (std::size_t k = 0; k < N; ++k)
        if (!JsonInt16(a[qsizetype(k)], out[k]))
            return false;
    return true;
}

// One list of a table: written out, or a ramp {"first": [...], "step": [...]}.
template <std::size_t N>
bool listOf(const QJsonValue &v, std::vector<std::array<std::int16_t, N>> &out)
{
    out.clear();
    if (v.isArray()) {
        const QJsonArray a = v.toArray();
        // A written-out list longer than kCurvePoints is refused, not cut.
        if (a.size() > kCurvePoints)
            return false;
        for (const QJsonValue &entry : a) {
            std::array<std::int16_t, N> values{};
            if (!valuesOf(entry, values))
                return false;
            out.push_back(values);
        }
        return true;
    }
    if (!v.isObject())
        return false;
    const QJsonObject o = v.toObject();
    std::array<std::int16_t, N> first{};
    std::array<std::int16_t, N> step{};
    if (!valuesOf(o.value(QStringLiteral("first")), first))
        return false;
    // step is optional; left out, it stays zero, so every row equals first.
    if (o.contains(QStringLiteral("step")) && !valuesOf(o.value(QStringLiteral("step")), step))
        return false;
    // A ramp always yields kCurvePoints rows, row i being first + i * step: first [100, 0] with
    // step [10, -1] gives row 3 as [130, -3]. A row leaving int16 refuses the whole list rather
    // than clamping.
    for (int i = 0; i < kCurvePoints; ++i) {
        std::array<std::int16_t, N> values{};
        for (std::size_t k = 0; k < N; ++k) {
            const int x = first[k] + i * step[k];
            if (x < -32768 || x > 32767)
                return false;
            values[k] = std::int16_t(x);
        }
        out.push_back(values);
    }
    return true;
}

} // namespace

// Only JSON numbers that are whole and within -32768..32767 pass; 1.5, 40000 and "7" are refused.
// out is left unchanged on failure.
bool JsonInt16(const QJsonValue &v, std::int16_t &out)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    if (d != std::floor(d) || d < -32768 || d > 32767)
        return false;
    out = std::int16_t(d);
    return true;
}

void SetTableCurves(SimBmi &bmi, int table, const TableCurves &curves)
{
    // Table numbers outside 1..3 are ignored without an error.
    if (table < 1 || table > 3)
        return;
    auto &flag1 = bmi.tables[std::size_t(table - 1)];
    auto &flag0 = bmi.tablesFlag0[std::size_t(table - 1)];
    // Each OCV row [OCV, R-INT, DELTA] fills two entries under code 111 + i: its first two values
    // in tables, and DELTA alone in tablesFlag0, answered as a one-value DLC-6 frame.
    for (std::size_t i = 0; i < curves.ocv.size() && i < std::size_t(kCurvePoints); ++i) {
        const auto code = std::uint8_t(kFirstPointCode + i);
        flag1[code] = {curves.ocv[i][0], curves.ocv[i][1]};
        flag0[code] = {curves.ocv[i][2]};
    }
    // Codes are overwritten, not merged, and entries for codes the lists do not reach are kept. A
    // flag-0 request thus gets the low pair and any other flag the high pair.
    for (std::size_t c = 0; c < curves.high.size() && c < std::size_t(kCurvePoints); ++c)
        flag1[std::uint8_t(c)] = {curves.high[c][0], curves.high[c][1]};
    for (std::size_t c = 0; c < curves.low.size() && c < std::size_t(kCurvePoints); ++c)
        flag0[std::uint8_t(c)] = {curves.low[c][0], curves.low[c][1]};
}

// Unlike listOf, out-of-range points are clamped, not refused: first 32000 with step 1000 gives
// 32767 from point 1 on.
TableCurves RampCurves(const std::array<int, 3> &ocvFirst, const std::array<int, 3> &ocvStep,
                       const std::array<int, 2> &highFirst, const std::array<int, 2> &highStep,
                       const std::array<int, 2> &lowFirst, const std::array<int, 2> &lowStep)
{
    const auto clamp16 = [](int x) { return std::int16_t(std::clamp(x, -32768, 32767)); };
    TableCurves c;
    for (int i = 0; i < kCurvePoints; ++i) {
        c.ocv.push_back({clamp16(ocvFirst[0] + i * ocvStep[0]), clamp16(ocvFirst[1] + i * ocvStep[1]),
                         clamp16(ocvFirst[2] + i * ocvStep[2])});
        c.high.push_back({clamp16(highFirst[0] + i * highStep[0]), clamp16(highFirst[1] + i * highStep[1])});
        c.low.push_back({clamp16(lowFirst[0] + i * lowStep[0]), clamp16(lowFirst[1] + i * lowStep[1])});
    }
    return c;
}

// Stops at the first bad key or failing callback, leaving error as set there. An empty object
// succeeds without calling each.
bool ForEachBenchTable(const QJsonValue &value, const QString &member, QString &error,
                       const std::function<bool(int table, const QJsonObject &entries)> &each)
{
    if (!value.isObject()) {
        error = QStringLiteral("\"%1\" must be an object").arg(member);
        return false;
    }
    const QJsonObject tables = value.toObject();
    for (auto t = tables.begin(); t != tables.end(); ++t) {
        bool ok = false;
        const int table = t.key().toInt(&ok);
        if (!ok || table < 1 || table > 3 || !t.value().isObject()) {
            error = QStringLiteral("%1 are tables \"1\", \"2\" and \"3\", each an object").arg(member);
            return false;
        }
        if (!each(table, t.value().toObject()))
            return false;
    }
    return true;
}

bool ParseCurves(const QJsonValue &value, SimBmi &bmi, QString &error)
{
    return ForEachBenchTable(value, QStringLiteral("curves"), error, [&bmi, &error](int table, const QJsonObject &o) {
        TableCurves curves;
        // A missing list stays empty, so SetTableCurves leaves those codes as they were. Any
        // malformed list fails the whole table with one message.
        if ((o.contains(QStringLiteral("ocv")) && !listOf(o.value(QStringLiteral("ocv")), curves.ocv)) ||
            (o.contains(QStringLiteral("high")) && !listOf(o.value(QStringLiteral("high")), curves.high)) ||
            (o.contains(QStringLiteral("low")) && !listOf(o.value(QStringLiteral("low")), curves.low))) {
            error = QStringLiteral("curves of table %1: \"ocv\" lists up to 110 [OCV, R-INT, DELTA], \"high\" and "
                                   "\"low\" up to 110 [current, voltage], or each {\"first\", \"step\"}; values "
                                   "are signed 16-bit")
                        .arg(table);
            return false;
        }
        SetTableCurves(bmi, table, curves);
        return true;
    });
}

// Holds back the answer to the first table request with this code and flag on BMI index. It is
// sent after the answer to that BMI's next answered table request, so the two arrive swapped.
Bench::RequestHook LateTableAnswer(int index, std::uint8_t code, std::uint8_t flag)
{
    struct State {
        bool held = false;
        bool done = false;
        std::vector<can_frame> late;
    };
    auto state = std::make_shared<State>();
    return [state, index, code, flag](SimBmi &bmi, const can_frame &request, std::vector<can_frame> &answers) {
        const bool table = request.can_dlc == 3 && request.data[1] == 0;
        if (state->done || bmi.index() != index || !table)
            return false;
        if (!state->held) {
            if (request.data[0] != code || request.data[2] != flag)
                return false;
            // The BMI still answers here, so its state changes as for any request; answers is
            // cleared while the answer is held.
            state->late = bmi.answer(request);
            state->held = true;
            answers.clear();
            return true;
        }
        answers = bmi.answer(request);
        if (answers.empty())
            return false; // a selection: still waiting for an answered request
        answers.insert(answers.end(), state->late.begin(), state->late.end());
        // After one swap, done turns the hook off for good.
        state->done = true;
        return true;
    };
}

// Sets the BMI's answerDelayMs on each of its requests: delayMs when late matches, else 0,
// replacing any delay set before. The hook always returns false and leaves answers untouched.
Bench::RequestHook LateAnswers(int index, int delayMs, std::function<bool(const can_frame &request)> late)
{
    return [index, delayMs, late = std::move(late)](SimBmi &bmi, const can_frame &request, std::vector<can_frame> &) {
        if (bmi.index() == index)
            bmi.answerDelayMs = late(request) ? delayMs : 0;
        return false;
    };
}

} // namespace tarvo::bmisim
