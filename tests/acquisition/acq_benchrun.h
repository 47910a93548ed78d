#pragma once
// An acquisition run against the simulated bench: the run's three timers are
// real QTimers on the event loop, every wait is real, and the time of day
// stands still (so every line carries the same stamp and a run's file can
// be compared byte for byte).

#include "acquisition/acqrun.h"
#include "core/seams.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

namespace tarvo::test {

// The real clock's monotonic time and waits; the time of day fixed.
class FixedWallClock : public Clock {
public:
    FixedWallClock() : m_real(ClockSeam()) {}
    QDateTime wall = QDateTime(QDate(2026, 1, 2), QTime(10, 0, 0));
    std::int64_t monotonicMs() override { return m_real.monotonicMs(); }
    QDateTime now() override { return wall; }
    void processEventsFor(int maxMs, int fd = -1) override { m_real.processEventsFor(maxMs, fd); }
    void blockFor(int maxMs, int fd = -1) override { m_real.blockFor(maxMs, fd); }

private:
    Clock &m_real;
};

// The run window's side on real timers, without the window.
class TimerRunHost : public AcqRunHost {
public:
    TimerRunHost()
    {
        for (const AcqTimer t : {AcqTimer::Poll, AcqTimer::Display, AcqTimer::Period}) {
            auto &timer = m_timers[t];
            timer = std::make_unique<QTimer>();
            timer->setTimerType(Qt::PreciseTimer);
            QObject::connect(timer.get(), &QTimer::timeout, [this, t] {
                if (!run)
                    return;
                if (t == AcqTimer::Poll)
                    run->OnPoll();
                else if (t == AcqTimer::Display)
                    run->OnDisplay();
                else
                    run->OnPeriod();
            });
        }
    }

    AcqRun *run = nullptr;
    QString endComment;
    QString dataStatus;
    bool ended = false;
    int commentsAsked = 0;

    void StartTimer(AcqTimer t, int intervalMs) override { m_timers[t]->start(intervalMs); }
    void StopTimer(AcqTimer t) override { m_timers[t]->stop(); }
    void ShowStartTime(const QString &) override {}
    void ShowElapsed(const QString &) override {}
    void ShowDataStatus(const QString &text) override { dataStatus = text; }
    void ShowEstimate(const QString &) override {}
    void ShowSpaceUsed(int, int, const QString &) override {}
    void SetStopEnabled(bool) override {}
    QString AskEndComment() override
    {
        ++commentsAsked;
        return endComment;
    }
    void RunEnded() override { ended = true; }

    // Lets the event loop run until `done` holds or the run ended (false on
    // the time-out, in real ms).
    bool runUntil(const std::function<bool()> &done, int timeoutMs = 30000)
    {
        QElapsedTimer t;
        t.start();
        while (!ended && !done()) {
            if (t.elapsed() > timeoutMs)
                return false;
            ClockSeam().processEventsFor(5);
        }
        return true;
    }

private:
    std::map<AcqTimer, std::unique_ptr<QTimer>> m_timers;
};

} // namespace tarvo::test
