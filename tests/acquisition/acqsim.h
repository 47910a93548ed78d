#pragma once
// A run of an acquisition on simulated time: a manual clock whose waits fire
// the run's timers as an event loop would, a host that records what the run
// window would show, and a sampler made of a function per cell.

#include "acquisition/acqrun.h"
#include "common/testsupport.h"
#include "core/utilities.h"

#include <QCoreApplication>
#include <QFile>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tarvo::test {

// The bytes of a file; empty when it cannot be read.
inline QByteArray ReadFileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The data lines of a data file (those that begin with a "hh:nn:ss" stamp
// and its TAB), each without its LF.
inline QList<QByteArray> DataLines(const QByteArray &file)
{
    QList<QByteArray> out;
    for (const QByteArray &line : file.split('\n'))
        if (line.size() > 9 && line[2] == ':' && line[5] == ':' && line[8] == '\t')
            out << line;
    return out;
}

// The timers of a run and one-shot actions, fired in time order while the
// clock moves. Every wait of the program moves it (WaitMs, the bus waits),
// so timers fire inside a sample just as they do in the program.
class SimClock : public ManualClock {
public:
    struct Timer {
        bool active = false;
        int interval = 0;
        std::int64_t next = 0;
    };
    std::map<AcqTimer, Timer> timers;
    std::function<void(AcqTimer)> fire;
    std::multimap<std::int64_t, std::function<void()>> actions;

    void start(AcqTimer t, int interval) { timers[t] = Timer{true, interval, ms + interval}; }
    void stop(AcqTimer t) { timers[t].active = false; }
    void at(std::int64_t when, std::function<void()> action) { actions.emplace(when, std::move(action)); }

    void processEventsFor(int maxMs, int) override { advanceTo(ms + (maxMs > 0 ? maxMs : 1)); }
    void blockFor(int maxMs, int) override { ms += maxMs > 0 ? maxMs : 1; }

    // Moves the clock to `until`, firing what falls due on the way (a
    // firing may move the clock further, as a sample does).
    void advanceTo(std::int64_t until)
    {
        for (;;) {
            std::int64_t when = until + 1;
            AcqTimer which{};
            bool isTimer = false;
            for (auto &[t, timer] : timers)
                if (timer.active && timer.next < when) {
                    when = timer.next;
                    which = t;
                    isTimer = true;
                }
            if (!actions.empty() && actions.begin()->first <= when && actions.begin()->first <= until) {
                auto action = actions.begin()->second;
                ms = std::max(ms, actions.begin()->first);
                actions.erase(actions.begin());
                action();
                continue;
            }
            if (!isTimer || when > until)
                break;
            ms = std::max(ms, when);
            timers[which].next = when + timers[which].interval;
            if (fire)
                fire(which);
        }
        ms = std::max(ms, until);
    }
};

class ScopedSimClock {
public:
    ScopedSimClock() : m_clock(std::make_shared<SimClock>())
    {
        SetClockSeam(m_clock);
        ElapsedMs(true);
    }
    ~ScopedSimClock() { SetClockSeam(nullptr); }
    SimClock &operator*() { return *m_clock; }
    SimClock *operator->() { return m_clock.get(); }

private:
    std::shared_ptr<SimClock> m_clock;
};

// Records the run window's side.
class FakeRunHost : public AcqRunHost {
public:
    explicit FakeRunHost(SimClock &clock) : m_clock(clock) {}

    QString startTime, elapsed, dataStatus, estimate, spaceTooltip;
    int spaceMax = -1, spaceValue = -1;
    bool stopEnabled = false;
    bool ended = false;
    int commentsAsked = 0;
    QString endComment;
    std::function<void()> onAskComment;
    std::map<AcqTimer, int> lastInterval;

    void StartTimer(AcqTimer t, int interval) override
    {
        lastInterval[t] = interval;
        m_clock.start(t, interval);
    }
    void StopTimer(AcqTimer t) override { m_clock.stop(t); }
    void ShowStartTime(const QString &text) override { startTime = text; }
    void ShowElapsed(const QString &text) override { elapsed = text; }
    void ShowDataStatus(const QString &text) override { dataStatus = text; }
    void ShowEstimate(const QString &text) override { estimate = text; }
    void ShowSpaceUsed(int maximum, int value, const QString &tooltip) override
    {
        spaceMax = maximum;
        spaceValue = value;
        spaceTooltip = tooltip;
    }
    void SetStopEnabled(bool enabled) override { stopEnabled = enabled; }
    QString AskEndComment() override
    {
        ++commentsAsked;
        if (onAskComment)
            onAskComment();
        return endComment;
    }
    void RunEnded() override { ended = true; }

    bool anyTimerActive() const
    {
        for (const auto &[t, timer] : m_clock.timers)
            if (timer.active)
                return true;
        return false;
    }

private:
    SimClock &m_clock;
};

// A sample reader that reads the cells in order like the direct reader: a
// stop requested before a cell ends the sample, a stop requested while the
// cell was read drops that cell.
class FakeSampler : public AcqSampler {
public:
    int cells = 1;
    // The text of a cell (0-based within the sample); may wait.
    std::function<QString(int cell)> read = [](int) { return QStringLiteral("12.5"); };
    std::vector<std::int64_t> starts, ends;
    // Run before each sample, after its start was recorded.
    std::function<void()> onSample;

    void ReadCells(AcqSampleLine &line) override
    {
        starts.push_back(ElapsedMs());
        if (onSample)
            onSample();
        for (int c = 0; c < cells; ++c) {
            if (line.StopRequested())
                break;
            const QString text = read(c);
            if (line.StopRequested())
                break;
            line.WriteCell(text);
        }
        ends.push_back(ElapsedMs());
    }
};

} // namespace tarvo::test
