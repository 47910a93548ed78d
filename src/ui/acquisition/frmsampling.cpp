/*
 * Builds the modal run window of an acquisition and acts as host of the AcqRun it owns: the run
 * sets the labels, the space bar, the Stop button and the three timers through the host methods,
 * and each timer tick and the Stop click go straight back to the run. The run starts once, queued
 * after the first show. While the run runs, a close request becomes a Stop and Esc is ignored.
 * RunEnded marks the window closed, unloads the run and ends the dialog with Accepted, and the
 * destructor unloads the run only when RunEnded has not.
 */
#include "ui/acquisition/frmsampling.h"

#include "acquisition/acqdisplay.h"
#include "core/seams.h"
#include "ui/acquisition/frmacqcomment.h"
#include "ui/dialogs/twips.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvo {

namespace {

// A sunken-panel label for one value of the run, named and given a tooltip; the caller places it
// in the grid.
QLabel *valueLabel(const QString &name, const QString &tooltip, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setToolTip(tooltip);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    return label;
}

} // namespace

frmSampling::frmSampling(AcqSampler &sampler, AcqRunSettings settings, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_run(*this, sampler, std::move(settings))
{
    setWindowTitle(QStringLiteral(" Data acquisition in progress..."));
    setModal(true);

    lblStartTime = valueLabel(QStringLiteral("lblStartTime"), QStringLiteral("acquisition start time"), this);
    lblElapsedTime =
        valueLabel(QStringLiteral("lblElapsedTime"), QStringLiteral("time elapsed from acquisition start"), this);
    lblTargetFile =
        valueLabel(QStringLiteral("lblTargetFile"), QStringLiteral("acquisition data destination file"), this);
    lblDataStatus = valueLabel(QStringLiteral("lblDataStatus"), QStringLiteral("samples status"), this);
    lblAcqDuration =
        valueLabel(QStringLiteral("lblAcqDuration"), QStringLiteral("estimated maximum acquisition time"), this);
    progSize = new QProgressBar(this);
    progSize->setObjectName(QStringLiteral("progSize"));
    progSize->setTextVisible(false);
    cmdStop = new QPushButton(QStringLiteral("&Stop"), this);
    cmdStop->setObjectName(QStringLiteral("cmdStop"));
    cmdStop->setToolTip(QStringLiteral("stops the data acquisition (also RETURN key)"));
    // Stop is the default button, so Return presses it, but it starts disabled until the run
    // enables it through SetStopEnabled.
    cmdStop->setDefault(true);
    cmdStop->setEnabled(false);

    auto *grid = new QGridLayout;
    // Each caption is paired with its value label: the loop puts captions in column 0 and values
    // in column 1, one row each, and only column 1 stretches.
    const std::pair<const char *, QLabel *> rows[] = {
        {"Start time:", lblStartTime},          {"Elapsed time:", lblElapsedTime},
        {"Target file:", lblTargetFile},        {"Acquired data status:", lblDataStatus},
        {"Estimated duration:", lblAcqDuration},
    };
    int r = 0;
    for (const auto &[text, label] : rows) {
        grid->addWidget(new QLabel(QString::fromLatin1(text), this), r, 0);
        grid->addWidget(label, r, 1);
        ++r;
    }
    grid->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdStop);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(progSize);
    layout->addLayout(buttons);

    // The width is fixed and the height only capped, both converted from twips with this window's
    // own metrics.
    setFixedWidth(TwipsToPxX(this, kWidthTwips));
    setMaximumHeight(TwipsToPxY(this, kMaxHeightTwips));

    // Load: the counts, the labels and the bar before the start.
    const AcqRunSettings &s = m_run.settings();
    // A removable target shows the copy target's name, any other target the file path's name,
    // without its folder.
    lblTargetFile->setText(QFileInfo(s.removable ? s.copyTarget : s.filePath).fileName());
    lblElapsedTime->setText(AcqElapsedInitialText());
    lblDataStatus->setText(AcqDataStatusInitialText());
    // The bar's range comes from AcqSpaceUsed with nothing written yet, so the bar is scaled
    // before the first poll.
    const AcqSpaceBar bar = AcqSpaceUsed(0, s.spaceLimit, s.removable);
    progSize->setRange(0, bar.maximum);
    progSize->setValue(0);

    // Precise timers keep the short poll and display intervals the run asks for from being
    // coarsened.
    for (QTimer *t : {&tmrPoll, &tmrDisplay, &tmrPeriod})
        t->setTimerType(Qt::PreciseTimer);
    connect(&tmrPoll, &QTimer::timeout, this, [this] { m_run.OnPoll(); });
    connect(&tmrDisplay, &QTimer::timeout, this, [this] { m_run.OnDisplay(); });
    connect(&tmrPeriod, &QTimer::timeout, this, [this] { m_run.OnPeriod(); });
    connect(cmdStop, &QPushButton::clicked, this, [this] { m_run.Stop(); });
}

frmSampling::~frmSampling()
{
    // RunEnded has already unloaded the run when m_closed is set, so the run is unloaded once
    // either way.
    if (!m_closed)
        m_run.Unload();
}

int frmSampling::ShowModal() { return DialogSeam().execDialog(*this); }

void frmSampling::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // showEvent comes on every show; m_shown limits the start to the first one.
    if (m_shown)
        return;
    m_shown = true;
    // The start runs once the window is on screen, outside its show.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // If the window closed before the queued call ran, the run is not started.
            if (!m_closed)
                m_run.Start();
        },
        Qt::QueuedConnection);
}

void frmSampling::closeEvent(QCloseEvent *event)
{
    if (m_run.running()) {
        // Closing the window is a Stop; the window closes when it is done.
        event->ignore();
        m_run.Stop();
        return;
    }
    QDialog::closeEvent(event);
}

// Esc arrives here: while the run runs nothing happens; afterwards it ends the window as RunEnded
// does.
void frmSampling::reject()
{
    if (!m_run.running())
        RunEnded();
}

// Period and any other value fall through to tmrPeriod after the switch, so every path returns a
// timer.
QTimer &frmSampling::timer(AcqTimer which)
{
    switch (which) {
    case AcqTimer::Poll:
        return tmrPoll;
    case AcqTimer::Display:
        return tmrDisplay;
    case AcqTimer::Period:
        break;
    }
    return tmrPeriod;
}

void frmSampling::StartTimer(AcqTimer which, int intervalMs) { timer(which).start(intervalMs); }

void frmSampling::StopTimer(AcqTimer which) { timer(which).stop(); }

void frmSampling::ShowStartTime(const QString &text) { lblStartTime->setText(text); }

void frmSampling::ShowElapsed(const QString &text) { lblElapsedTime->setText(text); }

void frmSampling::ShowDataStatus(const QString &text) { lblDataStatus->setText(text); }

void frmSampling::ShowEstimate(const QString &text) { lblAcqDuration->setText(text); }

void frmSampling::ShowSpaceUsed(int maximum, int value, const QString &tooltip)
{
    // The range is set before the value, so the new value is judged against the new maximum.
    progSize->setRange(0, maximum);
    progSize->setValue(value);
    progSize->setToolTip(tooltip);
}

void frmSampling::SetStopEnabled(bool enabled) { cmdStop->setEnabled(enabled); }

// The end comment is asked in a dialog owned by this window.
QString frmSampling::AskEndComment() { return AskAcqComment(true, this); }

void frmSampling::RunEnded()
{
    // Both reject and the run can end the window; m_closed keeps the unload and done to one call.
    if (m_closed)
        return;
    m_closed = true;
    m_run.Unload();
    done(QDialog::Accepted);
}

} // namespace tarvo
