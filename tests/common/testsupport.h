#pragma once
// Helpers shared by the tests: a temporary program folder, a scripted
// message-box seam and a manual clock.

#include "core/seams.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <deque>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

// Readable texts in failure messages.
inline std::ostream &operator<<(std::ostream &os, const QString &text) { return os << text.toStdString(); }
inline std::ostream &operator<<(std::ostream &os, const QStringList &list)
{
    return os << '{' << list.join(QStringLiteral(" | ")).toStdString() << '}';
}
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text << '"'; }
inline void PrintTo(const QStringList &list, std::ostream *os) { *os << list; }

namespace tarvo::test {

// Points the program folder at a fresh temporary folder for the life of the
// object and restores the previous one afterwards.
class TempProgramDir {
public:
    TempProgramDir();
    ~TempProgramDir();
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// While it lives, files are opened with the rights of the unprivileged user
// 65534 when the tests run as the superuser, who writes into read-only
// folders; otherwise it changes nothing.
class UnprivilegedFileRights {
public:
    UnprivilegedFileRights();
    ~UnprivilegedFileRights();
    UnprivilegedFileRights(const UnprivilegedFileRights &) = delete;
    UnprivilegedFileRights &operator=(const UnprivilegedFileRights &) = delete;

private:
    unsigned m_uid;
    unsigned m_gid;
};

// Pins the regional settings for the life of the object.
class ScopedLocale {
public:
    explicit ScopedLocale(const QLocale &locale);
    ~ScopedLocale();

private:
    QLocale m_previous;
};

// Records every message box and answers from a script (Ok/Yes by default).
class ScriptedDialogs : public Dialogs {
public:
    struct Shown {
        MsgIcon icon;
        QString text;
        MsgButtons buttons;
        MsgAnswer defaultAnswer;
        QString caption; // empty: the application title
    };
    std::vector<Shown> shown;
    std::deque<MsgAnswer> answers;
    // Called for modal dialogs; returns the exec() result. Default: rejected.
    std::function<int(QDialog &)> onDialog;

    MsgAnswer messageBox(MsgIcon icon, const QString &text, MsgButtons buttons, MsgAnswer defaultAnswer) override;
    MsgAnswer captionedMessageBox(const QString &caption, MsgIcon icon, const QString &text, MsgButtons buttons,
                                  MsgAnswer defaultAnswer) override;
    int execDialog(QDialog &dialog) override;
    // The texts of the message boxes shown so far.
    QStringList texts() const;
};

// Installs a ScriptedDialogs for the life of the object.
class ScopedDialogs {
public:
    ScopedDialogs();
    ~ScopedDialogs();
    ScriptedDialogs &operator*() { return *m_dialogs; }
    ScriptedDialogs *operator->() { return m_dialogs.get(); }

private:
    std::shared_ptr<ScriptedDialogs> m_dialogs;
};

// A clock that only moves when told to (or by the waits it is asked to do).
class ManualClock : public Clock {
public:
    std::int64_t ms = 0;
    QDateTime wallClock = QDateTime(QDate(2026, 1, 2), QTime(10, 0, 0));
    int eventPasses = 0;
    std::int64_t monotonicMs() override { return ms; }
    QDateTime now() override { return wallClock.addMSecs(ms); }
    // Advances the clock by the slice asked for (at least 1 ms).
    void processEventsFor(int maxMs, int fd = -1) override;
    // Moves the clock by the pause instead of sleeping.
    void blockFor(int maxMs, int) override { ms += maxMs > 0 ? maxMs : 1; }
};

class ScopedClock {
public:
    ScopedClock();
    ~ScopedClock();
    ManualClock &operator*() { return *m_clock; }
    ManualClock *operator->() { return m_clock.get(); }

private:
    std::shared_ptr<ManualClock> m_clock;
};

// The lines of the user-event log of the program folder, without their
// time stamp.
QStringList UserEventTexts();

// The text of each page of a PDF (pdftotext keeps the layout; pages are
// separated by form feeds). Nothing when pdftotext is not installed.
std::optional<QStringList> PdfPages(const QString &pdf);

// The program state the protocol's exchanges read, as the bench tests want
// it: a multi-BMI system at access level 2 with short frame waits, no
// retries, nothing busy or failed, and every BMI of software byte 0x31.
void SetBenchProtocolState();

// While it lives no file of this process grows past `bytes`, as on a disk
// that fills up: a write beyond the limit fails with EFBIG (SIGXFSZ is
// ignored meanwhile). Both are given back at the end.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_set = ::getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_old;
        limited.rlim_cur = std::min(bytes, m_old.rlim_max);
        m_set = m_set && ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_set)
            ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool active() const { return m_set; }

private:
    rlimit m_old{};
    bool m_set = false;
    void (*m_handler)(int) = SIG_DFL;
};

} // namespace tarvo::test
