/*
 * Supplies the real implementations behind the clock, key, dialog and external-program seams, and
 * the switches that let tests put their own in place. Each seam function returns the object in its
 * static slot when one was installed and otherwise a real one built on first use: a QElapsedTimer
 * clock that waits in the Qt event loop or in poll, a key state fed by an application-wide event
 * filter, Qt message boxes, and the desktop's program launching. Dialog calls always pass through
 * a guard that counts the calls under way and answers them at once after CancelDialogsForExit has
 * set the shared flag. The modal dialogs run through the guard and the message boxes RealDialogs
 * builds are listed in openWindows while they run, so that the exit path can close them innermost
 * first.
 */
#include "core/seams.h"

#include "core/eventlog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QSet>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <poll.h>

#include <algorithm>
#include <vector>

namespace tarvo {

namespace {

// The static instance is built on the first ClockSeam() call, so monotonicMs counts from that
// call.
class RealClock : public Clock {
public:
    RealClock() { m_timer.start(); }
    std::int64_t monotonicMs() override { return m_timer.elapsed(); }
    QDateTime now() override { return QDateTime::currentDateTime(); }

    void processEventsFor(int maxMs, int fd) override
    {
        // A negative timeout would make poll wait without limit, so a negative wait is treated as
        // zero.
        if (maxMs < 0)
            maxMs = 0;
        if (!QCoreApplication::instance()) {
            // No event loop (a command-line tool): just sleep on the descriptor.
            pollfd p{fd, POLLIN, 0};
            // With no descriptor, poll watches nothing and simply sleeps maxMs. A descriptor that
            // is not open makes poll return at once with POLLNVAL, so a second poll sleeps the
            // full time without it: with maxMs 50 and a closed descriptor, the first poll returns
            // immediately and the second sleeps 50 ms.
            if (::poll(fd >= 0 ? &p : nullptr, fd >= 0 ? 1 : 0, maxMs) > 0 && (p.revents & POLLNVAL))
                ::poll(nullptr, 0, maxMs);
            return;
        }
        // Run what is pending first; return at once when something ran or the
        // descriptor is already readable.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (fd >= 0) {
            pollfd p{fd, POLLIN, 0};
            // A zero timeout only tests whether the descriptor is readable now; it does not wait.
            if (::poll(&p, 1, 0) > 0) {
                // A descriptor that is not open cannot be watched: the wait
                // then sleeps on the events and the timer alone.
                if (!(p.revents & POLLNVAL))
                    return;
                fd = -1;
            }
        }
        // A wait of zero only runs the events that were already pending.
        if (maxMs == 0)
            return;
        // Sleep in the event loop until an event, the descriptor or the timer.
        QTimer timer;
        timer.setSingleShot(true);
        // The timer's timeout is an event of its own, so the wait below ends after maxMs at the
        // latest. The timer and the notifier are destroyed on return, so they never outlive this
        // call.
        timer.start(maxMs);
        std::unique_ptr<QSocketNotifier> notifier;
        if (fd >= 0)
            notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        // WaitForMoreEvents blocks only while nothing is pending and returns after processing what
        // arrived, so the wait ends at the first event or readable descriptor and can be much
        // shorter than maxMs.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

private:
    QElapsedTimer m_timer;
};

// Keys held down, as seen by the application-wide filter below.
QSet<int> &keysDown()
{
    // Holds Qt key codes. It is written only by KeyStateFilter and read by RealKeys.
    static QSet<int> keys;
    return keys;
}

class KeyStateFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            auto *ke = static_cast<QKeyEvent *>(event);
            // Auto-repeat sends release events while the key is still held, and these would
            // otherwise take the key out of the set.
            if (!ke->isAutoRepeat()) {
                if (event->type() == QEvent::KeyPress)
                    keysDown().insert(ke->key());
                else
                    keysDown().remove(ke->key());
            }
        } else if (event->type() == QEvent::ApplicationDeactivate) {
            // A release outside our windows is never seen.
            keysDown().clear();
        }
        // The base filter consumes nothing, so every event still reaches its target.
        return QObject::eventFilter(watched, event);
    }
};

class RealKeys : public KeyState {
public:
    // Reports every key as up until InstallKeyStateFilter has installed the filter.
    bool isDown(int qtKey) override { return keysDown().contains(qtKey); }
};

// ---- Open dialogs ------------------------------------------------------------

// The windows of the message boxes and modal dialogs now open, innermost
// last; `messageBox` tells a box (answered Cancel) from a dialog (closed as
// its close box would close it).
struct OpenWindow {
    // QPointer becomes null when the dialog is deleted, and closeForExit then skips it.
    QPointer<QDialog> window;
    bool messageBox = false;
};
std::vector<OpenWindow> &openWindows()
{
    static std::vector<OpenWindow> windows;
    return windows;
}
// Seam calls under way (also those of a test's seam that show no window).
int g_openCalls = 0;
// Set by CancelDialogsForExit and cleared only by AllowDialogsAgain; the guard reads it before
// each call.
bool g_dialogsCancelled = false;

// Keeps a window in the list while its call runs.
class OpenWindowEntry {
public:
    // A null window is not listed, and its destructor then does nothing.
    OpenWindowEntry(QDialog *window, bool messageBox)
    {
        if (window)
            openWindows().push_back({window, messageBox});
        m_window = window;
    }
    ~OpenWindowEntry()
    {
        if (!m_window)
            return;
        auto &list = openWindows();
        // Searches from the back because the window is normally the innermost one, and it removes
        // only the newest matching entry.
        for (auto it = list.end(); it != list.begin();) {
            --it;
            if (it->window == m_window) {
                list.erase(it);
                break;
            }
        }
    }
    // Not copyable, so each entry is removed exactly once.
    OpenWindowEntry(const OpenWindowEntry &) = delete;
    OpenWindowEntry &operator=(const OpenWindowEntry &) = delete;

private:
    QDialog *m_window = nullptr;
};

// Visibility is read before close(), because close() may hide the window. A visible dialog is
// first closed as its close box would close it. done(Rejected) then follows when the window still
// exists and either was never shown or stayed visible. A visible message box skips close() and
// goes straight to done(Rejected); its exec returns Rejected, and show maps that to Cancel. The
// QPointer is checked again because close() may delete the window.
void closeForExit(const OpenWindow &open)
{
    QPointer<QDialog> window = open.window;
    if (!window)
        return;
    const bool shown = window->isVisible();
    if (!open.messageBox && shown)
        window->close();
    if (window && (!shown || window->isVisible()))
        window->done(QDialog::Rejected);
}

class RealDialogs : public Dialogs {
public:
    MsgAnswer messageBox(MsgIcon icon, const QString &text, MsgButtons buttons, MsgAnswer defaultAnswer) override
    {
        return show(AppTitle(), icon, text, buttons, defaultAnswer);
    }
    MsgAnswer captionedMessageBox(const QString &caption, MsgIcon icon, const QString &text, MsgButtons buttons,
                                  MsgAnswer defaultAnswer) override
    {
        return show(caption, icon, text, buttons, defaultAnswer);
    }
    // Not listed here: GuardedDialogs lists the dialog around this call.
    int execDialog(QDialog &dialog) override { return dialog.exec(); }

private:
    static MsgAnswer show(const QString &caption, MsgIcon icon, const QString &text, MsgButtons buttons,
                          MsgAnswer defaultAnswer)
    {
        QMessageBox box;
        box.setWindowTitle(caption);
        box.setText(text);
        switch (icon) {
        case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
        case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
        case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
        case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
        case MsgIcon::None: break;
        }
        switch (buttons) {
        case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
        case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
        case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
        case MsgButtons::YesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
        case MsgButtons::RetryCancel: box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel); break;
        }
        // Indexed by the MsgAnswer order Ok, Cancel, Yes, No, Retry, so the two must stay in step:
        // Yes (2) selects QMessageBox::Yes. When the answer is not among the buttons, button()
        // returns null and no default is set.
        const QMessageBox::StandardButton defaults[] = {QMessageBox::Ok, QMessageBox::Cancel, QMessageBox::Yes,
                                                        QMessageBox::No, QMessageBox::Retry};
        if (QAbstractButton *b = box.button(defaults[int(defaultAnswer)]))
            box.setDefaultButton(static_cast<QPushButton *>(b));
        // Listed only while exec runs, so that CancelDialogsForExit can end the box.
        const OpenWindowEntry open(&box, true);
        switch (box.exec()) {
        case QMessageBox::Ok: return MsgAnswer::Ok;
        case QMessageBox::Yes: return MsgAnswer::Yes;
        case QMessageBox::No: return MsgAnswer::No;
        case QMessageBox::Retry: return MsgAnswer::Retry;
        // Cancel, Escape and the exit path's done(Rejected) all end up here as Cancel.
        default: return MsgAnswer::Cancel;
        }
    }
};

// Each slot is empty until a test installs something; installing nullptr empties it again, and the
// real object is used once more.
std::shared_ptr<Clock> &clockSlot()
{
    static std::shared_ptr<Clock> slot;
    return slot;
}
std::shared_ptr<KeyState> &keySlot()
{
    static std::shared_ptr<KeyState> slot;
    return slot;
}
std::shared_ptr<Dialogs> &dialogSlot()
{
    static std::shared_ptr<Dialogs> slot;
    return slot;
}
QString &titleSlot()
{
    static QString title = QStringLiteral("TARVOmonitor");
    return title;
}

} // namespace

// Runs no events at all; the timeout is clamped because poll would wait without limit on a
// negative value.
void Clock::blockFor(int maxMs, int fd)
{
    pollfd p{fd, POLLIN, 0};
    ::poll(fd >= 0 ? &p : nullptr, fd >= 0 ? 1 : 0, std::max(0, maxMs));
}

void InstallKeyStateFilter()
{
    static KeyStateFilter *filter = nullptr;
    // Installs at most once. It does nothing before the QCoreApplication exists, so it must be
    // called again after that. The filter is a child of the application and is deleted with it.
    if (!filter && QCoreApplication::instance()) {
        filter = new KeyStateFilter(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(filter);
    }
}

Clock &ClockSeam()
{
    // The real clock is built on the first call even when a test clock is installed.
    static std::shared_ptr<Clock> real = std::make_shared<RealClock>();
    // SetClockSeam releases the slot's previous clock, so callers should fetch the seam for each
    // use rather than keep the reference.
    return clockSlot() ? *clockSlot() : *real;
}
void SetClockSeam(std::shared_ptr<Clock> clock) { clockSlot() = std::move(clock); }

KeyState &KeySeam()
{
    static std::shared_ptr<KeyState> real = std::make_shared<RealKeys>();
    return keySlot() ? *keySlot() : *real;
}
void SetKeySeam(std::shared_ptr<KeyState> keys) { keySlot() = std::move(keys); }

namespace {

// The implementation the guard forwards to: the dialogs a test installed, or the real ones.
Dialogs &installedDialogs()
{
    static std::shared_ptr<Dialogs> real = std::make_shared<RealDialogs>();
    return dialogSlot() ? *dialogSlot() : *real;
}

// A message box nobody will read: its text stays in the user-event log.
void logUnshown(const QString &text)
{
    QString line = text;
    // Replacing CRLF before a lone LF turns "a\r\nb" into "a b" rather than "a  b", and it keeps
    // the entry on one log line.
    line.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    LogUserEvent(QStringLiteral("Not shown, the program is ending: ") + line);
}

// Counts the calls under way and answers them once the program is ending.
class GuardedDialogs : public Dialogs {
public:
    MsgAnswer messageBox(MsgIcon icon, const QString &text, MsgButtons buttons, MsgAnswer defaultAnswer) override
    {
        // A cancelled call returns before the counter is touched, so it never shows in
        // OpenDialogCount.
        if (g_dialogsCancelled) {
            logUnshown(text);
            return MsgAnswer::Cancel;
        }
        const CallUnderWay call;
        return installedDialogs().messageBox(icon, text, buttons, defaultAnswer);
    }
    MsgAnswer captionedMessageBox(const QString &caption, MsgIcon icon, const QString &text, MsgButtons buttons,
                                  MsgAnswer defaultAnswer) override
    {
        if (g_dialogsCancelled) {
            logUnshown(text);
            return MsgAnswer::Cancel;
        }
        const CallUnderWay call;
        return installedDialogs().captionedMessageBox(caption, icon, text, buttons, defaultAnswer);
    }
    int execDialog(QDialog &dialog) override
    {
        if (g_dialogsCancelled) {
            dialog.setResult(QDialog::Rejected);
            return QDialog::Rejected;
        }
        const CallUnderWay call;
        // The call is counted before the dialog is listed, and both are undone in reverse order
        // when execDialog returns.
        const OpenWindowEntry open(&dialog, false);
        return installedDialogs().execDialog(dialog);
    }

private:
    struct CallUnderWay {
        CallUnderWay() { ++g_openCalls; }
        ~CallUnderWay() { --g_openCalls; }
    };
};

} // namespace

Dialogs &DialogSeam()
{
    // Always the guard, whatever SetDialogSeam installed.
    static GuardedDialogs guard;
    return guard;
}
void SetDialogSeam(std::shared_ptr<Dialogs> dialogs) { dialogSlot() = std::move(dialogs); }

void CancelDialogsForExit()
{
    // The flag is set first, so that any box opened while windows are closing is answered at once.
    g_dialogsCancelled = true;
    // Innermost first. Above the seam's windows there may be a box a Qt
    // dialog opened on its own (a file dialog's overwrite question): it is
    // ended as rejected.
    const std::vector<OpenWindow> open = openWindows();
    const auto ours = [&open](const QWidget *w) {
        return std::any_of(open.begin(), open.end(), [w](const OpenWindow &o) { return o.window == w; });
    };
    const QDialog *last = nullptr;
    while (auto *inner = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
        // The loop stops at one of our own windows (closed below), at a hidden one, or when the
        // same widget stays the active modal after done(), so that it cannot loop forever.
        if (inner == last || ours(inner) || !inner->isVisible())
            break;
        last = inner;
        inner->done(QDialog::Rejected);
    }
    // A window closed here leaves the list when its call returns, and one
    // closing may open (and at once answer) another.
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        closeForExit(*it);
}

bool DialogsCancelledForExit() { return g_dialogsCancelled; }

int OpenDialogCount() { return g_openCalls; }

void AllowDialogsAgain() { g_dialogsCancelled = false; }

MsgAnswer MsgBox(const QString &text, MsgIcon icon, MsgButtons buttons, MsgAnswer defaultAnswer)
{
    return DialogSeam().messageBox(icon, text, buttons, defaultAnswer);
}

MsgAnswer CaptionedMsgBox(const QString &caption, const QString &text, MsgIcon icon, MsgButtons buttons,
                          MsgAnswer defaultAnswer)
{
    return DialogSeam().captionedMessageBox(caption, icon, text, buttons, defaultAnswer);
}

QString AppTitle() { return titleSlot(); }
void SetAppTitle(const QString &title) { titleSlot() = title; }

// ---- External programs ------------------------------------------------------

namespace {

class DesktopPrograms : public ExternalPrograms {
public:
    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        return QProcess::startDetached(program, arguments);
    }
    // fromLocalFile keeps characters in the path from being read as URL syntax.
    bool openDocument(const QString &path) override { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }
    // The desktop's own answer (xdg-mime, beside the xdg-open that opens the
    // documents): the default program for the file's type, or none.
    std::optional<bool> programRegisteredFor(const QString &path) override
    {
        const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
        // Without xdg-mime the answer is unknown, which is not the same as "no program".
        if (xdgMime.isEmpty())
            return std::nullopt;
        const QString type = QMimeDatabase().mimeTypeForFile(path).name();
        QProcess query;
        query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), type});
        // A look-up in the desktop's files: quick, and bounded.
        if (!query.waitForFinished(kDesktopQueryMs) || query.exitStatus() != QProcess::NormalExit ||
            query.exitCode() != 0) {
            // A query that hangs or fails is killed and reaped. With two waits of kDesktopQueryMs,
            // this returns within about 6 seconds.
            query.kill();
            query.waitForFinished(kDesktopQueryMs);
            return std::nullopt;
        }
        // Any output other than blanks counts as a registered program.
        return !query.readAllStandardOutput().trimmed().isEmpty();
    }

private:
    static constexpr int kDesktopQueryMs = 3000;
};

std::shared_ptr<ExternalPrograms> &programSlot()
{
    static std::shared_ptr<ExternalPrograms> slot;
    return slot;
}

} // namespace

ExternalPrograms &ExternalProgramSeam()
{
    static DesktopPrograms desktop;
    return programSlot() ? *programSlot() : desktop;
}

void SetExternalProgramSeam(std::shared_ptr<ExternalPrograms> programs) { programSlot() = std::move(programs); }

} // namespace tarvo
