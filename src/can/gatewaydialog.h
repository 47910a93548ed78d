#pragma once
// The waiting dialog "TEQ connection", shown modally while the gateway dials
// a remote vehicle over TCP/IP. It counts the seconds since it was loaded;
// the connected notification or its Cancel button unloads it.

#include <QDateTime>
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QTimer;

namespace tarvo {

class frmTeqConnection : public QDialog {
    Q_OBJECT

public:
    explicit frmTeqConnection(QWidget *parent = nullptr);

    // Names the number being dialled in the waiting text.
    void SetPhoneNumber(const QString &phoneNumber);
    // One tick of TimerWait: the waiting text and the seconds elapsed.
    void TimerWait_Timer();
    QString waitingText() const { return m_waiting; }

    QLabel *lblWaitConnection = nullptr;
    QPushButton *buttCancel = nullptr;
    QTimer *TimerWait = nullptr;

private:
    QDateTime m_loaded; // time of day at load, whole seconds
    QString m_waiting;
};

} // namespace tarvo
