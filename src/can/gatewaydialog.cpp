/*
 * Shows a modal waiting dialog that reports how many whole seconds have passed since it was built.
 * The constructor creates the label, the Cancel button and a one-second timer, records the start
 * time through ClockSeam and starts the timer. SetPhoneNumber replaces the waiting text. Each
 * TimerWait_Timer tick rebuilds the label from that text and the elapsed count. Cancel rejects the
 * dialog.
 */
#include "can/gatewaydialog.h"

#include "core/seams.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tarvo {

namespace {

// Cuts off the milliseconds by going through seconds since the epoch, so secsTo between two such
// values counts whole ticks. For example, 10:00:00.900 and 10:00:01.100 give 1, not 0.
QDateTime wholeSeconds(const QDateTime &t) { return QDateTime::fromSecsSinceEpoch(t.toSecsSinceEpoch()); }

} // namespace

frmTeqConnection::frmTeqConnection(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmTeqConnection"));
    setWindowTitle(QStringLiteral("TEQ connection"));
    setModal(true);

    lblWaitConnection = new QLabel(this);
    lblWaitConnection->setObjectName(QStringLiteral("lblWaitConnection"));
    lblWaitConnection->setMinimumWidth(360);
    buttCancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttCancel->setObjectName(QStringLiteral("buttCancel"));
    TimerWait = new QTimer(this);
    TimerWait->setObjectName(QStringLiteral("TimerWait"));
    TimerWait->setInterval(1000);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(buttCancel);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblWaitConnection);
    layout->addLayout(buttons);

    connect(buttCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(TimerWait, &QTimer::timeout, this, &frmTeqConnection::TimerWait_Timer);

    // The elapsed time is the difference of two times of day taken whole, so
    // that it keeps counting across midnight.
    m_loaded = wholeSeconds(ClockSeam().now());
    TimerWait->start();
    m_waiting = QStringLiteral("Waiting connection to the vehicle . . .");
    // The trailing newline keeps a second line that each tick fills with the elapsed time.
    lblWaitConnection->setText(m_waiting + QLatin1Char('\n'));
}

void frmTeqConnection::SetPhoneNumber(const QString &phoneNumber)
{
    m_waiting = QStringLiteral("Waiting connection to the vehicle <") + phoneNumber + QStringLiteral("> . . .");
    lblWaitConnection->setText(m_waiting + QLatin1Char('\n'));
}

void frmTeqConnection::TimerWait_Timer()
{
    // Counting starts from m_loaded, so SetPhoneNumber changes the text but never restarts the
    // count.
    const qint64 elapsed = m_loaded.secsTo(wholeSeconds(ClockSeam().now()));
    lblWaitConnection->setText(m_waiting + QLatin1Char('\n') + QStringLiteral("Elapsed time: ") +
                               QString::number(elapsed) + QStringLiteral(" sec."));
    QCoreApplication::processEvents();
}

} // namespace tarvo
