#pragma once
// The run window of an acquisition: start time, elapsed time, file name,
// samples and size written, estimated duration, the bar of the space used
// and the Stop button. It owns one AcqRun (acquisition/acqrun.h) and is its
// host: three QTimer members of precise timing (poll 10 ms, display 250 ms,
// and the period), the labels, the end-comment dialog and its own closing.
//
// The set-up window's Start makes it with the sampler of the adapter (direct
// or batched) and the run's settings, shows it modally (ShowModal) and
// deletes it when it returns. The run starts once, when the window is first
// shown; it ends with Stop, by itself when the space is full or a write
// fails, and closing the window runs Stop. Esc does nothing.

#include "acquisition/acqrun.h"

#include <QDialog>
#include <QTimer>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tarvo {

class frmSampling : public QDialog, private AcqRunHost {
    Q_OBJECT

public:
    // Width of the window, and its greatest height, in twips.
    static constexpr int kWidthTwips = 6345;
    static constexpr int kMaxHeightTwips = 4515;

    frmSampling(AcqSampler &sampler, AcqRunSettings settings, QWidget *parent = nullptr);
    ~frmSampling() override;

    // Shows the window modally through the dialog seam.
    int ShowModal();

    AcqRun &run() { return m_run; }

    QLabel *lblStartTime = nullptr;
    QLabel *lblElapsedTime = nullptr;
    QLabel *lblTargetFile = nullptr;
    QLabel *lblDataStatus = nullptr;
    QLabel *lblAcqDuration = nullptr;
    QProgressBar *progSize = nullptr;
    QPushButton *cmdStop = nullptr;

    QTimer tmrPoll;
    QTimer tmrDisplay;
    QTimer tmrPeriod;

public slots:
    // Esc: the run goes on.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // AcqRunHost
    void StartTimer(AcqTimer timer, int intervalMs) override;
    void StopTimer(AcqTimer timer) override;
    void ShowStartTime(const QString &text) override;
    void ShowElapsed(const QString &text) override;
    void ShowDataStatus(const QString &text) override;
    void ShowEstimate(const QString &text) override;
    void ShowSpaceUsed(int maximum, int value, const QString &tooltip) override;
    void SetStopEnabled(bool enabled) override;
    QString AskEndComment() override;
    void RunEnded() override;

    QTimer &timer(AcqTimer which);

    AcqRun m_run;
    bool m_shown = false;
    bool m_closed = false;
};

} // namespace tarvo
