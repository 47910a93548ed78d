/*
 * Drives one acquisition run through the host's three timers. Start() opens the file and writes
 * its header. OnPeriod() marks a sample due, OnPoll() takes it once CommBusy is clear, and
 * takeSample() writes one line while the sampler feeds cells back through WriteCell().
 * afterSample() checks, in order, a failed write, a stop asked for during the sample, and a full
 * space. finishStop() writes the end comment, closes the file, drains the link and copies the file
 * to a removable target. m_inSample, m_stopRequested and m_stopPending keep a stop from cutting a
 * sample in half.
 */
#include "acquisition/acqrun.h"

#include "acquisition/acqdisplay.h"
#include "acquisition/acqstate.h"
#include "can/canlink.h"
#include "core/busyhold.h"
#include "core/globals.h"
#include "core/numtext.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "model/formats.h"

#include <algorithm>

namespace tarvo {

namespace {

const QString kStartFailed = QStringLiteral("Error while starting acquisition!");
const QString kSpaceFull =
    QStringLiteral("The available acquisition space is full!\nData acquisition will be stopped now.");
const QString kCopied = QStringLiteral("Data correctly saved into floppy disk!");
const QString kCopyFailed = QStringLiteral(
    "Error while exporting data file into floppy disk!\nA copy of the file is located into the default folder.");

QString writeFailedText(const QString &path)
{
    return QStringLiteral("Error while writing the data file ") + path +
           QStringLiteral("!\nData acquisition will be stopped now.");
}

} // namespace

AcqRunSettings AcqRunSettingsFromState(int periodSeconds, bool refresh, std::uint32_t presentMask,
                                       const AcqLayout &layout)
{
    AcqRunSettings s;
    s.removable = AcqToRemovable;
    // For a removable target the file is written in the program folder and copied to the data
    // folder at the end.
    s.filePath = AcqToRemovable ? ProgramPath(LastAcqFile) : AcqDataDir + LastAcqFile;
    s.copyTarget = AcqToRemovable ? AcqDataDir + LastAcqFile : QString();
    s.spaceLimit = DataSpaceLimit;
    s.periodSeconds = periodSeconds;
    s.refresh = refresh;
    s.startComment = AcqStartComment;
    s.descriptions = AcqDescriptionLines(presentMask);
    s.layout = layout;
    s.drainLink = [] { CanFlush(true); };
    return s;
}

AcqRun::AcqRun(AcqRunHost &host, AcqSampler &sampler, AcqRunSettings settings)
    : m_host(host), m_sampler(sampler), m_settings(std::move(settings))
{
}

AcqRun::~AcqRun() = default;

int AcqRun::PeriodMs(int periodSeconds)
{
    // A period of 0 still leaves kShortestPeriodMs between samples.
    return std::max(kShortestPeriodMs, periodSeconds * 1000);
}

void AcqRun::Start()
{
    // A run starts only once; a second Start() does nothing.
    if (m_started)
        return;
    m_started = true;
    m_samples = 0;
    m_bytesWritten = 0;

    const bool opened = m_file.open(m_settings.filePath);
    const QDateTime now = ClockSeam().now();
    if (!opened || !m_file.writeHeader(now.date(), m_settings.startComment, m_settings.descriptions,
                                       m_settings.layout)) {
        // On failure the run ends at once: the file is closed, CommBusy is released and the host
        // is told the run is over.
        MsgBox(kStartFailed, MsgIcon::Error);
        m_file.close();
        m_ended = true;
        CommBusy = false;
        m_host.RunEnded();
        return;
    }
    m_estimateShown = false;
    m_spaceFull = false;
    m_stopRequested = false;
    m_startDate = now.date();
    m_startClock = ElapsedMs();
    // The count starts at the header's counted size, so the bar and the limit include it.
    m_bytesWritten = m_file.headerSize();
    m_host.ShowStartTime(FormatDateTime(now, QStringLiteral("dd/mm/yyyy hh:nn:ss")));
    showSpaceUsed();

    // Even with a long period, the first sample comes within one poll of the start.
    m_host.StartTimer(AcqTimer::Display, kDisplayMs);
    startPoll(kPollMs);
    m_host.StartTimer(AcqTimer::Period, PeriodMs(m_settings.periodSeconds));
    // The first sample is taken at the first poll.
    m_sampleDue = true;
    m_host.SetStopEnabled(true);
    SetArrowHourglass();
    CommBusy = false;
}

void AcqRun::OnPeriod()
{
    m_sampleDue = true;
    // Between samples the due sample starts at the next turn of the event
    // loop instead of waiting for the next poll; during a sample the poll
    // stays stopped and the sample's end starts the next one.
    if (running() && !m_stopRequested && !m_inSample)
        startPoll(0);
}

void AcqRun::OnPoll()
{
    // After a 0 ms poll, the first tick puts the interval back to kPollMs, so the fast timer fires
    // only once.
    if (m_pollMs != kPollMs && running() && !m_stopRequested && !m_inSample)
        startPoll(kPollMs);
    // A sample that finds CommBusy set stays due and is tried again at the next poll.
    if (!running() || m_stopRequested || m_inSample || !m_sampleDue || CommBusy)
        return;
    m_sampleDue = false;
    // The poll stays stopped during the sample, and afterSample() restarts it.
    m_host.StopTimer(AcqTimer::Poll);
    takeSample();
    afterSample();
}

void AcqRun::OnDisplay()
{
    if (!running())
        return;
    const std::int64_t second = ElapsedMs() / 1000;
    // Shows the elapsed time once per whole second. The test on 0 also shows it at the first tick.
    if (m_lastSecondShown == 0 || m_lastSecondShown != second) {
        showElapsed();
        m_lastSecondShown = second;
    }
}

void AcqRun::WriteCell(const QString &text, bool counted)
{
    m_file.addCell(text, counted);
    // Keeps m_sampleSize in step with the line while the sampler adds cells.
    m_sampleSize = m_file.lineSize();
    WaitMs(kCellPauseMs);
}

void AcqRun::takeSample()
{
    m_inSample = true;
    {
        const CommBusyHold busy;
        m_sampleStart = ElapsedMs();
        CommError = false;
        m_file.beginLine(ClockSeam().now().time());
        m_sampleSize = m_file.lineSize();
        showDataStatus();
        showSpaceUsed();

        // The sampler calls WriteCell() for each cell. A Stop() during this call only sets flags,
        // because m_inSample is set.
        m_sampler.ReadCells(*this);

        // A failed write is read from m_file.failed() below and in afterSample(), not from this
        // result.
        m_file.endLine();
        WaitMs(kCellPauseMs);
        // After endLine(), the count includes the 2 bytes of CR LF.
        m_sampleSize = m_file.lineSize();
        // A stopped sample finishes its line but is not counted.
        if (!m_stopRequested && !m_file.failed()) {
            // Example for the space test below: limit 1,000, written 900, sample 120. Since 1,020
            // passes the limit, the run stops now rather than after a sample that would overflow.
            m_bytesWritten += m_sampleSize;
            showEstimate();
            ++m_samples;
            showDataStatus();
            showSpaceUsed();
            // Would one more sample of this size pass the limit?
            m_spaceFull = m_bytesWritten + m_sampleSize > AcqLimitBytes(m_settings.spaceLimit, m_settings.removable);
        }
    }
    m_inSample = false;
}

void AcqRun::afterSample()
{
    // A failed write takes priority over a pending stop and a full space.
    if (m_file.failed()) {
        writeFailed();
        return;
    }
    if (m_stopPending) {
        finishStop();
        return;
    }
    if (m_spaceFull) {
        haltSampling();
        MsgBox(kSpaceFull, MsgIcon::Warning);
        finishStop();
        return;
    }
    // A sample already due (the period passed while this one ran) starts at
    // the next turn of the event loop; the poll then goes on every 10 ms.
    if (!m_stopRequested)
        startPoll(m_sampleDue ? 0 : kPollMs);
}

void AcqRun::startPoll(int intervalMs)
{
    m_pollMs = intervalMs;
    m_host.StartTimer(AcqTimer::Poll, intervalMs);
}

void AcqRun::writeFailed()
{
    haltSampling();
    // The message is shown once per run, however many writes fail.
    if (!m_failureShown) {
        m_failureShown = true;
        MsgBox(writeFailedText(m_settings.filePath), MsgIcon::Error);
    }
    finishStop();
}

void AcqRun::haltSampling()
{
    // A message box lets the timers run: with them stopped and the request
    // set, no sample starts while it is up, and the count stays where it is.
    m_stopRequested = true;
    m_host.StopTimer(AcqTimer::Poll);
    m_host.StopTimer(AcqTimer::Display);
    m_host.StopTimer(AcqTimer::Period);
    m_host.SetStopEnabled(false);
}

void AcqRun::Stop()
{
    if (!running() || m_stopRequested)
        return;
    haltSampling();
    SetHourglass();
    // In the middle of a sample, only the flag is set; the stop is finished once the sample
    // returns to afterSample().
    if (m_inSample) {
        // The sample ends at its next test and finishes its line; the rest
        // of the stop runs once it returned.
        m_stopPending = true;
        return;
    }
    finishStop();
}

void AcqRun::finishStop()
{
    // Once the window closed the run (Unload) there is nothing left to ask.
    if (m_stopFinished || m_ended)
        return;
    m_stopFinished = true;
    m_stopPending = false;

    SetDefaultPointer();
    // The pointer is normal while the host asks for the comment, then goes back to the hourglass
    // for the writing.
    const QString comment = m_host.AskEndComment();
    SetHourglass();
    // writeEndAndClose() also reports failures from earlier lines, so the message is skipped if it
    // was already shown.
    if (!m_file.writeEndAndClose(comment) && !m_failureShown) {
        m_failureShown = true;
        MsgBox(writeFailedText(m_settings.filePath), MsgIcon::Error);
    }
    drainLink();

    // The copy runs only after writeEndAndClose() has closed the file, so it reads the finished
    // file.
    if (m_settings.removable) {
        SetHourglass();
        const bool copied = CopyDataFile(m_settings.filePath, m_settings.copyTarget);
        SetDefaultPointer();
        if (copied)
            MsgBox(kCopied, MsgIcon::Warning);
        else
            MsgBox(kCopyFailed, MsgIcon::Error);
    }
    SetDefaultPointer();
    m_ended = true;
    m_host.RunEnded();
}

// Ends the run without an end comment or copy. Afterwards finishStop() does nothing, since m_ended
// is set for a started run.
void AcqRun::Unload()
{
    m_host.StopTimer(AcqTimer::Period);
    m_host.StopTimer(AcqTimer::Display);
    m_host.StopTimer(AcqTimer::Poll);
    if (m_file.isOpen())
        m_file.close();
    if (m_started)
        drainLink();
    m_ended = m_started;
    // During a sample, CommBusy is left as it is.
    if (!m_inSample)
        CommBusy = false;
}

void AcqRun::drainLink()
{
    if (m_settings.drainLink)
        m_settings.drainLink();
}

void AcqRun::showElapsed()
{
    m_host.ShowElapsed(AcqElapsedText(m_startDate, ClockSeam().now().date(), ElapsedMs() - m_startClock));
}

void AcqRun::showEstimate()
{
    // The estimate is shown once per run, from the first counted sample: its size and its duration
    // since m_sampleStart.
    if (m_sampleSize <= 0 || m_estimateShown)
        return;
    const auto seconds = AcqEstimateSeconds(AcqLimitBytes(m_settings.spaceLimit, m_settings.removable),
                                            m_bytesWritten, std::int64_t(m_settings.periodSeconds) * 1000,
                                            ElapsedMs() - m_sampleStart, m_sampleSize);
    if (!seconds)
        return;
    m_host.ShowEstimate(SecondsToDuration(*seconds));
    m_estimateShown = true;
}

void AcqRun::showDataStatus()
{
    m_host.ShowDataStatus(AcqDataStatusText(m_samples, m_bytesWritten, m_settings.removable));
}

void AcqRun::showSpaceUsed()
{
    const AcqSpaceBar bar = AcqSpaceUsed(m_bytesWritten, m_settings.spaceLimit, m_settings.removable);
    m_host.ShowSpaceUsed(bar.maximum, bar.value, bar.tooltip);
}

} // namespace tarvo
