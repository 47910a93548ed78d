#pragma once
// Thin seams between the program and the things tests must drive: the
// millisecond clock and the waits, the time of day, the Esc key, and every
// message box and modal dialog. Production code calls the free functions;
// tests install their own implementations.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QDialog;

namespace tarvo {

// ---- Clock and waits -------------------------------------------------------

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds since the clock was started.
    virtual std::int64_t monotonicMs() = 0;
    // The time of day, for texts and file names only (never for time-outs).
    virtual QDateTime now() = 0;
    // Lets pending events run; blocks (without spinning) until an event was
    // processed, the descriptor `fd` (when >= 0) became readable, or `maxMs`
    // milliseconds passed. Used by every wait of the program.
    virtual void processEventsFor(int maxMs, int fd = -1) = 0;
    // Blocks without running any event until `fd` (when >= 0) became
    // readable or `maxMs` milliseconds passed (a pause of a loop that must
    // not let events run, such as the log-in's direct reads).
    virtual void blockFor(int maxMs, int fd = -1);
};

// The clock in force (a monotonic QElapsedTimer and the event loop unless a
// test installed another). Installing nullptr restores the real one.
Clock &ClockSeam();
void SetClockSeam(std::shared_ptr<Clock> clock);

// ---- Keys ------------------------------------------------------------------

class KeyState {
public:
    virtual ~KeyState() = default;
    virtual bool isDown(int qtKey) = 0;
};
KeyState &KeySeam();
void SetKeySeam(std::shared_ptr<KeyState> keys);

// ---- Message boxes and modal dialogs ---------------------------------------

enum class MsgIcon { None, Error, Warning, Information, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class MsgAnswer { Ok, Cancel, Yes, No, Retry };

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Shows a message box with the application title as caption. The
    // default answer is the button that Return presses (the first button of
    // the set when it is not one of them).
    virtual MsgAnswer messageBox(MsgIcon icon, const QString &text, MsgButtons buttons,
                                 MsgAnswer defaultAnswer) = 0;
    // The same under a caption of its own in place of the application title.
    virtual MsgAnswer captionedMessageBox(const QString &caption, MsgIcon icon, const QString &text,
                                          MsgButtons buttons, MsgAnswer defaultAnswer)
    {
        (void)caption;
        return messageBox(icon, text, buttons, defaultAnswer);
    }
    // Runs a modal dialog; returns QDialog::exec()'s result.
    virtual int execDialog(QDialog &dialog) = 0;
};
// The seam in force: the dialogs a test installed, or the real ones, always
// behind the guard below that keeps count of the open dialogs and answers
// for them once the program is ending.
Dialogs &DialogSeam();
void SetDialogSeam(std::shared_ptr<Dialogs> dialogs);

// ---- Ending the program while dialogs are open ------------------------------
//
// A request to end the program that nobody is there to answer (a termination
// signal, a session that ends) must not wait for a dialog. CancelDialogsForExit
// closes every message box and modal dialog open through the seam, innermost
// first (and a box a Qt dialog opened by itself above them, ended as
// rejected): a message box answers Cancel; a dialog is closed as its close box
// would close it (its own way out, such as the sampling window's stop) and
// ended as rejected when it stays open (a dialog without Cancel). From then
// on every message box answers Cancel and every modal dialog returns
// QDialog::Rejected at once, without being shown; their texts go to the
// user-event log.
void CancelDialogsForExit();
bool DialogsCancelledForExit();
// Message boxes and modal dialogs asked for through the seam that have not
// returned to their caller yet.
int OpenDialogCount();
// Lets message boxes and dialogs show again (a start-up that runs anew in
// the same process: the tests).
void AllowDialogsAgain();

// Shorthand used everywhere.
MsgAnswer MsgBox(const QString &text, MsgIcon icon = MsgIcon::None, MsgButtons buttons = MsgButtons::Ok,
                 MsgAnswer defaultAnswer = MsgAnswer::Ok);
// A message box whose caption is not the application title.
MsgAnswer CaptionedMsgBox(const QString &caption, const QString &text, MsgIcon icon, MsgButtons buttons,
                          MsgAnswer defaultAnswer);

// The application title used as message-box caption.
QString AppTitle();
void SetAppTitle(const QString &title);

// ---- External programs ------------------------------------------------------

// Programs and documents the program hands over to the desktop. Tests record
// what would be started.
class ExternalPrograms {
public:
    virtual ~ExternalPrograms() = default;
    // Starts a program of its own (detached), with an argument list and no
    // shell; false when it could not be started.
    virtual bool startDetached(const QString &program, const QStringList &arguments) = 0;
    // Opens a local file with the program the desktop associates with it;
    // false when nothing opened it.
    virtual bool openDocument(const QString &path) = 0;
    // Whether the desktop has a program registered for the file's type:
    // nothing when that cannot be told (the desktop's tools to ask it are
    // not installed), as a test's seam answers unless it says otherwise.
    virtual std::optional<bool> programRegisteredFor(const QString &path)
    {
        (void)path;
        return std::nullopt;
    }
};
ExternalPrograms &ExternalProgramSeam();
void SetExternalProgramSeam(std::shared_ptr<ExternalPrograms> programs);

} // namespace tarvo
