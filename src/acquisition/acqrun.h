#pragma once
// One acquisition run, without its window: it opens the data file and writes
// the header, takes one sample per period through a sampler, keeps the counts
// and the displays, and stops on the Stop button, on a full space or on a
// failed write, with the end comment, the closing of the file and, for a
// removable target, the copy.
//
// The run window (ui/acquisition/frmsampling.h) owns a run and is its
// AcqRunHost: three timers, the labels, the bar, the Stop button, the
// end-comment dialog and its own closing. Tests drive a run with a host of
// fake timers on a manual clock.
//
// The timers: the poll (10 ms) takes a sample when one is due and no other
// exchange holds CommBusy; the period (the set-up window's seconds × 1000,
// at least 10 ms, since a 0 ms timer would spin) marks a sample due, so
// samples start on the period's grid and a sample that outlasts several
// periods is followed by one sample, not by one per period; the display
// (250 ms) updates the elapsed time once a second. A sample that falls due
// between samples, or is already due when the one before ends, starts at the
// next turn of the event loop rather than at the next poll: samples start on
// the grid, and back-to-back samples lose no 10 ms. The poll then goes on
// every 10 ms (a 0 ms timer is never left running). Elapsed times are read on
// the monotonic clock, the time of day only for the start stamp, the line
// stamps and the day count.
//
// Stop between samples goes on at once. Stop during a sample (it runs inside
// the sample's waits) only sets the request, stops the timers and disables
// the button; the sample ends at its next test of the request and finishes
// its line, and the rest of the stop (end comment, closing, copy, the
// window's closing) runs after the sample returned. A full space and a
// failed write end the sampling the same way before their message is shown:
// a box lets events run, and no sample may start while it is up.

#include "acquisition/acqdatafile.h"
#include "core/fixed4.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace tarvo {

// What a sample writes its cells into.
class AcqSampleLine {
public:
    virtual ~AcqSampleLine() = default;
    // Stop was pressed (or the run is ending): the sampler reads no further
    // cell after its next test of it, and returns.
    virtual bool StopRequested() const = 0;
    // Cell texts that were read well go into the set-up window's list too.
    virtual bool Refresh() const = 0;
    // Appends one cell text and its TAB to the data line and waits 5 ms,
    // letting events run. counted=false for a gateway request that got no
    // answer: written, but left out of the size count.
    virtual void WriteCell(const QString &text, bool counted = true) = 0;
};

// Reads the cells of one sample: every variable row on every BMI column, in
// the order of the column line, one text per cell. The direct and the
// batched reader implement it over the set-up window's list.
class AcqSampler {
public:
    virtual ~AcqSampler() = default;
    // Called with CommBusy held, the line's time stamp written and
    // CommError cleared. Tests line.StopRequested() between cells (direct)
    // or after each batch (gateway) and returns early when it is set.
    virtual void ReadCells(AcqSampleLine &line) = 0;
};

enum class AcqTimer { Poll, Display, Period };

// What the run needs of its window.
class AcqRunHost {
public:
    virtual ~AcqRunHost() = default;
    // (Re)starts a timer with its interval, or stops it. The host calls
    // the run's OnPoll, OnDisplay and OnPeriod when they fire.
    virtual void StartTimer(AcqTimer timer, int intervalMs) = 0;
    virtual void StopTimer(AcqTimer timer) = 0;

    virtual void ShowStartTime(const QString &text) = 0;
    virtual void ShowElapsed(const QString &text) = 0;
    virtual void ShowDataStatus(const QString &text) = 0;
    virtual void ShowEstimate(const QString &text) = 0;
    virtual void ShowSpaceUsed(int maximum, int value, const QString &tooltip) = 0;
    virtual void SetStopEnabled(bool enabled) = 0;
    // Asks for the end comment (modal); the text, possibly empty.
    virtual QString AskEndComment() = 0;
    // The run is over (stopped, or its start failed): the window closes.
    virtual void RunEnded() = 0;
};

// What a run is told before it starts.
struct AcqRunSettings {
    // Where the run writes its file, and for a removable target where the
    // stop copies it (empty for a disk target).
    QString filePath;
    QString copyTarget;
    bool removable = false;
    // Bytes on a removable target, megabytes otherwise.
    Fixed4 spaceLimit;
    // The set-up window's period in whole seconds (0 = back to back).
    int periodSeconds = 3;
    // Copy good cell texts into the set-up window's list.
    bool refresh = false;
    QString startComment;
    QStringList descriptions;
    AcqLayout layout;
    // Empties the link's receive buffer after the run (stop and closing).
    std::function<void()> drainLink;
};

// The settings of the shared state: the file name, folders, limit,
// removable mode and start comment the target and comment dialogs left,
// the description lines of the scan mask and the link's drain.
AcqRunSettings AcqRunSettingsFromState(int periodSeconds, bool refresh, std::uint32_t presentMask,
                                       const AcqLayout &layout);

class AcqRun : private AcqSampleLine {
public:
    static constexpr int kPollMs = 10;
    static constexpr int kDisplayMs = 250;
    static constexpr int kShortestPeriodMs = 10;
    static constexpr int kCellPauseMs = 5;

    AcqRun(AcqRunHost &host, AcqSampler &sampler, AcqRunSettings settings);
    ~AcqRun() override;
    AcqRun(const AcqRun &) = delete;
    AcqRun &operator=(const AcqRun &) = delete;

    // The period timer's interval for a period in seconds.
    static int PeriodMs(int periodSeconds);

    // Opens the file, writes the header and starts the timers; a sample is
    // due at once. Runs once: later calls do nothing. A failure shows "Error
    // while starting acquisition!", closes the file and ends the run.
    void Start();
    // The Stop button, and the window's closing while the run is going.
    void Stop();
    // The window is closing: timers stopped, a file still open closed (no end
    // comment), the link drained, CommBusy cleared.
    void Unload();

    // Timer callbacks.
    void OnPoll();
    void OnDisplay();
    void OnPeriod();

    // ---- State, for the window and the tests ---------------------------------
    bool started() const { return m_started; }
    bool running() const { return m_started && !m_ended; }
    bool stopRequested() const { return m_stopRequested; }
    bool sampling() const { return m_inSample; }
    bool ended() const { return m_ended; }
    bool sampleDue() const { return m_sampleDue; }
    bool spaceFull() const { return m_spaceFull; }
    std::int64_t samples() const { return m_samples; }
    std::int64_t bytesWritten() const { return m_bytesWritten; }
    std::int64_t headerSize() const { return m_file.headerSize(); }
    std::int64_t sampleSize() const { return m_sampleSize; }
    const AcqRunSettings &settings() const { return m_settings; }

private:
    // AcqSampleLine
    bool StopRequested() const override { return m_stopRequested; }
    bool Refresh() const override { return m_settings.refresh; }
    void WriteCell(const QString &text, bool counted) override;

    void takeSample();
    void afterSample();
    // No sample starts after it: the stop request set, the timers and the
    // Stop button off. Comes before any message of the run.
    void haltSampling();
    void finishStop();
    void writeFailed();
    void showElapsed();
    void showEstimate();
    void showDataStatus();
    void showSpaceUsed();
    void drainLink();
    void startPoll(int intervalMs);

    AcqRunHost &m_host;
    AcqSampler &m_sampler;
    AcqRunSettings m_settings;
    AcqDataFile m_file;

    bool m_started = false;
    bool m_ended = false;
    bool m_inSample = false;
    bool m_stopRequested = false;
    bool m_stopPending = false; // Stop pressed during a sample; finished after it
    bool m_stopFinished = false;
    bool m_sampleDue = false;
    bool m_spaceFull = false;
    bool m_estimateShown = false;
    bool m_failureShown = false;

    QDate m_startDate;
    std::int64_t m_startClock = 0;
    std::int64_t m_sampleStart = 0;
    std::int64_t m_lastSecondShown = 0;
    std::int64_t m_samples = 0;
    std::int64_t m_bytesWritten = 0;
    std::int64_t m_sampleSize = 0;
    int m_pollMs = kPollMs;
};

} // namespace tarvo
